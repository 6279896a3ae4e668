#pragma once

// The content of the Dock panel: one bar along the panel's edge holding the status buttons of
// kept apps (DockStatusArea.h), the icons of the other kept apps, the icons of kept desktop
// applications, a divider, and round buttons for the Dashboard and the Apps window. A click opens
// an app's pop-out or starts an application; every item and the bar have a menu; desktop entries
// dropped on the bar or an icon are kept.
//
// What the bar shows comes from `DockItems::of`: the kept apps that are installed (stored order,
// each once), split into status apps (a status entry, turned on, a live status) and icon apps;
// the kept entry paths that exist. Nothing is removed from the settings for being left out.
//
//   DockView view{.settings = &DockSettings::shared(), .items = DockItems::of(...), .actions = ...};
//   host.setView(view.body());

#include "core/shell/AppCardView.h"
#include "core/shell/AppLook.h"
#include "core/shell/DockSettings.h"
#include "core/shell/DockStatusArea.h"
#include "core/view/View.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class PlainStatus;

namespace RemoteImages {
struct Picture;
}

// A kept desktop application the bar shows.
struct DockDesktopApp {
    QString path;
    QString name;
    bool running = false;
    std::shared_ptr<const RemoteImages::Picture> icon; // none: the generic one
};

struct DockItems {
    std::vector<AppFace> statusApps;
    std::vector<AppFace> iconApps;
    std::vector<DockDesktopApp> desktopApps;
    QSet<QString> off; // turned-off apps among them

    bool isEmpty() const { return statusApps.empty() && iconApps.empty() && desktopApps.empty(); }

    // `installed`: the library's installed apps (of equal ids the first counts); `off`: its
    // turned-off set; `desktopApp`: the kept path's application when its entry exists, else none.
    static DockItems of(const DockSettings& settings, const std::vector<AppFace>& installed, const QSet<QString>& off,
                        const std::function<std::optional<DockDesktopApp>(const QString& path)>& desktopApp);
};

// How long the list may grow along the bar before it scrolls.
namespace DockLength {
// Each item and the list's ends; a horizontal bar adds room for up to three open status texts.
double estimate(int statusApps, int iconApps, int desktopApps, bool vertical);
// The screen's free length along the bar less 200, never under 144. 0: no screen (1440 × 900).
double limit(double screenLength, bool vertical);
} // namespace DockLength

// Drops on the Dock: only desktop entries of applications are kept, and a kept entry or app
// dragged onto another item moves before it.
namespace DockDrops {
// The text a dropped URL stands for: an app's card link its id, a file's path, else the URL's text.
QString textOf(const QUrl& url);
// A drop onto an item (`target`: an app id or an entry path); true when taken.
// `isApplication` says whether a path names an existing desktop entry of an application.
bool ontoItem(DockSettings& settings, const std::optional<QString>& text, const QString& target,
              const std::function<bool(const QString& path)>& isApplication);
// A drop onto the bar: each application entry is kept at the end; true when any was one.
bool ontoBar(DockSettings& settings, const QList<QUrl>& urls,
             const std::function<bool(const QString& path)>& isApplication);
} // namespace DockDrops

struct DockView {
    static inline const QString verticalPlaceholder = QStringLiteral("Keep\napps\nhere");
    static inline const QString horizontalPlaceholder =
        QStringLiteral("Right-click an app › Keep in Dock, or drag a desktop app here");
    static constexpr double spacing = 4;
    static constexpr double padding = 8;
    static constexpr double itemLength = 52;
    static constexpr double iconSize = 40;

    DockSettings* settings = nullptr;
    DockItems items;
    // The free length of the panel's screen along the bar; 0 without a screen.
    double screenLength = 0;
    // The apps whose pop-out is open.
    QSet<QString> poppedOut;
    // Each status app's time of its last tone change (DockStatusTimes), on the monotonic clock.
    QHash<QString, double> statusTimes;
    DockActions actions;
    std::function<bool(const QString& path)> isApplication;
    // The apps whose status is drawn plain; none: every status pill in its colours.
    const PlainStatus* plain = nullptr;

    bool vertical() const { return settings && Dock::isVertical(settings->edge()); }

    // The bar's own menu, which also ends every icon's menu.
    std::vector<AppMenuItem> barMenu() const;
    // The menu of an app icon; `shown`: the icon apps' ids in bar order.
    std::vector<AppMenuItem> iconMenu(const AppFace& app, const QStringList& shown) const;
    // The menu of a desktop application's icon; `shown`: the shown paths in bar order.
    std::vector<AppMenuItem> desktopMenu(const DockDesktopApp& app, const QStringList& shown) const;
    // An icon's help text: its name, then ": " and its status text when that isn't blank.
    static QString iconHelp(const AppFace& app, bool isOn);

    view::View body() const;
};

} // namespace merrowby
