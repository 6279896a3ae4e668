#pragma once

// An app's ask step on the desktop: its question in the question panel, named for the app, one
// question at a time across the program (a question asked while another shows waits for it to
// end, as the person can answer only one). The panel takes the keyboard, as the program's own
// modal question, and waits until it is answered; once it closes the keyboard goes back to the
// window the person came from. A typed number that doesn't read keeps the panel's question up
// with the sentence saying so, until a number comes or the person gives up. Nothing asked or
// answered is logged. The card is core/shell's AskPanel (the title, the message, a field or a
// pop-up list of the choices, then "Cancel" and "OK") in a panel narrowed so its field is 260
// wide (AskPanel::panelWidth). The launch hands it to the apps as RuntimeServices::question.
// Needs a QGuiApplication; its thread only.

#include "core/async/Cancellation.h"
#include "core/json/JSONValue.h"
#include "core/services/WindowService.h"
#include "core/shell/AskPanel.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

class Appearance;

namespace AskPrompt {

// The answer; none when the person cancelled or closed the panel, and when `closes` is
// cancelled (the app stopped), which also closes a panel that shows or never shows one that
// waits. `activating` runs right before the panel takes the keyboard (the windows'
// beforePanelActivates); without it the panel only counts the program's own activation.
QCoro::Task<std::optional<JSONValue>> ask(QString appName, AskRequest question, Appearance* appearance,
                                          CancelToken closes, std::function<void()> activating = {});

// Waits until no other question of this line shows (an ask step's, the owner check's: the person
// answers one at a time), then holds the turn until the last copy of the answer ends; null when
// `closes` is cancelled first.
QCoro::Task<std::shared_ptr<const void>> takeTurn(CancelToken closes);

} // namespace AskPrompt
} // namespace merrowby
