#pragma once

// Values turned into log text as the standard stream output operators would
// write them (decimal integers, "%g" floating point, "1"/"0" for booleans),
// appended straight to a string: building a string stream for every record
// and field cost more than writing the line.

#include <charconv>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace flog::detail {

// Writes a value through its stream operator into `out`: the types of the
// system and Qt's types print themselves that way. One stream per thread is
// reused; a printer that logs while it prints gets a stream of its own.
class stream_appender {
public:
    template <typename T> static void append(std::string& out, const T& value)
    {
        stream_appender a;
        a.stream() << value;
        a.finish(out);
    }

private:
    stream_appender();
    ~stream_appender();
    stream_appender(const stream_appender&) = delete;
    stream_appender& operator=(const stream_appender&) = delete;
    std::ostream& stream();
    void finish(std::string& out);

    std::ostream* own_ = nullptr; // null: the thread's stream
};

template <typename T> void append_text(std::string& out, const T& value)
{
    using V = std::decay_t<T>;
    if constexpr (std::is_same<V, bool>::value) {
        out += value ? '1' : '0';
    } else if constexpr (std::is_same<V, char>::value || std::is_same<V, signed char>::value
        || std::is_same<V, unsigned char>::value) {
        out += static_cast<char>(value);
    } else if constexpr (std::is_integral<V>::value) {
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, value);
        out.append(digits, static_cast<std::size_t>(r.ptr - digits));
    } else if constexpr (std::is_floating_point<V>::value) {
        char digits[32];
        const int n = std::snprintf(digits, sizeof digits, "%g", static_cast<double>(value));
        if (n > 0)
            out.append(digits, static_cast<std::size_t>(n));
    } else if constexpr (std::is_array<T>::value) {
        out += std::string_view(value);
    } else if constexpr (std::is_same<V, const char*>::value || std::is_same<V, char*>::value) {
        if (value)
            out += value;
    } else if constexpr (std::is_convertible<const T&, std::string_view>::value) {
        out += std::string_view(value);
    } else {
        stream_appender::append(out, value);
    }
}

} // namespace flog::detail
