#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QtQml>

class QQuickItem;
class QQuickWindow;

// Attached to an item: the logical density and device pixel ratio of the
// screen of the window the item is on, for the kit's units and images. Lives
// on the GUI thread.
//
// Qt's own Screen attached object would do, but every one of them is
// connected to the screen and disconnects by a scan of all the screen's
// connections whenever its item leaves a window: a view that drops a few
// thousand delegates then spends its time in that scan, per item. This one
// holds only connection handles, which come loose in constant time, and
// leaves its values alone while the item has no window, so an item being
// torn down costs no re-evaluation either.
class ScreenDensityAttached : public QObject {
    Q_OBJECT
    // Logical pixels per millimetre: what the desktop's scaling asks for,
    // not what the monitor's size report says.
    Q_PROPERTY(qreal pixelDensity READ pixelDensity NOTIFY pixelDensityChanged)
    Q_PROPERTY(qreal devicePixelRatio READ devicePixelRatio NOTIFY devicePixelRatioChanged)

public:
    explicit ScreenDensityAttached(QObject* attachee);

    qreal pixelDensity() const { return pixelDensity_; }
    qreal devicePixelRatio() const { return devicePixelRatio_; }

signals:
    void pixelDensityChanged();
    void devicePixelRatioChanged();

private:
    void setWindow(QQuickWindow* window);
    void setScreen(QScreen* screen);
    void readScreen();

    QQuickWindow* window_ = nullptr;
    // Guarded: an unplugged screen goes while an item out of a window still
    // names it.
    QPointer<QScreen> screen_;
    QMetaObject::Connection windowScreen_;
    QMetaObject::Connection screenDpi_;
    QMetaObject::Connection screenRatio_;
    qreal pixelDensity_ = 0;
    qreal devicePixelRatio_ = 1;
};

// Only the provider of the attached object above; QML never makes one.
class ScreenDensity : public QObject {
    Q_OBJECT

public:
    static ScreenDensityAttached* qmlAttachedProperties(QObject* object);
};

QML_DECLARE_TYPEINFO(ScreenDensity, QML_HAS_ATTACHED_PROPERTIES)
