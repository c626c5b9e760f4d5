#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Secrets never reach a log in the clear: tokens in links and arguments are
// cut before they are printed.
namespace utils {

// At most the first 4 characters (and never more than half of the text),
// then "...". Half of a long access token would still be a usable secret in a
// log file or a log datagram. A surrogate pair is never split.
QString maskSecret(const QString& secret);

// A copy of url whose query items named in keys carry masked values; those
// items move to the end of the query, in the order of keys. Everything else
// keeps its exact encoding.
QUrl maskUrlQueryItems(const QUrl& url, const QStringList& keys);

// For free text such as a program argument: everything after the first key
// occurrence and the one character behind it becomes "...". At one position
// the key listed first wins ("tokenhex" before "token").
QString maskKeyValues(const QString& text, const QStringList& keys);

// The access token of a launch link ("token", "tokenhex", whatever the
// percent-encoding of the key) and a URL's password masked in a link, and in
// free text such as a program argument or a link that did not parse. Free
// text with a token comes back percent-decoded up to the cut.
QUrl maskTokens(const QUrl& url);
QString maskTokens(const QString& text);

} // namespace utils
