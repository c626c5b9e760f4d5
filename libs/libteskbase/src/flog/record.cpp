#include "flog/record.h"

#include "flog/output_hook.h"

#include <cstring>

namespace flog {

std::string qualified_function_name(const char* pretty)
{
    if (!pretty)
        return "unknown";
    std::string s(pretty);
    const auto with = s.find(" [with ");
    if (with != std::string::npos)
        s.erase(with);

    // The parameter list starts at the first '(' outside template arguments
    // that is not part of an operator name such as "operator()" or "operator<<".
    std::size_t open = std::string::npos;
    int angle = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 8, "operator") == 0) {
            // skip the operator's own symbols, "()" included
            i += 8;
            if (s.compare(i, 2, "()") == 0)
                i += 2;
            while (i < s.size() && std::strchr("<>=!+-*/%&|^~[]", s[i]))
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
    if (open == std::string::npos)
        return s;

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
    return s.substr(start, open - start);
}

record::record(output_hook* target, int lvl, const char* file, int line, const char* func)
    : file_(file ? file : "unknown")
    , function_(func ? qualified_function_name(func) : std::string("unknown"))
    , line_(line)
    , level_(lvl)
    , target_(target)
{
    fields_.reserve(8);
    fields_.emplace_back("func", function_, true);
}

record::record(record&& other) noexcept
    : file_(std::move(other.file_))
    , function_(std::move(other.function_))
    , line_(other.line_)
    , level_(other.level_)
    , target_(other.target_)
    , message_(std::move(other.message_))
    , fields_(std::move(other.fields_))
{
    other.target_ = nullptr;
}

record& record::operator=(record&& other) noexcept
{
    if (this != &other) {
        if (target_)
            target_->output(*this);
        file_ = std::move(other.file_);
        function_ = std::move(other.function_);
        line_ = other.line_;
        level_ = other.level_;
        target_ = other.target_;
        message_ = std::move(other.message_);
        fields_ = std::move(other.fields_);
        other.target_ = nullptr;
    }
    return *this;
}

record::~record()
{
    if (target_)
        target_->output(*this);
}

} // namespace flog
