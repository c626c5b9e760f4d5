#include "flog/format_line.h"

#include "flog/console_colour_guard.h"
#include "flog/level.h"
#include "flog/record.h"
#include "platform/console_colour.h"

#include <atomic>
#include <cstring>

namespace flog {

namespace {
std::atomic<line_clock_fn> g_clock { nullptr };

// "[YYYY-MM-DD HH:MM:SS]" for a time; localtime_r takes the time-zone lock, so
// each thread keeps the text of the last second it formatted.
const char* bracketedTime(std::time_t when)
{
    thread_local std::time_t cachedWhen = static_cast<std::time_t>(-1);
    thread_local char text[32];
    if (when != cachedWhen) {
        std::tm local {};
        localtime_r(&when, &local);
        if (std::strftime(text, sizeof text, "[%Y-%m-%d %H:%M:%S]", &local) == 0)
            std::strcpy(text, "[0000-00-00 00:00:00]");
        cachedWhen = when;
    }
    return text;
}

constexpr std::size_t kPrefixLength = 25; // 4-letter code + 21 for the bracketed time
constexpr std::size_t kFieldColumn = 81; // fields begin after this many characters
// A thread keeps its line buffer between lines, but not one grown by a huge record.
constexpr std::size_t kKeptLineCapacity = 64 * 1024;

// The thread's line buffer, or a buffer of its own for a line written while
// the thread's buffer is gone (a static object logging from its destructor).
thread_local bool t_lineGone = false;
struct thread_line {
    std::string text;
    ~thread_line() { t_lineGone = true; }
};
thread_local thread_line t_line;

std::time_t lineTime()
{
    const line_clock_fn clock = g_clock.load(std::memory_order_acquire);
    return clock ? clock() : std::time(nullptr);
}

void appendLine(std::string& line, const record& rec, bool colours, std::time_t when)
{
    {
        console_colour_guard colour(colours, rec.level(), line);
        line.append(level_code(rec.level()), 4);
    }
    line += bracketedTime(when);

    std::size_t written = kPrefixLength;
    const std::string& message = rec.messageRef();
    if (!message.empty()) {
        line += ' ';
        line += message;
        written += 1 + message.size();
    }

    const auto& fields = rec.fields();
    if (!fields.empty()) {
        line += ' ';
        written += 1;
        if (written < kFieldColumn)
            line.append(kFieldColumn - written, ' ');
        bool first = true;
        for (const auto& f : fields) {
            if (!first)
                line += ' ';
            first = false;
            {
                console_colour_guard colour(colours, rec.level(), line);
                line += f.nameRef();
            }
            line += '=';
            append_escaped(line, f.valueRef());
        }
    }
    line += '\n';
}
} // namespace

void set_line_clock(line_clock_fn clock)
{
    g_clock.store(clock, std::memory_order_release);
}

void append_escaped(std::string& out, std::string_view value)
{
    static const char hex[] = "0123456789abcdef";
    std::size_t plain = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x20)
            continue;
        out.append(value.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    out.append(value.data() + plain, value.size() - plain);
}

const std::string& line_text(const record& rec, bool coloured)
{
    return line_text(rec, coloured, lineTime());
}

const std::string& line_text(const record& rec, bool coloured, std::time_t when)
{
    // Never freed: it serves only lines written while the thread ends.
    thread_local std::string* late = nullptr;
    if (t_lineGone && !late)
        late = new std::string;
    std::string& line = t_lineGone ? *late : t_line.text;
    if (line.capacity() > kKeptLineCapacity)
        std::string().swap(line);
    line.clear();
    appendLine(line, rec, coloured, when);
    return line;
}

void write_line(std::ostream& os, const std::string& line)
{
    os.write(line.data(), static_cast<std::streamsize>(line.size()));
    os.flush();
}

void format_line(std::ostream& os, const record& rec, bool colours)
{
    format_line(os, rec, colours, lineTime());
}

void format_line(std::ostream& os, const record& rec, bool colours, std::time_t when)
{
    const bool coloured = colours && platform::ConsoleColour::current().showsColours(os);
    write_line(os, line_text(rec, coloured, when));
}

} // namespace flog
