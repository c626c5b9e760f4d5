#pragma once

#include "updater/update_version.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// What a manifest offers this build. Outside input: parsed by a pure function
// that reports every decision, so the engine only logs and acts.
struct ManifestNote {
    enum Kind {
        OsMismatch, // first = ours, second = the item's
        EnvironmentMismatch, // first = ours, second = the item's
        CurrentIsNewer, // first = current version, second = the item's
        FoundIsNewer, // first = greatest found so far, second = the item's
        Selected, // first = the item's version, second = the resolved URL, third = the previously found version
    };
    Kind kind;
    QString first;
    QString second;
    QString third;
};

struct ManifestChoice {
    QString parseError; // set when the document is no JSON at all
    UpdateVersion version; // 0.0 when nothing was chosen
    QUrl downloadUrl; // invalid when nothing was chosen
    QString sha256; // the item's text as given; empty when missing
    qint64 size = 0; // 0 when missing or not an integral 32-bit number
    QList<ManifestNote> notes;

    bool found() const { return downloadUrl.isValid(); }
};

// The newest build of the manifest for this system, environment and running
// version; relative download locations resolve against manifestUrl.
ManifestChoice chooseUpdate(const QByteArray& json, const QUrl& manifestUrl, const QString& osName,
    const QString& environment, const UpdateVersion& current);
