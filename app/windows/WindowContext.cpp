#include "app/windows/WindowContext.h"

#include "app/runtime/RunningApp.h"
#include "app/windows/PopOuts.h"
#include "core/grants/Grants.h"
#include "core/shell/AppShortcutButtons.h"
#include "ui/desktop/Appearance.h"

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
    // A card's live camera: the app's camera permission is asked each time the picture starts.
    cards.cameraPreview = [](RunningApp& app, const QString& camera) {
        const QPointer<RunningApp> held(&app);
        return view::camera({camera, [held]() -> std::optional<QString> {
                                 const QString refused = QStringLiteral("Camera isn't allowed");
                                 if (!held)
                                     return refused;
                                 try {
                                     Grants::check(held->environment().subject(Origin::user()),
                                                   Permission(Permission::Kind::Camera));
                                 } catch (const GrantDenied&) {
                                     return refused;
                                 }
                                 return std::nullopt;
                             }});
    };
    cards.isPoppedOut = [this](const QString& id) { return popOuts && popOuts->ids().contains(id); };
}

bool WindowContext::reduceMotion() const
{
    return appearance && appearance->reduceMotion();
}

} // namespace merrowby
