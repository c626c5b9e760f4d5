/*
 * Prints Qt values on standard streams. Larger values reuse the printers of their parts, so a
 * rectangle goes through the point and size printers. A QVariant is dispatched on its stored type,
 * which gives a URL inside it the same token masking as a bare one. What has no match falls back
 * to Qt's debug text.
 */
#include "utils/qt_printers.h"

#include "utils/constants.h"
#include "utils/masking.h"

#include <QUrlQuery>

std::ostream& operator<<(std::ostream& os, const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    return os.write(utf8.constData(), utf8.size());
}

std::ostream& operator<<(std::ostream& os, const QByteArray& bytes)
{
    return os.write(bytes.constData(), bytes.size());
}

std::ostream& operator<<(std::ostream& os, const QStringList& list)
{
    return os << list.join(QLatin1Char(','));
}

namespace {
// A key may occur more than once, so all its values are checked: in "token=abcd...&token=xyz" the
// second still counts. An empty value counts too and is then printed as "...".
bool hasUnmaskedToken(const QUrl& url, const QStringList& keys)
{
    const QUrlQuery query(url);
    for (const QString& key : keys) {
        for (const QString& value : query.allQueryItemValues(key, QUrl::FullyDecoded)) {
            // Masked values end in "..."; tokens (Base64 or hex) never do.
            if (!value.endsWith(QStringLiteral("...")))
                return true;
        }
    }
    return false;
}
} // namespace

std::ostream& operator<<(std::ostream& os, const QUrl& url)
{
    if (!url.isValid())
        return os << "invalid_url";
    // Masking again would shorten a value that is already masked: "abcd..." has 7 characters, half
    // of that is 3, and the result would be "abc...". Hence the check first.
    if (url.hasQuery() && hasUnmaskedToken(url, { constants::tokenKey, constants::tokenHexKey }))
        return os << utils::maskTokens(url).toString();
    return os << url.toString();
}

std::ostream& operator<<(std::ostream& os, const QSize& size)
{
    return os << "QSize[" << size.width() << "x" << size.height() << "]";
}

std::ostream& operator<<(std::ostream& os, const QPoint& point)
{
    return os << "QPoint[" << point.x() << "," << point.y() << "]";
}

std::ostream& operator<<(std::ostream& os, const QRect& rect)
{
    return os << "QRect[topLeft=" << rect.topLeft() << ",size=" << rect.size() << "]";
}

std::ostream& operator<<(std::ostream& os, const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::QString:
        return os << value.toString();
    case QMetaType::QStringList:
        return os << value.toStringList();
    case QMetaType::QByteArray:
        return os << value.toByteArray();
    case QMetaType::QUrl:
        return os << value.toUrl();
    case QMetaType::QSize:
        return os << value.toSize();
    case QMetaType::QPoint:
        return os << value.toPoint();
    case QMetaType::QRect:
        return os << value.toRect();
    case QMetaType::Bool:
        // Handled apart because QVariant's own text for a bool is "true" or "false".
        return os << (value.toBool() ? "1" : "0");
    default:
        break;
    }
    // Types not listed above, such as numbers, print through Qt's string conversion; an invalid
    // variant goes on to the debug text.
    if (value.isValid() && value.canConvert<QString>())
        return os << value.toString();
    return os << utils::detail::qtDebugText(value);
}

std::ostream& operator<<(std::ostream& os, const QObject* object)
{
    return os << utils::detail::qtDebugText(object);
}

std::ostream& operator<<(std::ostream& os, const QObject& object)
{
    return os << &object;
}

std::string utils::detail::qtEnumText(const QMetaEnum& meta, int value)
{
    // A value without a key of its own, such as a combination of flags, yields null and prints as
    // its number.
    const char* key = meta.valueToKey(value);
    if (!key)
        return std::to_string(value);
    // A std::string must not be built from a null pointer, so a missing scope becomes empty and
    // the key stands alone.
    std::string scope = meta.scope() ? meta.scope() : "";
    return scope.empty() ? std::string(key) : scope + "::" + key;
}
