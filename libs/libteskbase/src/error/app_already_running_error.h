#pragma once

#include "error/error.h"

namespace error {

// A second start without a launch link to hand over. Translated when
// constructed, so the catalog installed at that moment decides the language.
class AppAlreadyRunningError : public Error {
public:
    explicit AppAlreadyRunningError(const std::string& what);
};

} // namespace error
