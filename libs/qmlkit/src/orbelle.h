#pragma once

#include <QObject>

class QQmlEngine;

// The kit's native object, a member of the application object. It prepares a
// QML engine for the kit once: its native types, the "qrc:/" import path
// where the kit's module lives, and the "orbelleUtils" context property.
class Orbelle : public QObject {
    Q_OBJECT

public:
    explicit Orbelle(QObject* parent = nullptr);

    // Before the application's own context properties and before main.qml.
    // A second call does nothing.
    void initializeEngine(QQmlEngine* engine);

private:
    bool initialized_ = false;
};

// The four compiled-in bundles: kit QML tree, kit icons, Material icons, flags.
// Called by the program first thing in main, before any QML is loaded.
void registerOrbelleResources();
