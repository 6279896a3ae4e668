#include "app/windows/WindowContext.h"

#include "app/runtime/RunningApp.h"
#include "app/system/Appearance.h"
#include "app/windows/PopOuts.h"
#include "core/shell/AppShortcutButtons.h"

#include <QPointer>

namespace merrowby {

WindowContext::WindowContext()
{
    cards.shortcutButtons = [](RunningApp& app) {
        const QPointer<RunningApp> held(&app);
        return AppShortcutButtons{app.document(), [held] { return held ? held->environment().scope() : Scope(); },
                                  [held](const QString& action, const JSONObject& args) {
                                      if (held)
                                          held->actions().run(action, args);
                                  },
                                  AppShortcutButtons::closeKeys()}
            .body();
    };
    cards.isPoppedOut = [this](const QString& id) { return popOuts && popOuts->ids().contains(id); };
}

bool WindowContext::reduceMotion() const
{
    return appearance && appearance->reduceMotion();
}

} // namespace merrowby
