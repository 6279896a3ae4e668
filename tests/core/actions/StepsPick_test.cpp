// The file and photo pick steps against a scripted picker, real files and a real activity log.

#include "core/actions/ActionRunner.h"
#include "core/grants/Grants.h"
#include "core/grants/PickedFiles.h"
#include "core/platform/Availability.h"
#include "core/services/CaptureService.h"
#include "core/services/FilePickerService.h"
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

// Answers every pick with `answer`, keeping every request.
class ScriptedFilePicker : public FilePickerService {
public:
    // nullopt means the person closed the picker. An empty list is a separate answer, and the step
    // has to treat it as closing too.
    std::optional<QStringList> answer;
    std::vector<FilePickRequest> asked;

    QCoro::Task<std::optional<QStringList>> pick(FilePickRequest request) override
    {
        asked.push_back(std::move(request));
        co_return answer;
    }
};

// Gives back raw image bytes at whatever size the test chose, ignoring the request's limits, so
// cutting the count, scaling and saving are left to the step under test.
class ScriptedPhotos : public CaptureService {
public:
    std::optional<std::vector<QByteArray>> answer;
    std::vector<PhotoPickRequest> asked;

    QCoro::Task<std::optional<std::vector<QByteArray>>> pickPhotos(PhotoPickRequest request) override
    {
        asked.push_back(request);
        co_return answer;
    }
};

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer must be open for writing before QImage can encode into it; what it writes lands
    // in `bytes`.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Members are built in declaration order and depend on it: the log lives inside dir, and host is
// made with the log. Tests script picker and photos, call run or failure, then look at the
// requests, the picked list and the log.
class PickStepsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    EventLog log{dir.filePath("events")};
    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>(), log);
    std::shared_ptr<ScriptedFilePicker> picker = std::make_shared<ScriptedFilePicker>();
    std::shared_ptr<ScriptedPhotos> photos = std::make_shared<ScriptedPhotos>();
    std::shared_ptr<PickedFiles> picked = std::make_shared<PickedFiles>();

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath("docs")));
        host.filePicker = picker;
        host.capture = photos;
        host.picked = picked;
        // Lets a test pick a file the step must refuse because of where it lies: secret/key.pdf
        // sits under this folder.
        host.protectedFolders = {dir.filePath("secret")};
        auto files = std::make_shared<FileAccess>();
        // Nothing here creates this folder, so the photo tests also depend on the run making it
        // before it saves.
        files->tmp = dir.filePath("tmp/notes");
        host.files = files;
    }

    // A file of `bytes` bytes under the test's folder; its path.
    QString file(const QString& name, int bytes = 10)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(bytes, 'x'));
        // canonicalFilePath answers an empty string for a missing file, so this comes after the
        // open that creates it. It also resolves symbolic links in the temporary folder's path,
        // which lets tests compare it directly with the path a step returns.
        return QFileInfo(path).canonicalFilePath();
    }

    // Runs one step to its end on the test loop and gives its value, or JSON null when the step
    // has none. Errors pass through to the caller; use failure to get them as text.
    JSONValue run(const QString& step, std::optional<Origin> via = Origin::user())
    {
        // The grants are rebuilt for each run because the origin is part of them. Both permission
        // lists are empty, so the picks that succeed here do so without a declared permission.
        host.grants = GrantSubject(QStringLiteral("notes"), {}, {}, log, std::move(via));
        Scope scope = host.scope.with({{"args", json(R"({"many": true})")}});
        std::optional<JSONValue> result;
        TestLoop::run([&]() -> QCoro::Task<void> {
            result = co_await ActionRunner::runStep(json(step.toUtf8().constData()), scope, host, {});
        });
        return result.value_or(JSONValue());
    }

    // Turns a run into one string to compare. Cancelling gives the fixed word "cancelled", apart
    // from an error's message, and "ran" means nothing was thrown.
    QString failure(const QString& step, std::optional<Origin> via = Origin::user())
    {
        try {
            run(step, std::move(via));
        } catch (const ActionCancelled&) {
            return "cancelled";
        } catch (const Error& error) {
            return error.message;
        }
        return "ran";
    }

    std::vector<JSONValue> logged(const char* type) { return loggedData(log, type); }

    // Every byte the activity log holds.
    QByteArray logText()
    {
        QByteArray all;
        for (const QFileInfo& day : QDir(dir.filePath("events")).entryInfoList(QDir::Files)) {
            QFile in(day.filePath());
            if (in.open(QIODevice::ReadOnly))
                all += in.readAll();
        }
        return all;
    }
};

} // namespace

TEST_F(PickStepsTest, OneFileWithoutMultipleEvenWithAMax)
{
    const QString a = file("docs/a.pdf"), b = file("docs/b.pdf");
    picker->answer = QStringList{a, b};
    // The 3 in accept isn't text and drops out of the request, while ".md" keeps its dot. A max of
    // 5 changes nothing without multiple.
    const JSONValue result = run(R"({"files.pick": {"accept": ["pdf", 3, ".md"], "max": 5, "prompt": "Use"}})");
    ASSERT_TRUE(result.isObject());
    EXPECT_EQ(result["path"], JSONValue(a));
    EXPECT_EQ(result["name"], JSONValue("a.pdf"));
    EXPECT_EQ(result["ext"], JSONValue("pdf"));
    ASSERT_EQ(picker->asked.size(), 1u);
    EXPECT_EQ(picker->asked[0], (FilePickRequest{{"pdf", ".md"}, false, QStringLiteral("Use")}));
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_TRUE(picked->contains("notes", a, now));
    // The picker gave two files for a request that wanted one. The second must not be remembered
    // as picked; it shows up just as the 1 under skipped.
    EXPECT_FALSE(picked->contains("notes", b, now));
    EXPECT_EQ(logged("files.picked"), (std::vector<JSONValue>{json(R"({"count": 1, "skipped": 1})")}));
}

TEST_F(PickStepsTest, MultipleTakesTwentyWithoutAMaxAndCountsTheRestAsSkipped)
{
    QStringList chosen;
    // Two more than the limit of twenty, so the log should read 22 - 20 = 2 skipped, and index 19
    // is the last file kept.
    for (int index = 0; index < 22; ++index)
        chosen << file(QStringLiteral("docs/%1.txt").arg(index));
    picker->answer = chosen;
    const JSONValue result = run(R"({"files.pick": {"multiple": "$args.many", "prompt": ""}})");
    ASSERT_TRUE(result.isArray());
    EXPECT_EQ(result.arrayValue()->size(), 20u);
    EXPECT_EQ((*result.arrayValue())[19]["path"], JSONValue(chosen[19]));
    // "$args.many" has been evaluated to true by now, and the empty prompt has become no prompt at
    // all.
    EXPECT_EQ(picker->asked.at(0), (FilePickRequest{{}, true, std::nullopt}));
    EXPECT_EQ(logged("files.picked"), (std::vector<JSONValue>{json(R"({"count": 20, "skipped": 2})")}));
}

TEST_F(PickStepsTest, WhatTheScreeningRefusesFailsTheStepAndIsNeverRecordedAsPicked)
{
    // big is 2 * 1048576 bytes, twice what max_mb 1 lets through. hidden lies in the protected
    // folder.
    const QString text = file("docs/a.txt"), big = file("docs/big.pdf", 2 * 1048576), hidden = file("secret/key.pdf");
    // One refused file is named in the message, while two give a count instead. The last case is
    // an answer with no files in it, which counts as closing the picker.
    const struct {
        const char* step;
        QStringList chosen;
        QString outcome;
    } cases[] = {
        {R"({"files.pick": {"accept": ["pdf"]}})", {text}, "a.txt isn't one of PDFs"},
        {R"({"files.pick": {"accept": ["pdf"], "multiple": true}})", {text, text + "2"}, "2 files skipped"},
        {R"({"files.pick": {"max_mb": 1}})", {big}, "big.pdf is over 1 MB"},
        {R"({"files.pick": {}})", {hidden}, "key.pdf "},
        {R"({"files.pick": {}})", {dir.filePath("docs")}, "docs "},
        {R"({"files.pick": {}})", {}, "cancelled"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.step);
        picker->answer = each.chosen;
        // Two outcomes give just the file's name and a space, so this checks the start of the
        // message. The text after << is evaluated only when the check fails, so a passing case
        // runs its step once.
        EXPECT_TRUE(failure(each.step).startsWith(each.outcome)) << failure(each.step).toStdString();
    }
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString& path : {text, big, hidden})
        EXPECT_FALSE(picked->contains("notes", path, now));
    // Neither a refusal nor a cancelled pick may leave a files.picked record, so the log has to be
    // empty after all six cases.
    EXPECT_TRUE(logged("files.picked").empty());
}

TEST_F(PickStepsTest, ClosingThePickerCancelsTheRun)
{
    picker->answer = std::nullopt;
    EXPECT_EQ(failure(R"({"files.pick": {}})"), "cancelled");
    // An answer that is present but holds no photos also cancels the run.
    photos->answer = std::vector<QByteArray>();
    EXPECT_EQ(failure(R"({"photos.pick": {}})"), "cancelled");
    EXPECT_TRUE(logged("files.picked").empty());
    EXPECT_TRUE(logged("photos.picked").empty());
}

TEST_F(PickStepsTest, OnlyThePersonsOwnClickOpensAPicker)
{
    // Both pickers have good answers ready, so a failure below can come only from who started the
    // run.
    picker->answer = QStringList{file("docs/a.txt")};
    photos->answer = std::vector<QByteArray>{png(10, 10)};
    for (const Origin& via : {Origin::timer(), Origin::device(), Origin::agent("claude"), Origin::source("feed")}) {
        SCOPED_TRACE(via.text().toStdString());
        EXPECT_TRUE(failure(R"({"files.pick": {}})", via).startsWith("Choosing files opens only from your own click"));
        EXPECT_TRUE(
            failure(R"({"photos.pick": {}})", via).startsWith("Choosing photos opens only from your own click"));
    }
    // The origin is checked before the picker is called: a refusal that came afterwards would have
    // left a request here.
    EXPECT_TRUE(picker->asked.empty());
    EXPECT_TRUE(photos->asked.empty());
}

TEST_F(PickStepsTest, PickedPathsNeverReachTheLog)
{
    const QString a = file("docs/private-name.txt");
    picker->answer = QStringList{a, dir.filePath("docs/missing-name.txt")};
    // With multiple, one missing file among good ones doesn't fail the step. The same missing file
    // picked alone, below, does. Both ways of leaving the step must keep the names out of the log.
    run(R"({"files.pick": {"multiple": true}})");
    picker->answer = QStringList{dir.filePath("docs/missing-name.txt")};
    EXPECT_NE(failure(R"({"files.pick": {}})"), "ran");
    const QByteArray text = logText();
    // Without this, an empty or unread log would pass the checks below without proving anything.
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains("private-name"));
    EXPECT_FALSE(text.contains("missing-name"));
    EXPECT_FALSE(text.contains(dir.path().toUtf8()));
}

TEST_F(PickStepsTest, PhotosAreSavedAsJpegsWithinTheirLimits)
{
    photos->answer = std::vector<QByteArray>{png(1600, 800), png(300, 900), png(20, 20)};
    // Three photos come back for a max of 2, so the third is dropped. A max_px of 100 is below the
    // smallest size allowed and is raised to 512.
    const JSONValue result = run(R"({"photos.pick": {"multiple": true, "max": 2, "max_px": 100}})");
    ASSERT_TRUE(result.isArray());
    ASSERT_EQ(result.arrayValue()->size(), 2u);
    EXPECT_EQ(photos->asked.at(0).max, 2);
    EXPECT_EQ(photos->asked.at(0).maxPixels, 512);
    QStringList names;
    // The longer side becomes 512 and the shape is kept: 1600x800 gives 512x256, and 300x900 gives
    // 300 * 512 / 900 = 170.67, cut to 170, by 512.
    const QList<QSize> sizes{{512, 256}, {170, 512}};
    for (int index = 0; index < 2; ++index) {
        const JSONValue& photo = (*result.arrayValue())[index];
        const QString path = *photo["path"].stringValue();
        names << *photo["name"].stringValue();
        EXPECT_TRUE(names.back().startsWith("photo-")) << names.back().toStdString();
        EXPECT_TRUE(names.back().endsWith(".jpg"));
        EXPECT_EQ(QFileInfo(path).dir().path(), QFileInfo(dir.filePath("tmp/notes")).canonicalFilePath());
        // Naming the format makes the load fail for anything but a JPEG. A failed load leaves a
        // null image of size 0x0, which the next line catches.
        QImage saved(path, "JPEG");
        EXPECT_EQ(saved.size(), sizes[index]);
    }
    // Both photos are saved within one run, so a name that could repeat would let the second
    // overwrite the first.
    EXPECT_NE(names[0], names[1]);
    EXPECT_EQ(logged("photos.picked"), (std::vector<JSONValue>{json(R"({"count": 2})")}));
}

TEST_F(PickStepsTest, PhotoRequestsAreBoundedAndOneWithoutMultipleIsOneObject)
{
    // Without multiple, max is 1 whatever was asked. With it, max defaults to 10 and stops at 20,
    // so 50 becomes 20; max_px defaults to 4096 and stops at 8192. A value of the wrong kind, such
    // as 2.5 or "900", gives the default, and "yes" doesn't count as true.
    const struct {
        const char* options;
        int max;
        int maxPixels;
        bool multiple;
    } cases[] = {
        {R"({})", 1, 4096, false},
        {R"({"max": 5})", 1, 4096, false},
        {R"({"multiple": true})", 10, 4096, true},
        {R"({"multiple": true, "max": 50, "max_px": 9000})", 20, 8192, true},
        {R"({"multiple": true, "max": 2.5, "max_px": "900"})", 10, 4096, true},
        {R"({"multiple": "yes", "max": 0})", 1, 4096, false},
        {R"("photos")", 1, 4096, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.options);
        photos->asked.clear();
        // Two photos come back in each case, so a request without multiple also shows that the
        // extra one is dropped and the result is one object, not a list of one.
        photos->answer = std::vector<QByteArray>{png(30, 20), png(20, 30)};
        const JSONValue result = run(QStringLiteral(R"({"photos.pick": %1})").arg(QString::fromUtf8(each.options)));
        ASSERT_EQ(photos->asked.size(), 1u);
        EXPECT_EQ(photos->asked[0].max, each.max);
        EXPECT_EQ(photos->asked[0].maxPixels, each.maxPixels);
        EXPECT_EQ(photos->asked[0].multiple, each.multiple);
        EXPECT_EQ(result.isArray(), each.multiple);
        if (!each.multiple) {
            EXPECT_TRUE(result["name"].stringValue().value_or("").startsWith("photo-"));
        }
    }
}

TEST_F(PickStepsTest, PhotoFailures)
{
    // The good photo comes first on purpose: it has been saved by the time the second one fails
    // the step.
    photos->answer = std::vector<QByteArray>{png(10, 10), QByteArray("not a picture")};
    EXPECT_EQ(failure(R"({"photos.pick": {"multiple": true}})"), "That isn't a photo Merrowby can read");
    // The photo saved before the unreadable one stays.
    EXPECT_EQ(QDir(dir.filePath("tmp/notes")).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(logged("photos.picked").empty());

    host.files = nullptr;
    EXPECT_EQ(failure(R"({"photos.pick": {}})"), "No folder for photos");
    // Now both the folder and a working photo service are absent. The folder's message still wins,
    // so the folder is checked before the service is asked.
    host.capture = std::make_shared<CaptureService>();
    EXPECT_EQ(failure(R"({"photos.pick": {}})"), "No folder for photos");
    // With a FileAccess back in place the step gets past the folder check and reaches the base
    // service's own answer.
    host.files = std::make_shared<FileAccess>();
    EXPECT_EQ(failure(R"({"photos.pick": {}})"), "Choosing photos needs an iPhone");
    host.filePicker = std::make_shared<FilePickerService>();
    EXPECT_EQ(failure(R"({"files.pick": {}})"), "Choosing files isn't available here");
}

// The three ways to ask must agree: runsStep, the steps list, and the summary, whose "steps" holds
// the kinds that don't run here.
TEST(PickStepKinds, RunInThisBuildSoTheCatalogueNoLongerListsThemAsMissing)
{
    // Held, so the list the pointer reaches outlives the statement.
    const JSONValue summary = Availability::summary();
    const JSONArray* missing = summary["steps"].arrayValue();
    ASSERT_TRUE(missing);
    for (const char* kind : {"files.pick", "photos.pick"}) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(Availability::runsStep(kind));
        EXPECT_TRUE(Availability::steps().contains(kind));
        EXPECT_EQ(std::count(missing->begin(), missing->end(), JSONValue(kind)), 0);
    }
}

} // namespace merrowby
