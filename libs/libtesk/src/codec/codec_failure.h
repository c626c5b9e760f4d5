#pragma once

#include "flog/flog.h"

#include <exception>

// Codecs log a failed frame as one error record at its throw site, with the
// codec's printed form first, and deliver nothing for that frame.
template <typename Obj> void logCodecFailure(const Obj& obj, const flog::exception& e, int recordsDropped = 0)
{
    auto record = flog::global().log(flog::level::error, e.file(), e.line(), e.function());
    record << e.what() << flog::make_field("obj", obj);
    for (const auto& f : e.fields())
        record << f;
    if (recordsDropped > 0)
        record << flog::make_field("recordsDropped", recordsDropped);
}

// Anything else (an allocation failure, a library's own exception).
template <typename Obj> void logCodecFailure(const Obj& obj, const std::exception& e, int recordsDropped = 0)
{
    auto record = flog::global().log(flog::level::error, __FILE__, __LINE__, FLOG_FUNCTION_NAME);
    record << "codec failed on a frame" << flog::make_field("obj", obj) << flog::make_field("what", e.what());
    if (recordsDropped > 0)
        record << flog::make_field("recordsDropped", recordsDropped);
}

// A decoder fails on what a peer sends, possibly on every frame: its records
// pass the stream's throttle and say how many were held back before them.
template <typename Dec, typename E> void logDecodeFailure(Dec& dec, const E& e)
{
    int recordsDropped = 0;
    if (dec.admitRecord(recordsDropped))
        logCodecFailure(dec, e, recordsDropped);
}
