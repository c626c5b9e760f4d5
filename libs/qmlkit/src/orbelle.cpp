#include "orbelle.h"

#include "flog/flog.h"

#include <QQmlContext>
#include <QQmlEngine>

Orbelle::Orbelle(QObject* parent)
    : QObject(parent)
{
}

void Orbelle::initializeEngine(QQmlEngine* engine)
{
    if (initialized_ || !engine)
        return;
    initialized_ = true;
    // The kit's native types (cursor, screens, clipboard) register here as
    // they arrive; until then the kit is QML only.
    engine->addImportPath(QStringLiteral("qrc:/"));
    // The kit's QML helpers reach the native side through this object.
    engine->rootContext()->setContextProperty(QStringLiteral("orbelleUtils"), this);
    FLOG_DEBUG << "qml engine prepared for the kit";
}

void registerOrbelleResources()
{
    // Resources in a static library are only linked when referenced.
    Q_INIT_RESOURCE(orbelle_qml);
    Q_INIT_RESOURCE(orbelle_icons);
    Q_INIT_RESOURCE(material_icons);
    Q_INIT_RESOURCE(flag_icons);
}
