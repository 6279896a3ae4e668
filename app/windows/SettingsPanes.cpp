/*
 * Maps each tab to the function that makes its pane, from a table built once at the first call.
 */
#include "app/windows/SettingsPanes.h"

#include <map>

namespace merrowby::SettingsWindow {

MakePane paneMaker(Tab tab)
{
    // One line per tab.
    static const std::map<Tab, MakePane> panes{
        {Tab::General, &generalPane},     {Tab::Appearance, &appearancePane},     {Tab::Connections, &connectionsPane},
        {Tab::Shortcuts, &shortcutsPane}, {Tab::SystemAccess, &systemAccessPane}, {Tab::Apps, &appsPane},
        {Tab::Storage, &storagePane},     {Tab::Permissions, &permissionsPane},   {Tab::Activity, &activityPane},
    };
    const auto found = panes.find(tab);
    // A tab left out of the table gives null, so callers must check before calling the maker.
    return found == panes.end() ? nullptr : found->second;
}

} // namespace merrowby::SettingsWindow
