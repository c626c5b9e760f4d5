#pragma once

#include "error/error.h"

namespace error {

// A second start handed its launch link over, but the running client did
// not take it in time (still starting on a busy machine, or hung): the link
// was taken back, and the user is to open it again rather than wait for a
// room that will not open. Translated when constructed, so the catalog
// installed at that moment decides the language.
class LaunchLinkNotTakenError : public Error {
public:
    explicit LaunchLinkNotTakenError(const std::string& what);
};

} // namespace error
