#pragma once

#include "orbelle_utils.h"

#include <QObject>

class QQmlEngine;

// The kit's registrar, a member of the application object. It prepares a QML
// engine for the kit once: the native "Orbelle.Utils" type, the screen density
// that "Orbelle.Base" attaches to items, the "qrc:/" import path where the
// kit's modules live, the "orbelleUtils" context property and the provider of
// the kit's images.
class Orbelle : public QObject {
    Q_OBJECT

public:
    explicit Orbelle(QObject* parent = nullptr);

    // After the engine, the catalog and the application's native types exist,
    // before the application's own context properties and main.qml.
    // A second call does nothing.
    void initializeEngine(QQmlEngine* engine);

    OrbelleUtils* utils() { return &utils_; }

private:
    OrbelleUtils utils_;
    bool initialised_ = false;
};

// The kit's compiled-in resource trees: kit QML with fonts and effect images,
// the kit's own icons, Material icons, flags. Called by the program first thing
// in main, before any QML is loaded.
void registerOrbelleResources();
