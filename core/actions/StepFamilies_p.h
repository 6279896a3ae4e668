#pragma once

// The step families the dispatcher hands a step to, and the call each receives. One function
// per family; a family that this build doesn't have yet is defined in StepsNotBuilt.cpp and
// fails with the dispatcher's "doesn't run in this build yet" sentence (its kinds' rows say
// they aren't built, so the dispatcher refuses them first).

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

// One handler per StepFamily (core/catalogue/StepKinds.h), which the dispatcher's switch maps;
// the kinds of each family are the rows that name it.
Result set(StepCall& call);
Result listEdit(StepCall& call);
Result increment(StepCall& call);
Result refresh(StepCall& call);
Result random(StepCall& call);
Result branch(StepCall& call);
Result cardWindow(StepCall& call);
Result canvasClear(StepCall& call); // canvas.clear, of the card window family
Result ask(StepCall& call);
Result notify(StepCall& call);
Result fetch(StepCall& call);
Result pick(StepCall& call);
Result awake(StepCall& call);
Result feedback(StepCall& call);
Result open(StepCall& call);
Result send(StepCall& call);
Result recording(StepCall& call);
Result capture(StepCall& call);
Result clipboard(StepCall& call);
Result loop(StepCall& call);
Result files(StepCall& call);
Result personal(StepCall& call);
Result systemControl(StepCall& call);
Result command(StepCall& call);

// The kinds of the capture, recording and personal families, each group in a file of its own;
// StepsByKind.cpp hands a family's step to its group.
Result cameraAndSpeech(StepCall& call); // camera.take, speech.transcribe
Result screenAndVision(StepCall& call); // screen.capture, vision.ocr, vision.codes, scan.code
Result imageCompose(StepCall& call);    // image.compose
Result microphone(StepCall& call);      // mic.record.start, mic.record.stop
Result screenRecording(StepCall& call); // screen.record.start, screen.record.stop
Result location(StepCall& call);        // location.get
Result reminders(StepCall& call);       // reminders.add, reminders.done
Result intelligence(StepCall& call);    // ai.generate, translate
Result share(StepCall& call);           // share
Result shortcutsRun(StepCall& call);    // shortcuts.run

// The microphone's access for a step that records sound: asked for when the desktop doesn't
// allow it yet, then checked.
QCoro::Task<void> askForMicrophone(const StepCall& call);

} // namespace ActionSteps
} // namespace merrowby
