#pragma once

// An app's ask step on the desktop: its question in the question panel, named for the app, one
// question at a time across the program (a question asked while another shows waits for it to
// end, as the person can answer only one). A typed number that doesn't read keeps the panel's
// question up with the sentence saying so, until a number comes, the person gives up or the
// time runs out. Nothing asked or answered is logged. Needs a QGuiApplication; its thread only.

#include "core/async/Cancellation.h"
#include "core/json/JSONValue.h"
#include "core/services/WindowService.h"
#include "core/shell/AskPanel.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace merrowby {

class Appearance;

namespace AskPrompt {

// The answer; none when the person cancelled, closed the panel or let `seconds` pass, and when
// `closes` is cancelled (the app stopped), which also closes a panel that shows or never shows
// one that waits.
QCoro::Task<std::optional<JSONValue>> ask(QString appName, AskRequest question, Appearance* appearance,
                                          CancelToken closes, double seconds = AskPanel::timeLimit);

} // namespace AskPrompt
} // namespace merrowby
