/*
 * Gives client processes a private set of folders below one temporary directory and reads back
 * what they left there. The constructor creates the folders, environment() points a process at
 * them, and the other methods look up its settings and message boxes. The folders are removed with
 * the object, so it must outlive the processes using it.
 */
#pragma once

// The folders of one simulated user (home, data, runtime, ...) for client
// processes under test. Several runs may share them, as a user's consecutive
// starts do.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

class UserFolders {
public:
    UserFolders()
    {
        for (const char* sub : { "home", "data", "config", "cache", "runtime", "tmp" })
            QDir(dir_.path()).mkpath(sub);
        // The XDG specification demands a runtime folder that only its owner can access (0700),
        // which mkpath alone does not ensure.
        QFile::setPermissions(
            dir_.path() + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString path() const { return dir_.path(); }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", path() + "/home");
        env.insert("XDG_DATA_HOME", path() + "/data");
        env.insert("XDG_CONFIG_HOME", path() + "/config");
        env.insert("XDG_CACHE_HOME", path() + "/cache");
        env.insert("XDG_RUNTIME_DIR", path() + "/runtime");
        env.insert("TMPDIR", path() + "/tmp");
        env.insert("LANG", "C.UTF-8");
        env.insert("LC_ALL", "C.UTF-8");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_QUICK_BACKEND", "software");
        env.insert("OSTREL_TEST_MSGBOX_FILE", path() + "/msgbox.txt");
        // The base is a copy of the test runner's own environment, so these would otherwise leak
        // into the client. A caller can insert them again afterwards, as ProbeRun does with its
        // extra variables.
        for (const char* name : { "ZEDIVA_CONSOLE", "ZEDIVA_NO_STDOUT", "ZEDIVA_VERBOSE", "ZEDIVA_DEV_MODE",
                 "ZEDIVA_NO_UPDATE", "DISPLAY", "WAYLAND_DISPLAY", "OSTREL_DEBUG_OUTPUT_FILE" })
            env.remove(name);
        return env;
    }
    // The user's core settings file, as the client left it.
    QString coreSettingsFile() const
    {
        // The application's folder name is not assumed: the first one by name counts, and the
        // result is empty before any exists.
        const QStringList apps = QDir(path() + "/data").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return apps.isEmpty() ? QString() : path() + "/data/" + apps.first() + "/settings/core_settings_local.ini";
    }
    QVariant coreSetting(const QString& key) const
    {
        // A key that is absent gives an invalid QVariant.
        return QSettings(coreSettingsFile(), QSettings::IniFormat).value(key);
    }
    QByteArray messageBoxes() const
    {
        QFile f(path() + "/msgbox.txt");
        // No file yet and an empty file both give an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
};
