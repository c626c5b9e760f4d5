#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>

namespace flog {

// A qualified function name ("ns::Class::method") with static storage: a
// piece of the compiler's pretty signature, cut out at compile time by
// FLOG_FUNCTION_NAME so that no record trims it again.
struct function_name {
    std::string_view text;
};

namespace detail {

constexpr bool is_operator_symbol(char c)
{
    for (char s : std::string_view("<>=!+-*/%&|^~[]")) {
        if (c == s)
            return true;
    }
    return false;
}

// Where the qualified name starts in a pretty signature and how long it is:
// "void ns::Class::method(int) const" gives "ns::Class::method". The
// parameter list starts at the first '(' outside template arguments that is
// not part of an operator name such as "operator()" or "operator<<".
struct name_span {
    std::size_t start;
    std::size_t length;
};

constexpr name_span qualified_name_span(std::string_view s)
{
    const std::size_t with = s.find(" [with ");
    if (with != std::string_view::npos)
        s = s.substr(0, with);

    std::size_t open = std::string_view::npos;
    int angle = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.substr(i, 8) == "operator") {
            // skip the operator's own symbols, "()" included
            i += 8;
            if (s.substr(i, 2) == "()")
                i += 2;
            while (i < s.size() && is_operator_symbol(s[i]))
                ++i;
            --i;
            continue;
        }
        const char c = s[i];
        if (c == '<')
            ++angle;
        else if (c == '>' && angle > 0)
            --angle;
        else if (c == '(' && angle == 0) {
            open = i;
            break;
        }
    }
    if (open == std::string_view::npos)
        return { 0, s.size() };

    std::size_t start = 0;
    angle = 0;
    for (std::size_t i = open; i-- > 0;) {
        const char c = s[i];
        if (c == '>')
            ++angle;
        else if (c == '<')
            --angle;
        else if ((c == ' ' || c == '*' || c == '&') && angle <= 0) {
            start = i + 1;
            break;
        }
    }
    return { start, open - start };
}

} // namespace detail
} // namespace flog

// The qualified name of the enclosing function, computed by the compiler.
#define FLOG_FUNCTION_NAME                                                                                             \
    ::flog::function_name                                                                                              \
    {                                                                                                                  \
        std::string_view(__PRETTY_FUNCTION__                                                                           \
                + std::integral_constant<std::size_t,                                                                  \
                    ::flog::detail::qualified_name_span(__PRETTY_FUNCTION__).start>::value,                            \
            std::integral_constant<std::size_t,                                                                        \
                ::flog::detail::qualified_name_span(__PRETTY_FUNCTION__).length>::value)                               \
    }
