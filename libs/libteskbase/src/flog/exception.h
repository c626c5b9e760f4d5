#pragma once

#include "flog/field.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace flog {

// The usual failure of every part of the client: thrown with fields chained on at the
// throw site, logged with all of them where it is caught.
// file and function are not copied: pass literals (__FILE__, __PRETTY_FUNCTION__).
class exception : public std::runtime_error {
public:
    exception(const char* file, int line, const char* function, const std::string& message)
        : std::runtime_error(message)
        , file_(file)
        , function_(function)
        , line_(line)
    {
    }

    exception& operator<<(const field& f)
    {
        fields_.push_back(f);
        return *this;
    }

    const char* file() const { return file_; }
    const char* function() const { return function_; }
    int line() const { return line_; }
    const std::vector<field>& fields() const { return fields_; }

private:
    const char* file_;
    const char* function_;
    int line_;
    std::vector<field> fields_;
};

} // namespace flog
