#pragma once

#include "flog/field.h"
#include "flog/function_name.h"
#include "flog/text.h"

#include <string>
#include <vector>

namespace flog {

class output_hook;

// A log message under construction; handed to its target when it goes out of
// scope. Move-only: a moved-from record has no target and emits nothing.
class record {
public:
    // `func` is a compiler signature or a plain name; null becomes "unknown".
    record(output_hook* target, int lvl, const char* file, int line, const char* func);
    record(output_hook* target, int lvl, const char* file, int line, function_name func);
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
        detail::append_text(message_, value);
        return *this;
    }

    std::string message() const { return message_; }
    const std::string& messageRef() const { return message_; }
    std::string file() const { return file_; }
    std::string function() const;
    int line() const { return line_; }
    int level() const { return level_; }
    const std::vector<field>& fields() const { return fields_; }
    output_hook* target() const { return target_; }

private:
    void start(const char* file);

    // Not copied: the caller's text must outlive the record (__FILE__ does).
    const char* file_;
    int line_;
    int level_;
    output_hook* target_;
    std::string message_;
    std::vector<field> fields_;
};

// The qualified function name ("ns::Class::method") out of the compiler's
// pretty signature ("void ns::Class::method(int) const").
std::string qualified_function_name(const char* prettySignature);

} // namespace flog
