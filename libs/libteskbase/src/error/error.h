#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace error {

// A failure meant for the user: the entry point shows title and text (both
// already translated) in a warning box and exits with -2. what() stays the
// technical message for the log.
class Error : public std::runtime_error {
public:
    Error(const std::string& what, const QString& title, const QString& text);

    QString title() const { return title_; }
    QString text() const { return text_; }

private:
    QString title_;
    QString text_;
};

} // namespace error
