#pragma once

#include <arpa/inet.h>

#include <cstdint>

// glibc defines ntohl/htonl as macros in optimised builds, which would
// rewrite our own names; the functions of the same name stay declared.
#undef ntohl
#undef htonl

namespace utils {

// 32-bit byte order of the 4-byte big-endian framing.
inline std::uint32_t ntohl(std::uint32_t v)
{
    return ::ntohl(v);
}
inline std::uint32_t htonl(std::uint32_t v)
{
    return ::htonl(v);
}

} // namespace utils
