/*
 * Grows a JSON app document round by round and hands back the last encoding that fits the asked
 * size. bytes() holds the growing state, actions, cards and tabs, while card() and action() make
 * the n-th pair from text templates through parsedMember(). The pair is tied together by names
 * alone: card_n calls add_n, and in the full shape both use the total numbered n % 10. So the
 * templates and the state declared in bytes() have to change together, and both helpers need the
 * same small flag.
 */
#pragma once

// An app document at a given size, dense in what a person clicks: each card holds a text, a
// button with arguments, a text field that submits, a list of cells with a swipe action and a
// row with a plain button, under a toolbar; each card has its action. Every card shows on both
// platforms (the window's and the phone's tabs, then cards that take a parameter), so the
// per-platform checks walk them all. At 1 KB it is one small card.

#include "core/json/JSONValue.h"

#include <QByteArray>

namespace merrowby {

namespace ControlsDocument {

// A failed parse yields a default JSONValue without a report, so each template has to stay valid
// JSON once its placeholders are filled in.
inline JSONValue parsedMember(const QString& json)
{
    return JSONValue::parse(json.toUtf8()).value_or(JSONValue());
}

// The small form binds only count and draft, the two state keys that bytes() declares for both
// shapes.
inline JSONValue card(int n, bool small)
{
    const QString i = QString::number(n);
    if (small)
        return parsedMember(QStringLiteral(R"({"id": "card_%1", "layout": {"column": [
            {"text": "{$count | number:0} done", "size": "s"},
            {"button": "Add", "on": "add_%1", "args": {"by": 1}, "style": "plain"},
            {"field": "New", "type": "text", "bind": "$draft", "on_submit": "clear"}]}})")
                                .arg(i));
    // One arg call fills both placeholders: %1 with the card's number and %2 with its last digit,
    // which picks one of the ten totals. Card 12 calls add_12 and shows total_2. The totals are
    // declared without a default, hence the default:0 in the text.
    QString made = QStringLiteral(R"({"id": "card_%1",
        "toolbar": [{"icon": "plus", "on": "add_%1", "args": {"by": 1}, "label": "Add"}],
        "layout": {"column": [
            {"text": "{$count | number:0} of {$total_%2 | default:0} done", "size": "s"},
            {"button": "Add %1", "on": "add_%1", "args": {"by": "$total_%2"}, "style": "plain", "icon": "plus"},
            {"field": "New to-do", "type": "text", "bind": "$draft", "placeholder": "Add one",
             "on_submit": "clear"},
            {"list": "$tasks", "item": {"cell": "$item.title", "subtitle": "{$item.id} #%1", "check": "$item.done",
                                         "on_check": "toggle", "args": {"id": "$item.id"}},
             "swipe": {"trailing": [{"label": "Delete", "icon": "trash", "on": "drop",
                                     "args": {"id": "$item.id"}, "style": "destructive"}]},
             "empty": "Nothing to do"},
            {"row": [{"text": "{$tasks | count} left", "size": "s", "emphasis": "subtle"},
                     {"button": "Clear", "on": "clear", "style": "plain"}], "justify": "between"}]}})")
                       .arg(i, QString::number(n % 10));
    JSONValue value = parsedMember(made);
    // Past the five tabs, each card takes a parameter: a detail card shows on both platforms.
    if (n >= 5)
        value = value.merging(JSONObject{{QStringLiteral("params"), JSONValue{{QStringLiteral("ref"), "text"}}}});
    return value;
}

// Makes the action card n calls as add_n. The small form sets only count, because bytes() declares
// tasks and the totals for the full form alone.
inline JSONValue action(int n, bool small)
{
    const QString i = QString::number(n);
    if (small)
        return parsedMember(QStringLiteral(R"({"args": {"by": "number"}, "steps": [
            {"set": {"count": "{$count | add:$args.by}"}}]})"));
    // The placeholders run the other way round from card(): here %1 is the total's digit and %2
    // the action's number. Action 12 adds 1 to total_2 and pushes "Task 12".
    return parsedMember(QStringLiteral(R"({"args": {"by": "number"}, "steps": [
        {"set": {"count": "{$count | add:$args.by}", "total_%1": "{$total_%1 | add:1}"}},
        {"push": {"tasks": {"id": "{$now}", "title": "Task %2", "done": false}}, "at": "end", "max": 200}]})")
                            .arg(QString::number(n % 10), i));
}

// The result is at most targetBytes long, except when the document with its first card is already
// larger: that one is then returned, so the result isn't empty.
inline QByteArray bytes(qsizetype targetBytes)
{
    const bool small = targetBytes < 4096;
    JSONObject state{{QStringLiteral("count"), parsedMember(QStringLiteral(R"({"type": "number", "default": 0})"))},
                     {QStringLiteral("draft"), parsedMember(QStringLiteral(R"({"type": "text", "default": ""})"))}};
    // The text field submits to clear in both shapes, so this action is there before the shape is
    // looked at.
    JSONObject actions{
        {QStringLiteral("clear"), parsedMember(QStringLiteral(R"({"steps": [{"set": {"draft": ""}}]})"))}};
    if (!small) {
        state.insert(QStringLiteral("tasks"), parsedMember(QStringLiteral(R"({"type": "list"})")));
        // Ten totals, total_0 to total_9, match the n % 10 in card() and action(); a change to one
        // needs the others.
        for (int t = 0; t < 10; ++t)
            state.insert(QStringLiteral("total_%1").arg(t), parsedMember(QStringLiteral(R"({"type": "number"})")));
        actions.insert(QStringLiteral("toggle"),
                       parsedMember(QStringLiteral(R"({"args": {"id": "text", "value": "bool"},
            "steps": [{"update": {"tasks": {"match": {"id": "$args.id"}, "set": {"done": "$args.value"}}}}]})")));
        actions.insert(QStringLiteral("drop"), parsedMember(QStringLiteral(R"({"args": {"id": "text"},
            "steps": [{"remove": {"tasks": {"match": {"id": "$args.id"}}}}]})")));
    }
    QByteArray last;
    JSONArray cards;
    JSONArray tabs;
    for (int n = 0;; ++n) {
        actions.insert(QStringLiteral("add_%1").arg(n), action(n, small));
        cards.push_back(card(n, small));
        // Cards 0 to 4 become tabs and card() gives the later ones a parameter, so this limit and
        // the one there have to stay equal.
        if (n < 5)
            tabs.push_back(JSONValue{{QStringLiteral("card"), QStringLiteral("card_%1").arg(n)},
                                     {QStringLiteral("label"), QStringLiteral("Tab %1").arg(n)}});
        JSONValue doc{{QStringLiteral("schema"), QStringLiteral("merrowby/v0")},
                      {QStringLiteral("app"), QStringLiteral("bench-controls")},
                      {QStringLiteral("name"), QStringLiteral("Controls")},
                      {QStringLiteral("permissions"), JSONArray()},
                      {QStringLiteral("state"), JSONValue(state)},
                      {QStringLiteral("actions"), JSONValue(actions)},
                      {QStringLiteral("cards"), JSONValue(cards)}};
        const JSONValue menubar{{QStringLiteral("card"), "card_0"}, {QStringLiteral("label"), "{$count}"}};
        const JSONValue views =
            small ? JSONValue{{QStringLiteral("menubar"), menubar},
                              {QStringLiteral("phone"), JSONValue{{QStringLiteral("card"), "card_0"}}}}
                  : JSONValue{{QStringLiteral("menubar"), menubar},
                              {QStringLiteral("floating"), JSONValue{{QStringLiteral("tabs"), tabs}}},
                              {QStringLiteral("phone"), JSONValue{{QStringLiteral("tabs"), tabs}}}};
        doc = doc.merging(JSONObject{{QStringLiteral("views"), views}});
        // The whole document is encoded anew each round, views included, so the comparison uses
        // the real size and not an estimate.
        QByteArray bytes = doc.encoded(false);
        if (bytes.size() > targetBytes)
            return last.isEmpty() ? bytes : last;
        // Kept for the next round, which returns it if one more card passes the target.
        last = bytes;
    }
}

} // namespace ControlsDocument
} // namespace merrowby
