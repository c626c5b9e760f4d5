/*
 * Maps Qt key codes to modifier flags and to names; keyName asks modifierForKey first and treats
 * whatever has a flag as a modifier key.
 */
#include "utils/keys.h"

#include <QKeySequence>

namespace utils {

Qt::KeyboardModifiers modifierForKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Meta:
        return Qt::MetaModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    default:
        return Qt::NoModifier;
    }
}

QString keyName(int key)
{
    const Qt::KeyboardModifiers modifier = modifierForKey(key);
    if (modifier != Qt::NoModifier) {
        // A modifier without a key prints as "Ctrl+", so the trailing plus is cut to leave "Ctrl".
        // PortableText keeps the names the same in every interface language.
        QString text = QKeySequence(static_cast<int>(modifier)).toString(QKeySequence::PortableText);
        if (text.endsWith(QLatin1Char('+')))
            text.chop(1);
        return text;
    }
    if (key == Qt::Key_F32)
        return QStringLiteral("FN");
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

} // namespace utils
