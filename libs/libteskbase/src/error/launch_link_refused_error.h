#pragma once

#include "error/error.h"

namespace error {

// A second start whose launch link the running client could not use: the
// user learns why instead of being told that the client already runs.
// The reason is shown as given (the catalogs have no words for it); it never
// holds the link's token.
class LaunchLinkRefusedError : public Error {
public:
    LaunchLinkRefusedError(const std::string& what, const QString& reason);
};

} // namespace error
