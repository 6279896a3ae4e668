/*
 * Builds contexts around a shared log. The test keeps one pointer to the log and the callbacks
 * hold others, so it can read what was pressed or opened after the view has been drawn and
 * redrawn.
 */
#pragma once

// A card context for tests whose callbacks record what a card asked its host to do.

#include "core/cards/CardContext.h"
#include "core/expr/Scope.h"
#include "core/json/JSONValue.h"

#include <QList>
#include <QUrl>

#include <memory>
#include <utility>
#include <vector>

namespace merrowby {

namespace CardTesting {

struct Calls {
    std::vector<std::pair<QString, JSONObject>> actions;
    QStringList submits;
    QList<QUrl> opened;
};

// The default moment is fixed, so text that depends on the time comes out the same on every run.
inline Scope scopeWith(JSONObject roots, QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()))
{
    return Scope(std::move(roots), QLocale::c(), QTimeZone::utc(), std::move(now));
}

inline CardContext context(const std::shared_ptr<Calls>& calls, Scope scope = scopeWith({}),
                           QHash<QString, QString> errors = {})
{
    // Capturing the pointer by value keeps the log alive as long as any callback does. State
    // writes, the last callback, are dropped unrecorded.
    return CardContext(
        std::move(scope), CardWidth::Default, std::nullopt, false, std::move(errors),
        [calls](const QString& action, const JSONObject& args) { calls->actions.emplace_back(action, args); },
        [calls](const QString& text) { calls->submits.append(text); },
        [calls](const QUrl& url) { calls->opened.append(url); },
        [](const QString&, const QStringList&, const JSONValue&) {});
}

} // namespace CardTesting
} // namespace merrowby
