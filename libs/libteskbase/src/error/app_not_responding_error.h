#pragma once

#include "error/error.h"

namespace error {

// A start found the running client ending, and it did not end in time: it
// takes no link any more, and this start cannot take its place. Translated
// when constructed, so the catalog installed at that moment decides the
// language.
class AppNotRespondingError : public Error {
public:
    explicit AppNotRespondingError(const std::string& what);
};

} // namespace error
