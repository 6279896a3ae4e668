#pragma once

// The step kinds: one row per kind, in catalogue order, holding everything the program knows of
// it. Every list of step kinds is derived from these rows (Catalogue::stepOrder and its maps,
// what this build runs, the system controls, the agent catalogue's steps), and the layers above
// map a row's family and check to their own code with a switch over the enum, so a kind of an
// existing family is one row and a new family is a row, an enum value and the cases the
// compiler asks for.

#include "core/catalogue/OptionHint.h"
#include "core/catalogue/RunsOn.h"
#include "core/permissions/Permission.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace merrowby {

// The action engine's handler of a kind (core/actions).
enum class StepFamily : std::uint8_t {
    Set,
    ListEdit,
    Increment,
    Refresh,
    Random,
    Branch,
    CardWindow,
    Ask,
    Notify,
    Fetch,
    Pick,
    Awake,
    Feedback,
    Open,
    Send,
    Recording,
    Capture,
    Clipboard,
    Loop,
    Files,
    Personal,
    SystemControl,
    Command,
};

// The validator's own check of a kind, run after the step frame's (core/validate).
enum class StepCheck : std::uint8_t {
    None, // the frame's checks alone
    Command,
    Canvas,
    Set,
    Push,
    Selectors,
    Increment,
    Toast,
    Notch,
    Ask,
    OpenCard,
    CloseCard,
    PopOut,
    Refresh,
    ScreenCapture,
    Vision,
    ScanCode,
    Location,
    Generate,
    Translate,
    Random,
    Shortcut,
    ReminderAdd,
    ReminderDone,
    AwakeStart,
    AwakeStop,
    MicStart,
    RecordingStop,
    ScreenStart,
    Transcribe,
    ClipboardWrite,
    ClipboardRead,
    JobCancel,
    Each,
    If,
    SystemControl,
    Device,
    File,
    Send,
    ImageCompose,
};

struct StepKind {
    QString name; // the key that names the kind
    StepFamily family;
    StepCheck check;
    QStringList keys = {}; // the keys a step of the kind takes besides its kind key
    RunsOn runsOn = RunsOn::Everywhere;
    // The permissions whose use a step of the kind may be: where a document uses one, its steps
    // of these kinds count (the platform report of a permission). A system control's one
    // permission is the control permission it needs.
    QList<Permission::Kind> permissions = {};
    bool built = true; // whether the engine runs it in this build; else it refuses it
    // Why a kind this build will never run is refused, told after "doesn't run in this build";
    // none for a kind that is only not built yet.
    const char* lacking = nullptr;
    bool undoable = false;    // a system control whose change can be put back
    bool writesState = false; // its value maps state keys to what the step does to them
    // Places in lists whose order is older than this table, from 1; a kind joining a list takes
    // the next place. 0: not in that list.
    int engineOrder = 0; // the engine's list of the kinds it knows, in the order they joined it
    int interactive = 0; // waits on the person, so only their own click or tap runs it
    int notInEach = 0;   // stops at every item, so an "each" refuses it
    // The agent catalogue's words: what it does, a step that does it, the permission it shows,
    // and the hints of its keys that read differently for it.
    const char* description = nullptr;
    const char* example = nullptr;
    const char* permissionText = nullptr;
    std::vector<OptionHint> hints = {};

    bool isSystemControl() const { return family == StepFamily::SystemControl; }
};

namespace StepKinds {

// Every kind, in catalogue order.
const std::vector<StepKind>& all();
// The row of a kind; none for a name that is no step kind.
const StepKind* find(const QString& name);
// The names of the kinds, in table order; with `keep`, of those it keeps.
QStringList names(bool (*keep)(const StepKind& kind) = nullptr);
// The kinds that have a place in one of the lists above (engineOrder, interactive, notInEach),
// in the order of their places.
QStringList placed(int StepKind::*place);

} // namespace StepKinds
} // namespace merrowby
