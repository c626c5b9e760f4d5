#include "models/chat_link_finder.h"

#include <vector>

namespace {

bool isLetter(ushort c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(ushort c)
{
    return c >= '0' && c <= '9';
}
bool isWord(ushort c)
{
    return isLetter(c) || isDigit(c) || c == '_';
}
bool isOneOf(ushort c, const char* set)
{
    for (; *set; ++set) {
        if (c == static_cast<ushort>(*set))
            return true;
    }
    return false;
}
// [\-;:&=\+\$,\w]: the user part before '@'
bool isUserChar(ushort c)
{
    return isWord(c) || isOneOf(c, "-;:&=+$,");
}
// [A-Za-z0-9\.\-]: the host
bool isHostChar(ushort c)
{
    return isLetter(c) || isDigit(c) || c == '.' || c == '-';
}
// [\+~%\/\.\w\-\*]: the path
bool isPathChar(ushort c)
{
    return isWord(c) || isOneOf(c, "+~%/.-*");
}
// [\-\+=&;%@\.\w\/]: the query
bool isQueryChar(ushort c)
{
    return isWord(c) || isOneOf(c, "-+=&;%@./");
}
// [\.\!\/\\\w=]: the fragment
bool isFragmentChar(ushort c)
{
    return isWord(c) || isOneOf(c, ".!/\\=");
}

// runEnd[i]: the first position at or after i whose character is not in the class.
template <typename Pred> std::vector<int> runEnds(const ushort* t, int n, Pred inClass)
{
    std::vector<int> end(static_cast<size_t>(n) + 1);
    end[n] = n;
    for (int i = n - 1; i >= 0; --i)
        end[i] = inClass(t[i]) ? end[i + 1] : i;
    return end;
}

class Scanner {
public:
    explicit Scanner(const QString& text)
        : t_(text.utf16())
        , n_(text.size())
        , letterEnd_(runEnds(t_, n_, isLetter))
        , userEnd_(runEnds(t_, n_, isUserChar))
        , hostEnd_(runEnds(t_, n_, isHostChar))
    {
    }

    int size() const { return n_; }

    // The match starting at i, if any (length 0 otherwise). Tries the
    // alternatives in the pattern's order, each with its greedy choices
    // first, exactly as a backtracking engine would; the first that reaches
    // the host wins, since everything after the host is optional.
    ChatLinkFinder::Match matchAt(int i) const
    {
        using Kind = ChatLinkFinder::Kind;
        const int letters = letterEnd_[i];
        if (letters - i >= 3 && at(letters) == ':') {
            const int afterColon = letters + 1;
            if (at(afterColon) == '/' && at(afterColon + 1) == '/') {
                const int h = userThenHost(afterColon + 2);
                if (h >= 0)
                    return match(i, h, Kind::Scheme);
            }
            const int h = userThenHost(afterColon);
            if (h >= 0)
                return match(i, h, Kind::Scheme);
        }
        if (at(i) == 'w' && at(i + 1) == 'w' && at(i + 2) == 'w' && at(i + 3) == '.') {
            const int h = host(i + 4);
            if (h >= 0)
                return match(i, h, Kind::Www);
        }
        const int h = userAtHost(i);
        if (h >= 0)
            return match(i, h, Kind::Address);
        return { i, 0, Kind::Scheme, 0 };
    }

private:
    ushort at(int i) const { return i < n_ ? t_[i] : 0; }

    // [A-Za-z0-9\.\-]+ at p: its end, or -1.
    int host(int p) const { return p < n_ && isHostChar(t_[p]) ? hostEnd_[p] : -1; }

    // [user]+@ then host at p: the host's end, or -1. The user run can only end
    // at its last character, since '@' is not a user character.
    int userAtHost(int p) const
    {
        if (p >= n_)
            return -1;
        const int u = userEnd_[p];
        if (u > p && at(u) == '@')
            return host(u + 1);
        return -1;
    }

    // (?:[user]+@)?[host]+ at p.
    int userThenHost(int p) const
    {
        const int h = userAtHost(p);
        return h >= 0 ? h : host(p);
    }

    ChatLinkFinder::Match match(int start, int hostEnd, ChatLinkFinder::Kind kind) const
    {
        return { start, tail(hostEnd) - start, kind, hostEnd - start };
    }

    // Port, path, query and fragment: all optional and greedy, so they never
    // make a match fail.
    int tail(int p) const
    {
        if (at(p) == ':') {
            ++p;
            while (p < n_ && isDigit(t_[p]))
                ++p;
        }
        if (at(p) == '/') {
            ++p;
            while (p < n_ && isPathChar(t_[p]))
                ++p;
        }
        if (at(p) == '?')
            ++p;
        while (p < n_ && isQueryChar(t_[p]))
            ++p;
        if (at(p) == '#')
            ++p;
        while (p < n_ && isFragmentChar(t_[p]))
            ++p;
        return p;
    }

    const ushort* t_;
    int n_;
    std::vector<int> letterEnd_;
    std::vector<int> userEnd_;
    std::vector<int> hostEnd_;
};

} // namespace

QVector<ChatLinkFinder::Match> ChatLinkFinder::find(const QString& text)
{
    QVector<Match> matches;
    const Scanner scanner(text);
    for (int i = 0; i < scanner.size();) {
        const Match m = scanner.matchAt(i);
        if (m.length > 0) {
            matches.append(m);
            i += m.length;
        } else {
            ++i;
        }
    }
    return matches;
}
