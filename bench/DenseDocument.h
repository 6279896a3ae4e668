#pragma once

// An app document at a given size, dense in cards, actions and bindings: 50 state keys, then
// one action of four set steps and one card of six texts at a time, until the next pair would
// pass the size.

#include "core/json/JSONValue.h"

#include <QByteArray>

namespace merrowby {

namespace DenseDocument {

inline QByteArray bytes(qsizetype targetBytes)
{
    JSONObject state;
    for (int i = 0; i < 50; ++i)
        state.insert(QStringLiteral("key_%1").arg(i), JSONValue{{QStringLiteral("type"), QStringLiteral("number")}});
    QByteArray last;
    JSONObject actions;
    JSONArray cards;
    for (int n = 0;; ++n) {
        JSONArray steps;
        for (int s = 0; s < 4; ++s)
            steps.push_back(
                JSONValue{{QStringLiteral("set"), JSONValue{{QStringLiteral("key_%1").arg((n + s) % 50),
                                                             QStringLiteral("{$key_%1 | add:1} items").arg(s)}}}});
        actions.insert(QStringLiteral("action_%1").arg(n),
                       JSONValue{{QStringLiteral("steps"), JSONValue(steps)},
                                 {QStringLiteral("confirm"), QStringLiteral("Run {$key_%1}?").arg(n % 50)}});
        JSONArray parts;
        for (int p = 0; p < 6; ++p)
            parts.push_back(JSONValue{
                {QStringLiteral("text"), QStringLiteral("Total {$key_%1 | number:2} of {$key_2}").arg((n + p) % 50)},
                {QStringLiteral("size"), QStringLiteral("m")}});
        cards.push_back(JSONValue{{QStringLiteral("id"), QStringLiteral("card_%1").arg(n)},
                                  {QStringLiteral("layout"), JSONValue{{QStringLiteral("column"), JSONValue(parts)}}}});
        JSONValue doc{{QStringLiteral("schema"), QStringLiteral("merrowby/v0")},
                      {QStringLiteral("app"), QStringLiteral("bench-app")},
                      {QStringLiteral("name"), QStringLiteral("Bench")},
                      {QStringLiteral("permissions"), JSONValue::array({})},
                      {QStringLiteral("state"), JSONValue(state)},
                      {QStringLiteral("actions"), JSONValue(actions)},
                      {QStringLiteral("cards"), JSONValue(cards)}};
        QByteArray bytes = doc.encoded(false);
        if (bytes.size() > targetBytes)
            return last;
        last = bytes;
    }
}

} // namespace DenseDocument
} // namespace merrowby
