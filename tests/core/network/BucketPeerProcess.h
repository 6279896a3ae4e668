#pragma once

// tests/peers/bucket-peer.mjs for a test: s3rver with one bucket "photos" behind an HTTPS front
// that checks every Signature Version 4 signature. It runs only under ctest's bucket_peer entry,
// which sets MERROWBY_PEERS_DIR; a fixture skips without it.

#include "core/network/HTTPSession.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace merrowby {

class BucketPeerProcess {
public:
    static bool available() { return !qEnvironmentVariableIsEmpty("MERROWBY_PEERS_DIR"); }
    static constexpr const char* needs = "needs MERROWBY_PEERS_DIR (ctest's bucket_peer entry)";

    BucketPeerProcess() = default;
    BucketPeerProcess(const BucketPeerProcess&) = delete;
    BucketPeerProcess& operator=(const BucketPeerProcess&) = delete;
    ~BucketPeerProcess() { stop(); }

    // Starts the peer with its files in `folder` and has the session trust its certificate; a
    // peer that doesn't start fails the test (call it under ASSERT_NO_FATAL_FAILURE).
    void start(const QString& folder, HTTPSession& session)
    {
        TestLoop::ensureApp();
        ASSERT_TRUE(QDir().mkpath(folder));
        m_process.setProgram(QStringLiteral("node"));
        m_process.setArguments({QDir(qEnvironmentVariable("MERROWBY_PEERS_DIR")).filePath("bucket-peer.mjs"), folder});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        while (m_process.waitForReadyRead(20000) && !m_process.canReadLine()) {
        }
        const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
        ASSERT_EQ(words.value(0), "READY");
        m_port = words.value(1).toInt();
        QFile ca(QDir(folder).filePath("ca.pem"));
        ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
        session.addCertificateAuthorities(ca.readAll());
    }

    int port() const { return m_port; }
    // "https://127.0.0.1:<port>", where the bucket answers.
    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }

private:
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess m_process;
    int m_port = 0;
};

} // namespace merrowby
