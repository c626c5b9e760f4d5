#include "utils/masking.h"

#include "utils/constants.h"

#include <QRegularExpression>
#include <QVector>

#include <algorithm>
#include <utility>

namespace utils {

QString maskSecret(const QString& secret)
{
    int keep = std::min(secret.size() / 2, 4);
    if (keep > 0 && secret.at(keep - 1).isHighSurrogate())
        --keep;
    return secret.left(keep) + QStringLiteral("...");
}

QUrl maskUrlQueryItems(const QUrl& url, const QStringList& keys)
{
    if (!url.hasQuery())
        return url;

    // Work on the encoded text so that the items we leave alone keep their
    // exact spelling; QUrlQuery would re-encode them.
    const QString query = url.query(QUrl::FullyEncoded);
    QStringList kept;
    QVector<QVector<QString>> masked(keys.size());
    bool changed = false;
    for (const QString& item : query.split(QLatin1Char('&'))) {
        const int eq = item.indexOf(QLatin1Char('='));
        const QString encodedName = eq < 0 ? item : item.left(eq);
        const QString name = QUrl::fromPercentEncoding(encodedName.toUtf8());
        const int keyIndex = keys.indexOf(name);
        if (keyIndex < 0) {
            kept << item;
            continue;
        }
        const QString value = eq < 0 ? QString() : QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8());
        masked[keyIndex] << encodedName + QLatin1Char('=')
                + QString::fromLatin1(QUrl::toPercentEncoding(maskSecret(value), ".~-_"));
        changed = true;
    }
    if (!changed)
        return url;
    for (const auto& items : masked)
        kept << items.toList();

    QUrl result(url);
    result.setQuery(kept.join(QLatin1Char('&')), QUrl::StrictMode);
    return result;
}

QString maskKeyValues(const QString& text, const QStringList& keys)
{
    int best = -1;
    int bestLength = 0;
    for (const QString& key : keys) {
        if (key.isEmpty())
            continue;
        const int pos = text.indexOf(key, 0, Qt::CaseSensitive);
        // strictly earlier only: at one position the first-listed key wins
        if (pos >= 0 && (best < 0 || pos < best)) {
            best = pos;
            bestLength = key.size();
        }
    }
    if (best < 0)
        return text;
    return text.left(best + bestLength + 1) + QStringLiteral("...");
}

QUrl maskTokens(const QUrl& url)
{
    QUrl masked = maskUrlQueryItems(url, { constants::tokenKey, constants::tokenHexKey });
    if (!masked.password().isEmpty())
        masked.setPassword(QStringLiteral("..."));
    return masked;
}

QString maskTokens(const QString& text)
{
    // A password sits between "scheme://user:" and the first literal "@": any
    // "@" inside it must be percent-encoded, so the encoded text shows its end.
    static const QRegularExpression password(QStringLiteral(R"((\w[\w+.-]*://[^/?#\s:@]*:)[^/?#\s@]+@)"));
    QString withoutPassword = text;
    withoutPassword.replace(password, QStringLiteral("\\1...@"));
    // Qt decodes a query's keys before it looks them up, so "%74oken=" is a
    // token to the client and must be one here. "tokenhex" first: at one
    // position the longer key must win.
    const QString decoded = QUrl::fromPercentEncoding(withoutPassword.toUtf8());
    const QString masked = maskKeyValues(decoded, { constants::tokenHexKey, constants::tokenKey });
    // Text with no key keeps its own spelling.
    return masked == decoded ? withoutPassword : masked;
}

} // namespace utils
