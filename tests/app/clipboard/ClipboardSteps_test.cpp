// The clipboard steps through the program's clipboard watch on a real X display of the test's
// own, with xclip as the other program: what a step writes, xclip reads back, and what xclip
// copies, a step reads.

#include "app/clipboard/ClipboardWatch.h"
#include "app/clipboard/QtPasteboard.h"
#include "core/actions/ActionRunner.h"
#include "core/grants/Grants.h"
#include "core/grants/PickedFiles.h"
#include "core/system/ClipboardRead.h"
#include "core/system/FileAccess.h"
#include "tests/app/OwnDisplay.h"
#include "tests/app/TestGui.h"
#include "tests/app/clipboard/Xclip.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

const char childMarker[] = "MERROWBY_CLIPBOARD_STEPS_X11";

} // namespace

TEST(ClipboardStepsX11, WriteAndReadAgainstAnotherProgram)
{
    OwnDisplay::runChild(childMarker, QStringLiteral("ClipboardStepsX11Child.*"), QStringLiteral("xclip"),
                         QStringLiteral("640x480x24"), 180000);
}

TEST(ClipboardStepsX11Child, StepsWriteAndReadTheDisplaysClipboard)
{
    if (!OwnDisplay::isChild(childMarker))
        GTEST_SKIP() << "runs inside the display the test above starts";
    ClipboardWatch watch(std::make_shared<QtPasteboard>(), [] {
        return FrontApp{QStringLiteral("org.terminal"), QStringLiteral("Terminal")};
    });
    int told = 0;
    const Subscription watching = watch.subscribe([&] { ++told; });

    QTemporaryDir dir;
    const QString top = QFileInfo(dir.path()).canonicalFilePath();
    QDir().mkpath(top + "/tmp");
    QDir().mkpath(top + "/docs");
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile out(top + '/' + name);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return top + '/' + name;
    };
    auto picked = std::make_shared<PickedFiles>();
    auto access = std::make_shared<FileAccess>();
    access->tmp = top + "/tmp";
    access->folders = {{"docs", top + "/docs"}};
    access->app = "notes";
    access->picked = picked;
    EventLog log(top + "/events");
    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>(), log);
    host.grants = GrantSubject("notes", {"clipboard.write", "clipboard.read"}, {"clipboard.write", "clipboard.read"},
                               log, Origin::user());
    host.files = access;
    host.picked = picked;
    host.clipboard = watch.stepService();
    const auto step = [&](const JSONValue& value) {
        Scope scope = host.scope;
        return TestLoop::run([&] { return ActionRunner::runStep(value, scope, host, CancelToken()); })
            .value_or(JSONValue());
    };

    // Written by steps, read by xclip.
    step(json(R"({"clipboard.write": {"text": 42}})"));
    ASSERT_TRUE(Xclip::awaitChange(told));
    EXPECT_EQ(Xclip::paste(), "42");

    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(top + "/tmp/shot.png"));
    step(JSONValue{{"clipboard.write", JSONValue{{"image", top + "/tmp/shot.png"}}}});
    ASSERT_TRUE(Xclip::awaitChange(told));
    const QImage pasted = QImage::fromData(Xclip::paste("image/png"), "PNG");
    EXPECT_EQ(pasted.size(), QSize(8, 6));
    EXPECT_EQ(pasted.pixelColor(3, 3), QColor(Qt::red));

    const QString report = put("docs/report.txt", "four"), notes = put("docs/notes.txt", "notes");
    step(JSONValue{
        {"clipboard.write", JSONValue{{"files", JSONValue(JSONArray{JSONValue(report), JSONValue(notes)})}}}});
    ASSERT_TRUE(Xclip::awaitChange(told));
    const QList<QByteArray> uris = Xclip::paste("text/uri-list").trimmed().split('\n');
    ASSERT_EQ(uris.size(), 2);
    EXPECT_EQ(QUrl::fromEncoded(uris[0].trimmed()).toLocalFile(), report);
    EXPECT_EQ(QUrl::fromEncoded(uris[1].trimmed()).toLocalFile(), notes);

    // A text file offered as a picture: the clipboard keeps what it held.
    try {
        step(JSONValue{{"clipboard.write", JSONValue{{"image", notes}}}});
        ADD_FAILURE() << "wrote";
    } catch (const Error& error) {
        EXPECT_EQ(error.message, "'notes.txt' isn't an image");
    }
    EXPECT_EQ(QUrl::fromEncoded(Xclip::paste("text/uri-list").trimmed().split('\n').value(0).trimmed()).toLocalFile(),
              report);

    // Copied by xclip, read by steps.
    Xclip::copy("copied in a terminal");
    ASSERT_TRUE(Xclip::awaitChange(told));
    JSONValue read = step(json(R"({"clipboard.read": ["text"]})"));
    EXPECT_EQ(read["kind"], JSONValue("text"));
    EXPECT_EQ(read["text"], JSONValue("copied in a terminal"));
    EXPECT_EQ(read["from_id"], JSONValue()); // the desktop's guess at the origin is the sources' alone
    // Asking for a kind the clipboard doesn't hold gives nothing of the rest.
    read = step(json(R"({"clipboard.read": ["image", "files"]})"));
    EXPECT_EQ(read["kind"], JSONValue("empty"));
    EXPECT_EQ(read["text"], JSONValue());

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    Xclip::copy(png, QStringLiteral("image/png"));
    ASSERT_TRUE(Xclip::awaitChange(told));
    read = step(json(R"({"clipboard.read": ["image"]})"));
    EXPECT_EQ(read["kind"], JSONValue("image"));
    EXPECT_TRUE(read["image"].plainText().startsWith(top + "/tmp/clip-"));
    EXPECT_EQ(QImage(read["image"].plainText()).size(), QSize(8, 6));

    const QString outside = QDir::tempPath() + "/merrowby-clip-" + QString::number(QCoreApplication::applicationPid());
    {
        QFile out(outside);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("elsewhere");
    }
    Xclip::copy(QUrl::fromLocalFile(outside).toEncoded() + "\r\n", QStringLiteral("text/uri-list"));
    ASSERT_TRUE(Xclip::awaitChange(told));
    read = step(json(R"({"clipboard.read": {}})"));
    EXPECT_EQ(read["kind"], JSONValue("files"));
    ASSERT_TRUE(read["files"].arrayValue() && read["files"].arrayValue()->size() == 1u);
    // The copied file is the app's to read now, as if the person had picked it.
    EXPECT_EQ(step(JSONValue{{"files.info", outside}})["size"], JSONValue(9.0));
    QFile::remove(outside);

    // A copy marked by a password manager reads as hidden, through the step as through a source.
    Xclip::copy("secret", ClipboardRead::passwordHintType());
    ASSERT_TRUE(Xclip::awaitChange(told));
    read = step(json(R"({"clipboard.read": {}})"));
    EXPECT_EQ(read["kind"], JSONValue("hidden"));
    EXPECT_EQ(read["text"], JSONValue());
}

} // namespace merrowby
