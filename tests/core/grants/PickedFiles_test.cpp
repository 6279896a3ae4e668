#include "core/grants/PickedFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace merrowby {

TEST(PickedFilesTest, APickCountsForItsAppForADay)
{
    PickedFiles picked;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    picked.grant("notes", {"/home/me/a.txt", "/home/me/b.txt"}, at);

    struct Case {
        const char* app;
        const char* path;
        qint64 afterSeconds;
        bool counts;
    } cases[] = {
        {"notes", "/home/me/a.txt", 0, true},
        {"notes", "/home/me/b.txt", PickedFiles::lastsSeconds - 1, true},
        {"notes", "/home/me/a.txt", PickedFiles::lastsSeconds, false},
        {"notes", "/home/me/a.txt", -1, true}, // a clock set back doesn't take the pick away
        {"other", "/home/me/a.txt", 0, false},
        {"notes", "/home/me/c.txt", 0, false},
        {"notes", "/home/me/A.txt", 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picked.contains(c.app, c.path, at.addSecs(c.afterSeconds)), c.counts)
            << c.app << " " << c.path << " +" << c.afterSeconds;
}

TEST(PickedFilesTest, PickingAgainRenewsTheDay)
{
    PickedFiles picked;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    picked.grant("notes", {"/a"}, at);
    picked.grant("notes", {"/a"}, at.addSecs(3600));
    EXPECT_TRUE(picked.contains("notes", "/a", at.addSecs(PickedFiles::lastsSeconds + 1800)));
    EXPECT_FALSE(picked.contains("notes", "/a", at.addSecs(PickedFiles::lastsSeconds + 3600)));
}

TEST(PickedFilesTest, SharedIsOneRecordSafeAcrossThreads)
{
    EXPECT_EQ(PickedFiles::shared(), PickedFiles::shared());

    PickedFiles picked;
    const QDateTime at = QDateTime::currentDateTime();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&picked, &at, t] {
            for (int i = 0; i < 200; ++i) {
                picked.grant(QStringLiteral("app%1").arg(t), {QStringLiteral("/f%1").arg(i)}, at);
                picked.contains(QStringLiteral("app%1").arg((t + 1) % 4), QStringLiteral("/f%1").arg(i), at);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_TRUE(picked.contains(QStringLiteral("app%1").arg(t), "/f199", at));
}

TEST(PickedFilesTest, KeepsTheNewestFiveHundredAndForgetsAnApp)
{
    PickedFiles picked;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    QStringList many;
    for (int i = 0; i < 520; ++i)
        many << QStringLiteral("/p/%1").arg(i);
    picked.grant("notes", many, at);
    int kept = 0;
    for (const QString& path : many)
        kept += picked.contains("notes", path, at) ? 1 : 0;
    EXPECT_EQ(kept, PickedFiles::maxPerApp);

    PickedFiles full;
    full.grant("notes", many.mid(0, 500), at);
    full.grant("notes", {"/p/new"}, at.addSecs(1));
    kept = 0;
    for (const QString& path : many.mid(0, 500))
        kept += full.contains("notes", path, at) ? 1 : 0;
    EXPECT_EQ(kept, 499);
    EXPECT_TRUE(full.contains("notes", "/p/new", at));

    full.grant("other", {"/p/0"}, at);
    full.forget("notes");
    EXPECT_FALSE(full.contains("notes", "/p/new", at));
    EXPECT_TRUE(full.contains("other", "/p/0", at));
}

// Picks are kept by canonical path: a link names its target, and a folder covers nothing.
TEST(PickedFilesTest, CanonicalPathsAndHandOver)
{
    QTemporaryDir temp;
    const QString root = QFileInfo(temp.path()).canonicalFilePath();
    const auto put = [&](const QString& name) {
        QFile file(root + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    };
    put("a.png");
    put("notes.zip");
    QDir().mkpath(root + "/folder");
    put("folder/inner.png");
    ASSERT_EQ(::symlink(QFile::encodeName(root + "/a.png").constData(), QFile::encodeName(root + "/l.png").constData()),
              0);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);

    PickedFiles picked;
    picked.grant("notes", {root + "/l.png", root + "/folder"}, now);
    EXPECT_TRUE(picked.contains("notes", root + "/a.png", now));
    EXPECT_TRUE(picked.contains("notes", root + "/./folder/../l.png", now));
    EXPECT_FALSE(picked.contains("notes", root + "/folder/inner.png", now));

    PickedFiles record;
    FileInput::FileDrop drop{"add",
                             JSONObject{{"files", "old"}, {"note", 1}},
                             {QUrl::fromLocalFile(root + "/l.png"), QUrl::fromLocalFile(root + "/notes.zip")},
                             {"image"},
                             20,
                             std::nullopt};
    FileInput::HandOver handed = FileInput::handOver(drop, "notes", {}, record, now);
    ASSERT_TRUE(handed.args);
    EXPECT_EQ(handed.args->value("note"), JSONValue(1));
    EXPECT_EQ(handed.args->value("files"), JSONValue(JSONArray{FileInput::info(root + "/a.png")}));
    EXPECT_EQ(handed.skipped, "notes.zip isn't one of images");
    EXPECT_TRUE(record.contains("notes", root + "/a.png", now));

    const struct {
        QList<QUrl> urls;
        const char* skipped;
    } refused[] = {
        {{QUrl::fromLocalFile(root + "/folder")}, "folder is a folder"},
        {{}, "No file to use"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.skipped);
        PickedFiles untouched;
        drop.urls = c.urls;
        handed = FileInput::handOver(drop, "notes", {}, untouched, now);
        EXPECT_EQ(handed.args, std::nullopt);
        EXPECT_EQ(handed.skipped, c.skipped);
        EXPECT_FALSE(untouched.contains("notes", root + "/folder", now));
    }
}
} // namespace merrowby
