// The card source list against a TLS fake of GitHub's two hosts (tests/peers/github-fake.py) and
// real folders: the guarded GET and every refusal, the file cache, a repository's cards at one
// commit, the starter files, and the list's saved sources, refreshes, groups, observers and
// installs.

#include "app/cardsources/CardSourceList.h"
#include "core/network/HTTPSession.h"
#include "tests/app/cardsources/GitHubFake.h"
#include "tests/core/TestText.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace merrowby {
namespace {

using CardSources::Card;
using CardSources::Source;

// Expected by several tests below, for a repository the fake doesn't have as well as for a single
// file that is gone.
const QString notFound = QStringLiteral("Not found on GitHub. Is the repo public, and the branch and folder right?");
// The hosts in this sentence come from the origins the list was built with. Here they are the
// fake's two loopback addresses, which share one port, so only the address tells the API host from
// the raw-content host.
const QString fakeHosts =
    QStringLiteral("Only GitHub's REST API host (127.0.0.1) and raw-content host (127.0.0.2) are read, over HTTPS.");

// Keeps the order of the cards, so a comparison with a list of IDs checks the order as well as the
// content.
QStringList appIDs(const std::vector<Card>& cards)
{
    QStringList ids;
    for (const Card& card : cards)
        ids << card.appID;
    return ids;
}

// The smallest card file the tests need. Both values go into the JSON unescaped, so an ID or name
// with a quote or a backslash would make the file unreadable.
QByteArray document(const QString& id, const QString& name)
{
    return QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "%2", "cards": []})")
        .arg(id, name)
        .toUtf8();
}

// The fake is shared by the whole suite, while the temporary folder, the settings file in it and
// the clock are new for each test, because gtest builds a new fixture object every time.
class CardSourceListTest : public ::testing::Test {
protected:
    // Runs once, before the first test. Whatever a test leaves in the fake, such as its request
    // log or the down switch, would reach the next test if SetUp didn't reset it.
    static void SetUpTestSuite() { fake = new GitHubFake; }
    static void TearDownTestSuite()
    {
        delete fake;
        fake = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use `fake`
        // without checking it again.
        ASSERT_TRUE(fake && fake->ready()) << "the fake of GitHub didn't start (python3-aiohttp, python3-trustme)";
        // A test that ended early may have left the fake down, and the log still holds the last
        // test's requests.
        fake->setDown(false);
        fake->clear();
    }

    // The file lies in the test's own folder, so no test sees another's saved sources. Within one
    // test the path stays the same, so a second list built on it acts like the next launch.
    QString settingsPath() const { return dir.filePath(QStringLiteral("Merrowby.conf")); }
    // A sandboxed list on the fake, its clock `now`.
    CardSourceList::Options options()
    {
        CardSourceList::Options made = fake->options(settingsPath());
        // With nothing saved, a sandboxed list starts empty instead of with the official
        // repository, so a test reads only the sources it names.
        made.sandbox = true;
        // Reads the fixture's `now` at each call, so a test can move the clock of a list it has
        // already built. The lambda holds `this`, so a list must not outlive the fixture; the
        // lists here are locals of the test bodies.
        made.now = [this] { return now; };
        return made;
    }
    std::unique_ptr<CardSourceList> makeList() { return std::make_unique<CardSourceList>(options()); }
    std::unique_ptr<CardSourceList> makeList(const QStringList& saved)
    {
        // Saved before the list is built, because the tests expect the sources to be there right
        // after construction.
        QSettings(settingsPath(), QSettings::IniFormat).setValue(QStringLiteral("cardSources"), saved);
        return makeList();
    }

    // A QCoro task can't be copied, so it is taken by value and moved on. The caller's task is
    // used up afterwards.
    template <typename T>
    T wait(QCoro::Task<T> task)
    {
        return TestLoop::wait(std::move(task), 30000);
    }
    // The counterpart of wait() for a task that should fail: it returns the failure's text, which
    // the tests compare word for word.
    template <typename T>
    QString failureOf(QCoro::Task<T> task)
    {
        return TestLoop::failureOf(std::move(task), 30000);
    }
    // Waits for every read the list started.
    static void settle(const CardSourceList& list)
    {
        // add() and refresh() hand back nothing to wait on, so this watches the set of running
        // reads until it is empty. It relies on a read being entered there before the call that
        // started it returns. An ASSERT in a helper leaves only the helper, so after a timeout the
        // test goes on and its own checks fail.
        ASSERT_TRUE(TestLoop::spinUntil([&list] { return list.fetching().isEmpty(); }, 30000));
    }
    QVariant stored() const
    {
        // Goes through a new QSettings instead of asking the list, so it shows what was written
        // and not what the list remembers. A key that was never written gives an invalid QVariant.
        return QSettings(settingsPath(), QSettings::IniFormat).value(QStringLiteral("cardSources"));
    }

    // The path is joined on as plain text, so it needs its own leading slash and may bring a
    // query, as in "/size/3?chunked=1".
    QUrl apiURL(const QString& path) const { return QUrl(fake->api() + path); }
    QUrl rawURL(const QString& path) const { return QUrl(fake->raw() + path); }
    // The repository's name picks the fake's behaviour: "away" is redirected off GitHub, "missing"
    // isn't found, and so on.
    QUrl commitOf(const QString& repo) const
    {
        return CardSources::commitURL(QStringLiteral("octo"), repo, std::nullopt, fake->origins());
    }
    // Without a `sha` this is the file at the commit the fake gives for HEAD. The test of the "v1"
    // ref passes that ref's own commit instead.
    QUrl rawFile(const QString& path, const QString& sha = GitHubFake::sha) const
    {
        return CardSources::rawURL(QStringLiteral("octo"), QStringLiteral("cards"), sha, path, fake->origins());
    }
    // Paths come in the order the fake received them, so comparing the whole list also checks the
    // order of the requests and that there were no others on that host.
    QStringList pathsOn(const QString& host) const
    {
        QStringList paths;
        for (const GitHubFake::Request& request : fake->requests())
            if (request.host == host)
                paths << request.path;
        return paths;
    }
    // Reading a GitHub source begins with one request for its commit, whereas listings go to
    // /contents/ and files to the other host. In the tests that use it, this count is therefore
    // the number of repository reads.
    int commitRequests() const
    {
        int count = 0;
        for (const QString& path : pathsOn(QStringLiteral("api")))
            count += path.contains(QStringLiteral("/commits/")) ? 1 : 0;
        return count;
    }
    QString folderWith(const QString& name, const QMap<QString, QByteArray>& files)
    {
        const QString folder = dir.filePath(name);
        // mkpath() also succeeds when the folder is already there, so a second call with the same
        // name adds files to it. The five-minute test uses this to slip a new card into a folder
        // that is already a source.
        QDir().mkpath(folder);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            // The QFile is destroyed at the end of each turn, which closes it and writes out its
            // buffer before the list can scan the folder.
            QFile file(folder + u'/' + it.key());
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(it.value());
        }
        return folder;
    }

    // Null until SetUpTestSuite has run, and again after the suite, which is what SetUp checks
    // for.
    static inline GitHubFake* fake = nullptr;
    QTemporaryDir dir;
    // A fixed start that moves only when a test sets it, so read times can be compared exactly.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
};

// ---- the guarded GET ----

TEST_F(CardSourceListTest, NothingIsSentOutsideGitHubsTwoHostsOrWithoutHttps)
{
    const auto list = makeList();
    const QString port = QString::number(fake->port());
    // One address per way to be refused: a foreign host, plain HTTP on the API host, another
    // scheme on the raw-content host, no host at all, a different name for the same machine, and
    // an empty URL. "localhost" shows that hosts are compared as written, not by where they lead.
    for (const QString& address :
         {QStringLiteral("https://example.org/repos/octo/cards/commits/HEAD"),
          QStringLiteral("http://127.0.0.1:") + port + QStringLiteral("/size/1"),
          QStringLiteral("ftp://127.0.0.2:") + port + QStringLiteral("/size/1"), QStringLiteral("/size/1"),
          QStringLiteral("https://localhost:") + port + QStringLiteral("/size/1"), QString()}) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_EQ(failureOf(list->fetch(QUrl(address), "*/*")), fakeHosts);
    }
    // The right sentence alone wouldn't show that the refusal came before the request. Several of
    // the addresses lead to the fake, so its empty log does.
    EXPECT_TRUE(fake->requests().empty());

    // The program's own list names GitHub's hosts, and refuses just the same before sending.
    CardSourceList::Options github = options();
    // With GitHub's real origins the fake's own address becomes the foreign one, and the sentence
    // names the real hosts instead.
    github.github = CardSources::GitHubOrigins::github();
    CardSourceList real(github);
    EXPECT_EQ(
        failureOf(real.fetch(apiURL(QStringLiteral("/size/1")), "*/*")),
        QStringLiteral("Only GitHub's REST API host (api.github.com) and raw-content host (raw.githubusercontent.com) "
                       "are read, over HTTPS."));
    EXPECT_TRUE(fake->requests().empty());
}

TEST_F(CardSourceListTest, RedirectsAreFollowedOnlyBetweenGitHubsHosts)
{
    const auto list = makeList();
    struct Case {
        const char* what;
        QUrl url;
        QString failure;
    };
    // The failure names the host the redirect pointed to. In the second case that host is an
    // allowed one and only the scheme is wrong. In the third there is no host to name, so the
    // sentence says "another site".
    const std::vector<Case> cases = {
        {"to another host", commitOf(QStringLiteral("away")), QStringLiteral("GitHub redirected to evil.example")},
        {"to plain http on GitHub's own host", commitOf(QStringLiteral("plain")),
         QStringLiteral("GitHub redirected to 127.0.0.1")},
        {"to a place without a host", commitOf(QStringLiteral("nowhere")),
         QStringLiteral("GitHub redirected to another site")},
        {"a raw file sent elsewhere", rawFile(QStringLiteral("moved.json")),
         QStringLiteral("GitHub redirected to evil.example")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failureOf(list->fetch(c.url, "application/vnd.github.sha")), c.failure);
    }
    // From the raw-content host to the API host: followed.
    fake->clear();
    // The raw-content host sends this request on to the API host, whose answer is returned as if
    // it had come directly. The log was cleared first, so the one API path in it is the redirect's
    // target.
    const QByteArray bounced = wait(list->fetch(rawFile(QStringLiteral("bounce.json")), "*/*"));
    EXPECT_TRUE(bounced.contains("\"bounce\"")) << bounced.constData();
    EXPECT_EQ(pathsOn(QStringLiteral("api")),
              (QStringList{QStringLiteral("/bounced/") + GitHubFake::sha + QStringLiteral("/bounce.json")}));
}

TEST_F(CardSourceListTest, AnswersOtherThan200FailWithTheirSentence)
{
    const auto list = makeList();
    struct Case {
        const char* repo;
        QString failure;
    };
    // Two repositories expect this sentence, as the fake refuses them in two ways that both mean
    // the limit.
    const QString limit =
        QStringLiteral("GitHub's limit for apps not signed in was reached. It resets within an hour.");
    // A status without a sentence of its own is given by its number. A 304 counts as a failure
    // too: the body is what the caller needs, and that answer has none.
    for (const Case& c : std::vector<Case>{{"missing", notFound},
                                           {"limited", limit},
                                           {"busy", limit},
                                           {"teapot", QStringLiteral("GitHub answered HTTP 418")},
                                           {"stale", QStringLiteral("GitHub answered HTTP 304")}}) {
        SCOPED_TRACE(c.repo);
        EXPECT_EQ(failureOf(list->fetch(commitOf(QString::fromUtf8(c.repo)), "application/vnd.github.sha")), c.failure);
    }
}

TEST_F(CardSourceListTest, AnAnswerHoldsAtMostFiveMiB)
{
    const auto list = makeList();
    struct Case {
        QUrl url;
        std::optional<qint64> size; // none: too big
    };
    // The limit itself must pass and one byte more must fail, so an off-by-one in either direction
    // shows.
    const QString exact = QString::number(CardSourceList::maxAnswer);
    const QString over = QString::number(CardSourceList::maxAnswer + 1);
    // Both sizes are asked for plainly and chunked. A chunked HTTP answer doesn't state its length
    // beforehand, so there the limit can only be kept by counting the bytes as they arrive.
    const std::vector<Case> cases = {
        {apiURL(QStringLiteral("/size/") + exact), CardSourceList::maxAnswer},
        {rawURL(QStringLiteral("/size/") + exact + QStringLiteral("?chunked=1")), CardSourceList::maxAnswer},
        {apiURL(QStringLiteral("/size/") + over), std::nullopt},
        {rawURL(QStringLiteral("/size/") + over + QStringLiteral("?chunked=1")), std::nullopt},
        {rawURL(QStringLiteral("/size/20000000?chunked=1")), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        // A case with a size must return exactly that many bytes, so an answer silently cut at the
        // limit would not pass for a refusal or a success.
        if (c.size) {
            EXPECT_EQ(wait(list->fetch(c.url, "*/*")).size(), *c.size);
        } else {
            EXPECT_EQ(failureOf(list->fetch(c.url, "*/*")), QStringLiteral("A file is over 5 MB"));
        }
    }
    // Commit answers are held to it too.
    EXPECT_EQ(failureOf(list->githubCards(QStringLiteral("octo"), QStringLiteral("huge"), std::nullopt, QString())),
              QStringLiteral("A file is over 5 MB"));
}

TEST_F(CardSourceListTest, RequestsNameTheProgramAndNeverSendCookies)
{
    const auto list = makeList();
    // Every answer of the fake sets a cookie.
    (void)wait(list->fetch(apiURL(QStringLiteral("/size/3")), "application/vnd.github+json"));
    (void)wait(list->fetch(rawURL(QStringLiteral("/size/3")), "*/*"));
    (void)wait(list->fetch(apiURL(QStringLiteral("/size/4")), "application/vnd.github.sha"));
    // The third request is the telling one for cookies. It goes to the API host again, after that
    // host's first answer has set one, so a session that kept cookies would send it here.
    const std::vector<GitHubFake::Request> requests = fake->requests();
    // Must be fatal: `accepts` is indexed in step with the requests, and a fourth request would
    // read past its end.
    ASSERT_EQ(requests.size(), 3u);
    const QStringList accepts{"application/vnd.github+json", "*/*", "application/vnd.github.sha"};
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].agent, QStringLiteral("Merrowby"));
        EXPECT_EQ(requests[i].accept, accepts[int(i)]);
        EXPECT_EQ(requests[i].cookie, QString());
    }
}

// ---- a repository's cards ----

TEST_F(CardSourceListTest, ARepositorysCardsAreReadAtOneCommitAndTheGoodFilesKept)
{
    const auto list = makeList();
    const std::vector<Card> cards =
        wait(list->githubCards(QStringLiteral("octo"), QStringLiteral("cards"), std::nullopt, QString()));
    // Left out: a non-card file, a hidden one, a folder, one that isn't JSON, one that's gone, one
    // too big to read, one sent off GitHub, one listed too big, and one whose path climbs.
    ASSERT_EQ(appIDs(cards), (QStringList{"bounce", "tea", "water"}));
    // The cards come back as bounce, tea, water, although the files were asked for in another
    // order, with water first. The indices here and in the install test depend on this. Tea's file
    // gives neither a description nor a symbol, so both are empty optionals and not empty strings.
    EXPECT_EQ(cards[1], (Card{QStringLiteral("tea"), QStringLiteral("Tea Timer"), std::nullopt, std::nullopt,
                              rawFile(QStringLiteral("tea.json")), QStringLiteral("tea.json")}));
    EXPECT_EQ(cards[2].description, QStringLiteral("Glasses today"));
    EXPECT_EQ(cards[2].symbol, QStringLiteral("drop.fill"));
    // A card's location is where it was asked for, not where a redirect took the request.
    EXPECT_EQ(cards[0].location, rawFile(QStringLiteral("bounce.json")));

    const std::vector<GitHubFake::Request> requests = fake->requests();
    // Fatal, because the next lines index the first two requests.
    ASSERT_GE(requests.size(), 2u);
    // HEAD is turned into a commit first, and the listing and every file are then asked for by
    // that commit. A push in the middle of a read therefore can't mix files of two versions.
    EXPECT_EQ(requests[0].path, QStringLiteral("/repos/octo/cards/commits/HEAD"));
    EXPECT_EQ(requests[0].accept, QStringLiteral("application/vnd.github.sha"));
    EXPECT_EQ(requests[1].path, QStringLiteral("/repos/octo/cards/contents/?ref=") + GitHubFake::sha);
    EXPECT_EQ(requests[1].accept, QStringLiteral("application/vnd.github+json"));
    const QString prefix = QStringLiteral("/octo/cards/") + GitHubFake::sha + u'/';
    // Of the nine entries left out above, four had to be asked for before they could be judged:
    // broken, gone, huge and moved. The other five are ruled out by the listing alone and cost no
    // request. A file that fails doesn't stop the ones after it.
    EXPECT_EQ(pathsOn(QStringLiteral("raw")),
              (QStringList{prefix + "water.json", prefix + "tea.json", prefix + "broken.json", prefix + "gone.json",
                           prefix + "huge.json", prefix + "moved.json", prefix + "bounce.json"}));

    // Only the files that held a card are cached.
    QSet<QUrl> cached;
    // The list keeps its own running total of cached bytes, so it is checked here against the sum
    // of the files it holds.
    qint64 total = 0;
    for (auto it = list->fetchedFiles().cbegin(); it != list->fetchedFiles().cend(); ++it) {
        cached.insert(it.key());
        total += it.value().size();
    }
    // The bounced file is cached under the address it was asked for, so the next read finds it
    // without following the redirect again.
    EXPECT_EQ(cached, (QSet<QUrl>{rawFile(QStringLiteral("tea.json")), rawFile(QStringLiteral("water.json")),
                                  rawFile(QStringLiteral("bounce.json"))}));
    EXPECT_EQ(list->fetchedBytes(), total);

    // At the same commit, a second read asks again only for what held no card.
    fake->clear();
    // The commit is the same, so the file addresses are the same and the three cards come from the
    // cache. Failures aren't remembered, so those four files get another chance at each read.
    EXPECT_EQ(wait(list->githubCards(QStringLiteral("octo"), QStringLiteral("cards"), std::nullopt, QString())), cards);
    EXPECT_EQ(pathsOn(QStringLiteral("raw")),
              (QStringList{prefix + "broken.json", prefix + "gone.json", prefix + "huge.json", prefix + "moved.json"}));
}

TEST_F(CardSourceListTest, ARefAndAFolderNameTheCommitAndTheListing)
{
    const auto list = makeList();
    const std::vector<Card> tools =
        wait(list->githubCards(QStringLiteral("octo"), QStringLiteral("cards"), std::nullopt, QStringLiteral("tools")));
    ASSERT_EQ(appIDs(tools), QStringList{"timer"});
    // `file` is the bare name, while `location` also holds the folder.
    EXPECT_EQ(tools[0].file, QStringLiteral("timer.json"));
    EXPECT_EQ(tools[0].location, rawFile(QStringLiteral("tools/timer.json")));

    fake->clear();
    const std::vector<Card> tagged =
        wait(list->githubCards(QStringLiteral("octo"), QStringLiteral("cards"), QStringLiteral("v1"), QString()));
    EXPECT_EQ(appIDs(tagged), (QStringList{"bounce", "tea", "water"}));
    // The ref appears only in the commit request. The listing and the files use the commit it
    // stood for, so "v1" is never part of a file's address.
    const QStringList api = pathsOn(QStringLiteral("api"));
    ASSERT_GE(api.size(), 2);
    EXPECT_EQ(api[0], QStringLiteral("/repos/octo/cards/commits/v1"));
    EXPECT_EQ(api[1], QStringLiteral("/repos/octo/cards/contents/?ref=") + GitHubFake::shaV1);
    // The same file at another commit has another address, so the cache, which goes by address,
    // can't hand out one commit's bytes for the other.
    EXPECT_EQ(tagged[1].location, rawFile(QStringLiteral("tea.json"), GitHubFake::shaV1));
}

TEST_F(CardSourceListTest, AReadFailsOnlyWhenTheCommitOrTheListingCantBeHad)
{
    const auto list = makeList();
    struct Case {
        const char* repo;
        // A repository with nothing in it, or with no usable file, is a successful read of zero
        // cards. Callers can't take an empty result as a sign of trouble.
        QString failure; // empty: no failure, and no cards
    };
    const std::vector<Case> cases = {
        {"garbage", QStringLiteral("GitHub didn't answer with a commit")},
        {"file",
         QStringLiteral("This link is a file, not a folder. Use the folder's link (…/tree/<branch>/<folder>).")},
        {"missing", notFound},
        {"away", QStringLiteral("GitHub redirected to evil.example")},
        {"empty", QString()},
        {"allbad", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repo);
        // The task can be awaited only once, so it is made here and then moved into whichever
        // helper the case needs.
        auto read = list->githubCards(QStringLiteral("octo"), QString::fromUtf8(c.repo), std::nullopt, QString());
        if (c.failure.isEmpty()) {
            EXPECT_TRUE(wait(std::move(read)).empty());
        } else {
            EXPECT_EQ(failureOf(std::move(read)), c.failure);
        }
    }
}

TEST_F(CardSourceListTest, StarterFilesAreReadAtTheStarterRepositorysHead)
{
    const auto list = makeList();
    // Asking for no files still looks up the commit, so this is a way to learn the starter
    // repository's head with a single request.
    const CardSourceList::StarterFiles none = wait(list->starterFiles({}));
    EXPECT_EQ(none.sha, GitHubFake::shaKit);
    EXPECT_TRUE(none.files.isEmpty());
    EXPECT_EQ(fake->paths(), (QStringList{QStringLiteral("/repos/") + Starters::owner + u'/' + Starters::repo
                                          + QStringLiteral("/commits/HEAD")}));

    fake->clear();
    const CardSourceList::StarterFiles read = wait(list->starterFiles({"tea", "notes", "lamp"}));
    // Files are asked for as "<name>.json" but keyed by the bare name. One that can't be had is
    // simply absent from the result, and the read as a whole still succeeds.
    EXPECT_EQ(read.sha, GitHubFake::shaKit);
    // "lamp" isn't there; "notes" holds no card, but its bytes are the caller's to judge.
    EXPECT_EQ(read.files.keys(), (QStringList{"notes", "tea"}));
    EXPECT_EQ(read.files.value(QStringLiteral("notes")), QByteArray("not a card, but bytes all the same"));
    const QUrl tea = CardSources::rawURL(Starters::owner, Starters::repo, GitHubFake::shaKit,
                                         QStringLiteral("tea.json"), fake->origins());
    // Starter files are cached whether or not they hold a card. The second read below doesn't ask
    // for "notes" again, unlike a repository read, which keeps only files that held one.
    EXPECT_TRUE(list->fetchedFiles().contains(tea));

    // Read again: only the commit and the missing file are asked for.
    fake->clear();
    EXPECT_EQ(wait(list->starterFiles({"tea", "notes", "lamp"})).files, read.files);
    EXPECT_EQ(pathsOn(QStringLiteral("raw")),
              (QStringList{QStringLiteral("/") + Starters::owner + u'/' + Starters::repo + u'/' + GitHubFake::shaKit
                           + QStringLiteral("/lamp.json")}));
}

TEST_F(CardSourceListTest, TheFileCacheIsDroppedWholeWhenAFileWouldPassItsBudget)
{
    const auto list = makeList();
    const QUrl a(QStringLiteral("https://127.0.0.2/a")), b(QStringLiteral("https://127.0.0.2/b")),
        c(QStringLiteral("https://127.0.0.2/c"));
    // Fills the cache to ten bytes below the budget, so that the next ten reach it exactly:
    // (budget - 10) + 10 = budget, which still fits.
    list->keep(QByteArray(CardSourceList::cacheBudget - 10, 'a'), a);
    list->keep(QByteArray(10, 'b'), b);
    // Exactly at the budget: everything stays.
    EXPECT_EQ(list->fetchedBytes(), CardSourceList::cacheBudget);
    EXPECT_EQ(list->fetchedFiles().size(), 2);
    // Kept once: the same address again changes nothing.
    list->keep(QByteArray(5, 'x'), b);
    // The five new bytes are neither stored nor counted. An address names a file at one commit, so
    // its first bytes stay good.
    EXPECT_EQ(list->fetchedBytes(), CardSourceList::cacheBudget);
    EXPECT_EQ(list->fetchedFiles().value(b), QByteArray(10, 'b'));
    // One byte more empties the cache first.
    list->keep(QByteArray(1, 'c'), c);
    // budget + 1 is too much, so both older files go and only then is the new one stored, which
    // leaves a total of 1. Nothing is dropped one by one by age or size.
    EXPECT_EQ(list->fetchedBytes(), 1);
    EXPECT_EQ(list->fetchedFiles().keys(), QList<QUrl>{c});

    // Bytes come from the cache without a request; fetched ones are kept only when asked.
    EXPECT_EQ(wait(list->bytes(c, false)), QByteArray(1, 'c'));
    // The address of `c` has no port and was never served by the fake, so the byte can only have
    // come from the cache.
    EXPECT_TRUE(fake->requests().empty());
    const QUrl three = rawURL(QStringLiteral("/size/3"));
    (void)wait(list->bytes(three, false));
    EXPECT_FALSE(list->fetchedFiles().contains(three));
    (void)wait(list->bytes(three, true));
    EXPECT_EQ(list->fetchedFiles().value(three), QByteArray("aaa"));
    // Two requests for the same address: the first call didn't keep its bytes, so the second had
    // to ask again.
    EXPECT_EQ(fake->requests().size(), 2u);
}

// ---- the list ----

TEST_F(CardSourceListTest, AFirstLaunchStartsWithTheOfficialRepositoryUnlessSandboxed)
{
    CardSourceList::Options plain = options();
    plain.sandbox = false;
    // The same empty settings give two different starts, and only the sandbox option decides
    // between them.
    EXPECT_EQ(CardSourceList(plain).saved(), CardSources::defaults());
    EXPECT_TRUE(makeList()->saved().isEmpty());
    // Neither start writes the default down.
    EXPECT_FALSE(QSettings(settingsPath(), QSettings::IniFormat).contains(QStringLiteral("cardSources")));

    // standard() looks at the real environment, which the whole test process shares. The
    // variable's earlier state is noted here and put back at the end, so later tests don't notice.
    const QByteArray before = qgetenv("MERROWBY_SANDBOX");
    const bool wasSet = qEnvironmentVariableIsSet("MERROWBY_SANDBOX");
    qputenv("MERROWBY_SANDBOX", QByteArray(""));
    EXPECT_TRUE(CardSourceList::Options::standard().sandbox);
    qunsetenv("MERROWBY_SANDBOX");
    EXPECT_FALSE(CardSourceList::Options::standard().sandbox);
    if (wasSet)
        qputenv("MERROWBY_SANDBOX", before);
}

TEST_F(CardSourceListTest, AddingAndRemovingWriteTheSavedList)
{
    const QString folder = folderWith(QStringLiteral("Cards"), {{"tea.json", document("tea", "Tea")}});
    auto list = makeList();
    list->add(Source::folder(folder));
    list->add(Source::github(QStringLiteral("Octo"), QStringLiteral("Empty")));
    EXPECT_EQ(list->saved(), (QStringList{folder, QStringLiteral("https://github.com/Octo/Empty")}));
    EXPECT_EQ(stored().toStringList(), list->saved());
    settle(*list);
    EXPECT_EQ(appIDs(list->cards().value(folder)), QStringList{"tea"});

    // The same text in another case is no new source, but the list is written again and read anew.
    QSettings(settingsPath(), QSettings::IniFormat).setValue(QStringLiteral("cardSources"), QStringList{"/elsewhere"});
    // Changes the file behind the list's back. Without this, stored() would match below even if
    // add() had written nothing.
    fake->clear();
    list->add(Source::github(QStringLiteral("octo"), QStringLiteral("empty")));
    // The first spelling stays, and the second adds no entry.
    EXPECT_EQ(list->saved(), (QStringList{folder, QStringLiteral("https://github.com/Octo/Empty")}));
    EXPECT_EQ(stored().toStringList(), list->saved());
    settle(*list);
    // The folder needs no request, so the one commit request is the GitHub source being read
    // again.
    EXPECT_EQ(commitRequests(), 1);

    // Removing takes the exact text only, and what is known of it.
    list->remove(QStringLiteral("https://github.com/octo/empty"));
    // add() ignores the case of a repository's name but remove() doesn't, so the lower-case link
    // matches nothing and both sources stay.
    EXPECT_EQ(list->saved().size(), 2);
    list->remove(QStringLiteral("https://github.com/Octo/Empty"));
    list->remove(folder);
    EXPECT_TRUE(list->saved().isEmpty());
    EXPECT_TRUE(list->cards().isEmpty());
    EXPECT_TRUE(list->fetchedAt().isEmpty());
    // An emptied list stays empty at the next launch, sandboxed or not.
    CardSourceList::Options plain = options();
    // Outside the sandbox a list with nothing stored would start with the official repository.
    // Removing the last source must therefore store an empty list and not drop the key.
    plain.sandbox = false;
    EXPECT_TRUE(CardSourceList(plain).saved().isEmpty());
}

TEST_F(CardSourceListTest, GitHubIsReadAgainAfterFiveMinutesAndFoldersEveryTime)
{
    const QString folder = folderWith(QStringLiteral("Cards"), {{"tea.json", document("tea", "Tea")}});
    const QString github = QStringLiteral("https://github.com/octo/cards");
    auto list = makeList({github, folder});
    list->refresh(false);
    settle(*list);
    EXPECT_EQ(appIDs(list->cards().value(github)), (QStringList{"bounce", "tea", "water"}));
    // The time comes from the injected clock, so it equals `now` exactly. Folders get no time, as
    // they are read at every refresh and have no age to check.
    EXPECT_EQ(list->fetchedAt().value(github), now);
    EXPECT_FALSE(list->fetchedAt().contains(folder));
    EXPECT_EQ(commitRequests(), 1);

    struct Step {
        const char* what;
        // Counted from the last GitHub read the list recorded, not from the step before.
        qint64 msecsAfterLastRead;
        bool force;
        bool reads;
    };
    // Five minutes are 300000 ms. At exactly that age the source still counts as fresh, and at
    // 300001 it is read. A clock set back gives a negative age, which counts as fresh too. The
    // force flag skips the age check altogether.
    const std::vector<Step> steps = {
        {"right after", 0, false, false},
        {"exactly five minutes after", 300000, false, false},
        {"a millisecond later", 300001, false, true},
        {"with the clock set back an hour", -3600000, false, false},
        {"forced right after", 0, true, true},
    };
    int newFiles = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Taken anew at each step, because a read moves it: after the third step it is 300001 ms
        // later than before, and the fourth goes an hour back from there.
        const QDateTime last = list->fetchedAt().value(github);
        now = last.addMSecs(step.msecsAfterLastRead);
        fake->clear();
        // The folder is scanned again each time: a card written in between shows.
        const QString name = QStringLiteral("new%1").arg(++newFiles);
        folderWith(QStringLiteral("Cards"), {{name + QStringLiteral(".json"), document(name, name)}});
        list->refresh(step.force);
        settle(*list);
        EXPECT_EQ(commitRequests(), step.reads ? 1 : 0);
        // A skipped source keeps its old time. If a refresh renewed it without reading, frequent
        // refreshes would put off the next read for ever.
        EXPECT_EQ(list->fetchedAt().value(github), step.reads ? now : last);
        EXPECT_TRUE(appIDs(list->cards().value(folder)).contains(name));
    }
}

TEST_F(CardSourceListTest, AForcedRefreshReadsEverySourceButThoseBeingRead)
{
    auto list =
        makeList({QStringLiteral("https://github.com/octo/cards"), QStringLiteral("https://github.com/octo/empty"),
                  QStringLiteral("https://github.com/octo/cards.git")});
    // Three texts but two sources, because the ".git" link names the same repository as the first.
    list->refresh(true);
    // The second refresh finds both being read; the ".git" text is the same source as the first.
    list->refresh(true);
    EXPECT_EQ(list->fetching().size(), 2);
    settle(*list);
    // Each source was read once. Even a forced refresh starts no second read beside one still
    // running.
    EXPECT_EQ(commitRequests(), 2);
    // A newly added source reads them all again.
    fake->clear();
    // Another folder of the same repository is a source of its own. The clock hasn't moved, so
    // reading the other two as well shows that add() forces the refresh: cards, empty and
    // cards/tools make three.
    list->add(Source::github(QStringLiteral("octo"), QStringLiteral("cards"), std::nullopt, QStringLiteral("tools")));
    settle(*list);
    EXPECT_EQ(commitRequests(), 3);
}

TEST_F(CardSourceListTest, TheResultOfASourceRemovedMeanwhileIsDropped)
{
    const QString text = QStringLiteral("https://github.com/octo/cards");
    auto list = makeList();
    list->add(Source::github(QStringLiteral("octo"), QStringLiteral("cards")));
    ASSERT_TRUE(list->fetching().contains(text));
    list->remove(text);
    // remove() doesn't stop the read. The text stays in the running set until the read ends, and
    // only then is the result thrown away.
    EXPECT_TRUE(list->fetching().contains(text));
    settle(*list);
    EXPECT_FALSE(list->cards().contains(text));
    EXPECT_FALSE(list->fetchedAt().contains(text));

    // Added back before its read ends: no second read, and the one running is stored.
    fake->clear();
    // These three calls run without a turn of the event loop, so the read started by the first is
    // still running at the last. Whether its result is stored depends on the source being saved
    // when it ends, not on its having stayed saved throughout.
    list->add(Source::github(QStringLiteral("octo"), QStringLiteral("cards")));
    list->remove(text);
    list->add(Source::github(QStringLiteral("octo"), QStringLiteral("cards")));
    settle(*list);
    EXPECT_EQ(commitRequests(), 1);
    EXPECT_EQ(appIDs(list->cards().value(text)), (QStringList{"bounce", "tea", "water"}));
}

TEST_F(CardSourceListTest, EachSourceKeepsTheProblemOfItsLastRead)
{
    const QString good = QStringLiteral("https://github.com/octo/cards");
    const QString missingFolder = dir.filePath(QStringLiteral("gone"));
    auto list =
        makeList({good, QStringLiteral("https://github.com/octo/garbage"),
                  QStringLiteral("https://github.com/octo/missing"), QStringLiteral("https://github.com/octo/huge"),
                  QStringLiteral("https://github.com/octo/away"), QStringLiteral("https://github.com/octo/file"),
                  QStringLiteral("https://github.com/octo/empty"), missingFolder, QStringLiteral("not a source")});
    // Nine texts are saved but one can't be parsed, which leaves eight sources: seven on GitHub
    // and one folder.
    EXPECT_EQ(list->sources().size(), 8u);
    list->refresh(false);
    settle(*list);
    const QHash<QString, QString> problems{
        {QStringLiteral("https://github.com/octo/garbage"), QStringLiteral("GitHub didn't answer with a commit")},
        {QStringLiteral("https://github.com/octo/missing"), notFound},
        {QStringLiteral("https://github.com/octo/huge"), QStringLiteral("A file is over 5 MB")},
        {QStringLiteral("https://github.com/octo/away"), QStringLiteral("GitHub redirected to evil.example")},
        {QStringLiteral("https://github.com/octo/file"),
         QStringLiteral("This link is a file, not a folder. Use the folder's link (…/tree/<branch>/<folder>).")},
        {missingFolder, QStringLiteral("Can't read this folder: No such file or directory")},
    };
    // The whole map is compared, so the sources that read well, "cards" and "empty", must have no
    // entry at all.
    EXPECT_EQ(list->problems(), problems);
    // A failed GitHub read is timed too; a folder never is; a text that isn't a source is never read.
    EXPECT_EQ(list->fetchedAt().size(), 7);
    // value() gives an empty list for an unknown key too, so the next line checks that the entry
    // is really there. A folder that can't be read shows no cards, while a GitHub read that fails
    // leaves the earlier ones, as the end of this test shows.
    EXPECT_EQ(list->cards().value(missingFolder).size(), 0u);
    EXPECT_TRUE(list->cards().contains(missingFolder));
    EXPECT_TRUE(list->cards().contains(QStringLiteral("https://github.com/octo/empty")));
    EXPECT_FALSE(list->cards().contains(QStringLiteral("not a source")));
    EXPECT_TRUE(list->saved().contains(QStringLiteral("not a source")));

    // A read that fails later keeps the cards of the last good one.
    fake->setDown(true);
    // Has to be forced: the clock stands still, so a plain refresh would find GitHub fresh and
    // never meet the failure.
    list->refresh(true);
    settle(*list);
    EXPECT_EQ(list->problems().value(good), QStringLiteral("GitHub answered HTTP 503"));
    EXPECT_EQ(appIDs(list->cards().value(good)), (QStringList{"bounce", "tea", "water"}));
    fake->setDown(false);
    list->refresh(true);
    settle(*list);
    // A good read takes away the problem of the one before.
    EXPECT_FALSE(list->problems().contains(good));
}

TEST_F(CardSourceListTest, ObserversHearOnlyRealChanges)
{
    const QString folder = folderWith(QStringLiteral("Cards"), {{"tea.json", document("tea", "Tea")}});
    auto list = makeList({folder});
    int heard = 0;
    // Declared after `heard`, so it is destroyed first and its callback can't write to a counter
    // that is gone.
    const Subscription watching = list->subscribe([&heard] { ++heard; });
    list->refresh(false);
    settle(*list);
    EXPECT_EQ(heard, 1);
    // The same cards again, an unknown text removed: nothing changed.
    list->refresh(false);
    settle(*list);
    list->remove(QStringLiteral("/not/saved"));
    EXPECT_EQ(heard, 1);
    // The folder going away changes the cards and the problem.
    QDir(folder).removeRecursively();
    list->refresh(false);
    settle(*list);
    // Cards and problem both change here. Whether that is told once or in two calls is left open,
    // hence the lower bound and the fresh count taken below.
    EXPECT_GE(heard, 2);
    const int before = heard;
    list->remove(folder);
    EXPECT_GT(heard, before);
    EXPECT_TRUE(list->problems().isEmpty());
}

TEST_F(CardSourceListTest, GroupsHideWhatIsInstalledInTheDirectoryOrOfferedByTheUsersOwnSources)
{
    // The fake serves the official repository as well, so no request leaves the machine.
    const QString official = CardSources::official();
    const QString octo = QStringLiteral("https://github.com/octo/cards");
    auto list = makeList({official, octo, QStringLiteral("https://github.com/octo/empty")});
    list->refresh(false);
    settle(*list);
    // The text after << is evaluated only when the check fails, and then there is a first problem
    // to print.
    ASSERT_TRUE(list->problems().isEmpty()) << list->problems().begin()->toStdString();
    EXPECT_EQ(appIDs(list->cards().value(official)), (QStringList{"kettle", "tea", "water"}));
    // Counts only the user's own sources. Kettle is missing because only the official repository
    // has it.
    EXPECT_EQ(list->offered(), (QSet<QString>{"bounce", "tea", "water"}));

    struct Case {
        const char* what;
        QSet<QString> installed;
        // None means the Directory isn't known yet, which is different from an empty set, a known
        // Directory with nothing in it.
        std::optional<QSet<QString>> verified;
        const char* query;
        std::vector<std::pair<QString, QStringList>> groups;
    };
    // The official repository holds kettle, tea and water. Octo offers tea and water too, so
    // kettle alone remains, and it goes as well once it is in the Directory. Until the Directory
    // is known the official group stays away entirely. A group with no cards left isn't listed, so
    // octo/empty never appears. The search "timer" finds tea by its name, "Tea Timer".
    const std::vector<Case> cases = {
        {"the Directory not known yet", {}, std::nullopt, "", {{octo, {"bounce", "tea", "water"}}}},
        {"the Directory known", {}, QSet<QString>{}, "", {{official, {"kettle"}}, {octo, {"bounce", "tea", "water"}}}},
        {"the official card in the Directory", {}, QSet<QString>{"kettle"}, "", {{octo, {"bounce", "tea", "water"}}}},
        {"everything of a source installed", {"bounce", "tea", "water"}, QSet<QString>{}, "", {{official, {"kettle"}}}},
        {"a search", {}, QSet<QString>{}, "timer", {{octo, {"tea"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<QString, QStringList>> groups;
        for (const CardSourceList::Group& group : list->groups(c.installed, c.verified, QString::fromUtf8(c.query))) {
            EXPECT_EQ(group.id(), group.source.text());
            groups.emplace_back(group.id(), appIDs(group.cards));
        }
        // The order counts too: groups follow the order in which the sources were saved.
        EXPECT_EQ(groups, c.groups);
    }
}

TEST_F(CardSourceListTest, CardsInstallThroughTheInstallFlowHandedIn)
{
    struct Installed {
        QString what; // "file", "contents" or "alert"
        QString first;
        QString second;
    };
    auto installed = std::make_shared<std::vector<Installed>>();
    CardSourceList::Installer installer;
    // A coroutine lambda's captures live in the closure, not in the coroutine's frame, so a body
    // that suspended would need the closure to stay alive. These three run straight through to
    // co_return. Their parameters are taken by value for the same reason.
    installer.installFromFile = [installed](QString path, QString name) -> QCoro::Task<void> {
        installed->push_back({QStringLiteral("file"), path, name});
        co_return;
    };
    installer.installContents = [installed](Bundles::Contents contents, QString label) -> QCoro::Task<void> {
        installed->push_back({QStringLiteral("contents"), contents.app["app"].plainText(), label});
        co_return;
    };
    installer.alert = [installed](QString title, QString text) -> QCoro::Task<void> {
        installed->push_back({QStringLiteral("alert"), title, text});
        co_return;
    };
    const QString folder = folderWith(QStringLiteral("Cards"), {{"tea.json", document("tea", "Tea")}});
    const QString octo = QStringLiteral("https://github.com/octo/cards");
    auto list = makeList({folder, octo});
    list->setInstaller(installer);
    list->refresh(false);
    settle(*list);
    const Source octoSource = *CardSources::parse(octo, QString());

    // install() gives nothing to await, so this clears the record and waits for one of the three
    // callbacks to add to it. After a timeout it returns an empty Installed, since front() on an
    // empty vector is undefined.
    const auto installOne = [&](const Card& card, const Source& from) {
        installed->clear();
        list->install(card, from);
        EXPECT_TRUE(TestLoop::spinUntil([&] { return !installed->empty(); }, 30000));
        return installed->empty() ? Installed{} : installed->front();
    };
    // A folder's card: the file, under its name.
    const Installed fromFolder = installOne(list->cards().value(folder).at(0), Source::folder(folder));
    EXPECT_EQ(fromFolder.what, QStringLiteral("file"));
    EXPECT_EQ(fromFolder.first, folder + QStringLiteral("/tea.json"));
    EXPECT_EQ(fromFolder.second, QStringLiteral("tea.json"));

    // A GitHub card: its bytes (cached by the read, so nothing is asked for), named by its origin.
    fake->clear();
    // Index 1 is tea in the order bounce, tea, water.
    const Card tea = list->cards().value(octo).at(1);
    const Installed fromGitHub = installOne(tea, octoSource);
    EXPECT_EQ(fromGitHub.what, QStringLiteral("contents"));
    EXPECT_EQ(fromGitHub.first, QStringLiteral("tea"));
    // The label names the repository and the file, so the user can see where the card came from.
    // The folder's card above goes by its file name alone.
    EXPECT_EQ(fromGitHub.second, QStringLiteral("octo/cards: tea.json"));
    EXPECT_TRUE(fake->requests().empty());

    // Bytes that can't be had or read: the alert, and nothing installed.
    const Result<Bundles::Contents> unreadable = Bundles::read("this is not json");
    // The expected sentence is taken from the reader itself instead of being spelled out. This
    // works because broken.json fails to parse in the same way as this text.
    ASSERT_FALSE(unreadable);
    struct Case {
        const char* file;
        QUrl location;
        QString text;
    };
    // The last case gives the card a location off GitHub. Installing goes through the same guarded
    // GET, so a card can't lead the program to another host.
    const std::vector<Case> cases = {
        {"gone.json", rawFile(QStringLiteral("gone.json")), notFound},
        {"broken.json", rawFile(QStringLiteral("broken.json")), unreadable.error()},
        {"moved.json", rawFile(QStringLiteral("moved.json")), QStringLiteral("GitHub redirected to evil.example")},
        {"elsewhere.json", QUrl(QStringLiteral("https://example.org/elsewhere.json")), fakeHosts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Card card{QStringLiteral("x"), QStringLiteral("Card X"), std::nullopt, std::nullopt,
                        c.location,          QString::fromUtf8(c.file)};
        const Installed alerted = installOne(card, octoSource);
        EXPECT_EQ(alerted.what, QStringLiteral("alert"));
        EXPECT_EQ(alerted.first, QStringLiteral("Couldn't install Card X"));
        EXPECT_EQ(alerted.second, c.text);
        // The alert stands alone, with no install recorded beside it.
        EXPECT_EQ(installed->size(), 1u);
    }
}

TEST_F(CardSourceListTest, MessagesAreTheFailuresOwnSentences)
{
    struct Case {
        const char* what;
        // Throws the real type. The catch below takes it by reference to std::exception, which
        // keeps that type, so message() can still tell the failures apart.
        std::function<void()> raise;
        QString message;
    };
    // The program's own failures carry a sentence meant for the user, which is shown unchanged.
    // Any other exception falls back to its what() text.
    const std::vector<Case> cases = {
        {"the list's failure", [] { throw CardSourceList::Failure(QStringLiteral("A file is over 5 MB")); },
         QStringLiteral("A file is over 5 MB")},
        {"a bundle's failure", [] { throw Bundles::Failure(QStringLiteral("This .quillet is over 5 MB")); },
         QStringLiteral("This .quillet is over 5 MB")},
        {"the session's failure",
         [] { throw TransportError(TransportError::Kind::timedOut, QStringLiteral("The request timed out.")); },
         QStringLiteral("The request timed out.")},
        {"any other", [] { throw std::runtime_error("disk full"); }, QStringLiteral("disk full")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.raise();
        } catch (const std::exception& error) {
            EXPECT_EQ(CardSourceList::message(error), c.message);
        }
    }
}

} // namespace
} // namespace merrowby
