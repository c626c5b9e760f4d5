#include "utils/identifiers.h"

#include "utils/constants.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace utils {

namespace {
void ensureSodium()
{
    // sodium_init is thread-safe and idempotent; a failure means no usable
    // random source, and ids that are not random must never be handed out.
    static const int rc = sodium_init();
    if (rc < 0)
        throw std::runtime_error("libsodium could not be initialised");
}
} // namespace

std::string randomString(std::size_t length)
{
    ensureSodium();
    const char* alphabet = constants::launchIdAlphabet;
    const auto size = static_cast<std::uint32_t>(std::strlen(alphabet));
    std::string out(length, '\0');
    for (auto& c : out)
        c = alphabet[randombytes_uniform(size)];
    return out;
}

std::string launchId()
{
    static const std::string id = randomString(20);
    return id;
}

std::string requestId()
{
    const std::uint32_t n = constants::requestCounter.fetch_add(1, std::memory_order_relaxed);
    return launchId() + "/" + std::to_string(n);
}

} // namespace utils
