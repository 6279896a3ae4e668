#pragma once

// The network tests' HTTPS peer on loopback, with its throw-away authority, for the fetch
// benchmarks: started once per benchmark program, serving files from a folder of its own.

#include "bench/TaskLoop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace merrowby {

class FetchPeer {
public:
    FetchPeer()
    {
        TaskLoop::application();
        const QString script =
            QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("../tests/core/fetch/peer.py"));
        process.start(QStringLiteral("python3"), {script, dir.path()});
        while (process.waitForReadyRead(30000) && !process.canReadLine()) {
        }
        const QList<QByteArray> words = process.readLine().trimmed().split(' ');
        if (words.size() == 3)
            origin = QStringLiteral("https://127.0.0.1:") + QString::fromLatin1(words[1]);
        caPath = dir.filePath(QStringLiteral("ca.pem"));
        QFile file(caPath);
        if (file.open(QIODevice::ReadOnly))
            ca = file.readAll();
    }
    ~FetchPeer()
    {
        process.closeWriteChannel();
        process.waitForFinished(3000);
    }

    QTemporaryDir dir;
    QProcess process;
    QString origin; // empty when the peer didn't start
    QString caPath;
    QByteArray ca;
};

} // namespace merrowby
