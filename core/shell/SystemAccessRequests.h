#pragma once

// The one place that reads whether the system allows the program each privacy access, and that
// asks for one: with the system's own prompt while the person was never asked, else by opening
// the desktop's settings for it. The desktop's side (the status readers, the prompts, the
// settings it can open, the one remembered flag) comes in a `Desktop`; this decides what to ask
// and when. None of these report failure: a refusal shows in the next status read.
//
//   const std::vector<SystemAccess> missing = co_await SystemAccessWindow::missing(desktop, needed);
//   co_await SystemAccessWindow::request(desktop, SystemAccess::Location);

#include "core/grants/SystemAccess.h"
#include "core/json/JSONValue.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby::SystemAccessWindow {

// `AccessStatus::Denied` is the window's "off": decided against, or anything that isn't an
// allowance.
struct Desktop {
    // The access's status as the system reports it now.
    std::function<QCoro::Task<AccessStatus>(SystemAccess)> status;
    // Shows the system's own prompt for an access never asked for, and waits for the answer.
    std::function<QCoro::Task<void>(SystemAccess)> ask;
    // Opens the desktop's settings where the access is allowed; nothing where there are none.
    std::function<void(SystemAccess)> openSettingsPane;
    // Shows the program's own file in the file manager, so it can be added to a list by hand.
    std::function<void()> showProgramFile;
    // The remembered "asked for Screen Recording once" flag, read and set (never cleared).
    std::function<bool()> askedScreenRecording;
    std::function<void()> markAskedScreenRecording;
};

QCoro::Task<AccessStatus> status(const Desktop& desktop, SystemAccess access);
// The accesses of the list that aren't allowed now, in the given order; read one after the other.
QCoro::Task<std::vector<SystemAccess>> missing(Desktop desktop, std::vector<SystemAccess> accesses);
// Asks for the access: the prompt when never asked, else its settings; ends once that is done.
QCoro::Task<void> request(Desktop desktop, SystemAccess access);
// The prompt only, when never asked and the access has one the program may show by itself
// (not Screen Recording, not notifications); never opens settings nor sets the flag.
QCoro::Task<void> prompt(Desktop desktop, SystemAccess access);
// Asks, one at a time, for the accesses of the list that aren't allowed, then calls `show` with
// the document's text "name" (none when it has none); nothing at all when every one is allowed.
QCoro::Task<void> askForMissing(Desktop desktop, std::vector<SystemAccess> accesses, JSONValue document,
                                std::function<void(std::optional<QString> appName)> show);

} // namespace merrowby::SystemAccessWindow
