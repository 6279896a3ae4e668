#pragma once

// The peers of tests/peers for a benchmark: the build's copy of that folder with its npm packages
// installed as ctest's peers_npm_install installs them (exactly as the lock pins them, skipped
// when that lock is installed already), and a peer started from it with node. So a benchmark that
// needs the fake relay or the bucket runs from its own command, with nothing set beforehand.

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace merrowby {

namespace Peers {

// The peer scripts' folder, its packages installed; empty (after saying why on standard error)
// when they can't be.
inline QString installed()
{
    static const QString folder = [] {
        QProcess install;
        install.setProcessChannelMode(QProcess::ForwardedChannels);
        install.start(QStringLiteral(MERROWBY_CMAKE),
                      {QStringLiteral("-DNPM=" MERROWBY_NPM), QStringLiteral("-DDIR=" MERROWBY_PEERS),
                       QStringLiteral("-P"), QStringLiteral(MERROWBY_PEERS_INSTALL)});
        if (!install.waitForFinished(600000) || install.exitStatus() != QProcess::NormalExit
            || install.exitCode() != 0) {
            std::fprintf(stderr, "The peers' npm packages could not be installed into %s\n", MERROWBY_PEERS);
            return QString();
        }
        return QStringLiteral(MERROWBY_PEERS);
    }();
    return folder;
}

// A peer script of the folder run with node, its first line read: what the peer prints once it
// serves. Empty when the packages can't be installed or the peer doesn't start.
inline QByteArray start(QProcess& peer, const QString& script, const QStringList& arguments = {})
{
    const QString folder = installed();
    if (folder.isEmpty())
        return {};
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QStandardPaths::findExecutable(QStringLiteral("node")),
               QStringList{QDir(folder).filePath(script)} + arguments);
    if (!peer.waitForStarted(10000))
        return {};
    while (!peer.canReadLine() && peer.waitForReadyRead(20000)) {
    }
    return peer.readLine().trimmed();
}

// Ends a peer started above: they serve until their standard input closes.
inline void stop(QProcess& peer)
{
    peer.closeWriteChannel();
    if (!peer.waitForFinished(5000)) {
        peer.kill();
        peer.waitForFinished(5000);
    }
}

} // namespace Peers
} // namespace merrowby
