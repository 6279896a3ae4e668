#include "app/windows/SettingsPanes.h"

#include <map>

namespace merrowby::SettingsWindow {

MakePane paneMaker(Tab tab)
{
    // One line per tab.
    static const std::map<Tab, MakePane> panes{
        {Tab::General, &generalPane},
        {Tab::Connections, &connectionsPane},
        {Tab::SystemAccess, &systemAccessPane},
        {Tab::Apps, &appsPane},
        {Tab::Storage, &storagePane},
        {Tab::Permissions, &permissionsPane},
    };
    const auto found = panes.find(tab);
    return found == panes.end() ? nullptr : found->second;
}

} // namespace merrowby::SettingsWindow
