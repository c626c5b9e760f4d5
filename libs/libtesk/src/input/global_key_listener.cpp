#include "input/global_key_listener.h"

GlobalKeyListener* GlobalKeyListener::instance_ = nullptr;

GlobalKeyListener::GlobalKeyListener()
{
    instance_ = this;
}

GlobalKeyListener::~GlobalKeyListener()
{
    if (instance_ == this)
        instance_ = nullptr;
}

const QList<int>& GlobalKeyListener::supportedKeys()
{
    static const QList<int> keys = [] {
        QList<int> list;
        for (int k = Qt::Key_0; k <= Qt::Key_9; ++k)
            list << k;
        for (int k = Qt::Key_A; k <= Qt::Key_Z; ++k)
            list << k;
        list << Qt::Key_Shift << Qt::Key_Control << Qt::Key_Alt << Qt::Key_Meta << Qt::Key_Escape << Qt::Key_Space
             << Qt::Key_Tab << Qt::Key_Up << Qt::Key_Down << Qt::Key_Left << Qt::Key_Right << Qt::Key_AltGr;
        return list;
    }();
    return keys;
}
