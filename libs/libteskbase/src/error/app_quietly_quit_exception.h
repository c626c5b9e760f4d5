#pragma once

#include <exception>

// A later instance handed its launch link to the running one: the entry point
// ends with 0 and shows nothing. Deliberately not an error::Error.
class AppQuietlyQuitException : public std::exception {
public:
    const char* what() const noexcept override { return "AppQuietlyQuitException"; }
};
