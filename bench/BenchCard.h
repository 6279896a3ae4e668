#pragma once

// A card's view tree as the drawing benchmarks build it: the app's roots from the given state,
// in the C locale and UTC at a fixed moment, at the default width, with callbacks that do
// nothing.

#include "core/cards/CardContext.h"
#include "core/cards/CardView.h"
#include "core/expr/AppScope.h"
#include "core/json/JSONValue.h"
#include "core/view/View.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace merrowby {

namespace BenchCard {

inline view::View body(const JSONValue& app, const JSONObject& state, const JSONValue& layout,
                       qint64 now = 1'800'000'000)
{
    const Scope scope(AppScope::roots(app, state, {}, {}, {}, std::nullopt), QLocale::c(), QTimeZone::utc(),
                      QDateTime::fromSecsSinceEpoch(now, QTimeZone::utc()));
    CardContext context(
        scope, CardWidth::Default, std::nullopt, false, {}, [](const QString&, const JSONObject&) {},
        [](const QString&) {}, [](const QUrl&) {}, [](const QString&, const QStringList&, const JSONValue&) {});
    return CardView(layout, std::nullopt, std::nullopt, context, {}).body();
}

} // namespace BenchCard
} // namespace merrowby
