/*
 * Keeps the chosen settings tab and draws the sidebar that changes it. One fixed table supplies
 * the raw values, titles and symbols for the lookups, the row ids and the rows alike. Pressing a
 * row calls `setTab` on the model the view was given; the model stores the tab and notifies its
 * observers, and a view built afterwards reads the new tab. The views only read the model while
 * they are built, so a sidebar already built keeps its highlight until it is built again.
 */
#include "core/shell/Settings.h"

#include "core/cards/Design.h"

namespace merrowby {

using view::Color;
using view::View;

namespace SettingsWindow {

const std::vector<TabInfo>& allTabs()
{
    // Filled on the first call and never changed after, so the references that `info` hands out
    // stay valid while the program runs. The order does two jobs, as the sidebar's order and as
    // the index `info` uses, so a new tab needs the same position here and in the enumeration.
    static const std::vector<TabInfo> tabs{
        {Tab::General, QStringLiteral("general"), QStringLiteral("General"), QStringLiteral("gearshape")},
        {Tab::Appearance, QStringLiteral("appearance"), QStringLiteral("Appearance"), QStringLiteral("paintpalette")},
        {Tab::Apps, QStringLiteral("apps"), QStringLiteral("Apps"), QStringLiteral("square.stack")},
        {Tab::Storage, QStringLiteral("storage"), QStringLiteral("Storage"), QStringLiteral("internaldrive")},
        {Tab::Permissions, QStringLiteral("permissions"), QStringLiteral("Permissions"),
         QStringLiteral("checkmark.shield")},
        {Tab::Connections, QStringLiteral("connections"), QStringLiteral("Connections"), QStringLiteral("key")},
        {Tab::Shortcuts, QStringLiteral("shortcuts"), QStringLiteral("Shortcuts"), QStringLiteral("keyboard")},
        {Tab::SystemAccess, QStringLiteral("systemAccess"), QStringLiteral("System Access"),
         QStringLiteral("lock.shield")},
        {Tab::Activity, QStringLiteral("activity"), QStringLiteral("Activity"),
         QStringLiteral("list.bullet.rectangle")},
    };
    return tabs;
}

// Indexes the table without a range check, so `tab` must be one of the enumeration's own values:
// `Tab::Storage` is 3 and picks the fourth entry.
const TabInfo& info(Tab tab)
{
    // The table lists the tabs in the enumeration's order.
    return allTabs()[std::size_t(tab)];
}

std::optional<Tab> tab(const QString& rawValue)
{
    // The match is exact and case-sensitive: "apps" gives `Tab::Apps`, while "Apps", which is the
    // title, gives none.
    for (const TabInfo& each : allTabs())
        if (each.rawValue == rawValue)
            return each.tab;
    return std::nullopt;
}

Model& Model::shared()
{
    static Model model;
    return model;
}

void Model::setTab(Tab tab)
{
    if (tab == m_tab)
        return;
    // Stored before the observers run, so one that reads `tab()` in order to redraw gets the new
    // choice.
    m_tab = tab;
    m_observers.notify();
}

} // namespace SettingsWindow

QString SettingsView::rowID(SettingsWindow::Tab tab)
{
    return QStringLiteral("settings.tab.") + SettingsWindow::info(tab).rawValue;
}

View SettingsView::sidebar() const
{
    // Without a model the sidebar still draws, with General highlighted, but pressing its rows
    // does nothing.
    const SettingsWindow::Tab chosen = model ? model->tab() : SettingsWindow::Tab::General;
    std::vector<View> rows;
    for (const SettingsWindow::TabInfo& each : SettingsWindow::allTabs()) {
        const bool selected = each.tab == chosen;
        // A press can come after this `SettingsView` value is gone, so the handler captures the
        // model's pointer and the tab instead of `this`. The model itself must outlive the drawn
        // view.
        SettingsWindow::Model* shared = model;
        const SettingsWindow::Tab tab = each.tab;
        const View label = view::hstack(view::VAlign::Center, 8,
                                        {view::symbol(each.symbol)
                                             .foreground(selected ? Color::white() : Color::accent())
                                             .frame(view::Frame{.width = 18}),
                                         // A wide desktop font shrinks a long title a little rather than cut it.
                                         view::text(each.title)
                                             .lineLimit(1)
                                             .minimumScaleFactor(0.8)
                                             .foreground(selected ? Color::white() : Color::primary())})
                               .padding(view::EdgesHorizontal, 8)
                               .padding(view::EdgesVertical, 5)
                               .frame(view::Frame{.maxWidth = view::infinity, .alignment = view::Alignment::leading})
                               .background(view::roundedRectangle(6).fill(selected ? Color::accent() : Color::clear()));
        // Only a different tab changes anything: pressing the chosen row keeps it chosen.
        rows.push_back(view::button(label,
                                    [shared, tab] {
                                        if (shared)
                                            shared->setTab(tab);
                                    })
                           .buttonStyle(view::ButtonStyle::plain())
                           .accessibilityLabel(each.title)
                           .accessibilityValue(selected ? QStringLiteral("selected") : QString())
                           .id(rowID(each.tab)));
    }
    rows.push_back(view::spacer());
    return view::vstack(view::HAlign::Leading, 2, std::move(rows))
        .padding(10)
        .frame(
            view::Frame{.width = sidebarWidth, .maxHeight = view::infinity, .alignment = view::Alignment::topLeading})
        .background(Color::primary().opacity(0.035));
}

View SettingsView::body() const
{
    // The sidebar's width is fixed, so extra width goes to the pane: at the minimum of 680 the
    // pane gets 500 less the divider.
    return view::hstack(view::VAlign::Top, 0,
                        {sidebar(), view::divider(),
                         pane.frame(view::Frame{.maxWidth = view::infinity, .maxHeight = view::infinity})})
        .frame(view::Frame{
            .minWidth = minWidth, .maxWidth = view::infinity, .minHeight = minHeight, .maxHeight = view::infinity})
        .font(Design::scaled(view::TextStyle::Body))
        .id(QStringLiteral("settings.root"));
}

} // namespace merrowby
