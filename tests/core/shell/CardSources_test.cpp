// Card sources as the core reads them: typed texts, saved texts and titles, cards read from
// bytes and from real folders, the order they show in, GitHub's addresses and replies, and what
// each source shows.

#include "core/agent/Starters.h"
#include "core/shell/CardSources.h"
#include "core/store/Bundles.h"
#include "tests/core/TestText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using CardSources::Card;
using CardSources::Source;

const QString home = QStringLiteral("/home/me");
// Forty hex digits in lower case, the form in which a commit is expected back even when the reply
// was in upper case.
const QString someSha = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

// A source in a failure message: its kind and every field.
std::string shown(const std::optional<Source>& source)
{
    // A source is either a folder or a GitHub repository, so once folder() gives null, github()
    // can be dereferenced.
    if (!source)
        return "none";
    if (const CardSources::Folder* folder = source->folder())
        return "folder " + folder->path.toStdString();
    const CardSources::GitHub& repository = *source->github();
    return "github " + repository.owner.toStdString() + " " + repository.repo.toStdString() + " ref "
           + repository.ref.value_or(QStringLiteral("(none)")).toStdString() + " path '" + repository.path.toStdString()
           + "'";
}

// Reduces cards to their app ids in order, so one comparison checks which cards are there and how
// they are sorted.
QStringList appIDs(const std::vector<Card>& cards)
{
    QStringList ids;
    for (const Card& card : cards)
        ids << card.appID;
    return ids;
}

// Cards made with the default file name share one location. Pass a file where a test depends on
// the file name, as the sorting test does to settle equal names.
Card cardOf(const char* id, const char* name, const char* file = "x.json")
{
    return Card{QString::fromUtf8(id),
                QString::fromUtf8(name),
                std::nullopt,
                std::nullopt,
                QUrl(QStringLiteral("file:///cards/") + QString::fromUtf8(file)),
                QString::fromUtf8(file)};
}

// arg() with both values fills the two places in one pass, so a "%2" inside id isn't replaced in
// turn. Nothing is escaped for JSON, so neither value may hold quotes or backslashes.
QByteArray document(const QString& id, const QString& name)
{
    return QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "%2", "cards": []})")
        .arg(id, name)
        .toUtf8();
}

// A bundle's files as an export writes them (with their manifest).
Bundles::Files exported(const QByteArray& app)
{
    // The time is fixed so that the export doesn't depend on the clock.
    const Result<Bundles::Files> files =
        Bundles::exportApp(app, {}, std::nullopt, std::nullopt, QDateTime::fromSecsSinceEpoch(1700000000));
    // A failed export is recorded here and an empty set of files returned, so the calling test
    // goes on instead of reading a missing result.
    EXPECT_TRUE(files) << files.error().toStdString();
    return files ? *files : Bundles::Files{};
}

TEST(CardSources, TypedTextsReadAsFoldersOrGitHubAddresses)
{
    struct Case {
        const char* typed;
        std::optional<Source> expected;
    };
    const std::optional<Source> none;
    const std::vector<Case> cases = {
        // Folders: "~" expanded, the path standardised, the trailing "/" dropped.
        {"  ~/Cards/ \n", Source::folder(QStringLiteral("/home/me/Cards"))},
        {"~", Source::folder(QStringLiteral("/home/me"))},
        {"/a/./b//c/../d", Source::folder(QStringLiteral("/a/b/d"))},
        {"/", Source::folder(QStringLiteral("/"))},
        // A ".." that standardising can't resolve, above the root.
        {"/../etc", none},
        {"~/../../..", none},
        {"~other/cards", none},
        {"relative/cards", none},
        {"", none},
        {" \t\n", none},
        // GitHub's web host, with or without the scheme and the "www" label.
        {"github.com/octo/cards", Source::github(QStringLiteral("octo"), QStringLiteral("cards"))},
        {"www.github.com/octo/cards.git", Source::github(QStringLiteral("octo"), QStringLiteral("cards"))},
        {"https://github.com/octo/cards", Source::github(QStringLiteral("octo"), QStringLiteral("cards"))},
        {"https://GitHub.com/octo/cards.git/", Source::github(QStringLiteral("octo"), QStringLiteral("cards"))},
        {"https://github.com/octo/cards/tree/HEAD", Source::github(QStringLiteral("octo"), QStringLiteral("cards"))},
        {"https://github.com/octo/cards/tree/HEAD/apps",
         Source::github(QStringLiteral("octo"), QStringLiteral("cards"), std::nullopt, QStringLiteral("apps"))},
        {"https://github.com/octo/cards/tree/main/apps/daily/",
         Source::github(QStringLiteral("octo"), QStringLiteral("cards"), QStringLiteral("main"),
                        QStringLiteral("apps/daily"))},
        {"https://www.github.com/octo/cards/tree/v1.2",
         Source::github(QStringLiteral("octo"), QStringLiteral("cards"), QStringLiteral("v1.2"))},
        {"https://github.com/öko/카드_-.x", Source::github(QStringLiteral("öko"), QStringLiteral("카드_-.x"))},
        // Any other shape, scheme or host, and pieces a plain address can't hold.
        {"https://github.com/octo/cards/blob/main/tea.json", none},
        {"https://github.com/octo/cards/tree", none},
        {"https://github.com/octo/cards/issues", none},
        {"https://github.com/octo", none},
        {"https://github.com/octo/.git", none},
        {"https://github.com/octo/../cards", none},
        {"http://github.com/octo/cards", none},
        {"HTTPS://github.com/octo/cards", none},
        {"GitHub.com/octo/cards", none},
        {"https://gitlab.com/octo/cards", none},
        {"https://github.com.evil.example/octo/cards", none},
        {"octo/cards", none},
        {"https://github.com/octo/my cards", none},
        {"https://github.com/octo/my%20cards", none},
        {"https://github.com/octo/100%25", none},
        {"https://github.com/octo/cards:x", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The typed texts hold letters beyond ASCII, such as "öko", so they are read as UTF-8.
        const std::optional<Source> parsed = CardSources::parse(QString::fromUtf8(c.typed), home);
        EXPECT_EQ(parsed, c.expected) << shown(parsed) << " instead of " << shown(c.expected);
    }
}

TEST(CardSources, SavedTextsParseBackAndTitlesAreShort)
{
    // A null text means that the exact address isn't spelled out; title and parsing back are still
    // checked. The official repository uses this, as its owner and name come from CardSources.
    struct Case {
        Source source;
        const char* text;
        QString title;
    };
    const QString owner = CardSources::officialOwner();
    const QString repo = CardSources::officialRepo();
    // An address can't hold a path without a ref before it, so a source with a path and no ref is
    // written with "tree/HEAD", which parses back to no ref. Titles leave the ref out:
    // "octo/cards" at "main" is still "octo/cards". The official repository loses its special
    // title as soon as it has a ref.
    const std::vector<Case> cases = {
        {Source::folder(QStringLiteral("/home/me/Cards")), "/home/me/Cards", QStringLiteral("Cards")},
        {Source::folder(QStringLiteral("/")), "/", QStringLiteral("/")},
        {Source::github(QStringLiteral("octo"), QStringLiteral("cards")), "https://github.com/octo/cards",
         QStringLiteral("octo/cards")},
        {Source::github(QStringLiteral("octo"), QStringLiteral("cards"), std::nullopt, QStringLiteral("apps/daily")),
         "https://github.com/octo/cards/tree/HEAD/apps/daily", QStringLiteral("octo/cards/apps/daily")},
        {Source::github(QStringLiteral("octo"), QStringLiteral("cards"), QStringLiteral("main")),
         "https://github.com/octo/cards/tree/main", QStringLiteral("octo/cards")},
        {Source::github(QStringLiteral("octo"), QStringLiteral("cards"), QStringLiteral("v1"), QStringLiteral("a")),
         "https://github.com/octo/cards/tree/v1/a", QStringLiteral("octo/cards/a")},
        {Source::github(owner, repo), nullptr, QStringLiteral("Merrowby cards")},
        {Source::github(owner.toUpper(), repo), nullptr, QStringLiteral("Merrowby cards")},
        {Source::github(owner, repo, QStringLiteral("main")), nullptr, owner + u'/' + repo},
    };
    for (const Case& c : cases) {
        const QString text = c.source.text();
        SCOPED_TRACE(text.toStdString());
        if (c.text) {
            EXPECT_EQ(text, QString::fromUtf8(c.text));
        }
        EXPECT_EQ(c.source.title(), c.title);
        // Settings keep only the text, so parsing must give back an equal source, or a saved one
        // would change when it is next read.
        const std::optional<Source> back = CardSources::parse(text, home);
        EXPECT_EQ(back, c.source) << shown(back);
    }
    EXPECT_EQ(CardSources::defaults(), QStringList{CardSources::official()});
    EXPECT_EQ(CardSources::parse(CardSources::official(), home), Source::github(owner, repo));
}

TEST(CardSources, OnlyTheOfficialRepositoryAtItsRootIsTheDefault)
{
    struct Case {
        Source source;
        bool official;
        bool isDefault;
    };
    const QString owner = CardSources::officialOwner();
    const QString repo = CardSources::officialRepo();
    // isOfficial looks at owner and repository only, ignoring letter case, so a ref or a path
    // doesn't matter to it. isDefault also wants both of those absent. A folder whose path merely
    // spells the same names is neither.
    const std::vector<Case> cases = {
        {Source::github(owner, repo), true, true},
        {Source::github(owner.toUpper(), repo.toUpper()), true, true},
        {Source::github(owner, repo, QStringLiteral("main")), true, false},
        {Source::github(owner, repo, std::nullopt, QStringLiteral("apps")), true, false},
        {Source::github(owner, QStringLiteral("other")), false, false},
        {Source::github(QStringLiteral("octo"), repo), false, false},
        {Source::folder(QStringLiteral("/") + owner + u'/' + repo), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.text().toStdString());
        EXPECT_EQ(CardSources::isOfficial(c.source), c.official);
        EXPECT_EQ(CardSources::isDefault(c.source), c.isDefault);
    }
    // The list a new user starts with is the starter repository the welcome window reads.
    ASSERT_EQ(CardSources::defaults().size(), 1);
    // Parsing the text, rather than comparing strings, ties the default list to the two names in
    // Starters; changing one without the other fails here.
    const std::optional<Source> first = CardSources::parse(CardSources::defaults().front(), home);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, Source::github(Starters::owner, Starters::repo));
}

TEST(CardSources, AddingLeavesATextSavedInAnotherCaseAlone)
{
    // Folder paths are compared without regard to letter case as well: adding "/home/me/cards"
    // leaves "/home/me/Cards" as the single entry, in its old spelling and place.
    const QStringList saved{QStringLiteral("/home/me/Cards"), QStringLiteral("https://github.com/Octo/Cards")};
    EXPECT_EQ(CardSources::adding(Source::github(QStringLiteral("octo"), QStringLiteral("cards")), saved), saved);
    EXPECT_EQ(CardSources::adding(Source::folder(QStringLiteral("/home/me/cards")), saved), saved);
    // The ref counts as part of the source, so "v1" of a repository already saved is a new entry.
    // It goes at the end.
    EXPECT_EQ(CardSources::adding(Source::github(QStringLiteral("octo"), QStringLiteral("cards"), QStringLiteral("v1")),
                                  saved),
              saved + QStringList{QStringLiteral("https://github.com/octo/cards/tree/v1")});
    EXPECT_EQ(CardSources::adding(Source::folder(QStringLiteral("/srv")), {}), QStringList{QStringLiteral("/srv")});
}

TEST(CardSources, ACardIsReadFromEveryBundleFormAndNeedsAnAppID)
{
    const QUrl location(QStringLiteral("https://raw.example/octo/cards/sha/tea.json"));
    const QByteArray full = R"({"app": "tea", "name": "Tea Timer", "description": "Steeps", "icon": "cup.and.saucer"})";
    const std::optional<Card> read = CardSources::card(full, location, QStringLiteral("tea.json"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (Card{QStringLiteral("tea"), QStringLiteral("Tea Timer"), QStringLiteral("Steeps"),
                           QStringLiteral("cup.and.saucer"), location, QStringLiteral("tea.json")}));
    // A card's id is its location and not its app id, so the same app found in two places gives
    // two different ids.
    EXPECT_EQ(read->id(), location.toString());

    // The zip and the single JSON below are both made from these files, so the same name,
    // description and symbol are expected from either form.
    const Bundles::Files files = exported(full);
    const Result<QByteArray> single = Bundles::json(files);
    ASSERT_TRUE(single) << single.error().toStdString();
    struct Case {
        const char* what;
        QByteArray bytes;
        std::optional<QString> name; // none: no card
        std::optional<QString> description;
        std::optional<QString> symbol;
    };
    // A member of the wrong type counts as missing and doesn't spoil the card: with "name": 5 the
    // name falls back to the app id "tea", and description and symbol stay unset. Only the app id
    // is required, so an empty one or the number 7 gives no card at all.
    const std::vector<Case> cases = {
        {"zip bundle", Bundles::zip(files, QStringLiteral("Tea.quillet")), QStringLiteral("Tea Timer"),
         QStringLiteral("Steeps"), QStringLiteral("cup.and.saucer")},
        {"single-JSON bundle", *single, QStringLiteral("Tea Timer"), QStringLiteral("Steeps"),
         QStringLiteral("cup.and.saucer")},
        {"empty name", R"({"app": "tea", "name": ""})", QStringLiteral("tea"), std::nullopt, std::nullopt},
        {"members of other types", R"({"app": "tea", "name": 5, "description": 7, "icon": ["cup"]})",
         QStringLiteral("tea"), std::nullopt, std::nullopt},
        {"empty app id", R"({"app": "", "name": "Tea"})", std::nullopt, std::nullopt, std::nullopt},
        {"app id of another type", R"({"app": 7, "name": "Tea"})", std::nullopt, std::nullopt, std::nullopt},
        {"no app id", R"({"name": "Tea"})", std::nullopt, std::nullopt, std::nullopt},
        {"an array", "[1, 2]", std::nullopt, std::nullopt, std::nullopt},
        {"not JSON", "tea time", std::nullopt, std::nullopt, std::nullopt},
        {"nothing", "", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Card> card = CardSources::card(c.bytes, location, QStringLiteral("f.json"));
        // Must stop the case on a mismatch, since the lines below dereference both the card and
        // the expected name.
        ASSERT_EQ(card.has_value(), c.name.has_value());
        if (!card)
            continue;
        EXPECT_EQ(card->appID, QStringLiteral("tea"));
        EXPECT_EQ(card->name, *c.name);
        EXPECT_EQ(card->description, c.description);
        EXPECT_EQ(card->symbol, c.symbol);
        EXPECT_EQ(card->file, QStringLiteral("f.json"));
    }
}

TEST(CardSources, CandidatesAreVisibleDocumentsAndBundles)
{
    struct Case {
        const char* name;
        bool candidate;
    };
    // Only the end of the name counts, and its letter case matters: "tea.JSON" and "tea.json.txt"
    // are refused. A leading dot hides a file whatever its ending, and "json" without a dot is no
    // extension.
    for (const Case& c : std::vector<Case>{{"tea.json", true},
                                           {"Tea.quillet", true},
                                           {"tea.quillet.json", true},
                                           {".tea.json", false},
                                           {"tea.JSON", false},
                                           {"tea.json.txt", false},
                                           {"README.md", false},
                                           {"json", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CardSources::isCandidate(QString::fromUtf8(c.name)), c.candidate);
    }
}

// Each test gets its own temporary folder, which is deleted with the fixture, so files from one
// scan can't turn up in another.
class CardSourcesFolder : public ::testing::Test {
protected:
    void write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        // Creates the folders on the way, so names such as "noapp/app.json" can be written
        // directly.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A valid document padded with spaces to exactly `size` bytes.
    QByteArray padded(const QString& id, const QString& name, qint64 size)
    {
        QByteArray bytes = document(id, name);
        // JSON allows white space after the document, so the padding changes the size and nothing
        // else. size must be at least the length of the document itself, or there is nothing to
        // pad.
        bytes.append(QByteArray(size - bytes.size(), ' '));
        return bytes;
    }

    QTemporaryDir dir;
};

TEST_F(CardSourcesFolder, AScanReadsDocumentsBundlesAndAppFoldersAndSkipsTheRest)
{
    write(QStringLiteral("tea.json"), document(QStringLiteral("tea"), QStringLiteral("Tea")));
    // The same app id sorts beside it by name; the smaller file name wins.
    write(QStringLiteral("dup.json"), document(QStringLiteral("tea"), QStringLiteral("tea")));
    write(QStringLiteral("Water.quillet"),
          Bundles::zip(exported(document(QStringLiteral("water"), QStringLiteral("Water"))),
                       QStringLiteral("Water.quillet")));
    // The limit is inclusive: a file of exactly maxFile bytes is read, and big.json, one byte
    // longer, is skipped.
    write(QStringLiteral("edge.json"), padded(QStringLiteral("edge"), QStringLiteral("Edge"), CardSources::maxFile));
    // This writes the bundle out as a folder instead of a zip. The scan must take such a folder as
    // one card.
    ASSERT_TRUE(Bundles::write(exported(document(QStringLiteral("folder"), QStringLiteral("Folder App"))),
                               dir.filePath(QStringLiteral("Folder App"))));
    // Skipped: hidden, too big, another extension, not JSON, no app id, not an app folder, a link.
    write(QStringLiteral(".hidden.json"), document(QStringLiteral("hidden"), QStringLiteral("Hidden")));
    write(QStringLiteral("big.json"), padded(QStringLiteral("big"), QStringLiteral("Big"), CardSources::maxFile + 1));
    write(QStringLiteral("notes.txt"), document(QStringLiteral("notes"), QStringLiteral("Notes")));
    write(QStringLiteral("broken.json"), "{\"app\": ");
    // This folder has both files of an app folder, so what keeps it out is its app.json, which has
    // no app id.
    write(QStringLiteral("noapp/manifest.json"), R"({"format": 1})");
    write(QStringLiteral("noapp/app.json"), R"({"name": "No app"})");
    // A subfolder that isn't an app folder is not searched, so the valid document inside it must
    // not appear.
    write(QStringLiteral("nested/inner.json"), document(QStringLiteral("inner"), QStringLiteral("Inner")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("tea.json")), dir.filePath(QStringLiteral("link.json"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("Folder App")), dir.filePath(QStringLiteral("linked"))));

    // The address is given with a trailing "/" here and without one in the failure test below;
    // scan takes either.
    const std::vector<Card> cards = CardSources::scan(QUrl::fromLocalFile(dir.path() + u'/'));
    EXPECT_EQ(appIDs(cards), (QStringList{"edge", "folder", "tea", "water"}));
    ASSERT_EQ(cards.size(), 4u);
    // For an app folder, file and location name the folder itself and not the app.json inside it.
    // The location has no trailing "/".
    EXPECT_EQ(cards[1].file, QStringLiteral("Folder App"));
    EXPECT_EQ(cards[1].location, QUrl::fromLocalFile(dir.filePath(QStringLiteral("Folder App"))));
    EXPECT_EQ(cards[2].file, QStringLiteral("dup.json"));
    EXPECT_EQ(cards[2].location, QUrl::fromLocalFile(dir.filePath(QStringLiteral("dup.json"))));
    EXPECT_EQ(cards[3].file, QStringLiteral("Water.quillet"));
}

TEST_F(CardSourcesFolder, AFolderThatCantBeListedThrowsTheSystemsWords)
{
    write(QStringLiteral("plain.json"), "{}");
    struct Case {
        QString path;
        const char* words;
    };
    // Both paths fail when the folder is opened for listing: one doesn't exist, the other is a
    // file. The expected words are the system's English messages for these errors.
    for (const Case& c : std::vector<Case>{{dir.filePath(QStringLiteral("missing")), "No such file or directory"},
                                           {dir.filePath(QStringLiteral("plain.json")), "Not a directory"}}) {
        SCOPED_TRACE(c.words);
        try {
            (void)CardSources::scan(QUrl::fromLocalFile(c.path));
            // Reached only when scan returns normally, so a scan that swallows the error and gives
            // an empty list fails the test.
            ADD_FAILURE() << "no failure";
        } catch (const CardSources::FolderUnreadable& failure) {
            EXPECT_EQ(failure.message, QString::fromUtf8(c.words));
        }
    }
    // An empty folder is no failure.
    QDir(dir.path()).mkdir(QStringLiteral("empty"));
    // Callers can therefore tell a folder without cards, which gives an empty list, from one that
    // couldn't be read, which throws.
    EXPECT_TRUE(CardSources::scan(QUrl::fromLocalFile(dir.filePath(QStringLiteral("empty")))).empty());
}

TEST(CardSources, CardsSortByNameAsFileManagersDoAndKeepOnePerAppID)
{
    // By name the order is "Another ten", "apple", "Card 1" twice, "card 2", "Card 10": letter
    // case is ignored and digits compare as numbers, so 2 comes before 10. The two "Card 1" are
    // passed in with b.json first and must come out with a.json first. Duplicates are dropped
    // after sorting, so the first card in sorted order wins, not the first one passed in.
    const std::vector<Card> cards = CardSources::sorted({
        cardOf("ten", "Card 10"),
        cardOf("two", "card 2"),
        cardOf("one-b", "Card 1", "b.json"),
        cardOf("one-a", "Card 1", "a.json"),
        cardOf("ten", "Another ten", "z.json"),
        cardOf("apple", "apple"),
    });
    // "Another ten" sorts first, so its card of "ten" stays and "Card 10" goes.
    EXPECT_EQ(appIDs(cards), (QStringList{"ten", "apple", "one-a", "one-b", "two"}));
    EXPECT_EQ(cards[0].name, QStringLiteral("Another ten"));
    EXPECT_TRUE(CardSources::sorted({}).empty());
}

TEST(CardSources, GitHubAddressesNameTheirHostsAndTheCommit)
{
    struct Case {
        QUrl built;
        const char* expected;
    };
    // Two different addresses, so that a URL built on the wrong one of the two hosts shows up.
    const CardSources::GitHubOrigins fake{QStringLiteral("https://127.0.0.1:8443"),
                                          QStringLiteral("https://127.0.0.2:8443")};
    // A missing ref becomes "HEAD" in the commit address. Contents and raw addresses take the full
    // commit instead, so a listing and the files read after it come from the same state of the
    // repository. An empty path leaves "contents/" with nothing after the slash.
    const std::vector<Case> cases = {
        {CardSources::commitURL(QStringLiteral("octo"), QStringLiteral("cards"), std::nullopt),
         "https://api.github.com/repos/octo/cards/commits/HEAD"},
        {CardSources::commitURL(QStringLiteral("octo"), QStringLiteral("cards"), QStringLiteral("v1.2")),
         "https://api.github.com/repos/octo/cards/commits/v1.2"},
        {CardSources::contentsURL(QStringLiteral("octo"), QStringLiteral("cards"), QStringLiteral("apps/daily"),
                                  someSha),
         "https://api.github.com/repos/octo/cards/contents/apps/daily?ref=0123456789abcdef0123456789abcdef01234567"},
        {CardSources::contentsURL(QStringLiteral("octo"), QStringLiteral("cards"), QString(), someSha),
         "https://api.github.com/repos/octo/cards/contents/?ref=0123456789abcdef0123456789abcdef01234567"},
        {CardSources::rawURL(QStringLiteral("octo"), QStringLiteral("cards"), someSha, QStringLiteral("apps/tea.json")),
         "https://raw.githubusercontent.com/octo/cards/0123456789abcdef0123456789abcdef01234567/apps/tea.json"},
        {CardSources::commitURL(QStringLiteral("octo"), QStringLiteral("cards"), std::nullopt, fake),
         "https://127.0.0.1:8443/repos/octo/cards/commits/HEAD"},
        {CardSources::rawURL(QStringLiteral("octo"), QStringLiteral("cards"), someSha, QStringLiteral("t.json"), fake),
         "https://127.0.0.2:8443/octo/cards/0123456789abcdef0123456789abcdef01234567/t.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // An invalid QUrl turns into an empty string, so this check gives a clearer failure than
        // the comparison after it.
        EXPECT_TRUE(c.built.isValid());
        EXPECT_EQ(c.built.toString(), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(CardSources::githubHosts(),
              (QSet<QString>{QStringLiteral("api.github.com"), QStringLiteral("raw.githubusercontent.com")}));
    EXPECT_EQ(fake.hosts(), (QSet<QString>{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")}));
}

TEST(CardSources, ACommitReplyIsFortyHexDigits)
{
    struct Case {
        QByteArray reply;
        std::optional<QString> sha;
    };
    // In upper case, so the expected someSha shows that a commit is put into lower case.
    const QByteArray upper = "0123456789ABCDEF0123456789ABCDEF01234567";
    // White space is dropped at the ends only. The reply with a space in the middle is 20 + 1 + 19
    // = 40 characters long and is still refused, as are 39 and 41 digits. A byte order mark isn't
    // taken for white space, and a JSON reply is not searched for its "sha" member.
    const std::vector<Case> cases = {
        {upper + "\n", someSha},
        {"  " + someSha.toUtf8() + " \r\n", someSha},
        {upper.left(39), std::nullopt},
        {upper + "8", std::nullopt},
        {upper.left(39) + "g", std::nullopt},
        {upper.left(20) + " " + upper.left(19), std::nullopt},
        {"\xEF\xBB\xBF" + upper, std::nullopt},
        {upper.left(39) + "\xFF", std::nullopt},
        {R"({"sha": "0123456789abcdef0123456789abcdef01234567"})", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        EXPECT_EQ(CardSources::sha(c.reply), c.sha);
    }
}

TEST(CardSources, AListingKeepsThePathsOfCardFilesWithinTheLimits)
{
    // The name decides whether an entry is a card file, and the path is what gets returned. Size
    // 5242880 passes and 5242881 doesn't; a missing size or one that isn't a number leaves the
    // entry in. Paths with a "." or ".." piece or a space are dropped, while "apps//double.json"
    // stays as it came. One bad entry, even one that isn't an object, doesn't spoil the rest.
    const QByteArray reply = R"([
        {"type": "file", "name": "tea.json", "path": "apps/tea.json", "size": 120},
        {"type": "dir", "name": "more.json", "path": "apps/more.json"},
        {"type": "file", "name": ".hidden.json", "path": "apps/.hidden.json"},
        {"type": "file", "name": "README.md", "path": "apps/README.md"},
        {"type": "file", "name": "over.json", "path": "apps/over.json", "size": 5242881},
        {"type": "file", "name": "edge.quillet", "path": "apps/edge.quillet", "size": 5242880},
        {"type": "file", "name": "texty.json", "path": "apps/texty.json", "size": "big"},
        {"type": "file", "name": "climb.json", "path": "apps/../climb.json"},
        {"type": "file", "name": "dot.json", "path": "./dot.json"},
        {"type": "file", "name": "spaced.json", "path": "my apps/spaced.json"},
        {"type": "file", "name": "nopath.json"},
        {"type": "file", "name": "numbered.json", "path": 7},
        {"type": "file", "name": 7, "path": "apps/7.json"},
        "not an object",
        {"type": "file", "name": "double.json", "path": "apps//double.json"},
        {"type": "file", "name": "kaffee.json", "path": "café/kaffee.json"}
    ])";
    const std::optional<QStringList> files = CardSources::githubFiles(reply);
    // Has to stop the test when there is no list, because the next line dereferences it.
    ASSERT_TRUE(files);
    EXPECT_EQ(*files, (QStringList{"apps/tea.json", "apps/edge.quillet", "apps/texty.json", "apps//double.json",
                                   QStringLiteral("café/kaffee.json")}));

    // An empty array is a valid listing without files and gives an empty list. A reply that isn't
    // an array gives no value, so the two can be told apart.
    EXPECT_EQ(CardSources::githubFiles("[]"), QStringList());
    for (const QByteArray& notAListing : {QByteArray(R"({"type": "file", "name": "tea.json", "path": "tea.json"})"),
                                          QByteArray("not json"), QByteArray("\"tea.json\""), QByteArray()}) {
        SCOPED_TRACE(notAListing.toStdString());
        EXPECT_FALSE(CardSources::githubFiles(notAListing));
    }
}

TEST(CardSources, EachSourceShowsWhatIsNeitherInstalledNorOfferedElsewhere)
{
    const std::vector<Card> cards = {cardOf("tea", "Tea Timer"), cardOf("cafe", "Café Ledger"),
                                     cardOf("water", "Water")};
    // The ref and path are there on purpose: the rules for the official repository must hold for
    // any part of it, not just for its root.
    const Source official = Source::github(CardSources::officialOwner(), CardSources::officialRepo(),
                                           QStringLiteral("main"), QStringLiteral("apps"));
    const Source other = Source::github(QStringLiteral("octo"), QStringLiteral("cards"));
    const Source folder = Source::folder(QStringLiteral("/home/me/Cards"));
    struct Case {
        const char* what;
        Source from;
        QSet<QString> installed;
        // No value means that the Directory isn't known yet, and then the official repository
        // shows nothing. An empty set means it is known and lists no apps, so nothing is held back
        // on its account.
        std::optional<QSet<QString>> verified;
        // App ids that other sources offer. They hold back cards of the official repository only:
        // the folder and the other repository still show "tea" although it is in this set.
        QSet<QString> offered;
        const char* query;
        QStringList expected;
    };
    // Each word of the query must be found, as part of a word at least: "wat" finds "water". "tea
    // ledger" finds nothing, because the two words belong to different cards. In the case without
    // the Directory's, "water" goes as installed and "cafe" as verified, which leaves "tea".
    const std::vector<Case> cases = {
        {"a folder", folder, {"water"}, std::nullopt, {"tea"}, "", {"tea", "cafe"}},
        {"another repository", other, {}, std::nullopt, {"tea"}, "", {"tea", "cafe", "water"}},
        {"words in any order, case and accents aside", other, {}, std::nullopt, {}, "LEDGER cafe", {"cafe"}},
        {"a word of the app id", folder, {}, std::nullopt, {}, "wat", {"water"}},
        {"every word must match", folder, {}, std::nullopt, {}, "tea ledger", {}},
        {"white space is no word", folder, {}, std::nullopt, {}, " \t ", {"tea", "cafe", "water"}},
        {"the official one before the Directory is known", official, {}, std::nullopt, {}, "", {}},
        {"the official one without what others offer", official, {}, QSet<QString>{}, {"tea"}, "", {"cafe", "water"}},
        {"the official one without the Directory's", official, {"water"}, QSet<QString>{"cafe"}, {}, "", {"tea"}},
        {"the official one searched", official, {}, QSet<QString>{}, {}, "timer", {"tea"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            appIDs(CardSources::shown(cards, c.from, c.installed, c.verified, c.offered, QString::fromUtf8(c.query))),
            c.expected);
    }
    // available has no source to consider, only the installed ids and the query. All three names
    // contain an "e", so "tea" is missing here because it is installed.
    EXPECT_EQ(appIDs(CardSources::available(cards, {"tea"}, QStringLiteral("e"))), (QStringList{"cafe", "water"}));
}

} // namespace
} // namespace merrowby
