#pragma once

// The Settings window's Activity pane: today's activity log of every app, newest first, one line
// a record (its time, type, app and name, and a short summary), narrowed to one app by a picker,
// read again by "Refresh". It only reads the log. The records are JSON as each part of the
// program wrote them: any member may be missing or of another type, and falls back as below.
//
//   ActivitySettings pane{store.eventsFolder()};
//   pane.load(QDateTime::currentDateTime());
//   host.setView(pane.body(redraw));

#include "core/json/JSONValue.h"
#include "core/view/View.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace merrowby {

struct ActivitySettings {
    // The folder of the day files.
    QString eventsFolder;
    // The records loaded, newest first.
    std::vector<JSONValue> events;
    // The app filter; empty: every app.
    QString app;
    // When the pane reads the log; the system clock when unset.
    std::function<QDateTime()> now;

    static constexpr int rowLimit = 500;
    static inline const QString allApps = QStringLiteral("All apps");
    static inline const QString pickerID = QStringLiteral("activity.app");

    // Reads the day file of the current local day again, newest record first; a missing or
    // unreadable file gives none.
    void load();
    // The records whose "app" is the text `app`, in order; all of them with no filter.
    std::vector<JSONValue> filtered() const;
    // The distinct "app" texts of the loaded records, by character code.
    QStringList apps() const;
    // A record's error, else its reason, else "failed" when "ok" is false, else its "via".
    static QString summary(const JSONValue& record);
    // The record's "ts" as a time; the start of 1970 when it is missing, not a number or beyond
    // what a date holds.
    static QDateTime recordTime(const JSONValue& record);
    // The app and the name, those that are texts, joined by " · ".
    static QString who(const JSONValue& record);

    // The pane; `changed` draws it again after the picker or "Refresh" changed it.
    view::View body(std::function<void()> changed);
};

} // namespace merrowby
