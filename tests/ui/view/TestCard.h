#pragma once

// A card of a document drawn from its first card's layout over the document's defaults (and the
// values given), in the C locale and UTC, with the actions its presses run kept in order.

#include "core/cards/CardContext.h"
#include "core/cards/CardView.h"
#include "core/expr/AppScope.h"

#include <QTimeZone>

#include <utility>
#include <vector>

namespace merrowby {

struct TestCard {
    JSONValue app;
    std::vector<std::pair<QString, JSONObject>> ran;

    explicit TestCard(const char* document) : app(*JSONValue::parse(QByteArray(document))) {}

    view::View body(const JSONObject& state = {})
    {
        JSONObject all = AppScope::defaults(app);
        for (const JSONObject::Member& m : state)
            all.insert(m.key, m.value);
        const Scope scope(AppScope::roots(app, all, {}, {}, {}, std::nullopt), QLocale::c(), QTimeZone::utc(),
                          QDateTime::currentDateTimeUtc());
        CardContext context(
            scope, CardWidth::Default, std::nullopt, false, {},
            [this](const QString& action, const JSONObject& args) { ran.emplace_back(action, args); },
            [](const QString&) {}, [](const QUrl&) {}, [](const QString&, const QStringList&, const JSONValue&) {});
        const JSONValue layout = (*app["cards"].arrayValue())[0]["layout"];
        return CardView(layout, std::nullopt, std::nullopt, context, {}).body();
    }
};

} // namespace merrowby
