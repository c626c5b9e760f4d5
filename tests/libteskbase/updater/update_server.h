#pragma once

// The local HTTPS update server (update_server.py) as a child process: files of
// a folder, fault paths, and a record of every request path.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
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

    // Bytes of a body the client cut short (the flood faults), by request path
    // without its query; -1 while none is known.
    qint64 sent(const QString& path)
    {
        process_.waitForReadyRead(50);
        readLines();
        return sent_.value(path, -1);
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
            else if (line.startsWith(QLatin1String("sent "))) {
                const QStringList parts = line.split(QLatin1Char(' '));
                sent_.insert(parts.value(1), parts.value(2).toLongLong());
            }
        }
    }

    QProcess process_;
    quint16 port_ = 0;
    QStringList hits_;
    QHash<QString, qint64> sent_;
};
