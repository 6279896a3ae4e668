/*
 * Drives a ClipboardWatch by hand against a clipboard held in memory, so no display or timer
 * decides the result. A test sets the app in front, puts a copy on the board and calls tick(),
 * which notices the moved count and records where the copy came from. It then reads along one of
 * two paths: as a source, which learns the origin and can ignore some, or as a step, which is
 * never told the origin. The last tests go through the services built on the watch, up to a whole
 * source run.
 */
#include "app/clipboard/ClipboardWatch.h"
#include "core/sources/Sources.h"
#include "core/store/FileOps.h"
#include "core/system/ClipboardRead.h"
#include "tests/core/async/TestLoop.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// A clipboard in memory: each write or copy moves the count; reads are counted.
class MemoryPasteboard : public Pasteboard {
public:
    // Rises by one with every copy or write and never falls, so a test can tell a refused write by
    // the count standing still.
    qint64 count = 0;
    QMap<QString, QByteArray> contents; // type -> bytes
    QStringList copiedFiles;
    // Counts calls of text(), which is how the sharing test tells a fresh read from one handed out
    // again.
    int textReads = 0;

    // Replaces the typed bytes and the file list together, so nothing of the former copy remains.
    // The count moves even when the new contents equal the old.
    void copy(QMap<QString, QByteArray> typed, QStringList files = {})
    {
        contents = std::move(typed);
        copiedFiles = std::move(files);
        ++count;
    }

    qint64 changeCount() override { return count; }
    QStringList types() override
    {
        // A QMap gives its keys sorted, so types come in alphabetical order and not in the order a
        // test lists them.
        QStringList list = contents.keys();
        // Files are held apart from the typed bytes, so their type has to be added here for the
        // list to show them.
        if (!copiedFiles.isEmpty())
            list << "text/uri-list";
        return list;
    }
    std::optional<QString> text() override
    {
        ++textReads;
        if (!contents.contains("text/plain"))
            return std::nullopt;
        return QString::fromUtf8(contents.value("text/plain"));
    }
    QStringList files() override { return copiedFiles; }
    // A type that isn't there gives empty bytes.
    QByteArray data(const QString& type) override { return contents.value(type); }

    // The three writes go through copy(), so on the board a write of the program's own looks just
    // like another program's copy. Telling them apart is left to the watch.
    void writeText(const QString& text) override { copy({{"text/plain", text.toUtf8()}}); }
    void writeImage(const QByteArray& png) override { copy({{"image/png", png}}); }
    void writeFiles(const QStringList& paths) override { copy({}, paths); }
};

// A red square picture in the named Qt image format. The side can be chosen so that a test knows
// its picture again by size after a conversion.
QByteArray encoded(const char* format, int side = 8)
{
    QImage picture(side, side, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

class ClipboardWatchTest : public ::testing::Test {
protected:
    void SetUp() override { TestLoop::ensureApp(); }

    // The board, front and secrets must stay declared before the watch: it is built from the
    // board, and its two callbacks read the others. The callbacks capture the fixture, so
    // assigning to front or secrets in a test takes effect at the next call.
    std::shared_ptr<MemoryPasteboard> board = std::make_shared<MemoryPasteboard>();
    FrontApp front{QStringLiteral("org.editor"), QStringLiteral("Editor")};
    QStringList secrets;
    ClipboardWatch watch{board, [this] { return front; }, [this] { return secrets; }};
    const QStringList text{"text"};

    // Reads as a source does; ignoring holds the origin ids whose copies are to be withheld.
    ClipboardSnapshot sourceRead(const QStringList& kinds, const QStringList& ignoring = {})
    {
        return watch.read(kinds, true, ignoring);
    }
};

} // namespace

TEST_F(ClipboardWatchTest, RunsOnlyWhileSubscribedAndTellsOnlyOfChanges)
{
    int told = 0;
    Subscription first = watch.subscribe([&] { ++told; });
    Subscription second = watch.subscribe([&] { ++told; });
    EXPECT_TRUE(watch.running());
    // Nothing was copied since the subscription, so this poll has nothing to tell.
    watch.tick();
    EXPECT_EQ(told, 0);
    board->copy({{"text/plain", "a"}});
    board->copy({{"text/plain", "b"}});
    watch.tick();
    EXPECT_EQ(told, 2); // two copies between polls are one change, told to both
    first.reset();
    EXPECT_TRUE(watch.running());
    second.reset();
    EXPECT_FALSE(watch.running());
}

TEST_F(ClipboardWatchTest, OriginsOfCopies)
{
    // Copied before the watch started: no origin, so a source sees it hidden.
    board->copy({{"text/plain", "before"}});
    Subscription watching = watch.subscribe([] {});
    EXPECT_TRUE(sourceRead(text).hidden);

    board->copy({{"text/plain", "after"}});
    watch.tick();
    ClipboardSnapshot read = sourceRead(text);
    EXPECT_FALSE(read.hidden);
    EXPECT_EQ(read.text, "after");
    EXPECT_EQ(read.from, "Editor");
    EXPECT_EQ(read.fromID, "org.editor");
    EXPECT_EQ(read.change, board->count);
    // Ignored ids match whatever their case: the copy came from org.editor.
    EXPECT_TRUE(sourceRead(text, {"ORG.EDITOR"}).hidden);

    // The step never names the origin.
    read = watch.read(text, false, {});
    EXPECT_EQ(read.text, "after");
    EXPECT_FALSE(read.from);
    EXPECT_FALSE(read.fromID);

    // The program's own write, whoever is in front.
    watch.write(ClipboardItem{ClipboardItem::Text{"mine"}});
    watch.tick();
    read = sourceRead(text);
    EXPECT_EQ(read.from, ClipboardWatch::ownName());
    EXPECT_EQ(read.fromID, ClipboardWatch::ownID());
    EXPECT_TRUE(sourceRead(text, {ClipboardWatch::ownID()}).hidden);
    // Drops the only subscription, so the watch stops and what follows runs without polling.
    watching.reset();

    // Not watching: a write records nothing, and a step tests privacy against the app in front.
    watch.write(ClipboardItem{ClipboardItem::Text{"again"}});
    // Only the app in front changes here, not the clipboard. The same text is hidden now and
    // readable two lines on, so without a watch the check is made at the time of the read.
    front = {QStringLiteral("com.bitwarden.desktop"), QStringLiteral("Bitwarden")};
    EXPECT_TRUE(watch.read(text, false, {}).hidden);
    front = {QStringLiteral("org.editor"), QStringLiteral("Editor")};
    EXPECT_EQ(watch.read(text, false, {}).text, "again");
}

TEST_F(ClipboardWatchTest, PrivateCopiesAreNeverRead)
{
    const Subscription watching = watch.subscribe([] {});
    struct Case {
        const char* name;
        QMap<QString, QByteArray> contents;
        std::optional<QString> origin;
        bool hidden;
    } cases[] = {
        {"a concealed type", {{"text/plain", "pw"}, {"org.nspasteboard.ConcealedType", ""}}, "org.editor", true},
        {"a password manager's hint",
         {{"text/plain", "pw"}, {"x-kde-passwordManagerHint", "secret"}},
         "org.editor",
         true},
        {"another hint", {{"text/plain", "pw"}, {"x-kde-passwordManagerHint", "public"}}, "org.editor", false},
        {"a password manager in front", {{"text/plain", "pw"}}, "KeePassXC", true},
        {"a stored secret", {{"text/plain", " sk-live-abcdef \n"}}, "org.editor", true},
        {"a plain copy", {{"text/plain", "hello"}}, "org.editor", false},
    };
    // The copy in the table has a space before this secret and a space and newline after it, and
    // must still be recognised.
    secrets = {"sk-live-abcdef"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One string serves as both name and id, so a case doesn't say which of the two gave the
        // app away.
        front = {c.origin, c.origin};
        board->copy(c.contents);
        watch.tick();
        // Privacy holds on both paths: a step gets no more of a hidden copy than a source does.
        for (bool forSource : {true, false}) {
            const ClipboardSnapshot read = watch.read({"text", "image", "files"}, forSource, {});
            EXPECT_EQ(read.hidden, c.hidden);
            if (c.hidden) {
                EXPECT_FALSE(read.text);
                EXPECT_FALSE(read.from);
                EXPECT_EQ(read.change, board->count);
                // Nothing but the count and the mark.
                ClipboardSnapshot withheld;
                // Comparing whole snapshots also catches a picture, a file list or an origin id
                // left in by mistake, which the checks above don't look at.
                withheld.change = board->count;
                withheld.hidden = true;
                EXPECT_EQ(read, withheld);
            }
        }
    }
}

TEST_F(ClipboardWatchTest, PicturesFilesAndLimits)
{
    const Subscription watching = watch.subscribe([] {});
    const QStringList all{"image", "files"};

    // A copied file never also gives a picture.
    board->copy({{"image/png", encoded("PNG")}}, {"/tmp/a.png"});
    watch.tick();
    ClipboardSnapshot read = sourceRead(all);
    // The board offers both here and both kinds are asked for, so it is the file that wins.
    EXPECT_EQ(read.files, QStringList{"/tmp/a.png"});
    EXPECT_FALSE(read.image);

    // PNG comes back byte for byte; other pictures become PNG.
    const QByteArray png = encoded("PNG");
    board->copy({{"image/png", png}});
    watch.tick();
    EXPECT_EQ(sourceRead({"image"}).image, png);
    board->copy({{"image/jpeg", encoded("JPEG", 64)}});
    watch.tick();
    read = sourceRead({"image"});
    ASSERT_TRUE(read.image);
    // A PNG file starts with the byte 0x89 and the letters PNG, so this shows the JPEG was
    // converted and not passed on.
    EXPECT_TRUE(read.image->startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(*read.image).size(), QSize(64, 64));
    board->copy({{"image/tiff", encoded("TIFF", 32)}});
    watch.tick();
    read = sourceRead({"image"});
    ASSERT_TRUE(read.image);
    EXPECT_EQ(QImage::fromData(*read.image, "PNG").size(), QSize(32, 32));
    // PNG comes first when a copy offers several types.
    board->copy({{"image/tiff", encoded("TIFF")}, {"image/png", png}});
    watch.tick();
    EXPECT_EQ(sourceRead({"image"}).image, png);

    // Over 25 MiB: no picture, no failure. Broken bytes: none either.
    board->copy({{"image/png", QByteArray(30 * 1024 * 1024, 'x')}});
    watch.tick();
    EXPECT_FALSE(sourceRead({"image"}).image);
    board->copy({{"image/jpeg", "not a picture"}});
    watch.tick();
    EXPECT_FALSE(sourceRead({"image"}).image);

    // Text wins over a picture.
    board->copy({{"text/plain", "caption"}, {"image/png", png}});
    watch.tick();
    read = sourceRead({"text", "image"});
    EXPECT_EQ(read.text, "caption");
    EXPECT_FALSE(read.image);

    // Of the 150 paths, f0 to f149, a read keeps the first 100 in their order, so the last one
    // left is f99.
    QStringList many;
    for (int i = 0; i < 150; ++i)
        many << QStringLiteral("/tmp/f%1").arg(i);
    board->copy({}, many);
    watch.tick();
    read = sourceRead({"files"});
    ASSERT_EQ(read.files.size(), 100);
    EXPECT_EQ(read.files.last(), "/tmp/f99");
}

TEST_F(ClipboardWatchTest, SourcesShareOneReadPerChangeAndKinds)
{
    const Subscription watching = watch.subscribe([] {});
    board->copy({{"text/plain", "shared"}});
    watch.tick();
    const ClipboardSnapshot first = sourceRead(text);
    EXPECT_EQ(sourceRead(text), first);
    EXPECT_EQ(board->textReads, 1);
    sourceRead({"text", "image"});
    EXPECT_EQ(board->textReads, 2);
    // Only the latest read is kept. Asking for text and image replaced the text-only one, so going
    // back to text reads the board a third time.
    sourceRead(text);
    EXPECT_EQ(board->textReads, 3);
    // Steps always read afresh.
    watch.read(text, false, {});
    EXPECT_EQ(board->textReads, 4);
    // A new change must not be answered from the read kept for the old one, though the kinds are
    // the same.
    board->copy({{"text/plain", "next"}});
    watch.tick();
    EXPECT_EQ(sourceRead(text).text, "next");
}

TEST_F(ClipboardWatchTest, WritesAndTheServices)
{
    QTemporaryDir temp;
    const QString picture = temp.filePath("dot.png");
    QImage(4, 4, QImage::Format_RGB32).save(picture);
    const QString notPicture = temp.filePath("notes.txt");
    QFile file(notPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello");
    // Closing writes the buffered bytes to disk; the step opens the file by its path and would
    // otherwise find it empty.
    file.close();

    const Subscription watching = watch.subscribe([] {});
    const auto step = watch.stepService();
    TestLoop::wait(step->write(ClipboardItem{ClipboardItem::Image{picture}}));
    EXPECT_TRUE(board->contents.value("image/png").startsWith("\x89PNG"));
    // Kept to show that a refused write leaves the clipboard as it was, since any write to the
    // board would move the count.
    const qint64 before = board->count;
    try {
        TestLoop::wait(step->write(ClipboardItem{ClipboardItem::Image{notPicture}}));
        ADD_FAILURE() << "no failure";
    } catch (const CapabilityFailure& failure) {
        EXPECT_EQ(failure.message, "'notes.txt' isn't an image");
    }
    EXPECT_EQ(board->count, before);

    TestLoop::wait(step->write(ClipboardItem{ClipboardItem::Files{{picture, notPicture}}}));
    EXPECT_EQ(board->copiedFiles, QStringList({picture, notPicture}));
    watch.tick();
    // The watch knows the step's write as its own, so a source sees the program's id as the origin
    // and can ignore it by that id.
    EXPECT_EQ(TestLoop::wait(watch.sourceReader({})->read({"files"})).fromID, ClipboardWatch::ownID());
    EXPECT_TRUE(TestLoop::wait(watch.sourceReader({ClipboardWatch::ownID()})->read({"files"})).hidden);
    const ClipboardSnapshot stepRead = TestLoop::wait(step->read({"files"}));
    EXPECT_EQ(stepRead.files.size(), 2);
    EXPECT_FALSE(stepRead.fromID);
}

// A clipboard source from end to end: the watch's reader, the core's library, the runner.
TEST_F(ClipboardWatchTest, AClipboardSourceFillsItsKeyAndKeepsItWhenTheCopyIsWithheld)
{
    QTemporaryDir temp;
    // The declaration's "$skip" is looked up in this scope, which makes org.vault the one ignored
    // origin.
    const Scope scope(JSONObject{{"skip", JSONArray{JSONValue("org.vault")}}}, QLocale::c(), QTimeZone::utc(),
                      QDateTime::fromSecsSinceEpoch(1700000000));
    Sources::Inputs in(scope, GrantSubject("notes", {"clipboard.read"}, {"clipboard.read"}, std::nullopt,
                                           Origin::source(QStringLiteral("latest"))));
    in.services.clipboard = Sources::clipboardServices({temp.path()});
    in.tmp = temp.filePath("tmp");
    JSONValue declaration;
    // The reader is made anew for each run because its ignored ids come from the declaration and
    // scope. The declaration is captured by reference and filled in below, before the first run.
    auto runSource = [&] {
        in.clipboard = watch.sourceReader(ClipboardRead::ignored(declaration, in.scope));
        return TestLoop::run(Sources::run(declaration, in));
    };
    declaration = JSONValue{{"clipboard", JSONArray{JSONValue("text"), JSONValue("image")}}, {"ignore", "$skip"}};
    const Subscription watching = watch.subscribe([] {});

    board->copy({{"image/png", encoded("PNG")}});
    watch.tick();
    const Fetch::Outcome picture = runSource();
    ASSERT_FALSE(picture.isNotModified());
    EXPECT_EQ(picture.value["kind"], JSONValue("image"));
    EXPECT_EQ(picture.value["from_id"], JSONValue("org.editor"));
    // The source hands over a picture as the path of a file written under its tmp folder, not as
    // bytes.
    EXPECT_TRUE(picture.value["image"].stringValue()->startsWith(temp.filePath("tmp/clip-")));

    // The front app has to change before the tick, which is when the copy gets its origin. A
    // withheld copy then ends the run as not modified, so the key keeps the picture from before.
    front = {QStringLiteral("org.vault"), QStringLiteral("Vault")};
    board->copy({{"text/plain", "from the vault"}});
    watch.tick();
    EXPECT_TRUE(runSource().isNotModified());
    // With the editor in front again the origin is no longer ignored, so only the concealed type
    // can withhold this copy.
    front = {QStringLiteral("org.editor"), QStringLiteral("Editor")};
    board->copy({{"text/plain", "pw"}, {"org.nspasteboard.ConcealedType", ""}});
    watch.tick();
    EXPECT_TRUE(runSource().isNotModified());
}

} // namespace merrowby
