#include "voice_sdk.h"
#include "voice_sdk_hook.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace {

std::mutex mutex;
bool initialized = false;
std::set<uint64_t> handlers;
uint64_t nextHandler = 1;
std::atomic<unsigned int> forcedInitError { 0 };
bool forcedFromEnvironment = false;

unsigned int initErrorToReport()
{
    if (!forcedFromEnvironment) {
        forcedFromEnvironment = true;
        if (const char* env = std::getenv("OSTREL_VOICESDK_INIT_ERROR"))
            forcedInitError = static_cast<unsigned int>(std::strtoul(env, nullptr, 10));
    }
    return forcedInitError.load();
}

char* copyText(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    char* out = static_cast<char*>(std::malloc(n));
    if (out)
        std::memcpy(out, text, n);
    return out;
}

} // namespace

namespace voicesdk {

void setInitError(unsigned int code)
{
    std::lock_guard<std::mutex> lock(mutex);
    forcedFromEnvironment = true;
    forcedInitError = code;
}

bool isInitialized()
{
    std::lock_guard<std::mutex> lock(mutex);
    return initialized;
}

int handlerCount()
{
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(handlers.size());
}

} // namespace voicesdk

extern "C" {

unsigned int ts3client_initClientLib(const ClientUIFunctions*, const void*, int, const char*, const char*)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (const unsigned int err = initErrorToReport())
        return err;
    initialized = true;
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_destroyClientLib()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!initialized)
        return VOICESDK_ERROR_not_initialized;
    initialized = false;
    handlers.clear();
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_setLogVerbosity(int)
{
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_getErrorMessage(unsigned int errorCode, char** error)
{
    if (!error)
        return VOICESDK_ERROR_undefined;
    switch (errorCode) {
    case VOICESDK_ERROR_ok:
        *error = copyText("ok");
        return VOICESDK_ERROR_ok;
    case VOICESDK_ERROR_undefined:
        *error = copyText("undefined error");
        return VOICESDK_ERROR_ok;
    case VOICESDK_ERROR_not_initialized:
        *error = copyText("client library not initialized");
        return VOICESDK_ERROR_ok;
    case VOICESDK_ERROR_invalid_handler:
        *error = copyText("invalid server connection handler ID");
        return VOICESDK_ERROR_ok;
    default:
        return VOICESDK_ERROR_undefined;
    }
}

unsigned int ts3client_freeMemory(void* pointer)
{
    std::free(pointer);
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_spawnNewServerConnectionHandler(int, uint64_t* result)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!initialized)
        return VOICESDK_ERROR_not_initialized;
    *result = nextHandler++;
    handlers.insert(*result);
    return VOICESDK_ERROR_ok;
}

unsigned int ts3client_destroyServerConnectionHandler(uint64_t serverConnectionHandlerID)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!initialized)
        return VOICESDK_ERROR_not_initialized;
    if (handlers.erase(serverConnectionHandlerID) == 0)
        return VOICESDK_ERROR_invalid_handler;
    return VOICESDK_ERROR_ok;
}

} // extern "C"
