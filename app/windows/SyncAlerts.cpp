#include "app/windows/SyncAlerts.h"

#include "app/runtime/RunningApp.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/messaging/DeviceSyncRules.h"
#include "core/platform/DeviceSync.h"
#include "core/store/SyncedState.h"

#include <QTimer>

namespace merrowby {

namespace {

// This device in the explanations: "computer" where they were written for another system's "Mac".
const QString device = QStringLiteral("computer");

// The program's own activation for a panel, counted before it takes the keyboard.
std::function<void()> activating(const WindowContext& windows)
{
    return windows.beforePanelActivates ? windows.beforePanelActivates
                                        : std::function<void()>(&WindowFocus::countOwnActivation);
}

// Once the panel has closed, on a later turn of the event loop, the keyboard goes back unless
// the program activated itself again meanwhile.
void handBackLater()
{
    const qint64 generation = WindowFocus::ownActivationCount();
    QTimer::singleShot(0, [generation] { WindowFocus::returnFocusToPreviousApp(generation); });
}

QCoro::Task<void> notice(QString text, Appearance* appearance, std::function<void()> activate)
{
    co_await QuestionPanel::ask(QuestionPanel::notice(QStringLiteral("Sync to My Devices"), text),
                                QStringLiteral("Merrowby"), appearance, {}, std::move(activate));
    handBackLater();
}

} // namespace

QString SyncAlerts::displayName(const RunningApp& app)
{
    return app.document()["name"].stringValue().value_or(app.id());
}

SyncAlerts::Texts SyncAlerts::onTexts(const RunningApp& app, const QStringList& inboxes, bool encrypted)
{
    const QString name = displayName(app);
    return {QStringLiteral("Sync ") + name + QStringLiteral(" with your other devices?"),
            DeviceSyncRules::message(name, inboxes, DeviceSync::current()->sendsTo(app.document()), device, encrypted,
                                     SyncedState::keys(app.document()))};
}

SyncAlerts::Texts SyncAlerts::offTexts(const RunningApp& app)
{
    const QString name = displayName(app);
    return {QStringLiteral("Stop syncing ") + name + u'?', DeviceSyncRules::offMessage(name, device)};
}

QCoro::Task<bool> SyncAlerts::confirmSyncOn(RunningApp& app, QStringList inboxes, bool encrypted,
                                            const WindowContext& windows)
{
    Texts texts = onTexts(app, inboxes, encrypted);
    co_return co_await syncAlert(std::move(texts.title), std::move(texts.text), QStringLiteral("Turn On"), windows);
}

QCoro::Task<bool> SyncAlerts::confirmSyncOff(RunningApp& app, const WindowContext& windows)
{
    Texts texts = offTexts(app);
    co_return co_await syncAlert(std::move(texts.title), std::move(texts.text), QStringLiteral("Stop Syncing"),
                                 windows);
}

void SyncAlerts::showSyncNotice(QString text, const WindowContext& windows)
{
    (void)notice(std::move(text), windows.appearance, activating(windows));
}

QCoro::Task<bool> SyncAlerts::syncAlert(QString title, QString text, QString confirm, const WindowContext& windows)
{
    // Copied before the wait: the caller's context needn't outlive the question.
    Appearance* appearance = windows.appearance;
    const JSONValue answer =
        co_await QuestionPanel::ask(QuestionPanel::confirmation(title, text, confirm, QStringLiteral("Cancel")),
                                    QStringLiteral("Merrowby"), appearance, {}, activating(windows));
    handBackLater();
    co_return answer["button"].stringValue() == QStringLiteral("confirm");
}

} // namespace merrowby
