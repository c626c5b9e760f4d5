/*
 * Reports a warning on stderr before anything else, so the text is out even if no window can
 * follow, and then picks one way to go on: append to the test file, give up, or show a modal box.
 * The display check comes before any QApplication is made, since making one could end the process.
 * The box runs under the application object at hand or under a temporary one.
 */
#include "platform/message_box.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

#include <X11/Xlib.h>

#include <cstdio>

namespace platform {

namespace {
bool xDisplayAnswers(const QByteArray& name)
{
    // QApplication aborts the process when its platform cannot connect;
    // ask Xlib first, which just fails.
    Display* d = XOpenDisplay(name.constData());
    if (!d)
        return false;
    XCloseDisplay(d);
    return true;
}
} // namespace

bool displayUsable()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    if (platform.startsWith("wayland"))
        return !qgetenv("WAYLAND_DISPLAY").isEmpty();
    // A set DISPLAY decides alone: if that server refuses, Wayland is not tried.
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.isEmpty())
        return xDisplayAnswers(display);
    return platform.isEmpty() && !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

void showWarningBox(const QString& title, const QString& text)
{
    const QByteArray line = (title + QStringLiteral(": ") + text + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);

    const QString sink = qEnvironmentVariable("OSTREL_TEST_MSGBOX_FILE");
    if (!sink.isEmpty()) {
        QFile f(sink);
        if (f.open(QIODevice::Append))
            f.write((title + QLatin1Char('\t') + text + QLatin1Char('\n')).toUtf8());
        return;
    }
    if (!displayUsable())
        return;

    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
        box.exec();
        return;
    }
    if (QCoreApplication::instance())
        return; // a non-widget application object exists; a second one is not allowed
    // QApplication keeps references to argc and argv for as long as it lives, so they are static
    // and outlast app.
    static int argc = 1;
    static char name[] = "ostrel";
    static char* argv[] = { name, nullptr };
    QApplication app(argc, argv);
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
    box.exec();
}

} // namespace platform
