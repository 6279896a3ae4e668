#pragma once

// The program's one list of card sources: the sources the user saved (the user setting
// "cardSources"), the cards last read from each and the problem last met with each, which the
// Apps window's gallery, the Settings window's card sources section and the welcome window
// read. A refresh reads each source that needs it side by side: a folder is scanned off the
// event loop every time, a GitHub repository at most every five minutes unless forced. Installs
// go through the program's one install flow, which the launch hands in.
//
// GitHub is read anonymously over HTTPS from its REST API and raw-content hosts only, redirects
// included, one commit per read, no answer above 5 MiB; files that held a card are kept in a
// 20 MiB memory cache (a raw address names its commit, so an entry never goes stale).
//
// Main thread only. The list outlives its fetches (the shared one lives as long as the process).
//
//   CardSourceList& list = CardSourceList::shared();
//   Subscription watching = list.subscribe([&] { redraw(); });
//   list.refresh(false);
//   for (const CardSourceList::Group& group : list.groups(installed, verified, query)) ...

#include "core/base/Error.h"
#include "core/base/Observers.h"
#include "core/shell/CardSources.h"
#include "core/store/Bundles.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class HTTPSession;

class CardSourceList {
public:
    // A failure of the list or its GitHub reads: one whole sentence for the user, shown through
    // `message`.
    class Failure : public Error {
    public:
        using Error::Error;
        const QString& description() const { return message; }
    };

    // A source and the cards it shows; its identity is the source's text.
    struct Group {
        CardSources::Source source;
        std::vector<CardSources::Card> cards;
        QString id() const { return source.text(); }
        friend bool operator==(const Group&, const Group&) = default;
    };

    // The program's one install flow, as the launch hands it in; an empty member installs nothing.
    struct Installer {
        // Reads the bundle file or app folder at the path, asks for approval and installs it under
        // the name; reports its own failures.
        std::function<QCoro::Task<void>(QString path, QString name)> installFromFile;
        // Asks for approval of read contents and installs them; `label` names where they came
        // from. Reports its own outcome.
        std::function<QCoro::Task<void>(Bundles::Contents contents, QString label)> installContents;
        // A modal warning with its title and text, the program brought forward for it; done when
        // it is dismissed.
        std::function<QCoro::Task<void>(QString title, QString text)> alert;
    };

    // Where the list keeps its sources and reads GitHub.
    struct Options {
        // The user settings file (QSettings, ini) holding "cardSources".
        QString settingsPath;
        // The home folder "~" stands for in saved folder texts.
        QString home;
        // A sandbox or test run: no saved list starts empty rather than with the official
        // repository.
        bool sandbox = false;
        // GitHub's origins; a test points them at a fake.
        CardSources::GitHubOrigins github = CardSources::GitHubOrigins::github();
        // PEM authorities trusted beside the system's for GitHub reads (a test's fake).
        QByteArray authorities;
        // The wall clock the five minutes between GitHub reads are measured on.
        std::function<QDateTime()> now;

        // The program's: the user settings file, the user's home, MERROWBY_SANDBOX set to any value.
        static Options standard();
    };

    // The starter repository's head commit and the bytes of each starter file read there.
    struct StarterFiles {
        QString sha;
        QMap<QString, QByteArray> files; // app id to the bytes of "<id>.json"
    };

    // Seconds between unforced reads of one GitHub source.
    static constexpr qint64 refetchSeconds = 300;
    // The longest answer read; one byte more fails.
    static constexpr qint64 maxAnswer = 5242880;
    // The file cache's budget; a file that would pass it empties the cache first.
    static constexpr qint64 cacheBudget = 20971520;
    // Seconds a GitHub request waits for its next byte.
    static constexpr int timeoutSeconds = 15;

    // The program's one list, made at first use with the standard options.
    static CardSourceList& shared();

    explicit CardSourceList(Options options);
    ~CardSourceList();
    CardSourceList(const CardSourceList&) = delete;
    CardSourceList& operator=(const CardSourceList&) = delete;

    // ---- the observed state ----
    // The saved source texts in the user's order.
    const QStringList& saved() const { return m_saved; }
    // The cards last read from each source, by the source's text.
    const QHash<QString, std::vector<CardSources::Card>>& cards() const { return m_cards; }
    // The last failure of each source whose last read failed, by the source's text.
    const QHash<QString, QString>& problems() const { return m_problems; }
    // Calls `changed` whenever `saved`, `cards` or `problems` really changes.
    Subscription subscribe(std::function<void()> changed);

    // ---- fetch bookkeeping ----
    const QHash<QUrl, QByteArray>& fetchedFiles() const { return m_fetchedFiles; }
    qint64 fetchedBytes() const { return m_fetchedBytes; }
    const QHash<QString, QDateTime>& fetchedAt() const { return m_fetchedAt; }
    const QSet<QString>& fetching() const { return m_fetching; }

    // ---- the list ----
    // The saved texts that parse, in order.
    std::vector<CardSources::Source> sources() const;
    // Saves the source (unless a saved text equals its text ignoring case), then refreshes all.
    void add(const CardSources::Source& source);
    // Drops every saved text equal to `text` and what is known of it; a read under way is left
    // to end, its result dropped.
    void remove(const QString& text);
    // Starts a read of each source that needs one and returns at once.
    void refresh(bool force);
    // The app ids that the user's own sources (all but the official repository) list.
    QSet<QString> offered() const;
    // Each source with the cards it shows, sources that show none left out.
    std::vector<Group> groups(const QSet<QString>& installed, const std::optional<QSet<QString>>& verifiedDirectory,
                              const QString& query) const;
    // Installs a card of the source through the install flow; returns at once.
    void install(const CardSources::Card& card, const CardSources::Source& from);
    void setInstaller(Installer installer);

    // The user's words for a failure: a Failure's or a bundle's own sentence, else its description.
    static QString message(const std::exception& error);

    // ---- reading GitHub ----
    // The starter repository's head commit and the files "<id>.json" there; an id whose file
    // couldn't be read is left out. Fails when the commit can't be read.
    QCoro::Task<StarterFiles> starterFiles(QStringList ids);
    // The cards of a repository's folder at one commit, sorted; files that can't be read or hold
    // no card are left out.
    QCoro::Task<std::vector<CardSources::Card>> githubCards(QString owner, QString repo, std::optional<QString> ref,
                                                            QString path);
    // One guarded GET: https to GitHub's two hosts only (redirects too), the body at most 5 MiB.
    QCoro::Task<QByteArray> fetch(QUrl url, QByteArray accept);
    // The cached bytes of the address, or else a GET of them, kept in the cache when `cache`.
    QCoro::Task<QByteArray> bytes(QUrl url, bool cache);
    // Puts the bytes in the file cache (once per address), emptying it first when they wouldn't fit.
    void keep(const QByteArray& bytes, const QUrl& url);

    // The one session of every GitHub read: no cookies, no disk cache.
    HTTPSession& session();

private:
    void setSaved(QStringList saved);
    void store();
    void setCards(const QString& key, std::vector<CardSources::Card> cards);
    void setProblem(const QString& key, std::optional<QString> problem);
    void changed();
    QCoro::Task<void> readGitHub(QString key, CardSources::GitHub source);
    QCoro::Task<void> readFolder(QString key, QString path);
    // The sha of the commit a ref (none: HEAD) names.
    QCoro::Task<QString> commit(QString owner, QString repo, std::optional<QString> ref);
    QCoro::Task<void> installFromGitHub(CardSources::Card card, CardSources::GitHub from);

    Options m_options;
    QStringList m_saved;
    QHash<QString, std::vector<CardSources::Card>> m_cards;
    QHash<QString, QString> m_problems;
    QHash<QUrl, QByteArray> m_fetchedFiles;
    qint64 m_fetchedBytes = 0;
    QHash<QString, QDateTime> m_fetchedAt;
    QSet<QString> m_fetching;
    Installer m_installer;
    std::unique_ptr<HTTPSession> m_session;
    Observers<> m_observers;
    // Gone with the list: a read that ends after it touches nothing of it.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace merrowby
