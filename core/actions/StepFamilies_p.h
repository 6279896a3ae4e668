#pragma once

// The step families the dispatcher hands a step to, and the call each receives. One function
// per family; a family that this build doesn't have yet is defined in StepsNotBuilt.cpp and
// fails with the dispatcher's "doesn't run in this build yet" sentence.

#include "core/actions/ActionHost.h"
#include "core/async/Cancellation.h"
#include "core/expr/Scope.h"
#include "core/json/JSONValue.h"

#include <QCoroTask>

#include <optional>

namespace merrowby {

// One step being run: the step, its kind and main argument, and the run it belongs to.
struct StepCall {
    JSONValue step; // the whole step object, as written
    QString kind;   // the key that names its kind
    JSONValue main; // the member under the kind, as written
    Scope& scope;   // the run's scope, changed in place
    const ActionHost& host;
    CancelToken cancel; // the run's token: waits observe it

    // A value with every text inside it evaluated against the current scope.
    JSONValue resolve(const JSONValue& value) const;
    // Stores a state key into the scope, then hands it to the host's state service and awaits it.
    QCoro::Task<void> store(QString key, JSONValue value) const;
    // Appends one event of this run to the app's activity log, when the run has one.
    void log(const QString& type, const JSONValue& data, const std::optional<QString>& name = std::nullopt) const;
};

namespace ActionSteps {

using Result = QCoro::Task<std::optional<JSONValue>>;

Result set(StepCall& call);           // set
Result listEdit(StepCall& call);      // push, remove, update, move
Result increment(StepCall& call);     // increment
Result refresh(StepCall& call);       // refresh
Result random(StepCall& call);        // random
Result branch(StepCall& call);        // if
Result cardWindow(StepCall& call);    // toast, open_card, close_card, canvas.clear, pop_out, notch
Result ask(StepCall& call);           // ask
Result notify(StepCall& call);        // notify
Result fetch(StepCall& call);         // fetch
Result pick(StepCall& call);          // files.pick, photos.pick
Result awake(StepCall& call);         // awake.start, awake.stop
Result feedback(StepCall& call);      // haptic, sound, speak
Result open(StepCall& call);          // open
Result send(StepCall& call);          // send
Result recording(StepCall& call);     // mic.record.start/stop, screen.record.start/stop
Result capture(StepCall& call);       // speech.transcribe, vision.ocr, vision.codes, screen.capture,
                                      // scan.code, camera.take, image.compose
Result clipboard(StepCall& call);     // clipboard.write, clipboard.read
Result loop(StepCall& call);          // each, job.cancel
Result files(StepCall& call);         // files.list, files.info, files.keep, files.rename, files.move,
                                      // files.save
Result personal(StepCall& call);      // location.get, reminders.add, reminders.done, ai.generate,
                                      // translate, shortcuts.run, share
Result systemControl(StepCall& call); // the system-control kinds, wallpaper.set among them
Result command(StepCall& call);       // cli, script

} // namespace ActionSteps
} // namespace merrowby
