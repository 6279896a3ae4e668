/*
 * Checks alarms and synced state through whole app documents, since their rules depend on other
 * parts such as the declared state, actions, sources and cards. Most cases hand some top-level
 * members to findings() together with the parts they are about, and compare the result with lines
 * built by E(). Two checks run DocumentChecker directly, because they look at the implicit args it
 * records in the context for the actions an alarm or a sync starts.
 */
#include "core/validate/CheckAlarms_p.h"
#include "tests/core/validate/WholeDocument.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using WholeDocument::E;
using WholeDocument::findings;

// Shared by the values of 'at' that are no time at all: the word "tomorrow", the boolean true and
// "2026-02-30", a day that doesn't exist. The plain date "2026-12-01" is accepted.
const QString atMessage =
    QStringLiteral("'at' is a binding to a time or a list (like \"$ends_at\" or \"$events\"), unix seconds, or ISO "
                   "text like \"2026-12-01T09:00:00Z\"");
// Suggested only with atMessage. A binding to $item has the right form but no item to refer to, so
// it gets unavailable_root with other suggestions.
const QStringList atAllowed{"$ends_at", "$events"};

TEST(CheckAlarmsTest, Alarms)
{
    struct Case {
        const char* members;
        std::vector<std::string> expected;
    };
    // "$deadlines.open" is a path into a list and needs 'time' just as "$deadlines" does. 'before'
    // may be 0 to 604800, both included, and may be a fraction such as 1.5. A 'time' of the wrong
    // type is reported even when 'at' is a number and needs none. For missing args, 'time' and
    // 'item' are taken off the action's four, and the message names the remaining two in ascending
    // order: alpha, zeta.
    const Case cases[] = {
        {R"({"alarms": []})",
         {E("alarms", "wrong_type",
            "Expected alarms like { \"heads_up\": { \"at\": \"$events\", \"time\": \"$item.start\", \"before\": 120, "
            "\"action\": \"warn\" } }, found an array")}},
        {R"({"alarms": {}})", {}},
        // A bad name is still checked for its keys; alarms come in name order.
        {R"({"alarms": {"heads up": {"when": 1}, "b": "x"}})",
         {E("alarms.b", "wrong_type",
            "Expected { \"at\": \"$events\", \"time\": \"$item.start\", \"before\": 120, \"action\": \"warn\" }, found "
            "string 'x'"),
          E("alarms.heads up", "invalid_name",
            "Alarm names are letters, digits, '_' and '-' (at most 40), like \"heads_up\""),
          E("alarms.heads up.when", "unknown_key", "Unknown key 'when' in an alarm.",
            QStringList{"at", "time", "before", "action"}),
          E("alarms.heads up.at", "missing_key", "An alarm needs 'at'"),
          E("alarms.heads up.action", "missing_key", "An alarm needs 'action'")}},
        // A list needs each item's time; a number or an undeclared root needs none.
        {R"({"state": {"deadlines": {"type": "list"}, "deadline": {"type": "number"}},
             "alarms": {"a": {"at": "$deadlines", "action": "warn"},
                        "b": {"at": "$deadlines", "time": "$item.due", "action": "warn"},
                        "c": {"at": "$deadline", "action": "warn"},
                        "d": {"at": "$deadlines.open", "action": "warn"}}})",
         {E("alarms.a.time", "missing_key",
            "'at' is a list, so the alarm needs 'time': each item's time, like \"$item.start\"",
            QStringList{"$item.start"}),
          E("alarms.d.time", "missing_key",
            "'at' is a list, so the alarm needs 'time': each item's time, like \"$item.start\"",
            QStringList{"$item.start"})}},
        // Written times; $item only inside "time".
        {R"({"alarms": {"a": {"at": "2026-12-01T09:00:00Z", "action": "warn"},
                        "b": {"at": 1790000000, "action": "warn"},
                        "c": {"at": "tomorrow", "action": "warn"},
                        "d": {"at": true, "action": "warn"},
                        "e": {"at": "2026-12-01", "action": "warn"},
                        "f": {"at": "2026-02-30", "action": "warn"},
                        "g": {"at": "$item.start", "action": "warn"}}})",
         {E("alarms.c.at", "wrong_type", atMessage, atAllowed), E("alarms.d.at", "wrong_type", atMessage, atAllowed),
          E("alarms.f.at", "wrong_type", atMessage, atAllowed),
          E("alarms.g.at", "unavailable_root",
            "$item only works inside a list 'item', table 'columns' or checklist templates",
            QStringList{"$running.<action>", "$now"})}},
        {R"({"alarms": {"a": {"at": 1, "before": -1, "action": "warn"},
                        "b": {"at": 1, "before": 604800, "action": "warn"},
                        "c": {"at": 1, "before": 604801, "action": "warn"},
                        "d": {"at": 1, "before": 1.5, "action": "warn"},
                        "e": {"at": 1, "before": "120", "action": "warn"},
                        "f": {"at": 1, "time": 5, "action": "warn"}}})",
         {E("alarms.a.before", "out_of_range", "-1 is too small; the minimum is 0"),
          E("alarms.c.before", "out_of_range", "604801 is too large; the maximum is 604800"),
          E("alarms.e.before", "wrong_type", "Expected a number, found string '120'"),
          E("alarms.f.time", "wrong_type", "Expected text, found number 5")}},
        // Args an alarm can't give; an unknown action only gets the action-name finding.
        {R"({"actions": {"warn": {"args": {"time": "text", "item": "text", "zeta": "text", "alpha": "text"},
                                  "steps": []}},
             "alarms": {"a": {"at": 1, "action": "warn"}, "b": {"at": 1, "action": "wran"},
                        "c": {"at": 1, "action": 4}}})",
         {E("alarms.a.action", "action_needs_args",
            "Action 'warn' takes args (alpha, zeta), but an alarm only gives it $args.time and $args.item"),
          E("alarms.b.action", "unknown_action", "Action 'wran' does not exist. Did you mean 'warn'?",
            QStringList{"warn"}),
          E("alarms.c.action", "wrong_type", "Expected text, found number 4")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        // Several cases use the action "warn" without declaring it and expect no unknown_action,
        // so they rely on the app that surrounds the members having an action of that name.
        EXPECT_EQ(findings(c.members, {"alarms"}), c.expected);
    }
}

// Looks at what the check leaves behind for other checks, not at its findings: the args an action
// gets because an alarm runs it.
TEST(CheckAlarmsTest, AlarmActionsGetTimeAndItem)
{
    // "warn" declares 'time' itself but not 'item', "other" is run by no alarm, and "nope" is not
    // an action.
    CheckContext context(WholeDocument::app(R"({"actions": {"warn": {"args": {"time": "text"}, "steps": []},
                                                            "other": {"steps": []}},
                                                "alarms": {"a": {"at": 1, "action": "warn"},
                                                           "b": {"at": 1, "action": "nope"}}})"));
    // Has to run before the two expectations, as the implicit args are filled in during the check.
    DocumentChecker(context).check();
    // Both names are there although the action declares only one. A missing entry would give an
    // empty set and fail here.
    EXPECT_EQ(context.implicitArgs.value("warn"), (std::set<QString>{"item", "time"}));
    // Rules out extra entries: an action no alarm uses gets none, and neither does an unknown name
    // taken from an alarm.
    EXPECT_EQ(context.implicitArgs.keys(), QStringList{"warn"});
}

// Covers "sync" on state keys, the limit of twenty such keys, and the "on_sync" action.
TEST(CheckAlarmsTest, Sync)
{
    struct Case {
        const char* members;
        std::vector<std::string> expected;
    };
    // The key's name comes both before and near the end of the sentence, so this holds only the
    // middle; the case adds "'weather" in front and "weather" with the closing characters after
    // it.
    const QString sourceMessage =
        QStringLiteral("' is filled by a source, which runs on each device by itself, so it can't sync. Sync a key "
                       "an action sets instead (like \"set\": { \"saved\": \"$");
    // Expected next to unknown_action for "merge", as the two problems are independent. The number
    // 3 gets wrong_type alone, although no key is synced there either.
    const QString unused =
        QStringLiteral("'on_sync' runs when synced state arrives from another device, but no state key has \"sync\": "
                       "true. Mark the keys to keep the same on every device, like \"cities\": { \"type\": \"list\", "
                       "\"sync\": true }");
    // Builds a state object with one synced key too many, to sit just past the limit.
    QString twentyOne = QStringLiteral(R"({"state": {)");
    // Pads the number to two digits, giving the keys k00 to k20, which is 21 in all.
    for (int i = 0; i < 21; ++i)
        twentyOne += QStringLiteral(R"("k%1": {"type": "number", "sync": true},)").arg(i, 2, 10, QChar(u'0'));
    // Each round ends with a comma; the last one has to go before the braces close, as JSON allows
    // no trailing comma.
    twentyOne.chop(1);
    twentyOne += QStringLiteral("}}");
    // Kept in a variable because the case stores only a pointer to the bytes. With a temporary the
    // pointer would dangle by the time the loop reads it.
    const QByteArray twentyOneBytes = twentyOne.toUtf8();
    const Case cases[] = {
        {R"({"sync": "never", "state": {"cities": {"type": "list", "sync": true}}})",
         {E("state.cities.sync", "sync_never",
            "This app says \"sync\": \"never\", so its state can't sync to other devices. Remove \"sync\": true from "
            "'cities', or the top-level \"sync\" line",
            QStringList{"false"})}},
        // One key can collect all three; "sync" that is not true doesn't count.
        {R"({"sync": "never", "state": {"weather": {"type": "object", "sync": true},
                                       "quiet": {"type": "text", "sync": "true"},
                                       "off": {"type": "text", "sync": false}},
             "sources": {"weather": {"fetch": "https://example.com"}},
             "cards": [{"id": "main", "layout": {"canvas": "sketch", "bind": "$weather"}}]})",
         {E("state.quiet.sync", "wrong_type", "Expected true or false, found string 'true'"),
          E("state.weather.sync", "sync_never",
            "This app says \"sync\": \"never\", so its state can't sync to other devices. Remove \"sync\": true from "
            "'weather', or the top-level \"sync\" line",
            QStringList{"false"}),
          E("state.weather.sync", "sync_canvas",
            "'weather' is a canvas's drawing, whose files stay on this device, so it can't sync. Send the picture "
            "with { \"send\": …, \"file\": \"$weather.path\" } instead"),
          E("state.weather.sync", "sync_source", "'weather" + sourceMessage + "weather\" })")}},
        {twentyOneBytes.constData(),
         {E("state", "too_many_synced",
            "21 state keys have \"sync\": true; at most 20. Keep related values together in one object or list key")}},
        {R"({"on_sync": "merge"})",
         {E("on_sync", "on_sync_unused", unused),
          E("on_sync", "unknown_action", "Action 'merge' does not exist.", QStringList{"warn"})}},
        {R"({"on_sync": 3})", {E("on_sync", "wrong_type", "Expected text, found number 3")}},
        {R"({"on_sync": "warn", "state": {"cities": {"type": "list", "sync": true}}})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        EXPECT_EQ(findings(c.members, {"state", "on_sync"}), c.expected);
    }

    // Twenty synced keys are allowed.
    QString twenty = twentyOne;
    // Takes "sync" off k20 only, which leaves k00 to k19. The search text must match what the loop
    // above writes, character for character; otherwise nothing is replaced and the limit is still
    // exceeded.
    twenty.replace(QStringLiteral(R"("k20": {"type": "number", "sync": true})"),
                   QStringLiteral(R"("k20": {"type": "number"})"));
    EXPECT_EQ(findings(twenty.toUtf8().constData(), {"state"}), std::vector<std::string>{});

    CheckContext context(WholeDocument::app(R"({"on_sync": "warn", "state": {"c": {"type": "list", "sync": true}}})"));
    DocumentChecker(context).check();
    // The names belong to the event: an action run by "on_sync" gets these four, not the 'item'
    // and 'time' of an alarm.
    EXPECT_EQ(context.implicitArgs.value("warn"), (std::set<QString>{"from", "keys", "previous", "replay"}));
}

} // namespace
} // namespace merrowby
