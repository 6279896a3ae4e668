#pragma once

// The Settings window's tabs and their shared choice, without the window: the nine tabs in
// sidebar order with their titles and symbols, the one `Model` of the process that says which
// tab shows (kept in memory only, never saved), and `SettingsView`, the sidebar beside the
// chosen tab's pane. The window (app/windows' SettingsWindow) makes each pane and redraws when
// the model changes.
//
//   SettingsWindow::Model::shared().setTab(SettingsWindow::Tab::Apps);
//   host.setView(SettingsView{&SettingsWindow::Model::shared(), pane}.body());

#include "core/base/Observers.h"
#include "core/view/View.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

namespace SettingsWindow {

enum class Tab { General, Appearance, Apps, Storage, Permissions, Connections, Shortcuts, SystemAccess, Activity };

struct TabInfo {
    Tab tab;
    QString rawValue; // the case name, as other windows name the tab
    QString title;
    QString symbol;
};

// Every tab in sidebar order.
const std::vector<TabInfo>& allTabs();
const TabInfo& info(Tab tab);
// The tab of a raw value; none for any other text.
std::optional<Tab> tab(const QString& rawValue);

// Which tab the window shows. Main thread only.
class Model {
public:
    Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // The process's one model, made on first use on the General tab.
    static Model& shared();

    Tab tab() const { return m_tab; }
    // Tells the observers only when the tab really changes.
    void setTab(Tab tab);
    Subscription observe(std::function<void()> changed) { return m_observers.add(std::move(changed)); }

private:
    Tab m_tab = Tab::General;
    Observers<> m_observers;
};

} // namespace SettingsWindow

// The window's root: the sidebar of tabs, a divider, and the pane of the model's tab.
struct SettingsView {
    SettingsWindow::Model* model = nullptr;
    view::View pane;

    static constexpr double sidebarWidth = 180;
    static constexpr double minWidth = 680, minHeight = 460;
    // The window's first content size.
    static constexpr double width = 720, height = 520;

    view::View body() const;
    view::View sidebar() const;
    // The id of a tab's sidebar row (for the window's tests and the keyboard).
    static QString rowID(SettingsWindow::Tab tab);
};

} // namespace merrowby
