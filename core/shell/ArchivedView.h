#pragma once

// The list of archived apps: a search over their names and ids, one row per archived copy
// (newest first, the same app archived twice gives two rows) with "Restore" and, for a scratch
// app, "Keep" (back as a kept app), and the last failed restore's sentence in red. The host
// owns the state: it reloads the list each time the view is shown and after a restore that
// worked, and keeps the search text and the problem.
//
//   ArchivedView view{search, store.archivedApps(), problem, now, setSearch, restore};
//   host.setView(view.body());

#include "core/store/StoreFiles.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

namespace view {
class View;
}

struct ArchivedView {
    QString search;
    std::vector<StoreFiles::ArchivedApp> apps; // as the store lists them, newest first
    std::optional<QString> problem;            // the last failed restore's text
    QDateTime now = QDateTime::currentDateTime();

    std::function<void(const QString& search)> setSearch;
    // The archived copy, and whether it comes back as a scratch app.
    std::function<void(const StoreFiles::ArchivedApp& app, bool scratch)> restore;

    static constexpr double minHeight = 180;

    // The apps whose lower-cased name holds the trimmed, lower-cased search, or whose id holds
    // it; every app for a search of only spaces and tabs.
    static std::vector<StoreFiles::ArchivedApp> filtered(const std::vector<StoreFiles::ArchivedApp>& apps,
                                                         const QString& search);
    // "Scratch" or "Kept", " · archived ", and the time relative to `now` ("yesterday").
    static QString detail(const StoreFiles::ArchivedApp& app, const QDateTime& now);
    static QString footnote();

    view::View body() const;
};

} // namespace merrowby
