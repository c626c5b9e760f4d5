#pragma once

// Stream printers for Qt values, so that they can be written into a log
// record's message or turned into fields. They live in the global namespace
// (and the Qt namespace for its enums) so that argument-dependent lookup
// finds them from inside flog's templates. flog/flog.h includes this file.

#include <QByteArray>
#include <QMetaEnum>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <ostream>
#include <string>
#include <type_traits>

std::ostream& operator<<(std::ostream& os, const QString& s); // UTF-8
std::ostream& operator<<(std::ostream& os, const QByteArray& bytes); // all bytes, also after a NUL
std::ostream& operator<<(std::ostream& os, const QStringList& list); // items joined by ","
// "invalid_url", else the pretty form; token query items are masked even if
// the caller forgot to.
std::ostream& operator<<(std::ostream& os, const QUrl& url);
std::ostream& operator<<(std::ostream& os, const QSize& size); // QSize[WxH]
std::ostream& operator<<(std::ostream& os, const QPoint& point); // QPoint[x,y]
std::ostream& operator<<(std::ostream& os, const QRect& rect); // QRect[topLeft=QPoint[x,y],size=QSize[wxh]]
std::ostream& operator<<(std::ostream& os, const QVariant& value);
// Qt's debug text: class name, address and object name. Classes with a
// printer of their own are printed by it instead (it is the better match).
std::ostream& operator<<(std::ostream& os, const QObject* object);
std::ostream& operator<<(std::ostream& os, const QObject& object);

namespace utils {
namespace detail {

// Qt's debug text of a value, without the space QDebug leaves behind.
template <typename T> std::string qtDebugText(const T& value);

template <typename T> struct is_qt_enum_helper : std::integral_constant<bool, QtPrivate::IsQEnumHelper<T>::Value> {
};
template <typename T> using is_printable_qt_enum = std::conjunction<std::is_enum<T>, is_qt_enum_helper<T>>;

std::string qtEnumText(const QMetaEnum& meta, int value);

} // namespace detail
} // namespace utils

// Enums that Qt knows by name (Q_ENUM, Q_ENUM_NS) print as Qt's debug text,
// e.g. "Qt::Key_A"; unknown values as the number.
template <typename E, std::enable_if_t<utils::detail::is_printable_qt_enum<E>::value, int> = 0>
std::ostream& operator<<(std::ostream& os, E value)
{
    return os << utils::detail::qtEnumText(QMetaEnum::fromType<E>(), static_cast<int>(value));
}

namespace Qt {
// Enums of the Qt namespace are only found by lookup in that namespace; the
// same entities, so never ambiguous with the global ones.
using ::operator<<;
} // namespace Qt

#include <QDebug>

template <typename T> std::string utils::detail::qtDebugText(const T& value)
{
    QString text;
    QDebug(&text) << value;
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text.toStdString();
}
