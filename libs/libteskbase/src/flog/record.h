#pragma once

#include "flog/field.h"

#include <sstream>
#include <string>
#include <vector>

namespace flog {

class output_hook;

// A log message under construction; handed to its target when it goes out of
// scope. Move-only: a moved-from record has no target and emits nothing.
class record {
public:
    record(output_hook* target, int lvl, const char* file, int line, const char* func);
    record(record&& other) noexcept;
    record& operator=(record&& other) noexcept;
    record(const record&) = delete;
    record& operator=(const record&) = delete;
    ~record();

    record& operator<<(const field& f)
    {
        fields_.push_back(f);
        return *this;
    }
    record& operator<<(field&& f)
    {
        fields_.push_back(std::move(f));
        return *this;
    }
    template <typename T> record& operator<<(const T& value)
    {
        message_ << value;
        return *this;
    }

    std::string message() const { return message_.str(); }
    const std::string& file() const { return file_; }
    const std::string& function() const { return function_; }
    int line() const { return line_; }
    int level() const { return level_; }
    const std::vector<field>& fields() const { return fields_; }
    output_hook* target() const { return target_; }

private:
    std::string file_;
    std::string function_;
    int line_;
    int level_;
    output_hook* target_;
    std::ostringstream message_;
    std::vector<field> fields_;
};

// The qualified function name ("ns::Class::method") out of the compiler's
// pretty signature ("void ns::Class::method(int) const").
std::string qualified_function_name(const char* prettySignature);

} // namespace flog
