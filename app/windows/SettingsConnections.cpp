/*
 * Builds the connections model from callbacks into the library, the question panel and an HTTP
 * session, and shows it in a pane. The pane holds one model for its lifetime and redraws when the
 * model reports a change. The callbacks that go through the apps check first that the library
 * still exists.
 */
#include "app/windows/SettingsConnections.h"

#include "app/library/Library.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/SettingsPanes.h"
#include "app/windows/SettingsWindow.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/network/HTTPSession.h"
#include "core/network/RedirectGuard.h"
#include "core/shell/ConnectionsModel.h"
#include "core/shell/ConnectionsView.h"

#include <QObject>
#include <QPointer>

#include <utility>

namespace merrowby {

std::shared_ptr<ConnectionsModel> connectionsModel(Library& library, const WindowContext& windows)
{
    const QPointer<Library> lib(&library);
    ConnectionsServices services{library.store(), library.runtime().secrets, {}, {}, {}, {}, {}};
    services.apps = [lib] {
        std::vector<ConnectionsApp> apps;
        if (lib)
            for (RunningApp* app : lib->installedApps())
                apps.push_back({app->id(), app->document(), app->setup().settings()});
        return apps;
    };
    services.refreshMissing = [lib] {
        if (lib)
            for (RunningApp* app : lib->installedApps())
                app->setup().refreshMissing();
    };
    // Copied out so the lambda holds no reference to windows; the Appearance itself is still
    // borrowed and must outlive the questions.
    Appearance* appearance = windows.appearance;
    const std::function<void()> activating = windows.beforePanelActivates;
    services.ask = [appearance, activating](ConnectionsAlert alert) -> QCoro::Task<std::optional<int>> {
        const JSONValue answer = co_await QuestionPanel::ask(
            QuestionPanel::choice(alert.message, alert.informative, alert.buttons), QStringLiteral("Merrowby"),
            appearance, {}, activating ? activating : std::function<void()>(WindowFocus::countOwnActivation));
        // toInt gives 0 for text that isn't a number, so without isIndex such an answer would pick
        // the first button. With two buttons, "1" gives 1, while "2" gives no choice.
        bool isIndex = false;
        const int index = answer["button"].plainText().toInt(&isIndex);
        co_return isIndex&& index >= 0 && index < alert.buttons.size() ? std::optional<int>(index) : std::nullopt;
    };
    // Held by the send callback, so one session serves every request and lives as long as that
    // callback.
    const auto session = std::make_shared<HTTPSession>();
    services.send = [session](HTTPRequest request, RedirectGuard& guard) -> QCoro::Task<HTTPAnswer> {
        co_return co_await session->send(std::move(request), guard);
    };
    return ConnectionsModel::make(std::move(services));
}

namespace SettingsWindow {

namespace {

// The list and detail of ConnectionsView, its review banner included; who uses a connection
// follows the apps, which redraw the window.
class ConnectionsPane final : public Pane {
public:
    explicit ConnectionsPane(PaneContext& context) : m_model(connectionsModel(context.library, context.windows))
    {
        // Watching before appear() means that a change reported during that call still asks for a
        // redraw.
        m_watch = m_model->observe(context.redraw);
        m_model->appear();
    }

    view::View body() override { return ConnectionsView{m_model}.body(); }
    ConnectionsModel& model() const { return *m_model; }

private:
    std::shared_ptr<ConnectionsModel> m_model;
    // Declared after the model, so it is destroyed while the pane still holds the model.
    Subscription m_watch;
};

} // namespace

// The pointer is borrowed from the pane: ask for it anew rather than keep it, since the model can
// go with the pane.
ConnectionsModel* shownConnections()
{
    auto* shown = dynamic_cast<ConnectionsPane*>(pane());
    return shown ? &shown->model() : nullptr;
}

std::unique_ptr<Pane> connectionsPane(PaneContext& context)
{
    return std::make_unique<ConnectionsPane>(context);
}

} // namespace SettingsWindow
} // namespace merrowby
