#pragma once

#include "flog/flog.h"

#include <exception>

// Codecs log a failed frame as one error record at its throw site, with the
// codec's printed form first, and deliver nothing for that frame.
template <typename Obj> void logCodecFailure(const Obj& obj, const flog::exception& e)
{
    auto record = flog::global().log(flog::level::error, e.file(), e.line(), e.function());
    record << e.what() << flog::make_field("obj", obj);
    for (const auto& f : e.fields())
        record << f;
}

// Anything else (an allocation failure, a library's own exception).
template <typename Obj> void logCodecFailure(const Obj& obj, const std::exception& e)
{
    FLOG_ERROR << "codec failed on a frame" << flog::make_field("obj", obj) << flog::make_field("what", e.what());
}
