/*
 * Builds a record and hands it to its target exactly once, from the destructor or when another
 * record is assigned over it. Moving passes that duty on by clearing the source's target. Both
 * main constructors store the function name as the first field, ahead of what the caller streams
 * in.
 */
#include "flog/record.h"

#include "flog/output_hook.h"

namespace flog {

namespace {
// Most records carry "func" and one or two fields.
constexpr std::size_t kUsualFieldCount = 4;
} // namespace

std::string qualified_function_name(const char* pretty)
{
    // Checked first because a string_view cannot be built from a null pointer.
    if (!pretty)
        return "unknown";
    const std::string_view s(pretty);
    const auto span = detail::qualified_name_span(s);
    return std::string(s.substr(span.start, span.length));
}

void record::start(const char* file)
{
    file_ = file ? file : "unknown";
    fields_.reserve(kUsualFieldCount);
}

record::record(output_hook* target, int lvl, const char* file, int line, const char* func)
    : line_(line)
    , level_(lvl)
    , target_(target)
{
    start(file);
    fields_.emplace_back("func", qualified_function_name(func), true);
}

record::record(output_hook* target, int lvl, const char* file, int line, function_name func)
    : line_(line)
    , level_(lvl)
    , target_(target)
{
    start(file);
    fields_.push_back(field::borrowing("func", func.text, true));
}

record::record(record&& other) noexcept
    : file_(other.file_)
    , line_(other.line_)
    , level_(other.level_)
    , target_(other.target_)
    , message_(std::move(other.message_))
    , fields_(std::move(other.fields_))
{
    // Without this both objects would emit, the source with its contents already moved away.
    other.target_ = nullptr;
}

record& record::operator=(record&& other) noexcept
{
    if (this != &other) {
        // The record held so far is emitted before its contents are overwritten, or it would be
        // lost.
        if (target_)
            target_->output(*this);
        file_ = other.file_;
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

std::string record::function() const
{
    // Relies on "func" being the first field; a moved-from record may have none and gives an empty
    // string.
    return fields_.empty() ? std::string() : fields_.front().value();
}

} // namespace flog
