#pragma once

#include "flog/text.h"

#include <exception>
#include <memory>
#include <sstream> // the printers of many classes build their text in string streams
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace flog {

// One named value of a record or an exception, already turned into text.
// `quoted` tells text-like values from numbers and booleans; only the
// log-server output cares (quoted values become JSON strings).
class field {
public:
    field(std::string name, std::string value, bool quoted)
        : name_(std::move(name))
        , value_(std::move(value))
        , quoted_(quoted)
    {
    }

    // A value with static storage (the compiler's function names): every
    // record carries one, and borrowing it spares an allocation per record.
    // A copy owns its text; a move keeps the borrow.
    static field borrowing(std::string name, std::string_view staticText, bool quoted)
    {
        field f(std::move(name), std::string(), quoted);
        f.borrowed_ = staticText.data();
        f.borrowedSize_ = staticText.size();
        return f;
    }

    field(const field& other)
        : name_(other.name_)
        , value_(other.valueRef())
        , quoted_(other.quoted_)
    {
    }
    field& operator=(const field& other)
    {
        if (this != &other) {
            name_ = other.name_;
            value_ = std::string(other.valueRef());
            borrowed_ = nullptr;
            borrowedSize_ = 0;
            quoted_ = other.quoted_;
        }
        return *this;
    }
    field(field&&) noexcept = default;
    field& operator=(field&&) noexcept = default;

    std::string name() const { return name_; }
    std::string value() const { return std::string(valueRef()); }
    bool quoted() const { return quoted_; }

    // Non-copying access for the outputs, which run on every record.
    const std::string& nameRef() const { return name_; }
    std::string_view valueRef() const
    {
        return borrowed_ ? std::string_view(borrowed_, borrowedSize_) : std::string_view(value_);
    }

private:
    std::string name_;
    std::string value_;
    const char* borrowed_ = nullptr;
    std::size_t borrowedSize_ = 0;
    bool quoted_;
};

namespace detail {

template <typename T> using is_number = std::integral_constant<bool, std::is_arithmetic<T>::value>;

template <typename T> std::string to_text(const T& value)
{
    std::string s;
    if constexpr (std::is_same<T, bool>::value) {
        s = value ? "1" : "0";
    } else if constexpr (std::is_integral<T>::value && sizeof(T) == 1) {
        // char-sized integers print as numbers, not characters
        append_text(s, static_cast<int>(value));
    } else if constexpr (std::is_base_of<std::exception, T>::value) {
        s = value.what();
    } else {
        append_text(s, value);
    }
    return s;
}

} // namespace detail

template <typename T> field make_field(std::string name, const T& value)
{
    return field(std::move(name), detail::to_text(value), !detail::is_number<T>::value);
}

inline field make_field(std::string name, const char* value)
{
    return field(std::move(name), value ? std::string(value) : std::string("nullptr"), true);
}

inline field make_field(std::string name, char* value)
{
    return make_field(std::move(name), static_cast<const char*>(value));
}

inline field make_field(std::string name, const std::string& value)
{
    return field(std::move(name), value, true);
}

inline field make_field(std::string name, std::string&& value)
{
    return field(std::move(name), std::move(value), true);
}

// Pointers to objects of the system print the object, or "nullptr".
template <typename T> field make_field(std::string name, T* value)
{
    if (!value)
        return field(std::move(name), "nullptr", true);
    return field(std::move(name), detail::to_text(*value), true);
}

template <typename T> field make_field(std::string name, const std::shared_ptr<T>& value)
{
    return make_field(std::move(name), value.get());
}

} // namespace flog
