/*
 * Checks how saved awake sessions are replaced, dropped, resumed, encoded and stored. The current
 * time is an argument of the calls that need it, so the tests fix it and the results can be worked
 * out by hand. The last test sends a list through a store in a temporary folder.
 */
#include "core/store/AwakeSessions.h"
#include "core/store/StoreFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// One instant in two forms: a date for the calls, and seconds for the end times in the records.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, QTimeZone::utc());
const double at = 1800000000;

// The name is the app id in capitals, so "b" gives "B".
AwakeSession session(const char* app, std::optional<double> until = std::nullopt, bool display = false)
{
    return {app, QString(app).toUpper(), display, until};
}

} // namespace

TEST(AwakeSessions, StartingReplacesTheAppsSessionAtTheEnd)
{
    // b is taken out of the middle and its new session goes last. 30 minutes end 1800 seconds
    // after now; no minutes means no end.
    const std::vector<AwakeSession> saved{session("a"), session("b", at + 5), session("c")};
    EXPECT_EQ(AwakeSessions::starting(saved, "b", "Tea", true, 30, now),
              (std::vector<AwakeSession>{session("a"), session("c"), {"b", "Tea", true, at + 1800}}));
    EXPECT_EQ(AwakeSessions::starting({}, "a", "Tea", false, std::nullopt, now),
              (std::vector<AwakeSession>{{"a", "Tea", false, std::nullopt}}));
    EXPECT_EQ(AwakeSessions::forgetting(saved, "zz"), saved);
    EXPECT_EQ(AwakeSessions::forgetting(saved, "a"), (std::vector<AwakeSession>{session("b", at + 5), session("c")}));
}

TEST(AwakeSessions, ResumingKeepsWhatHasTimeLeft)
{
    // An end exactly at now counts as past. The time left is in minutes, 90 seconds being 1.5, and
    // is capped at a day: three days would be 4320 but give 1440, while the record keeps its full
    // end time.
    const std::vector<AwakeSession> saved{session("past", at - 1), session("now", at), session("soon", at + 90),
                                          session("days", at + 3 * 86400), session("open", std::nullopt, true)};
    EXPECT_EQ(AwakeSessions::resuming(saved, now),
              (std::vector<AwakeSessions::Resume>{
                  {session("soon", at + 90), 1.5}, {session("days", at + 3 * 86400), 1440}, {saved[4], std::nullopt}}));
}

TEST(AwakeSessions, TheFileIsSortedAndReadBackRecordByRecord)
{
    // The .75 is cut off, not rounded, which would give 1800000001.
    const QByteArray bytes = AwakeSessions::encode({session("b"), {"a", "Tea", true, at + 0.75}});
    EXPECT_EQ(bytes, QByteArray("{\n  \"sessions\": [\n    {\n      \"app\": \"a\",\n      \"display\": true,\n"
                                "      \"name\": \"Tea\",\n      \"until\": 1800000000\n    },\n    {\n"
                                "      \"app\": \"b\",\n      \"display\": false,\n      \"name\": \"B\"\n    }\n"
                                "  ],\n  \"version\": 1\n}"));
    // In the records below, the first b has an unreadable end and still shuts out the good second
    // one. A null end isn't the same as a missing one, so c is skipped, but a display that isn't a
    // boolean reads as false.
    EXPECT_EQ(AwakeSessions::decode(bytes),
              (std::vector<AwakeSession>{{"a", "Tea", true, at}, {"b", "B", false, std::nullopt}}));

    // Records that don't read are skipped one by one; an app's first record is the one that counts.
    EXPECT_EQ(AwakeSessions::decode(R"({"sessions": [
        {"app": "", "name": "x"}, {"app": 3, "name": "x"}, {"app": "a"},
        {"app": "b", "name": "B", "until": "soon"}, {"app": "b", "name": "B"},
        {"app": "c", "name": "C", "until": null}, {"app": "d", "name": "D", "display": "yes", "until": 12.5},
        "e"]})"),
              (std::vector<AwakeSession>{{"d", "D", false, 12.5}}));
    for (const char* odd : {"not json", "[]", R"({"sessions": {}})", R"({"version": 1})"}) {
        SCOPED_TRACE(odd);
        EXPECT_TRUE(AwakeSessions::decode(odd).empty());
    }
}

TEST(AwakeSessions, TheStoreWritesTheFileAndRemovesItWhenEmpty)
{
    QTemporaryDir temp;
    const StoreFiles store(temp.path(), Integrity::memory());
    EXPECT_TRUE(store.awakeSessions().empty());
    const std::vector<AwakeSession> saved{{"tea", "Tea", true, at}};
    store.saveAwakeSessions(saved);
    EXPECT_EQ(store.awakeSessions(), saved);
    store.saveAwakeSessions({});
    // An empty list is stored as no file, which reads back as empty too.
    EXPECT_FALSE(QFile::exists(temp.filePath("awake.json")));
    EXPECT_TRUE(store.awakeSessions().empty());
}
} // namespace merrowby
