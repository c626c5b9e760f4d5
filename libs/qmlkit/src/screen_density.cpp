#include "screen_density.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

namespace {

constexpr qreal kMillimetresPerInch = 25.4;

} // namespace

ScreenDensityAttached::ScreenDensityAttached(QObject* attachee)
    : QObject(attachee)
{
    if (auto* item = qobject_cast<QQuickItem*>(attachee)) {
        // The item is the sender here, so this connection costs nobody else.
        connect(item, &QQuickItem::windowChanged, this, &ScreenDensityAttached::setWindow);
        setWindow(item->window());
    }
    // Until the item is in a window, the primary screen is the best guess:
    // it is where a new window opens.
    if (!screen_)
        setScreen(QGuiApplication::primaryScreen());
}

void ScreenDensityAttached::setWindow(QQuickWindow* window)
{
    if (window == window_)
        return;
    QObject::disconnect(windowScreen_);
    window_ = window;
    // Out of a window (being torn down, or not placed yet), the item keeps
    // what it had: nothing bound to it has to be evaluated again.
    if (!window)
        return;
    windowScreen_ = connect(window, &QWindow::screenChanged, this, &ScreenDensityAttached::setScreen);
    setScreen(window->screen());
}

void ScreenDensityAttached::setScreen(QScreen* screen)
{
    if (!screen || screen == screen_)
        return;
    QObject::disconnect(screenDpi_);
    QObject::disconnect(screenRatio_);
    screen_ = screen;
    screenDpi_ = connect(screen, &QScreen::logicalDotsPerInchChanged, this, &ScreenDensityAttached::readScreen);
    // A changed ratio arrives with a changed geometry or density.
    screenRatio_ = connect(screen, &QScreen::geometryChanged, this, &ScreenDensityAttached::readScreen);
    readScreen();
}

void ScreenDensityAttached::readScreen()
{
    if (!screen_)
        return;
    const qreal density = screen_->logicalDotsPerInch() / kMillimetresPerInch;
    const qreal ratio = screen_->devicePixelRatio() > 0 ? screen_->devicePixelRatio() : 1;
    if (!qFuzzyCompare(density, pixelDensity_)) {
        pixelDensity_ = density;
        emit pixelDensityChanged();
    }
    if (!qFuzzyCompare(ratio, devicePixelRatio_)) {
        devicePixelRatio_ = ratio;
        emit devicePixelRatioChanged();
    }
}

ScreenDensityAttached* ScreenDensity::qmlAttachedProperties(QObject* object)
{
    return new ScreenDensityAttached(object);
}
