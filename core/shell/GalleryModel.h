#pragma once

// The one state of the Apps window's gallery: the search text, the keyboard selection, the
// peeked app, the grid's column count, the search field's focus requests, the desktop
// applications a search may list, and the remove-selection mode with its picks and its pending
// question. It also answers what the gallery's views and keys ask of the library: the on and
// off sections, which app or desktop application Return, Space and the peek act on, where an
// arrow key moves the selection, what can be removed, and how picks toggle.
//
// The model keeps no library: each question takes a `GalleryLibrary`, the apps as the window
// sees them now. Setters tell observers only when the value changes.

#include "core/base/Observers.h"
#include "core/shell/AppLook.h"
#include "core/shell/Gallery.h"
#include "core/store/DesktopApps.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby {

// What the gallery reads of the library: its apps in library order and the ids turned off.
struct GalleryLibrary {
    std::vector<AppFace> apps;
    QSet<QString> disabled;

    // The first app with this id in library order; nullptr when there is none.
    const AppFace* app(const QString& id) const;
    bool isOn(const QString& id) const { return !disabled.contains(id); }
    // The app's display name: the document's "name" when it is a text, else its id.
    static QString displayName(const AppFace& app) { return app.name(); }
};

// The installed apps that show, each section in display order; pointers into the library.
struct GallerySections {
    std::vector<const AppFace*> on;
    std::vector<const AppFace*> off;
    bool empty() const { return on.empty() && off.empty(); }
};

class GalleryModel {
public:
    // The grid's columns until it has measured itself.
    static constexpr int initialColumns = 4;

    GalleryModel() = default;

    const QString& query() const { return m_query; }
    // An installed app's id or a desktop application's path.
    const std::optional<QString>& selected() const { return m_selected; }
    // The id of the app whose card the peek shows.
    const std::optional<QString>& peeking() const { return m_peeking; }
    int columns() const { return m_columns; }
    // Each change asks the search field to take keyboard focus; only ever grows.
    int focusRequest() const { return m_focusRequest; }
    const std::vector<DesktopApps::App>& desktopApps() const { return m_desktopApps; }
    bool selecting() const { return m_selecting; }
    const QSet<QString>& picked() const { return m_picked; }
    // The apps whose removal waits for the user's answer; none while no question is open.
    const std::optional<QStringList>& confirmingRemove() const { return m_confirmingRemove; }

    void setQuery(const QString& query);
    void setSelected(const std::optional<QString>& selected);
    void setPeeking(const std::optional<QString>& peeking);
    void setColumns(int columns);
    void requestFocus();
    void setDesktopApps(const std::vector<DesktopApps::App>& apps);
    void setSelecting(bool selecting);
    void setPicked(const QSet<QString>& picked);
    void setConfirmingRemove(const std::optional<QStringList>& ids);

    // What the window does each time it is shown: the query, selection, peek and removal mode
    // cleared, the desktop applications replaced, then the search field asked for focus.
    void reset(const std::vector<DesktopApps::App>& desktopApps);

    // The matching installed apps: on and off, each sorted by name (equal names by id).
    GallerySections sections(const GalleryLibrary& library) const;
    // The desktop applications the query lists (none while it is blank), at most the search limit.
    std::vector<DesktopApps::App> shownDesktopApps() const;
    // The installed app Return, Space and the peek act on: the selected one when it shows, else
    // the first shown; none when no installed app shows.
    const AppFace* chosenApp(const GalleryLibrary& library) const;
    // The selected desktop application while the query lists it; with nothing selected, the
    // first listed one, but only when no installed app shows.
    std::optional<DesktopApps::App> chosenDesktopApp(const GalleryLibrary& library) const;
    // Moves the selection through on apps, off apps and desktop applications as the grid lays
    // them out; an open peek follows onto an installed app and closes on a desktop application.
    void move(Gallery::Key key, const GalleryLibrary& library);
    // The shown apps that have a store (an example preview never has one).
    std::vector<const AppFace*> removableApps(const GalleryLibrary& library) const;
    void togglePick(const QString& id);
    // Picks everything removable, or unpicks it when it is all picked already.
    void togglePickAll(const GalleryLibrary& library);

    // Told after each change of any property.
    Subscription observe(std::function<void()> handler) { return m_observers.add(std::move(handler)); }

private:
    void changed() { m_observers.notify(); }
    // Stores the value; observers hear of it only when it differs from the one stored.
    template <typename T>
    void assign(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        changed();
    }

    QString m_query;
    std::optional<QString> m_selected;
    std::optional<QString> m_peeking;
    int m_columns = initialColumns;
    int m_focusRequest = 0;
    std::vector<DesktopApps::App> m_desktopApps;
    bool m_selecting = false;
    QSet<QString> m_picked;
    std::optional<QStringList> m_confirmingRemove;
    Observers<> m_observers;
};

} // namespace merrowby
