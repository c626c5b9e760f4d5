/*
 * Connects the kit to a QML engine and links in its resource trees. The type registrations apply
 * to the whole process, while the import path, context property and image provider belong to the
 * engine passed in.
 */
#include "orbelle.h"

#include "flog/flog.h"
#include "resource_image_provider.h"
#include "screen_density.h"
#include "spinner_arc.h"

#include <QQmlContext>
#include <QQmlEngine>

Orbelle::Orbelle(QObject* parent)
    : QObject(parent)
    , utils_(this)
{
}

void Orbelle::initializeEngine(QQmlEngine* engine)
{
    // The flag belongs to this object, not to the engine, so a second engine is left unprepared. A
    // null engine does not set it, and a later call can still do the work.
    if (initialised_ || !engine)
        return;
    qmlRegisterUncreatableType<OrbelleUtils>(
        "Orbelle.Utils", 1, 0, "Orbelle", QStringLiteral("Provided by the C++ side"));
    qmlRegisterUncreatableType<ScreenDensity>(
        "Orbelle.Base", 1, 0, "ScreenDensity", QStringLiteral("Only attached to items, for the kit's units"));
    qmlRegisterType<SpinnerArc>("Orbelle.Base", 1, 0, "SpinnerArc");
    engine->addImportPath(QStringLiteral("qrc:/"));
    // QML gets a plain pointer to a member and does not own it, so this object must outlive its
    // use there.
    engine->rootContext()->setContextProperty(QStringLiteral("orbelleUtils"), &utils_);
    // The engine takes ownership of the provider.
    engine->addImageProvider(QString::fromLatin1(ResourceImageProvider::name), new ResourceImageProvider);
    initialised_ = true;
    FLOG_DEBUG << "qml engine prepared for the kit";
}

// Must stay outside any namespace: Q_INIT_RESOURCE declares the function it calls in the enclosing
// scope, and inside one it would not link.
void registerOrbelleResources()
{
    // Resources in a static library are only linked when referenced.
    Q_INIT_RESOURCE(orbelle_qml);
    Q_INIT_RESOURCE(orbelle_fonts);
    Q_INIT_RESOURCE(orbelle_icons);
    Q_INIT_RESOURCE(used_icons);
    Q_INIT_RESOURCE(material_icons);
    Q_INIT_RESOURCE(flag_icons);
}
