#include "graylog/graylog_output.h"

#include "flog/flog.h"
#include "utils/build_info.h"
#include "utils/identifiers.h"

#include <QHostInfo>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <netdb.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <memory>
#include <sstream>

namespace {

constexpr const char* kCompanyIdKey = "companyId";
constexpr const char* kInternalCompanyId = "quorvin-internal";

// Servers reserve "_id" for their own message id and drop documents that
// carry it, so a record field named "id" travels under another name.
constexpr const char* kRenamedIdMember = "_id_";

constexpr const char kReplacementChar[] = "\xEF\xBF\xBD";

// Syslog severities, which the server shows; the levels above alert do not
// exist, so anything unknown is treated as the most severe.
int syslogSeverity(int lvl)
{
    switch (lvl) {
    case flog::level::debug:
        return 7;
    case flog::level::info:
        return 6;
    case flog::level::warning:
        return 4;
    case flog::level::error:
        return 3;
    case flog::level::critical:
        return 2;
    default:
        return 1;
    }
}

// Length of the well-formed UTF-8 sequence at s[i], or 0. Servers parse the
// document strictly, so overlong forms, surrogates and truncated sequences
// must not pass through.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    }
    return len;
}

void appendJsonString(std::string& out, std::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0x0F];
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        const std::size_t len = utf8SequenceLength(s, i);
        if (len == 0) {
            out += kReplacementChar;
            ++i;
        } else {
            out.append(s.substr(i, len));
            i += len;
        }
    }
    out += '"';
}

// The JSON number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view s)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i;
        return i > start;
    };
    if (i < n && s[i] == '-')
        ++i;
    if (i < n && s[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < n && s[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == n;
}

void beginMember(std::string& out, const char* name)
{
    if (out.size() > 1)
        out += ',';
    out += "\n\t\"";
    out += name;
    out += "\":";
}

void addString(std::string& out, const char* name, const std::string& value)
{
    beginMember(out, name);
    appendJsonString(out, value);
}

void addNumber(std::string& out, const char* name, int value)
{
    beginMember(out, name);
    out += std::to_string(value);
}

} // namespace

graylog_output::graylog_output(std::string host, quint16 port, std::string facility, std::string environment)
    : output_hook(hookName, flog::level::debug)
    , host_(std::move(host))
    , port_(port)
    , facility_(std::move(facility))
    , environment_(std::move(environment))
    , localHost_(QHostInfo::localHostName().toUtf8().toStdString())
    , instanceId_(utils::launchId())
    , clientVersion_(utils::osName() + "-" + utils::version())
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // No AI_ADDRCONFIG: on a machine whose only interface is loopback it
    // would refuse even a numeric loopback address.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port_);
    // An empty name would make the resolver answer with the loopback address.
    if (host_.empty() || getaddrinfo(host_.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        throw FLOG_EXCEPTION("failed to resolve graylog server")
            << flog::make_field("hostname", host_) << flog::make_field("port", port_);
    }
    std::memcpy(&server_, found->ai_addr, found->ai_addrlen);
    serverLen_ = found->ai_addrlen;
    freeaddrinfo(found);

    std::ostringstream self;
    self << static_cast<const void*>(this);
    FLOG_DEBUG << "creating graylog_output hook" << flog::field("obj", self.str(), true)
               << flog::make_field("hostname", host_) << flog::make_field("facility", facility_)
               << flog::make_field("env", environment_) << flog::make_field("launch_id", instanceId_);

    setEnabled(false);
}

graylog_output::~graylog_output()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::string graylog_output::document(const flog::record& rec) const
{
    std::string out;
    out.reserve(512);
    out += '{';
    addString(out, "version", "1.1");
    addNumber(out, "level", syslogSeverity(rec.level()));
    addString(out, "host", localHost_);
    addNumber(out, "_line", rec.line());
    addString(out, "_file", rec.file());
    addString(out, "_severity", flog::level_name(rec.level()));
    addString(out, "_env", environment_);
    addString(out, "_facility", facility_);
    addString(out, "_client_version", clientVersion_);
    addString(out, "_instance_id", instanceId_);
    // Qt hands out a thread object for threads it did not start as well.
    if (const QThread* thread = QThread::currentThread())
        addString(out, "_thread_name", thread->objectName().toUtf8().toStdString());
    addString(out, "short_message", rec.message());

    std::string name;
    for (const flog::field& f : rec.fields()) {
        if (f.nameRef() == "id") {
            name = kRenamedIdMember;
        } else {
            name = "_";
            name += f.nameRef();
        }
        out += ",\n\t";
        appendJsonString(out, name);
        out += ':';
        // A bare value that is not a JSON number ("nan", "inf") would make the
        // server discard the whole document.
        if (f.quoted() || !isJsonNumber(f.valueRef()))
            appendJsonString(out, f.valueRef());
        else
            out += f.valueRef();
    }
    out += "\n}";
    return out;
}

void graylog_output::output(const flog::record& rec)
{
    if (!accepts(rec))
        return;
    try {
        const std::string text = document(rec);
        flog::spin_guard guard(lock_);
        if (fd_ < 0)
            fd_ = ::socket(server_.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ >= 0) {
            // Fire and forget: a failed or dropped datagram loses this record
            // for the server only, and reporting it would log from inside a log call.
            (void)::sendto(fd_, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                reinterpret_cast<const sockaddr*>(&server_), serverLen_);
        }
    } catch (const std::exception&) {
        // Out of memory while building the document: the record is lost for
        // this output only; output() runs in destructors and must not throw.
    }
}

graylog_output* graylog_output::addTo(flog::logger& logger, const std::string& host, quint16 port,
    const std::string& facility, const std::string& environment)
{
    try {
        auto hook = std::make_unique<graylog_output>(host, port, facility, environment);
        graylog_output* added = hook.get();
        logger.addHook(std::move(hook));
        return added;
    } catch (const flog::exception& e) {
        logger << e;
        return nullptr;
    }
}

bool graylog_output::setEnabledIn(flog::logger& logger, bool enabled)
{
    flog::output_hook* hook = logger.findHook(hookName);
    if (!hook)
        return false;
    hook->setEnabled(enabled);
    return true;
}

bool graylog_output::isInternalCompanyLink(const QUrl& link)
{
    return QUrlQuery(link).queryItemValue(QString::fromLatin1(kCompanyIdKey)) == QLatin1String(kInternalCompanyId);
}
