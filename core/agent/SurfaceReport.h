#pragma once

// How an app shows in each place the user meets it (the stacked menu, the Dashboard, the
// menu-bar and Dock status, its pop-out, the notch, the phone and the user's other devices),
// one line per place, with suggestions for an agent where a place is poorly served. Read
// from the document alone; nothing is drawn or run.

#include "core/json/JSONValue.h"
#include "core/platform/Platforms.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace merrowby {

namespace SurfaceReport {

struct Check {
    // Surface name -> its line, in the order menu, dashboard, status, pop_out, notch (only
    // when the document's views have one), iphone, devices.
    std::vector<std::pair<QString, QString>> surfaces;
    QStringList suggestions; // none to three
};

// Each also reads a document's platforms from an analysis made once for several reports.
Check check(const JSONValue& document);
Check check(const Platforms::Analysis& analysis);
// {"surfaces": {name: line}, "suggestions": [...]}.
JSONValue report(const JSONValue& document);
JSONValue report(const Platforms::Analysis& analysis);
// The actions run from the card's toolbar, layout and footer that can't run on the phone,
// sorted, each once.
QStringList macOnlyActions(const QString& card, const JSONValue& document);
QStringList macOnlyActions(const QString& card, const Platforms::Analysis& analysis);

} // namespace SurfaceReport
} // namespace merrowby
