#pragma once

// A card's buttons in a widget. The widget can't run an action: a click records its time, leaves
// a request for the program in the shared group folder, tells the program on the session bus and
// waits a short time for the program's done mark. The card's new look comes with the program's
// next snapshot, so the click ends the same way whether the program answered or not.

#include "core/async/Cancellation.h"
#include "core/json/JSONValue.h"
#include "core/view/View.h"

#include <QCoroTask>
#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <optional>

namespace merrowby::widgets {

Q_DECLARE_LOGGING_CATEGORY(buttonsLog) // "com.merrowby.mac.widgets.buttons"

// One click of a card's button: the app, the action and the button's values as compact JSON text
// of an object.
struct ButtonClick {
    QString app;
    QString action;
    QString args;

    // The values encoded as they are; "{}" when they can't be.
    static ButtonClick make(const QString& app, const QString& action, const JSONObject& args);
};

// How a click ended, as its log line says.
struct ClickEnd {
    enum class Kind {
        NoFolder, // no group folder: nothing written, nothing sent
        NotLeft,  // the request couldn't be written: the click time is kept, nothing sent
        Done,     // the program's done mark came within the wait
        NoAnswer, // it didn't, or the wait was cancelled first
    };
    Kind kind;
    QString id;          // the request's id, once there was a request
    qint64 waitedMs = 0; // from just after the notice to the end of the wait
};

// What a click reaches: the folder "widget-actions" of the group (none when there is none here)
// and the notice to the program.
struct ClickRoute {
    std::optional<QString> folder;
    std::function<void()> notify;
    // Seconds on a clock that never goes back, which bounds the wait for the done mark; the
    // boot clock when empty.
    std::function<double()> clock{};

    // The group folder of this desktop and the notice on the session bus.
    static ClickRoute system();
};

// Runs one click to its end; never throws. The wait for the done mark ends on a deadline of the
// route's monotonic clock, so setting the wall clock neither stretches nor cuts it, and looks
// every WidgetActions::pollEvery, the first time right after the notice.
QCoro::Task<ClickEnd> perform(ButtonClick click, ClickRoute route, CancelToken cancel = CancelToken());

// Sends the program the notice that a request is waiting (the signal WidgetActions::noticeSignal).
void postNotice();

// The builder of a widget's buttons for the card of `app`: each button keeps its label and, when
// clicked, performs the click through `route`, then calls `ended` however the click ended, for
// the widgets to read their files again as the click may have changed the card.
std::function<view::View(const QString& action, const JSONObject& args, const view::View& label)>
buttonBuilder(const QString& app, std::function<ClickRoute()> route = &ClickRoute::system,
              std::function<void()> ended = {});

} // namespace merrowby::widgets
