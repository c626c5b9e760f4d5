#pragma once

#include <QString>
#include <QVector>

// Finds the links of a chat text: the same matches, left to right and without
// overlaps, as the link pattern
//   (?:(?:[A-Za-z]{3,}:(?:\/\/)?)(?:[\-;:&=\+\$,\w]+@)?[A-Za-z0-9\.\-]+|(?:www\.|[\-;:&=\+\$,\w]+@)[A-Za-z0-9\.\-]+)
//   (?::\d*)?(?:(?:\/[\+~%\/\.\w\-\*]*)?\??(?:[\-\+=&;%@\.\w\/]*)#?(?:[\.\!\/\\\w=]*))?
// (\w being ASCII, as a regular expression without Unicode properties has it),
// but in time linear in the text. A backtracking engine needs quadratic time on
// long runs of letters: one 100 kB message would stall the main thread, and with
// it every relay socket, for seconds.
//
// Why this is possible: every repeated class of the pattern is followed by a
// character outside that class (':' after the letters, '@' after the user
// part), so each alternative at a start position succeeds or fails on the ends
// of a few character runs, which are precomputed once for the whole text.
class ChatLinkFinder {
public:
    // Which alternative of the pattern matched: a scheme and a colon first,
    // "www." first, or a bare "user@host".
    enum class Kind { Scheme, Www, Address };

    struct Match {
        int start;
        int length;
        Kind kind;
        // From the start to the end of the host: what follows (port, path,
        // query, fragment) is the match's tail.
        int hostLength;
    };

    static QVector<Match> find(const QString& text);
};
