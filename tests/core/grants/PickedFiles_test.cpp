#include "core/grants/PickedFiles.h"

#include <gtest/gtest.h>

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
        {"notes", "/home/me/a.txt", -1, false}, // not yet picked at that time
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
} // namespace merrowby
