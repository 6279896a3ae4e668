#pragma once

// The fake of GitHub's REST and raw-content hosts (tests/peers/github-fake.py) for the card
// source tests: started over TLS on 127.0.0.1 (the API) and 127.0.0.2 (raw files), one port, with
// an authority of its own that only the lists made here trust. Its repositories are listed in
// the script. Every request it had is read back from its log.

#include "app/cardsources/CardSourceList.h"
#include "core/agent/Starters.h"
#include "core/json/JSONValue.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <vector>

namespace merrowby {

class GitHubFake {
public:
    // The commits the fake's repositories are at.
    static inline const QString sha = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    static inline const QString shaV1 = QStringLiteral("89abcdef0123456789abcdef0123456789abcdef");
    static inline const QString shaKit = QStringLiteral("fedcba9876543210fedcba9876543210fedcba98");

    struct Request {
        QString host; // "api" or "raw"
        QString path; // with its query
        QString accept;
        QString agent;
        QString cookie;
    };

    GitHubFake()
    {
        TestLoop::ensureApp();
        // Debian's Python, where python3-aiohttp and python3-trustme are.
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments({QStringLiteral(MERROWBY_SOURCE_DIR "/tests/peers/github-fake.py"), m_dir.path(),
                                Starters::owner + u'/' + Starters::repo,
                                CardSources::officialOwner() + u'/' + CardSources::officialRepo()});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        while (m_process.waitForReadyRead(30000) && !m_process.canReadLine()) {
        }
        const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
        if (words.size() == 2 && words[0] == "READY") {
            m_port = words[1].toInt();
            QFile ca(m_dir.filePath(QStringLiteral("ca.pem")));
            if (ca.open(QIODevice::ReadOnly))
                m_ca = ca.readAll();
        }
    }
    ~GitHubFake()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    GitHubFake(const GitHubFake&) = delete;
    GitHubFake& operator=(const GitHubFake&) = delete;

    bool ready() const { return m_port > 0 && !m_ca.isEmpty(); }
    int port() const { return m_port; }
    const QByteArray& authority() const { return m_ca; }
    QString api() const { return QStringLiteral("https://127.0.0.1:") + QString::number(m_port); }
    QString raw() const { return QStringLiteral("https://127.0.0.2:") + QString::number(m_port); }
    CardSources::GitHubOrigins origins() const { return {api(), raw()}; }

    // The options of a list that reads this fake and keeps its settings in `settingsPath`.
    CardSourceList::Options options(const QString& settingsPath) const
    {
        CardSourceList::Options options;
        options.settingsPath = settingsPath;
        options.home = QDir::homePath();
        options.github = origins();
        options.authorities = m_ca;
        return options;
    }

    // While down, every API request answers 503.
    void setDown(bool down) const
    {
        const QString flag = m_dir.filePath(QStringLiteral("down"));
        if (down) {
            QFile file(flag);
            (void)file.open(QIODevice::WriteOnly);
        } else {
            QFile::remove(flag);
        }
    }

    std::vector<Request> requests() const
    {
        std::vector<Request> list;
        QFile log(m_dir.filePath(QStringLiteral("requests.log")));
        if (!log.open(QIODevice::ReadOnly))
            return list;
        for (const QByteArray& line : log.readAll().split('\n')) {
            const std::optional<JSONValue> value = JSONValue::parse(line);
            if (!value)
                continue;
            const QString host = (*value)["host"].plainText();
            list.push_back({host == u"127.0.0.1" ? QStringLiteral("api") : QStringLiteral("raw"),
                            (*value)["path"].plainText(), (*value)["accept"].plainText(), (*value)["agent"].plainText(),
                            (*value)["cookie"].plainText()});
        }
        return list;
    }
    // The paths asked for, in order.
    QStringList paths() const
    {
        QStringList list;
        for (const Request& request : requests())
            list << request.path;
        return list;
    }
    // Forgets the requests so far.
    void clear() const { QFile::remove(m_dir.filePath(QStringLiteral("requests.log"))); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QByteArray m_ca;
};

} // namespace merrowby
