#pragma once

#include "error/error.h"

namespace error {

// The main QML file gave no root object: the installed files are broken.
class AppCorruptedError : public Error {
public:
    AppCorruptedError();
};

} // namespace error
