#pragma once

// The local HTTPS update server (update_server.py) as a child process: files of
// a folder, fault paths, and a record of every request path.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

class UpdateServer {
public:
    ~UpdateServer()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }

    bool start(const QString& root, const QString& cert, const QString& key)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("python3"), { QStringLiteral(UPDATE_SERVER_SCRIPT), root, cert, key });
        if (!process_.waitForStarted(10000))
            return false;
        QElapsedTimer waited;
        waited.start();
        while (port_ == 0 && waited.elapsed() < 20000 && process_.state() == QProcess::Running) {
            process_.waitForReadyRead(500);
            readLines();
        }
        return port_ != 0;
    }

    quint16 port() const { return port_; }
    QString url(const QString& path) const { return QStringLiteral("https://127.0.0.1:%1/%2").arg(port_).arg(path); }
    // Request paths seen so far, queries included.
    QStringList hits()
    {
        process_.waitForReadyRead(50);
        readLines();
        return hits_;
    }

private:
    void readLines()
    {
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            if (line.startsWith(QLatin1String("port ")))
                port_ = quint16(line.mid(5).toUInt());
            else if (line.startsWith(QLatin1String("hit ")))
                hits_ << line.mid(4);
        }
    }

    QProcess process_;
    quint16 port_ = 0;
    QStringList hits_;
};
