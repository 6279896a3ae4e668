/*
 * Fills in the card services that need nothing from the launch, and makes the program's own
 * floating panels. The lambdas read popOuts, appearance and beforePanelActivates through `this`
 * when they run, so those can be set after construction, but the context has to stay at its
 * address and outlive them.
 */
#include "app/windows/WindowContext.h"

#include "app/runtime/RunningApp.h"
#include "app/windows/FloatingPanel.h"
#include "app/windows/PanelWindow.h"
#include "app/windows/PopOuts.h"
#include "core/grants/Grants.h"
#include "core/shell/AppShortcutButtons.h"
#include "ui/desktop/Appearance.h"
#include "ui/view/ViewHost.h"

#include <QPointer>

namespace merrowby {

WindowContext::WindowContext()
{
    cards.shortcutButtons = [](RunningApp& app) {
        // The buttons can outlive the app: the guarded pointer then gives an empty scope and drops
        // the action.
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
        // Returns the reason for refusing, or nothing when the camera may start. An app that is
        // gone counts as refused, and GrantDenied is turned into the same text; other exceptions
        // pass through.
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
    // Without an appearance the answer is false, so moves are animated.
    return appearance && appearance->reduceMotion();
}

PanelShower WindowContext::floatingPanels() const
{
    return [this](QString title, double width, view::View view, std::function<void()> closing) {
        auto window = std::make_unique<PanelWindow>();
        window->closing = std::move(closing);
        FloatingPanel::prepare(window.get());
        window->setTitle(title);
        auto* host = new ui::ViewHost(window->contentItem());
        Appearance::follow(appearance, window.get(), host);
        host->setWidth(width);
        host->setView(std::move(view));
        // The view is laid out before showFitting, which takes the host to fit the window to it.
        host->flush();
        FloatingPanel::showFitting(window.get(), *host, FloatingPanel::Keyboard::Activate, beforePanelActivates);
        // The caller owns the window; the view host sits under its content item.
        return std::unique_ptr<QQuickWindow>(std::move(window));
    };
}

} // namespace merrowby
