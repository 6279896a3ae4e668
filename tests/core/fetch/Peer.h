#pragma once

// A local HTTPS peer for the network tests (tests/core/fetch/peer.py): a throw-away authority
// trusted only by the sessions made here, and two loopback ports.

#include "core/fetch/Fetch.h"
#include "core/grants/Grants.h"
#include "core/network/HTTPSession.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <set>

namespace merrowby {

class Peer {
public:
    Peer()
    {
        TestLoop::ensureApp();
        m_process.setProgram(QStringLiteral("python3"));
        m_process.setArguments({QStringLiteral(MERROWBY_SOURCE_DIR "/tests/core/fetch/peer.py"), m_dir.path()});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        while (m_process.waitForReadyRead(20000) && !m_process.canReadLine()) {
        }
        const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
        if (words.size() == 3 && words[0] == "READY") {
            m_ports = {words[1].toInt(), words[2].toInt()};
            QFile ca(m_dir.filePath(QStringLiteral("ca.pem")));
            if (ca.open(QIODevice::ReadOnly))
                m_ca = ca.readAll();
        }
    }
    ~Peer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    bool ready() const { return m_ports.first > 0 && !m_ca.isEmpty(); }
    // The authority's certificate, PEM.
    const QByteArray& authority() const { return m_ca; }
    // Serves the bytes at "/file/<name>" from now on; none: answers 404.
    void put(const QString& name, const std::optional<QByteArray>& bytes) const
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("files"));
        const QString path = m_dir.filePath(QStringLiteral("files/") + name);
        QFile::remove(path);
        QFile file(path);
        if (bytes && file.open(QIODevice::WriteOnly))
            file.write(*bytes);
    }
    // How many requests "/file/<name>" has had.
    int hits(const QString& name) const
    {
        QFile log(m_dir.filePath(QStringLiteral("hits.log")));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        return int(log.readAll().split('\n').count(name.toUtf8()));
    }
    // The requests "/tile/..." has had, in order: one JSON object each, {"path", "headers"}.
    QList<QByteArray> tileRequests() const
    {
        QFile log(m_dir.filePath(QStringLiteral("tiles.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = log.readAll().split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }
    // The requests "/slowtile/..." has had, as they ended: {"path", "start", "end"} (seconds).
    QList<QByteArray> slowTileRequests() const
    {
        QFile log(m_dir.filePath(QStringLiteral("slowtiles.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = log.readAll().split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }
    // "https://<host>:<port><path>"; `other` picks the second port.
    QString url(const QString& path, bool other = false, const QString& host = QStringLiteral("127.0.0.1")) const
    {
        return QStringLiteral("https://") + host + u':' + QString::number(other ? m_ports.second : m_ports.first)
               + path;
    }
    // A session that trusts the peer's authority.
    std::shared_ptr<HTTPSession> session() const
    {
        auto made = std::make_shared<HTTPSession>();
        made->addCertificateAuthorities(m_ca);
        return made;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QPair<int, int> m_ports{0, 0};
    QByteArray m_ca;
};

// The grants checks as far as the fetch tests need them: hosts the app may fetch, its providers
// and its connections; every refusal is kept.
class TestAccess : public FetchAccess {
public:
    std::set<QString> hosts{QStringLiteral("127.0.0.1")};
    QMap<QString, OAuth::Provider> providers;
    QMap<QString, ConnectionKey> connections;
    mutable QStringList refusals;

    QUrl checkFetch(const GrantSubject& app, const QString& address) const override
    {
        const QUrl url(address.trimmed(), QUrl::StrictMode);
        if (address.trimmed().isEmpty())
            throw deny(app, QStringLiteral("net:?"), QStringLiteral("The address to fetch is empty"));
        if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") || url.host().isEmpty())
            throw deny(app, QStringLiteral("net:?"),
                       u'\'' + address + QStringLiteral("' isn't an http(s) URL with a plain host"));
        if (!hosts.count(url.host()))
            throw deny(app, QStringLiteral("net:") + url.host(),
                       QStringLiteral("No net: permission covers ") + url.host());
        return url;
    }
    OAuth::Provider checkOAuth(const GrantSubject& app, const QString& provider, const QUrl& url) const override
    {
        if (!providers.contains(provider) || url.scheme() != u"https"
            || !providers[provider].hosts.contains(url.host()))
            throw deny(app, QStringLiteral("oauth:") + provider, QStringLiteral("No such sign-in"));
        return providers[provider];
    }
    ConnectionKey checkAuth(const GrantSubject& app, const QString& name, const QUrl&, bool) const override
    {
        if (!connections.contains(name))
            throw deny(app, QStringLiteral("connection:") + name, QStringLiteral("No such connection"));
        return connections[name];
    }
    GrantDenied deny(const GrantSubject&, const QString& permission, const QString& reason) const override
    {
        refusals.append(reason);
        return GrantDenied(permission, reason);
    }
};

} // namespace merrowby
