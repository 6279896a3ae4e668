// The share step against a recording share sheet, and against the base, which has none.

#include "core/actions/ActionRunner.h"
#include "core/grants/Grants.h"
#include "core/services/WindowService.h"
#include "core/system/FileAccess.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// Keeps every item it is shown and answers `shared`.
class RecordingSheet : public WindowService {
public:
    // Items add up over a test, so the second share is shown[1]. An empty list proves that the
    // sheet never opened.
    std::vector<ShareItem> shown;
    // False stands for a sheet that was closed without sharing, which the step reports as done:
    // false.
    bool shared = true;

    QCoro::Task<bool> share(ShareItem item) override
    {
        shown.push_back(std::move(item));
        co_return shared;
    }
};

// The members are built in order and depend on it: `log` needs `dir`, `host` needs `log`, and
// `scope` copies from `host`.
class ShareStepTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    EventLog log{dir.filePath("events")};
    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>(), log);
    std::shared_ptr<RecordingSheet> sheet = std::make_shared<RecordingSheet>();
    QString capture; // a file in the app's temporary folder
    QString secret;  // a file the app never saw
    Scope scope = host.scope;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Both folders must exist before make() runs, since opening a file for writing doesn't
        // create its folder. Only tmp is then given to FileAccess, which leaves elsewhere out of
        // the app's reach.
        for (const char* folder : {"tmp", "elsewhere"})
            ASSERT_TRUE(QDir().mkpath(dir.filePath(folder)));
        capture = make("tmp/shot.png");
        secret = make("elsewhere/secret.txt");
        auto files = std::make_shared<FileAccess>();
        files->tmp = dir.filePath("tmp");
        host.files = files;
        host.windows = sheet;
        from(Origin::user());
        // Puts both paths and a title under $args, so steps name files the way an app's own action
        // would.
        scope = host.scope.with({{"args", JSONValue{{"shot", capture}, {"secret", secret}, {"title", "Sea"}}}});
    }

    QString make(const QString& name)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        // The canonical path lets the comparison with the sheet's item hold even if the temporary
        // folder is reached through a symlink. It is empty for a missing file, so the file has to
        // be created first.
        return QFileInfo(file.fileName()).canonicalFilePath();
    }

    // Replaces the whole grant subject but keeps the same log, so records from before and after a
    // change of origin stay together. Passing {} gives an empty list, not the default grant.
    void from(Origin via, QStringList permissions = {"share"})
    {
        host.grants = GrantSubject("postcards", permissions, permissions, log, via);
    }

    std::optional<JSONValue> run(const char* step) { return runStep(step, scope, host); }

    QString failure(const char* step)
    {
        return failureOf([&] { run(step); });
    }

    std::vector<JSONValue> opened() const { return loggedData(log, "share.opened"); }
};

} // namespace

// Text is trimmed at both ends, while the link is handed over exactly as written, capital scheme
// included.
TEST_F(ShareStepTest, TheSheetGetsTheCheckedItemAndTheResultSaysWhetherItWasShared)
{
    EXPECT_EQ(run(R"({"share": {"file": "$args.shot", "url": "HTTPS://example.com/sea?x=1", "text": "$args.title"}})"),
              json(R"({"done": true})"));
    ASSERT_EQ(sheet->shown.size(), 1u);
    EXPECT_EQ(sheet->shown[0].file, capture);
    EXPECT_EQ(sheet->shown[0].url, QStringLiteral("HTTPS://example.com/sea?x=1"));
    EXPECT_EQ(sheet->shown[0].text, QStringLiteral("Sea"));

    // A sheet closed without sharing is no failure; blank or null members are absent.
    sheet->shared = false;
    EXPECT_EQ(run(R"({"share": {"text": "\n  Hello \t", "url": null, "file": "  "}})"), json(R"({"done": false})"));
    EXPECT_EQ(sheet->shown[1].text, QStringLiteral("Hello"));
    EXPECT_EQ(sheet->shown[1].url, std::nullopt);
    EXPECT_EQ(sheet->shown[1].file, std::nullopt);

    // The log says only whether it was shared and whether a file went along.
    EXPECT_EQ(opened(), (std::vector<JSONValue>{json(R"({"done": true, "file": true})"),
                                                json(R"({"done": false, "file": false})")}));
    // Searches whole encoded records of every type, so a file name, link or text leaking into any
    // other field would show up too.
    for (const JSONValue& record : loggedToday(log)) {
        const QByteArray text = record.encoded();
        EXPECT_FALSE(text.contains("shot.png") || text.contains("example.com") || text.contains("Hello"));
    }
}

TEST_F(ShareStepTest, WhatCantBeSharedIsRefusedBeforeTheSheetOpens)
{
    const auto notALink = [](const char* link) {
        return "'" + QString::fromUtf8(link) + "' isn't a web link (https:// or http://), so it can't be shared";
    };
    const struct {
        const char* step;
        QString message;
    } cases[] = {
        {R"({"share": {"url": "ftp://example.com/a"}})", notALink("ftp://example.com/a")},
        {R"({"share": {"url": "https:///no-host"}})", notALink("https:///no-host")},
        {R"({"share": {"url": "file:///etc/passwd", "text": "hi"}})", notALink("file:///etc/passwd")},
        {R"({"share": {"url": "example.com"}})", notALink("example.com")},
        {R"({"share": {"text": "  \n "}})", "There's nothing to share yet"},
        {R"({"share": {}})", "There's nothing to share yet"},
        // The text has to be given under "text".
        {R"({"share": "Hello"})", "There's nothing to share yet"},
        {R"({"share": {"file": "$args.secret"}})", "'secret.txt' isn't one of this app's captures"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.step);
        const QString got = failure(each.step);
        // Only the start is compared, which leaves room for messages that continue after the
        // expected words.
        EXPECT_TRUE(got.startsWith(each.message)) << got.toStdString();
    }
    // All cases share one sheet and one log, so this single check after the loop covers them all.
    EXPECT_TRUE(sheet->shown.empty());
    EXPECT_TRUE(opened().empty());
}

// Two conditions must hold: the run comes from a person's tap, and the app has the share grant. An
// agent, a timer and an inbox are refused even with the grant.
TEST_F(ShareStepTest, OnlyThePersonsTapWithTheGrantOpensIt)
{
    // Asks the grant check directly, with whatever grants the host has at that moment, so the
    // step's message can be compared with the check's own wording. If the check let it through,
    // "allowed" would not match the step's failure.
    const auto refusal = [this] {
        try {
            Grants::checkShare(host.grants);
        } catch (const GrantDenied& denied) {
            return denied.message;
        }
        return QStringLiteral("allowed");
    };
    from(Origin::agent("claude"));
    EXPECT_EQ(failure(R"({"share": {"text": "hi"}})"),
              "The share menu opens only when you tap a button in 'postcards', not from an agent");
    from(Origin::timer());
    EXPECT_EQ(failure(R"({"share": {"text": "hi"}})"),
              "The share menu opens only when you tap a button in 'postcards', not from a run nobody tapped");
    from(Origin::inbox("notes"));
    EXPECT_EQ(failure(R"({"share": {"text": "hi"}})"), refusal());
    // Without the grant the value isn't even read.
    from(Origin::user(), {});
    // The link is one the step would refuse with its own message, so getting the grant's message
    // shows that the grant is checked first.
    EXPECT_EQ(failure(R"({"share": {"url": "ftp://x"}})"), refusal());
    EXPECT_NE(refusal(), "allowed");
    EXPECT_TRUE(sheet->shown.empty());
}

TEST_F(ShareStepTest, WithoutAShareSheetItSaysSharingIsntAvailable)
{
    // The base service has no sheet. The person and the grant are both in order here, so the
    // failure can only come from the missing sheet, and no share.opened record is written.
    host.windows = std::make_shared<WindowService>();
    EXPECT_EQ(failure(R"({"share": {"text": "hi"}})"), "Sharing isn't available here");
    EXPECT_TRUE(opened().empty());
}

} // namespace merrowby
