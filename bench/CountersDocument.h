/*
 * Adds one counter at a time to a JSON document until its encoding reaches the target size. Each
 * round adds a state key, an action that increments it and a card that shows it and calls the
 * action, all sharing the number n, so every reference has its target whenever the loop ends.
 */
#pragma once

// A valid app of at least a given size: counters with their state, actions and cards with
// bindings, the document the agent endpoint's round trips validate (bench/compare builds the same
// one in JavaScript).

#include "core/json/JSONValue.h"

namespace merrowby {

namespace CountersDocument {

// The target is a lower bound: the result passes it by less than one round's growth, unless a
// single counter is already larger. A target of zero still gives one counter, since the size is
// looked at only after the first is in.
inline JSONValue make(qsizetype target)
{
    JSONObject state;
    JSONObject actions;
    JSONArray cards;
    for (int n = 0;; ++n) {
        state.insert(QStringLiteral("count_%1").arg(n), JSONValue{{QStringLiteral("type"), QStringLiteral("number")}});
        actions.insert(QStringLiteral("bump_%1").arg(n),
                       JSONValue{{QStringLiteral("steps"),
                                  JSONValue::array({JSONValue{{QStringLiteral("increment"),
                                                               JSONValue{{QStringLiteral("count_%1").arg(n), 1}}}}})}});
        cards.push_back(JSONValue{
            {QStringLiteral("id"), QStringLiteral("card_%1").arg(n)},
            {QStringLiteral("layout"),
             JSONValue{{QStringLiteral("column"),
                        JSONValue::array({JSONValue{{QStringLiteral("text"),
                                                     QStringLiteral("Counted {$count_%1 | number:0} times").arg(n)}},
                                          JSONValue{{QStringLiteral("button"), QStringLiteral("Count")},
                                                    {QStringLiteral("on"), QStringLiteral("bump_%1").arg(n)}}})}}}});
        // Built afresh from the three collections, which go on growing if this one is too short.
        JSONValue document{{QStringLiteral("schema"), QStringLiteral("merrowby/v0")},
                           {QStringLiteral("app"), QStringLiteral("bench-counters")},
                           {QStringLiteral("name"), QStringLiteral("Counters")},
                           {QStringLiteral("permissions"), JSONValue(JSONArray())},
                           {QStringLiteral("state"), JSONValue(state)},
                           {QStringLiteral("actions"), JSONValue(actions)},
                           {QStringLiteral("cards"), JSONValue(cards)}};
        if (document.encoded(false).size() >= target)
            return document;
    }
}

} // namespace CountersDocument

} // namespace merrowby
