/*
 * Builds a JSON app document by adding an action and a card per round and returns the last
 * encoding that still fits. bytes() makes the state once, then merges otherSections() into each
 * round's candidate before measuring it, so the fixed sections count towards the size. Those
 * sections refer to cards, actions and state keys by name, so renaming anything in bytes() means
 * changing the literal too.
 */
#pragma once

// An app document at a given size, dense in cards, actions and bindings: 50 state keys, then
// one action of four set steps and one card of six texts at a time, until the next pair would
// pass the size; every other section (sync, style, alarms, views, shortcuts, sign-ins, a canvas)
// filled once.

#include "core/json/JSONValue.h"

#include <QByteArray>

namespace merrowby {

namespace DenseDocument {

// Text that doesn't parse becomes a default JSONValue with no error, so the literals passed in
// have to be valid JSON.
inline JSONValue parsedMember(const char* json)
{
    return JSONValue::parse(QByteArray(json)).value_or(JSONValue());
}

// The sections besides state, actions and cards, each filled.
inline JSONObject otherSections()
{
    // The literal has to remain a JSON object, because the result of objectValue() is dereferenced
    // without a check. It names action_0 to action_2 and card_0 to card_3, which are all present
    // once bytes() has done four rounds.
    return *parsedMember(R"({
        "sync": "allowed", "on_sync": "action_0",
        "style": {"accent": "#2f6fed", "density": "compact"},
        "alarms": {"heads_up": {"at": "$deadlines", "time": "$item.start", "before": 120, "action": "action_1"},
                   "fixed": {"at": "2026-12-01T09:00:00Z", "action": "action_2"}},
        "views": {"menubar": {"card": "card_0", "label": "{$key_1} open", "label_fill": "blue", "label_text": "auto",
                              "label_icon": "bolt", "in_menu": "row"},
                  "floating": {"tabs": [{"card": "card_1", "label": "One", "icon": "sun.max"},
                                        {"card": "card_2", "label": "Two"}], "width": "wide", "pin": true},
                  "notch": {"card": "card_3", "label": "$key_2", "label_tone": "good"}},
        "shortcuts": {"open": {"keys": "mod+opt+d", "at": "center"},
                      "actions": {"action_0": {"keys": "mod+shift+0"},
                                  "action_1": [{"keys": "mod+1", "scope": "app"}, {"keys": "ctrl+opt+1"}]}},
        "oauth": {"linear": {"name": "Linear", "authorize": "https://linear.app/oauth/authorize",
                             "token": "https://api.linear.app/oauth/token", "client_id": "abc123",
                             "scope": "read", "hosts": ["api.linear.app"], "redirect": "relay",
                             "params": {"prompt": "consent"}}}
    })")
                .objectValue();
}

// The target is an upper bound. If the document with its first pair is already over it, the result
// is an empty array, so a caller needs a target with room for the fixed sections and at least one
// pair.
inline QByteArray bytes(qsizetype targetBytes)
{
    JSONObject state;
    for (int i = 0; i < 50; ++i)
        state.insert(QStringLiteral("key_%1").arg(i), JSONValue{{QStringLiteral("type"), QStringLiteral("number")}});
    // The heads_up alarm in otherSections() reads this list.
    state.insert(QStringLiteral("deadlines"), parsedMember(R"({"type": "list", "sync": true})"));
    // The canvas on the first card is bound to this key.
    state.insert(QStringLiteral("drawing"), parsedMember(R"({"type": "object"})"));
    QByteArray last;
    JSONObject actions;
    JSONArray cards;
    for (int n = 0;; ++n) {
        // The keys set move along with n and wrap at the 50 declared ones: action 48 sets key_48,
        // key_49, key_0 and key_1. The values read key_0 to key_3 in every action.
        JSONArray steps;
        for (int s = 0; s < 4; ++s)
            steps.push_back(
                JSONValue{{QStringLiteral("set"), JSONValue{{QStringLiteral("key_%1").arg((n + s) % 50),
                                                             QStringLiteral("{$key_%1 | add:1} items").arg(s)}}}});
        actions.insert(QStringLiteral("action_%1").arg(n),
                       JSONValue{{QStringLiteral("steps"), JSONValue(steps)},
                                 {QStringLiteral("confirm"), QStringLiteral("Run {$key_%1}?").arg(n % 50)}});
        // The six texts wrap the same way, so card 47 shows key_47 to key_49 and then key_0 to
        // key_2.
        JSONArray parts;
        for (int p = 0; p < 6; ++p)
            parts.push_back(JSONValue{
                {QStringLiteral("text"), QStringLiteral("Total {$key_%1 | number:2} of {$key_2}").arg((n + p) % 50)},
                {QStringLiteral("size"), QStringLiteral("m")}});
        // Only card_0 gets the canvas, which makes it larger than the cards that follow.
        if (n == 0)
            parts.push_back(parsedMember(R"({"canvas": "sketch", "bind": "$drawing", "tools": ["pen", "eraser"],
                                             "tones": ["red", "blue"], "background": "grid", "height": "l"})"));
        cards.push_back(JSONValue{{QStringLiteral("id"), QStringLiteral("card_%1").arg(n)},
                                  {QStringLiteral("layout"), JSONValue{{QStringLiteral("column"), JSONValue(parts)}}}});
        JSONValue doc{{QStringLiteral("schema"), QStringLiteral("merrowby/v0")},
                      {QStringLiteral("app"), QStringLiteral("bench-app")},
                      {QStringLiteral("name"), QStringLiteral("Bench")},
                      {QStringLiteral("permissions"), JSONValue::array({QStringLiteral("net:api.linear.app")})},
                      {QStringLiteral("state"), JSONValue(state)},
                      {QStringLiteral("actions"), JSONValue(actions)},
                      {QStringLiteral("cards"), JSONValue(cards)}};
        doc = doc.merging(otherSections());
        QByteArray bytes = doc.encoded(false);
        if (bytes.size() > targetBytes)
            return last;
        // This candidate fits, so it is the answer if the next pair goes over.
        last = bytes;
    }
}

} // namespace DenseDocument
} // namespace merrowby
