/*
 * Keeps the user's card sources, reads cards from each and tells observers when something changed.
 * A refresh starts one detached coroutine for each source due a read. A folder is scanned off the
 * thread, while a GitHub folder is resolved to a commit, listed and fetched file by file. Results
 * land in maps keyed by the source's text, and the gallery's groups and offered ids are worked out
 * from those maps on demand. GitHub requests pass through one guarded fetch, with a memory cache
 * in front for file bytes. Work that outlasts an await checks that the list still exists and still
 * has the source before it stores a result.
 */
#include "app/cardsources/CardSourceList.h"

#include "core/agent/Starters.h"
#include "core/async/OffThread.h"
#include "core/network/HTTPSession.h"
#include "core/network/RedirectGuard.h"
#include "core/shell/ThemeStore.h"

#include <QDir>
#include <QSettings>

namespace merrowby {

namespace {

const QString settingsKey = QStringLiteral("cardSources");

// Under this type GitHub answers a commit request with the bare sha as text, not with JSON.
const QByteArray acceptSha = "application/vnd.github.sha";
const QByteArray acceptListing = "application/vnd.github+json";
const QByteArray acceptAny = "*/*";

// The failure's own words: a project failure's sentence, else what the exception says.
QString describe(const std::exception& error)
{
    // Needs the dynamic type, so callers have to pass the exception by reference; anything that
    // isn't a project failure falls through to what().
    if (const auto* known = dynamic_cast<const Error*>(&error))
        return known->message;
    return QString::fromUtf8(error.what());
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString lastPiece(const QString& path)
{
    // For "cards/a.json" the slash is at 5, so the text from 6 on is "a.json". Without a slash
    // lastIndexOf gives -1 and the text from 0 on is the whole path.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

CardSourceList::Options CardSourceList::Options::standard()
{
    // Leaves the clock unset, which the constructor fills in, and the GitHub origins at their
    // defaults.
    Options options;
    options.settingsPath = userSettingsPath();
    options.home = QDir::homePath();
    // Set at all, even to nothing, marks a sandbox or test run.
    options.sandbox = qEnvironmentVariableIsSet("MERROWBY_SANDBOX");
    return options;
}

CardSourceList& CardSourceList::shared()
{
    static CardSourceList list(Options::standard());
    return list;
}

CardSourceList::CardSourceList(Options options) : m_options(std::move(options))
{
    // Filled in once here, so the later calls of the clock need no check for an empty function.
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTimeUtc(); };
    // The presence of the key decides, not its content: a list the user has emptied stays empty
    // and doesn't bring the defaults back.
    const QSettings settings(m_options.settingsPath, QSettings::IniFormat);
    // The default list is never written back: only the user's own adds and removes are.
    if (settings.contains(settingsKey))
        m_saved = settings.value(settingsKey).toStringList();
    else if (!m_options.sandbox)
        m_saved = CardSources::defaults();
}

CardSourceList::~CardSourceList() = default;

Subscription CardSourceList::subscribe(std::function<void()> changed)
{
    return m_observers.add(std::move(changed));
}

void CardSourceList::changed()
{
    m_observers.notify();
}

void CardSourceList::setSaved(QStringList saved)
{
    if (saved == m_saved)
        return;
    // Assigned before the notification, so an observer that reads the list from its callback sees
    // the new state.
    m_saved = std::move(saved);
    changed();
}

void CardSourceList::store()
{
    // Writes the whole list, so after the first add or remove any defaults still in it are stored
    // like the user's own entries. The sync puts it in the file now rather than at some later
    // point.
    QSettings settings(m_options.settingsPath, QSettings::IniFormat);
    settings.setValue(settingsKey, m_saved);
    settings.sync();
}

void CardSourceList::setCards(const QString& key, std::vector<CardSources::Card> cards)
{
    // A source without an entry gets one even for an empty result, and observers hear of it: "read
    // and found nothing" is a different state from "not read yet".
    const auto found = m_cards.constFind(key);
    if (found != m_cards.constEnd() && *found == cards)
        return;
    m_cards.insert(key, std::move(cards));
    changed();
}

void CardSourceList::setProblem(const QString& key, std::optional<QString> problem)
{
    // No problem means the entry is removed, so the map holds only sources with a failure. Both
    // branches return early when nothing would change, which keeps a repeated identical failure
    // from waking observers.
    const auto found = m_problems.constFind(key);
    if (!problem) {
        if (found == m_problems.constEnd())
            return;
        m_problems.remove(key);
    } else {
        if (found != m_problems.constEnd() && *found == *problem)
            return;
        m_problems.insert(key, *problem);
    }
    changed();
}

std::vector<CardSources::Source> CardSourceList::sources() const
{
    std::vector<CardSources::Source> list;
    // A text that doesn't parse is passed over here but stays in the saved list, so it is written
    // back with the others.
    for (const QString& text : m_saved)
        if (std::optional<CardSources::Source> source = CardSources::parse(text, m_options.home))
            list.push_back(std::move(*source));
    return list;
}

void CardSourceList::add(const CardSources::Source& source)
{
    // The list has to hold the new source before the refresh, which walks the saved texts. The
    // refresh is forced, so the other GitHub sources are read again too, whatever their age.
    setSaved(CardSources::adding(source, m_saved));
    store();
    refresh(true);
}

void CardSourceList::remove(const QString& text)
{
    QStringList saved = m_saved;
    saved.removeAll(text);
    // Looked up before the entries go, since afterwards there is no telling whether observers had
    // anything to lose.
    const bool known = m_cards.contains(text) || m_problems.contains(text);
    m_cards.remove(text);
    m_problems.remove(text);
    // Without this, a GitHub source removed and soon added back could be held off by the time of
    // its earlier read.
    m_fetchedAt.remove(text);
    // The maps are already cleared at this point, so one notification covers the list, the cards
    // and the problem together.
    if (saved != m_saved) {
        m_saved = std::move(saved);
        changed();
    } else if (known) {
        changed();
    }
    store();
}

void CardSourceList::refresh(bool force)
{
    const QDateTime now = m_options.now();
    for (const CardSources::Source& source : sources()) {
        // This text is the key of every map and is looked for in the saved list when the read
        // ends, so a parsed source has to give back the very text it was saved as.
        const QString key = source.text();
        // Applies to forced refreshes too: a source has at most one read under way.
        if (m_fetching.contains(key))
            continue;
        if (const CardSources::GitHub* repository = source.github()) {
            // A clock set back puts the last read in the future: it still waits its five minutes.
            const auto last = m_fetchedAt.constFind(key);
            // With 300 seconds the limit is 300000 ms, itself included: a read at 12:00:00.000
            // holds off the next through 12:05:00.000, and 12:05:00.001 is the first moment that
            // passes.
            if (!force && last != m_fetchedAt.constEnd() && last->msecsTo(now) <= refetchSeconds * 1000)
                continue;
            // Marked before the call, because the coroutine runs at once up to its first wait and
            // takes the mark off itself when it ends.
            m_fetching.insert(key);
            (void)readGitHub(key, *repository);
        } else {
            m_fetching.insert(key);
            (void)readFolder(key, source.folder()->path);
        }
    }
}

// Takes its arguments by value: the task is dropped by the refresh, whose locals are gone by the
// time the read resumes.
QCoro::Task<void> CardSourceList::readGitHub(QString key, CardSources::GitHub source)
{
    // A copy in the coroutine's own frame, so it can be tested after the wait without touching the
    // list.
    const std::weak_ptr<const bool> alive = m_alive;
    std::optional<std::vector<CardSources::Card>> cards;
    QString problem;
    try {
        cards = co_await githubCards(source.owner, source.repo, source.ref, source.path);
    } catch (const std::exception& error) {
        problem = message(error);
    }
    if (alive.expired())
        co_return;
    // A source removed meanwhile keeps nothing of the read.
    if (m_saved.contains(key)) {
        if (cards) {
            setCards(key, std::move(*cards));
            setProblem(key, std::nullopt);
        } else {
            // The cards of the last good read stay.
            setProblem(key, problem);
        }
        // Set after a failure as well, so a source that fails also waits out the interval unless
        // forced. It counts from the end of the read, not its start.
        m_fetchedAt.insert(key, m_options.now());
    }
    // Done even for a source removed meanwhile; a mark left behind would block its reads if it
    // were added again.
    m_fetching.remove(key);
}

QCoro::Task<void> CardSourceList::readFolder(QString key, QString path)
{
    const std::weak_ptr<const bool> alive = m_alive;
    // The closing slash makes names resolve inside the folder: "a.json" against ".../cards/" gives
    // ".../cards/a.json", but against ".../cards" it would replace "cards".
    const QUrl folder = QUrl::fromLocalFile(path.endsWith(u'/') ? path : path + u'/');
    std::vector<CardSources::Card> cards;
    std::optional<QString> failure;
    // The work touches only this frame's locals, which stay in place while the coroutine waits,
    // and nothing of the list. Failures are turned into text there, so the code below has just one
    // result to look at.
    co_await offThread([&folder, &cards, &failure] {
        try {
            cards = CardSources::scan(folder);
        } catch (const std::exception& error) {
            failure = describe(error);
        }
    });
    if (alive.expired())
        co_return;
    if (m_saved.contains(key)) {
        // Unlike a failed GitHub read, a failed scan drops the earlier cards. No read time is
        // noted for folders, which is why each refresh scans them again.
        if (failure) {
            setCards(key, {});
            setProblem(key, QStringLiteral("Can't read this folder: ") + *failure);
        } else {
            setCards(key, std::move(cards));
            setProblem(key, std::nullopt);
        }
    }
    m_fetching.remove(key);
}

QSet<QString> CardSourceList::offered() const
{
    // A set, so an app id listed by several sources counts once; sources not read yet add nothing.
    QSet<QString> ids;
    for (const CardSources::Source& source : sources()) {
        if (CardSources::isOfficial(source))
            continue;
        const auto found = m_cards.constFind(source.text());
        if (found == m_cards.constEnd())
            continue;
        for (const CardSources::Card& card : *found)
            ids.insert(card.appID);
    }
    return ids;
}

std::vector<CardSourceList::Group> CardSourceList::groups(const QSet<QString>& installed,
                                                          const std::optional<QSet<QString>>& verifiedDirectory,
                                                          const QString& query) const
{
    // Worked out once over all sources, since what one source shows can depend on what the others
    // offer.
    const QSet<QString> offeredIDs = offered();
    std::vector<Group> list;
    for (CardSources::Source& source : sources()) {
        // A source not read yet gives an empty vector here.
        const std::vector<CardSources::Card> cards = m_cards.value(source.text());
        std::vector<CardSources::Card> shown =
            CardSources::shown(cards, source, installed, verifiedDirectory, offeredIDs, query);
        if (!shown.empty())
            list.push_back({std::move(source), std::move(shown)});
    }
    return list;
}

void CardSourceList::setInstaller(Installer installer)
{
    m_installer = std::move(installer);
}

void CardSourceList::install(const CardSources::Card& card, const CardSources::Source& from)
{
    if (const CardSources::GitHub* repository = from.github()) {
        (void)installFromGitHub(card, *repository);
        return;
    }
    // The install flow reads the file itself and reports its own failures.
    if (m_installer.installFromFile)
        (void)m_installer.installFromFile(card.location.toLocalFile(), card.file);
}

// Failures are carried out of the try block as text because C++ doesn't allow co_await inside a
// catch handler, and the alert has to be awaited.
QCoro::Task<void> CardSourceList::installFromGitHub(CardSources::Card card, CardSources::GitHub from)
{
    std::optional<Bundles::Contents> contents;
    QString failure;
    try {
        // A file still in the cache is installed without another request.
        const QByteArray data = co_await bytes(card.location, true);
        Result<Bundles::Contents> read = Bundles::read(data);
        if (read)
            contents = std::move(read).value();
        else
            failure = read.error();
    } catch (const std::exception& error) {
        failure = message(error);
    }
    if (contents) {
        if (m_installer.installContents) {
            const QString label = from.owner + u'/' + from.repo + QStringLiteral(": ") + card.file;
            co_await m_installer.installContents(std::move(*contents), label);
        }
        co_return;
    }
    if (m_installer.alert)
        co_await m_installer.alert(QStringLiteral("Couldn't install ") + card.name, failure);
}

QString CardSourceList::message(const std::exception& error)
{
    return describe(error);
}

HTTPSession& CardSourceList::session()
{
    // Made at the first GitHub read; the extra authorities go in before any request can use the
    // session.
    if (!m_session) {
        m_session = std::make_unique<HTTPSession>();
        if (!m_options.authorities.isEmpty())
            m_session->addCertificateAuthorities(m_options.authorities);
    }
    return *m_session;
}

QCoro::Task<QByteArray> CardSourceList::fetch(QUrl url, QByteArray accept)
{
    const QSet<QString> hosts = m_options.github.hosts();
    // Compared as written: only https, and only GitHub's two hosts, for the first request and
    // every redirect alike.
    const auto allowed = [hosts](const QUrl& target) {
        // The set is held by value, so the guard's copy of this check doesn't depend on the local
        // above.
        return target.scheme() == u"https" && !target.host().isEmpty() && hosts.contains(target.host());
    };
    if (!url.isValid() || !allowed(url)) {
        const QString api = QUrl(m_options.github.api).host();
        const QString raw = QUrl(m_options.github.raw).host();
        throw Failure(QStringLiteral("Only GitHub's REST API host (") + api + QStringLiteral(") and raw-content host (")
                      + raw + QStringLiteral(") are read, over HTTPS."));
    }
    HTTPRequest request;
    request.url = url;
    request.setHeader("Accept", accept);
    request.setHeader("User-Agent", HTTPSession::userAgent());
    request.timeoutSeconds = timeoutSeconds;
    request.maxBody = maxAnswer;
    request.cookies = false;
    RedirectGuard guard(allowed);
    const HTTPAnswer answer = co_await session().send(std::move(request), guard);

    // A redirect answer with somewhere to go comes back only when the guard refused it.
    const std::optional<QUrl> refused = guard.refused();
    if (refused || (isRedirect(answer.status) && answer.header("Location"))) {
        const QString host = refused ? refused->host() : QString();
        throw Failure(QStringLiteral("GitHub redirected to ")
                      + (host.isEmpty() ? QStringLiteral("another site") : host));
    }
    if (answer.status == 200) {
        // The limit itself passes the size check: 5242880 bytes are accepted, 5242881 are not.
        if (answer.over || answer.body.size() > maxAnswer)
            throw Failure(QStringLiteral("A file is over 5 MB"));
        co_return answer.body;
    }
    if (answer.status == 403 || answer.status == 429)
        throw Failure(QStringLiteral("GitHub's limit for apps not signed in was reached. It resets within an hour."));
    if (answer.status == 404)
        throw Failure(QStringLiteral("Not found on GitHub. Is the repo public, and the branch and folder right?"));
    throw Failure(QStringLiteral("GitHub answered HTTP ") + QString::number(answer.status));
}

void CardSourceList::keep(const QByteArray& bytes, const QUrl& url)
{
    // Adding the same address twice would count its bytes twice in the total.
    if (m_fetchedFiles.contains(url))
        return;
    // The whole cache goes at once: its files are small and a read at a new commit needs new ones.
    if (m_fetchedBytes + bytes.size() > cacheBudget) {
        // With 20000000 bytes held, a file of 1000000 would make 21000000, above 20971520, so the
        // cache is emptied and then holds just the new file. The count has to be reset together
        // with the map.
        m_fetchedFiles.clear();
        m_fetchedBytes = 0;
    }
    m_fetchedFiles.insert(url, bytes);
    m_fetchedBytes += bytes.size();
}

QCoro::Task<QByteArray> CardSourceList::bytes(QUrl url, bool cache)
{
    if (const auto found = m_fetchedFiles.constFind(url); found != m_fetchedFiles.constEnd())
        co_return *found;
    const QByteArray data = co_await fetch(url, acceptAny);
    if (cache)
        keep(data, url);
    co_return data;
}

QCoro::Task<QString> CardSourceList::commit(QString owner, QString repo, std::optional<QString> ref)
{
    // Goes to fetch and not through the cache: the commit behind a branch or HEAD moves, while the
    // address stays the same.
    const QByteArray answer = co_await fetch(CardSources::commitURL(owner, repo, ref, m_options.github), acceptSha);
    const std::optional<QString> sha = CardSources::sha(answer);
    if (!sha)
        throw Failure(QStringLiteral("GitHub didn't answer with a commit"));
    co_return *sha;
}

QCoro::Task<std::vector<CardSources::Card>> CardSourceList::githubCards(QString owner, QString repo,
                                                                        std::optional<QString> ref, QString path)
{
    const CardSources::GitHubOrigins origins = m_options.github;
    const QString sha = co_await commit(owner, repo, ref);
    // Every later request names the commit, so one read never mixes two states of the repository.
    const QByteArray listing = co_await fetch(CardSources::contentsURL(owner, repo, path, sha, origins), acceptListing);
    // No value means the answer isn't a folder listing; an empty list is a folder without files to
    // read and ends as a successful read with no cards.
    const std::optional<QStringList> files = CardSources::githubFiles(listing);
    if (!files)
        throw Failure(
            QStringLiteral("This link is a file, not a folder. Use the folder's link (…/tree/<branch>/<folder>)."));
    std::vector<CardSources::Card> cards;
    // One file after another: GitHub counts requests of readers that aren't signed in.
    for (const QString& file : *files) {
        const QUrl raw = CardSources::rawURL(owner, repo, sha, file, origins);
        QByteArray data;
        try {
            data = co_await bytes(raw, false);
        } catch (const std::exception&) {
            // A file that can't be had is left out; the rest of the folder still counts.
            continue;
        }
        // Only a file that holds a card is kept: another read at this commit asks for the rest again.
        std::optional<CardSources::Card> card = CardSources::card(data, raw, lastPiece(file));
        if (!card)
            continue;
        // Does nothing when the bytes came from the cache, as the address is already there.
        keep(data, raw);
        cards.push_back(std::move(*card));
    }
    co_return CardSources::sorted(std::move(cards));
}

QCoro::Task<CardSourceList::StarterFiles> CardSourceList::starterFiles(QStringList ids)
{
    StarterFiles result;
    // Outside any try, so a failure to get the commit ends the whole call, while a failure on a
    // single file only leaves out its id.
    result.sha = co_await commit(Starters::owner, Starters::repo, std::nullopt);
    for (const QString& id : ids) {
        const QUrl raw = CardSources::rawURL(Starters::owner, Starters::repo, result.sha, id + QStringLiteral(".json"),
                                             m_options.github);
        // Kept whether or not it holds a card: the caller judges the bytes.
        QByteArray data;
        try {
            data = co_await bytes(raw, true);
        } catch (const std::exception&) {
            // The caller falls back to the copy built in for an id left out.
            continue;
        }
        result.files.insert(id, data);
    }
    co_return result;
}

} // namespace merrowby
