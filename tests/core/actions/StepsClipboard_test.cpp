// The clipboard steps against a scripted clipboard, real files and a real activity log.

#include "core/actions/ActionRunner.h"
#include "core/grants/Grants.h"
#include "core/grants/PickedFiles.h"
#include "core/services/ClipboardService.h"
#include "core/system/FileAccess.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// Keeps every item written and every list of kinds read; a read answers `snapshot`, after
// cancelling `cancelOnRead` when one is set.
class ScriptedClipboard : public ClipboardService {
public:
    std::vector<ClipboardItem> written;
    std::vector<QStringList> asked;
    ClipboardSnapshot snapshot;
    // Holds a copy of the token given to the run. Copies share their state, so cancelling this one
    // in read() cancels the run that is waiting for the answer.
    std::optional<CancelToken> cancelOnRead;

    QCoro::Task<void> write(ClipboardItem item) override
    {
        written.push_back(std::move(item));
        co_return;
    }

    QCoro::Task<ClipboardSnapshot> read(QStringList kinds) override
    {
        asked.push_back(std::move(kinds));
        // The snapshot is still returned after the cancel, so the step holds a usable answer and
        // has to notice the cancellation itself once the read is over.
        if (cancelOnRead)
            cancelOnRead->cancel();
        co_return snapshot;
    }
};

// Runs single steps through the real ActionRunner, with the scripted clipboard in place of the
// platform's. SetUp lays out four folders: tmp and docs are readable to the app, secret is
// protected, and elsewhere is known to neither list.
class ClipboardStepsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString top;
    // Members are built in the order they are declared: the log needs dir's path, and the host
    // needs the log, so dir has to stay first.
    EventLog log{dir.filePath("events")};
    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>(), log);
    std::shared_ptr<ScriptedClipboard> board = std::make_shared<ScriptedClipboard>();
    std::shared_ptr<PickedFiles> picked = std::make_shared<PickedFiles>();
    std::shared_ptr<FileAccess> access = std::make_shared<FileAccess>();
    // Passed as both permission lists of the grants. run() builds the grants anew, so a test can
    // change this between two steps and the next step sees it.
    QStringList allowed{"clipboard.write", "clipboard.read"};

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The temporary directory may be reached through a symbolic link. The tests compare paths
        // as plain strings, so they start from the resolved one.
        top = QFileInfo(dir.path()).canonicalFilePath();
        for (const char* folder : {"tmp", "docs", "secret", "elsewhere"})
            ASSERT_TRUE(QDir().mkpath(top + '/' + folder));
        access->tmp = top + "/tmp";
        access->folders = {{"docs", top + "/docs"}};
        access->app = "notes";
        // The file access and the host share one PickedFiles, so a file that one step adds as
        // picked is readable to a later step.
        access->picked = picked;
        host.files = access;
        host.picked = picked;
        host.clipboard = board;
        host.protectedFolders = {top + "/secret"};
    }

    // Makes missing parent folders first, so a name such as "docs/many/0.txt" works. The file is
    // closed when `out` goes out of scope, so its bytes are on disk before the caller uses the
    // returned absolute path.
    QString put(const QString& name, const QByteArray& bytes = "hello")
    {
        const QString path = top + '/' + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    // The scope is a copy, so nothing a step adds to it reaches the next run. A step that gives no
    // result comes back as a null JSONValue, which indexing in the tests tolerates.
    JSONValue run(const JSONValue& step, std::optional<Origin> via = Origin::user(), CancelToken cancel = {})
    {
        host.grants = GrantSubject(QStringLiteral("notes"), allowed, allowed, log, std::move(via));
        Scope scope = host.scope;
        std::optional<JSONValue> result;
        TestLoop::run(
            [&]() -> QCoro::Task<void> { result = co_await ActionRunner::runStep(step, scope, host, cancel); });
        return result.value_or(JSONValue());
    }

    // Turns the way a step ended into one string to compare. The "denied: " prefix tells a refusal
    // by the grants from another Error, and "ran" means nothing was thrown.
    QString failure(const JSONValue& step, std::optional<Origin> via = Origin::user(), CancelToken cancel = {})
    {
        try {
            run(step, std::move(via), std::move(cancel));
        } catch (const GrantDenied& denied) {
            return "denied: " + denied.message;
        } catch (const TaskCancelled&) {
            return "cancelled";
        } catch (const Error& error) {
            return error.message;
        }
        return "ran";
    }

    static JSONValue write(JSONValue value) { return JSONValue{{"clipboard.write", std::move(value)}}; }
};

// When several keys are present, image wins over files and files win over text. In a list of
// files, an object with a path and a plain string both count, while the number 3 is skipped. The
// number 42.0 is copied as "42", and an empty object writes empty text instead of failing.
TEST_F(ClipboardStepsTest, WriteTakesTheImageThenTheFilesThenTheText)
{
    const QString a = put("docs/a.txt"), b = put("tmp/b.txt"), shot = put("tmp/shot.png");
    const struct {
        JSONValue value;
        ClipboardItem item;
    } cases[] = {
        {JSONValue{{"text", 42.0}}, {ClipboardItem::Text{"42"}}},
        {JSONValue{{"text", "hello"}, {"files", a}}, {ClipboardItem::Files{{a}}}},
        {JSONValue{{"files", JSONValue(JSONArray{JSONValue{{"path", a}}, JSONValue(3.0), JSONValue(b)})}},
         {ClipboardItem::Files{{a, b}}}},
        {JSONValue{{"image", shot}, {"files", a}, {"text", "x"}}, {ClipboardItem::Image{shot}}},
        {JSONValue(JSONObject()), {ClipboardItem::Text{""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.plainText().toStdString());
        // Emptied before each case, so that the size of 1 below counts this case's write alone.
        board->written.clear();
        run(write(c.value));
        ASSERT_EQ(board->written.size(), 1u);
        EXPECT_TRUE(board->written.front() == c.item);
    }
}

TEST_F(ClipboardStepsTest, WriteRefusesWhatItCannotCopyAndLeavesTheClipboardAlone)
{
    const QString a = put("docs/a.txt");
    JSONArray many, hundredReadable;
    // These paths don't exist, so the expected sentence about the limit also shows that the count
    // is checked before the paths are.
    for (int i = 0; i < 101; ++i)
        many.push_back(JSONValue(top + "/nowhere/" + QString::number(i))); // never looked at
    for (int i = 0; i < 100; ++i)
        hundredReadable.push_back(JSONValue(put("docs/many/" + QString::number(i) + ".txt")));
    put("docs/sub/inner.txt");
    // Starts after the file's name, closing its quote. Each case puts the opening quote and name
    // in front, as in "'b.txt" + cannot, so the sentence shows the bare name and not the folder.
    const QString cannot =
        "' isn't one of this app's captures, a file you dropped or picked for it in the last day, or inside a folder "
        "you chose for it, so it can't be read. Drop or pick it again";
    // The two mixed lists start with the readable docs/a.txt: one folder or one unreadable file
    // refuses the whole list, with no partial copy. A list of only numbers and booleans counts as
    // empty.
    const struct {
        JSONValue value;
        QString sentence;
    } cases[] = {
        {JSONValue{{"files", JSONValue(JSONArray())}}, "No files to copy"},
        {JSONValue{{"files", JSONValue(JSONArray{JSONValue(1.0), JSONValue(true)})}}, "No files to copy"},
        {JSONValue{{"files", JSONValue(many)}}, "At most 100 files can be copied at once"},
        {JSONValue{{"files", JSONValue(JSONArray{JSONValue(a), JSONValue(top + "/docs/sub")})}},
         "clipboard.write copies files, not folders"},
        {JSONValue{{"files", JSONValue(JSONArray{JSONValue(a), JSONValue(put("elsewhere/b.txt"))})}},
         "'b.txt" + cannot},
        {JSONValue{{"image", put("secret/key.png")}}, "'key.png" + cannot},
        {JSONValue{{"image", "relative.png"}}, "'relative.png" + cannot},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence.toStdString());
        EXPECT_EQ(failure(write(c.value)), c.sentence);
    }
    EXPECT_TRUE(board->written.empty());

    // Exactly 100 files is still accepted, where 101 was refused above.
    run(write(JSONValue{{"files", JSONValue(hundredReadable)}}));
    ASSERT_EQ(board->written.size(), 1u);
    EXPECT_EQ(std::get<ClipboardItem::Files>(board->written.front().value).files.size(), 100);

    // Without file access nothing is readable; without the grant nothing is tried.
    host.files.reset();
    // The same docs/a.txt was readable while the host had its file access, so the refusal comes
    // from the missing access and not from the path.
    EXPECT_EQ(failure(write(JSONValue{{"image", a}})), "'a.txt" + cannot);
    allowed = {};
    EXPECT_EQ(failure(write(JSONValue{{"text", "x"}})).left(8), "denied: ");
    EXPECT_EQ(board->written.size(), 1u);
}

TEST_F(ClipboardStepsTest, ReadAsksOnlyForTheKindsItLists)
{
    // The kinds come out in a fixed order and without repeats: "image", "text", "text", 3 asks for
    // text, then image. A list with no known kind still makes one read, for nothing. Anything that
    // isn't a list, even a string holding a reference, asks for the three kinds.
    const struct {
        const char* step;
        QStringList kinds;
    } cases[] = {
        {R"({"clipboard.read": ["text"]})", {"text"}},
        {R"({"clipboard.read": ["image", "text", "text", 3]})", {"text", "image"}},
        {R"({"clipboard.read": ["pictures"]})", {}},
        {R"({"clipboard.read": true})", {"text", "image", "files"}},
        {R"({"clipboard.read": {}})", {"text", "image", "files"}},
        {R"({"clipboard.read": "$args.kinds"})", {"text", "image", "files"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        board->asked.clear();
        run(json(c.step));
        ASSERT_EQ(board->asked.size(), 1u);
        EXPECT_EQ(board->asked.front(), c.kinds);
    }
}

TEST_F(ClipboardStepsTest, ReadGivesTheValueAndLogsOnlyItsKind)
{
    board->snapshot.change = 7;
    // One character over the limit, so the answer keeps 100000 and is marked as truncated.
    board->snapshot.text = QString(100001, u'a');
    board->snapshot.from = "Terminal";
    board->snapshot.fromID = "org.terminal";
    const JSONValue value = run(json(R"({"clipboard.read": {}})"));
    EXPECT_EQ(value["kind"], JSONValue("text"));
    EXPECT_EQ(value["text"].plainText().size(), 100000);
    EXPECT_EQ(value["truncated"], JSONValue(true));
    EXPECT_EQ(value["from_id"], JSONValue("org.terminal"));
    EXPECT_EQ(value["change"], JSONValue(7.0));
    const std::vector<JSONValue> events = loggedToday(log);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["type"], JSONValue("clipboard.read"));
    // The whole data object is compared, so logging the text or the app it came from would fail
    // here.
    EXPECT_EQ(events.back()["data"], json(R"({"kind": "text"})"));

    // A copied password gives only its kind.
    board->snapshot.hidden = true;
    // The snapshot still holds the long text from above, so a null "text" shows that the step held
    // it back.
    const JSONValue hidden = run(json(R"({"clipboard.read": {}})"));
    EXPECT_EQ(hidden["kind"], JSONValue("hidden"));
    EXPECT_EQ(hidden["text"], JSONValue());
    board->snapshot = {};
    EXPECT_EQ(run(json(R"({"clipboard.read": {}})"))["kind"], JSONValue("empty"));

    // A picture is saved into the temporary folder as a PNG readable by its owner.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    board->snapshot.image = png;
    const JSONValue image = run(json(R"({"clipboard.read": ["image"]})"));
    EXPECT_EQ(image["kind"], JSONValue("image"));
    // Only the start of the path is fixed; the rest of the name is left to the step. Loading the
    // file below shows that it holds a picture that decodes.
    EXPECT_TRUE(image["image"].plainText().startsWith(top + "/tmp/clip-")) << image["image"].plainText().toStdString();
    EXPECT_FALSE(QImage(image["image"].plainText()).isNull());
}

TEST_F(ClipboardStepsTest, CopiedFilesBecomeReadableUnlessTheyAreProtected)
{
    // This folder is in neither tmp nor docs, so the copy is the one thing that can make the
    // report readable later.
    const QString report = put("elsewhere/report.txt", "four");
    const QString key = put("secret/id_key", "KEY");
    board->snapshot.files = {report, key};
    const JSONValue value = run(json(R"({"clipboard.read": ["files"]})"));
    EXPECT_EQ(value["kind"], JSONValue("files"));
    ASSERT_TRUE(value["files"].arrayValue());
    // The protected file is left out of the answer without failing the step, and the other file
    // still comes through.
    ASSERT_EQ(value["files"].arrayValue()->size(), 1u);
    EXPECT_EQ((*value["files"].arrayValue())[0]["path"], JSONValue(report));
    EXPECT_TRUE(picked->contains("notes", report, QDateTime::currentDateTime()));
    EXPECT_FALSE(picked->contains("notes", key, QDateTime::currentDateTime()));
    // A later step reads the copied file as one the person picked.
    EXPECT_EQ(run(JSONValue{{"files.info", report}})["size"], JSONValue(4.0));
    // The nine characters are the quoted name and the space after it; the rest of the sentence is
    // left open.
    EXPECT_EQ(failure(JSONValue{{"files.info", key}}).left(9), "'id_key' ");
}

TEST_F(ClipboardStepsTest, ReadRunsOnlyFromThePersonsOwnRun)
{
    board->snapshot.text = "secret plans";
    // The grant for reading is still in place here, so it is the origin that refuses: an agent's
    // run and, below, a run with no origin at all.
    EXPECT_EQ(failure(json(R"({"clipboard.read": {}})"), Origin::agent("helper")),
              "denied: 'notes' reads the clipboard only when you click or tap one of its buttons (or press its "
              "shortcut), not from an agent");
    EXPECT_EQ(failure(json(R"({"clipboard.read": {}})"), std::nullopt).left(8), "denied: ");
    allowed = {"clipboard.write"};
    EXPECT_EQ(failure(json(R"({"clipboard.read": {}})")).left(8), "denied: ");
    // The three refusals came before the service was asked, so the text never reached the step.
    EXPECT_TRUE(board->asked.empty());

    // A run cancelled while the clipboard was read ends cancelled, with nothing logged.
    allowed = {"clipboard.read"};
    const CancelToken token;
    board->cancelOnRead = token;
    EXPECT_EQ(failure(json(R"({"clipboard.read": {}})"), Origin::user(), token), "cancelled");
    for (const JSONValue& event : loggedToday(log))
        EXPECT_NE(event["type"], JSONValue("clipboard.read"));

    // Without a clipboard service of the platform's, the base answers.
    host.clipboard = std::make_shared<ClipboardService>();
    board->cancelOnRead.reset();
    EXPECT_EQ(failure(json(R"({"clipboard.read": {}})")), "No clipboard here");
}

} // namespace
} // namespace merrowby
