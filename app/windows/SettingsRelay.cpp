// The General tab's relay sections: the site ("Merrowby site"), and while the relay is connected
// the person's devices ("Your devices") and end-to-end encryption ("End-to-end encryption").

#include "app/windows/SettingsPanes.h"

namespace merrowby::SettingsWindow {

std::unique_ptr<RelaySections> relaySections(PaneContext&)
{
    // Not in this build yet: the General pane shows its own sections only.
    return nullptr;
}

} // namespace merrowby::SettingsWindow
