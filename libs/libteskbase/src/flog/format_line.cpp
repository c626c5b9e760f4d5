#include "flog/format_line.h"

#include "flog/console_colour_guard.h"
#include "flog/level.h"
#include "flog/record.h"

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
const char kSpaces[] = "                                                                                    ";
} // namespace

void set_line_clock(line_clock_fn clock)
{
    g_clock.store(clock, std::memory_order_release);
}

void format_line(std::ostream& os, const record& rec, bool colours)
{
    const line_clock_fn clock = g_clock.load(std::memory_order_acquire);
    format_line(os, rec, colours, clock ? clock() : std::time(nullptr));
}

void format_line(std::ostream& os, const record& rec, bool colours, std::time_t when)
{
    {
        console_colour_guard colour(colours, rec.level(), os);
        os.write(level_code(rec.level()), 4);
    }
    os << bracketedTime(when);

    std::size_t written = kPrefixLength;
    const std::string message = rec.message();
    if (!message.empty()) {
        os.put(' ');
        os.write(message.data(), static_cast<std::streamsize>(message.size()));
        written += 1 + message.size();
    }

    const auto& fields = rec.fields();
    if (!fields.empty()) {
        os.put(' ');
        written += 1;
        if (written < kFieldColumn)
            os.write(kSpaces, static_cast<std::streamsize>(kFieldColumn - written));
        bool first = true;
        for (const auto& f : fields) {
            if (!first)
                os.put(' ');
            first = false;
            {
                console_colour_guard colour(colours, rec.level(), os);
                os << f.nameRef();
            }
            os.put('=');
            os << f.valueRef();
        }
    }
    os.put('\n');
    os.flush();
}

} // namespace flog
