#include "flog/text.h"

#include <sstream>

namespace flog::detail {

namespace {
// Set once the thread's stream is gone: objects destroyed after it (statics
// that log from their destructors) must not reach it.
thread_local bool t_streamGone = false;
struct thread_stream {
    std::ostringstream stream;
    bool busy = false;
    ~thread_stream() { t_streamGone = true; }
};
thread_local thread_stream t_stream;

std::ostringstream& fresh(std::ostringstream& s)
{
    s.str(std::string());
    s.clear();
    s.flags(std::ios_base::dec | std::ios_base::skipws);
    s.precision(6);
    s.width(0);
    s.fill(' ');
    return s;
}
} // namespace

stream_appender::stream_appender()
{
    if (t_streamGone || t_stream.busy)
        own_ = new std::ostringstream;
    else
        t_stream.busy = true;
}

stream_appender::~stream_appender()
{
    if (own_)
        delete own_;
    else
        t_stream.busy = false;
}

std::ostream& stream_appender::stream()
{
    return own_ ? *own_ : fresh(t_stream.stream);
}

void stream_appender::finish(std::string& out)
{
    out += static_cast<std::ostringstream&>(own_ ? *own_ : t_stream.stream).str();
}

} // namespace flog::detail
