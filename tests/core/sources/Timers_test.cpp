#include "core/sources/Timers.h"
#include "tests/core/TestJson.h"

#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {
namespace {
using TestJson::json;

Scope scope()
{
    return Scope(JSONObject{{"ends_at", 2000}, {"on", true}, {"off", false}}, QLocale::c(), QTimeZone::utc(),
                 QDateTime::fromSecsSinceEpoch(1000));
}

QStringList actions(const std::vector<Timers::End>& ends)
{
    QStringList out;
    for (const auto& end : ends)
        out << end.action;
    return out;
}

TEST(Timers, FindsTimerPartsInDocumentOrderAndSkipsHiddenOnes)
{
    const JSONValue document = json(R"({"cards": [
      {"on_end": "ignored", "timer": 5, "mode": "until",
       "layout": {"column": [
         {"timer": "$ends_at", "mode": "until", "on_end": "a"},
         {"timer": 3000, "mode": "since", "on_end": "wrong_mode"},
         {"timer": 3000, "mode": "until", "on_end": 7},
         {"timer": "", "mode": "until", "on_end": "no_date"},
         {"timer": null, "mode": "until", "on_end": "null_date"},
         {"platforms": ["ios"], "row": [{"timer": 1, "mode": "until", "on_end": "ios_only"}]},
         {"platforms": [], "timer": 1, "mode": "until", "on_end": "no_platforms"},
         {"platforms": "ios", "timer": 1.75, "mode": "until", "on_end": "b"},
         {"when": "$off", "timer": 1, "mode": "until", "on_end": "when_off"},
         {"when": false, "timer": 1, "mode": "until", "on_end": "c"},
         {"tabs": [{"children": [{"timer": 2, "mode": "until", "on_end": "in_tab"}]}]},
         {"items": [{"timer": 2, "mode": "until", "on_end": "template"}]}
       ]},
       "footer": {"row": [{"column": [{"timer": 4, "mode": "until", "on_end": "footer"}]}],
                  "trailing": {"timer": 9, "mode": "until", "on_end": "trailing"}}},
      "not an object"
    ]})");
    const auto ends = Timers::ends(document, scope());
    EXPECT_EQ(actions(ends), (QStringList{"a", "b", "c", "in_tab", "footer", "trailing"}));
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends[0].at, 2000);
    EXPECT_TRUE(ends[0].args.isEmpty());
    EXPECT_EQ(ends[0].catchUp, 86400);
    EXPECT_EQ(ends[1].key(), "b@1");
    EXPECT_TRUE(Timers::ends(json(R"({"cards": {}})"), scope()).empty());
}

TEST(Timers, KeysNextMissedSkippedAndWait)
{
    Timers::End alarm{"ring", 12.9, {}, QString("wake"), 600};
    EXPECT_EQ(alarm.key(), "wake@12");

    const double now = 1'000'000;
    const std::vector<Timers::End> ends{
        {"later", now + 50, {}, {}, 86400},
        {"first", now + 10, {}, {}, 86400},
        {"same", now + 10, {}, {}, 86400},
        {"hour_ago", now - 3600, {}, {}, 86400},
        {"at_now", now, {}, {}, 86400},
        {"at_since", now - 7200, {}, {}, 86400},
        {"30h_ago", now - 30 * 3600, {}, {}, 86400},
        {"20h_ago", now - 20 * 3600, {}, {}, 86400},
    };
    EXPECT_EQ(Timers::next(ends, now, {})->action, "first");
    EXPECT_EQ(Timers::next(ends, now, {ends[1].key()})->action, "same");
    QSet<QString> all;
    for (const auto& end : ends)
        all.insert(end.key());
    EXPECT_FALSE(Timers::next(ends, now, all));

    EXPECT_EQ(actions(Timers::missed(ends, now - 7200, now, {})), (QStringList{"hour_ago", "at_now"}));
    EXPECT_TRUE(Timers::missed(ends, std::nullopt, now, {}).empty());
    EXPECT_EQ(actions(Timers::missed(ends, now - 7200, now, {ends[4].key()})), QStringList{"hour_ago"});

    const double twoDaysAgo = now - 2 * 86400;
    EXPECT_EQ(actions(Timers::skipped(ends, twoDaysAgo, now, {})), QStringList{"30h_ago"});
    EXPECT_EQ(actions(Timers::missed(ends, twoDaysAgo, now, {})),
              (QStringList{"20h_ago", "at_since", "hour_ago", "at_now"}));
    EXPECT_TRUE(Timers::skipped(ends, std::nullopt, now, {}).empty());

    EXPECT_EQ(Timers::wait(now + 2 * 86400, now), 86400);
    EXPECT_EQ(Timers::wait(now - 5, now), 0);
    EXPECT_EQ(Timers::wait(std::nan(""), now), 0);
    EXPECT_EQ(Timers::wait(now + 1.5, now), 1.5);
}

} // namespace
} // namespace merrowby
