/*
 * Picks one entry from the JSON manifest in a single pass, keeping the best candidate so far in
 * the result. A complete entry goes through the system, environment, running version and
 * best-so-far checks in that order, and the first one it fails leaves a note and ends its turn. A
 * survivor overwrites the candidate, so the outcome is the highest matching build, and the notes
 * follow manifest order.
 */
#include "updater/update_manifest.h"

#include "utils/os_names.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

qint64 itemSize(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // Fractions and values outside 32 bits count as no size: 10.5 and 3000000000 both give 0. A
    // negative integer in range is passed on.
    if (std::floor(d) != d || d < std::numeric_limits<qint32>::min() || d > std::numeric_limits<qint32>::max())
        return 0;
    return static_cast<qint64>(d);
}

} // namespace

ManifestChoice chooseUpdate(const QByteArray& json, const QUrl& manifestUrl, const QString& osName,
    const QString& environment, const UpdateVersion& current)
{
    ManifestChoice choice;
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        choice.parseError = error.errorString();
        return choice;
    }
    const QJsonArray versions = doc.object().value(QLatin1String("versions")).toArray();
    for (const QJsonValue& element : versions) {
        const QJsonObject item = element.toObject();
        bool complete = true;
        for (const char* member : { "os", "env", "version", "download_url" })
            complete = complete && item.value(QLatin1String(member)).isString();
        // Incomplete items leave no note; sha256 and size are not required here.
        if (!complete)
            continue;
        const QString os = item.value(QLatin1String("os")).toString();
        if (!utils::sameOs(osName.toStdString(), os.toStdString())) {
            choice.notes.append({ ManifestNote::OsMismatch, osName, os, {} });
            continue;
        }
        const QString env = item.value(QLatin1String("env")).toString();
        if (env != environment) {
            choice.notes.append({ ManifestNote::EnvironmentMismatch, environment, env, {} });
            continue;
        }
        const UpdateVersion version = UpdateVersion::parse(item.value(QLatin1String("version")).toString());
        if (current >= version) {
            choice.notes.append({ ManifestNote::CurrentIsNewer, current.text(), version.text(), {} });
            continue;
        }
        // On equal builds the earlier item stays. With 1.510 found, 2.505 is skipped because 510
        // >= 505.
        if (choice.version >= version) {
            choice.notes.append({ ManifestNote::FoundIsNewer, choice.version.text(), version.text(), {} });
            continue;
        }
        choice.downloadUrl
            = manifestUrl.resolved(QUrl(item.value(QLatin1String("download_url")).toString(), QUrl::TolerantMode));
        // Noted before choice.version is overwritten, since the note carries the previously found
        // version.
        choice.notes.append(
            { ManifestNote::Selected, version.text(), choice.downloadUrl.toString(), choice.version.text() });
        choice.version = version;
        choice.sha256 = item.value(QLatin1String("sha256")).toString();
        choice.size = itemSize(item.value(QLatin1String("size")));
    }
    return choice;
}
