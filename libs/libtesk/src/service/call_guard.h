#pragma once

#include "flog/flog.h"
#include "service/grpc_helpers.h"

#include <grpcpp/support/status_code_enum.h>

#include <optional>
#include <type_traits>
#include <vector>

// Where a record about a remote call is written from: the caller's own file,
// line and function, so that a failure logged by the guard reads as the
// caller's record.
struct CallSite {
    const char* file;
    int line;
    const char* function;
};
#define CALL_SITE (CallSite { __FILE__, __LINE__, FLOG_FUNC })

// How one caller wants the failures of its call recorded: the message, the
// level of the call's own failures (GRPCException, ReplyInfoException) and
// the fields that lead every record, before the exception's.
struct CallRecord {
    CallSite site;
    int failureLevel;
    const char* message;
    std::vector<flog::field> fields;
};

namespace call_guard_detail {

inline flog::record start(const CallRecord& how, int level)
{
    flog::record rec = flog::global().log(level, how.site.file, how.site.line, how.site.function);
    rec << how.message;
    for (const auto& f : how.fields)
        rec << f;
    return rec;
}

} // namespace call_guard_detail

// Runs one remote call (a wrapper of grpc_helpers) and turns every failure
// into an empty result, logged once here:
// - the call's own failures at the caller's level, with the exception's fields
//   (a cancelled call at info level);
// - a request refused before anything was sent (flog::exception, such as a
//   permission type the call cannot carry) as thrown, with the caller's fields;
// - anything else at error level, with the field "error".
// Exceptions never leave a slot of a service object, so the slots call this
// instead of repeating the ladder.
template <typename Call>
auto guardedCall(const CallRecord& how, Call&& call) -> std::optional<std::decay_t<decltype(call())>>
{
    try {
        return call();
    } catch (const ReplyInfoException& e) {
        flog::record rec = call_guard_detail::start(how, how.failureLevel);
        rec << e;
    } catch (const GRPCException& e) {
        // Cancelled on purpose (the client cancels its calls when it shuts
        // down): on record, but no failure.
        const bool cancelled = e.code() == grpc::StatusCode::CANCELLED;
        flog::record rec = call_guard_detail::start(how, cancelled ? flog::level::info : how.failureLevel);
        rec << e;
    } catch (const flog::exception& e) {
        flog::exception withFields = e;
        for (const auto& f : how.fields)
            withFields << f;
        flog::global() << withFields;
    } catch (const std::exception& e) {
        call_guard_detail::start(how, flog::level::error) << flog::make_field("error", e);
    }
    return std::nullopt;
}
