#include "core/shell/SystemAccessRequests.h"

namespace merrowby::SystemAccessWindow {

QCoro::Task<AccessStatus> status(const Desktop& desktop, SystemAccess access)
{
    // A desktop that reads nothing gates nothing.
    if (!desktop.status)
        co_return AccessStatus::Allowed;
    // Named, not a temporary in the awaited expression: GCC 12 destroys those twice.
    QCoro::Task<AccessStatus> read = desktop.status(access);
    co_return co_await std::move(read);
}

QCoro::Task<std::vector<SystemAccess>> missing(Desktop desktop, std::vector<SystemAccess> accesses)
{
    std::vector<SystemAccess> out;
    for (SystemAccess access : accesses)
        if (co_await status(desktop, access) != AccessStatus::Allowed)
            out.push_back(access);
    co_return out;
}

namespace {

QCoro::Task<void> askOrOpen(const Desktop& desktop, SystemAccess access)
{
    if (co_await status(desktop, access) == AccessStatus::NotAsked) {
        if (desktop.ask) {
            QCoro::Task<void> asking = desktop.ask(access);
            co_await std::move(asking);
        }
        co_return;
    }
    if (desktop.openSettingsPane)
        desktop.openSettingsPane(access);
}

} // namespace

QCoro::Task<void> request(Desktop desktop, SystemAccess access)
{
    if (access != SystemAccess::ScreenRecording) {
        co_await askOrOpen(desktop, access);
        co_return;
    }
    // The system prompts for Screen Recording only once: asked before and still not allowed,
    // the person adds the program to the list by hand.
    const bool askedBefore = desktop.askedScreenRecording && desktop.askedScreenRecording();
    if (desktop.markAskedScreenRecording)
        desktop.markAskedScreenRecording();
    if (!askedBefore && desktop.ask) {
        QCoro::Task<void> asking = desktop.ask(access);
        co_await std::move(asking);
    }
    const bool allowed = co_await status(desktop, access) == AccessStatus::Allowed;
    if (SystemAccesses::needsManualAdd(askedBefore, allowed)) {
        if (desktop.openSettingsPane)
            desktop.openSettingsPane(access);
        if (desktop.showProgramFile)
            desktop.showProgramFile();
    }
}

QCoro::Task<void> prompt(Desktop desktop, SystemAccess access)
{
    if (access == SystemAccess::ScreenRecording || access == SystemAccess::Notifications || !desktop.ask)
        co_return;
    if (co_await status(desktop, access) != AccessStatus::NotAsked)
        co_return;
    QCoro::Task<void> asking = desktop.ask(access);
    co_await std::move(asking);
}

QCoro::Task<void> askForMissing(Desktop desktop, std::vector<SystemAccess> accesses, JSONValue document,
                                std::function<void(std::optional<QString>)> show)
{
    const std::vector<SystemAccess> left = co_await missing(desktop, accesses);
    if (left.empty())
        co_return;
    // One at a time: a prompt waiting for the person holds the next one back.
    for (SystemAccess access : left)
        co_await request(desktop, access);
    const JSONValue* name = document.member(QStringLiteral("name"));
    if (show)
        show(name && name->isString() ? name->stringValue() : std::nullopt);
}

} // namespace merrowby::SystemAccessWindow
