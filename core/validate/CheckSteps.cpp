/*
 * Checks step lists and decides which checker looks at which kind of step. checkSteps walks a list
 * with a growing set of saved names, and checkStep turns each step into one place in the
 * catalogue's step order; that number then picks the kind's name, its allowed keys and its row in
 * the check table. Checkers are made for a single step and share the frame's CheckContext, where
 * the findings go. Flow checkers receive the frame itself, so nested lists can come back through
 * it. Both lookup tables are built on first use and only read afterwards.
 */
#include "core/catalogue/Catalogue.h"
#include "core/catalogue/StepKinds.h"
#include "core/validate/CheckCanvases_p.h"
#include "core/validate/CheckCaptureSteps_p.h"
#include "core/validate/CheckCommands_p.h"
#include "core/validate/CheckDeviceSteps_p.h"
#include "core/validate/CheckFeedbackSteps_p.h"
#include "core/validate/CheckFileSteps_p.h"
#include "core/validate/CheckFlowSteps_p.h"
#include "core/validate/CheckImageCompose_p.h"
#include "core/validate/CheckRecordingSteps_p.h"
#include "core/validate/CheckReminderSteps_p.h"
#include "core/validate/CheckSend_p.h"
#include "core/validate/CheckStateSteps_p.h"
#include "core/validate/CheckSteps_p.h"
#include "core/validate/CheckSystemSteps_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::joinPath;
using CheckWords::KindlessKeys;
using CheckWords::kindlessKeys;
using CheckWords::MemberPath;
using CheckWords::quotedList;

namespace {

using Site = StepChecker::Site;

// A check that is a member of a checker made per step from the context.
template <class Checker>
StepChecker::KindCheck member(void (Checker::*check)(const Site&))
{
    // The row keeps just the member pointer, captured by value, so it stays valid long after this
    // call returns. The checker lives for one step, so nothing it stores in its own members
    // carries over to the next; what must last belongs in the context.
    return [check](StepChecker& steps, const Site& site) {
        Checker checker(steps.context());
        (checker.*check)(site);
    };
}

// A check of a flow step, which walks the step lists nested in it through the frame.
StepChecker::KindCheck flow(void (FlowStepChecker::*check)(const Site&))
{
    // The flow checker is built from the StepChecker rather than from its context, because walking
    // a nested list needs the frame's own methods and the same table of kinds.
    return [check](StepChecker& steps, const Site& site) { (FlowStepChecker(steps).*check)(site); };
}

// The check of each StepCheck, each in a file of its own; none for a kind with the frame's
// checks alone.
StepChecker::KindCheck checkOf(StepCheck check)
{
    // The switch has no default label, so a compiler that warns about unhandled enumerators can
    // point out a newly added StepCheck. A value that matches no case reaches the empty result at
    // the end and is treated like None.
    switch (check) {
    case StepCheck::None:
        // An empty std::function tests as false, which is how kindChecks() knows to leave the row
        // out.
        return {};
    case StepCheck::Command:
        // The command kinds take the whole step: their keys are the command's own.
        return [](StepChecker& steps, const Site& site) {
            CommandChecker(steps.context()).checkCommand(site.step, site.kind, site.path, site.context);
        };
    case StepCheck::Canvas:
        return [](StepChecker& steps, const Site& site) {
            // The kind's name is also the key that holds its argument, so site.kind serves both to
            // fetch the value and to extend the path. A finding about the argument therefore
            // points at that key and not at the whole step.
            CanvasChecker(steps.context())
                .checkCanvasName(site.step.value(site.kind), MemberPath(site.path, site.kind));
        };
    case StepCheck::Set:
        return member(&StateStepChecker::checkSet);
    case StepCheck::Push:
        return member(&StateStepChecker::checkPush);
    // Several kinds share this one check, which gets the whole Site and can tell them apart by
    // site.kind.
    case StepCheck::Selectors:
        return member(&StateStepChecker::checkSelectors);
    case StepCheck::Increment:
        return member(&StateStepChecker::checkIncrement);
    case StepCheck::Toast:
        return member(&FeedbackStepChecker::checkToast);
    case StepCheck::Notch:
        return member(&FeedbackStepChecker::checkNotch);
    case StepCheck::Ask:
        return member(&FeedbackStepChecker::checkAsk);
    case StepCheck::OpenCard:
        return member(&FeedbackStepChecker::checkOpenCard);
    case StepCheck::CloseCard:
        return member(&FeedbackStepChecker::checkCloseCard);
    case StepCheck::PopOut:
        return member(&FeedbackStepChecker::checkPopOut);
    case StepCheck::Refresh:
        return member(&FeedbackStepChecker::checkRefresh);
    case StepCheck::ScreenCapture:
        return member(&CaptureStepChecker::checkScreenCapture);
    case StepCheck::Vision:
        return member(&CaptureStepChecker::checkVision);
    case StepCheck::ScanCode:
        return member(&CaptureStepChecker::checkScanCode);
    case StepCheck::Location:
        return member(&CaptureStepChecker::checkLocation);
    case StepCheck::Generate:
        return member(&CaptureStepChecker::checkGenerate);
    case StepCheck::Translate:
        return member(&CaptureStepChecker::checkTranslate);
    case StepCheck::Random:
        return member(&CaptureStepChecker::checkRandom);
    case StepCheck::Shortcut:
        return member(&ReminderStepChecker::checkShortcut);
    case StepCheck::ReminderAdd:
        return member(&ReminderStepChecker::checkReminderAdd);
    case StepCheck::ReminderDone:
        return member(&ReminderStepChecker::checkReminderDone);
    case StepCheck::AwakeStart:
        return member(&ReminderStepChecker::checkAwakeStart);
    case StepCheck::AwakeStop:
        return member(&ReminderStepChecker::checkAwakeStop);
    case StepCheck::MicStart:
        return member(&RecordingStepChecker::checkMicStart);
    case StepCheck::RecordingStop:
        return member(&RecordingStepChecker::checkStop);
    case StepCheck::ScreenStart:
        return member(&RecordingStepChecker::checkScreenStart);
    case StepCheck::Transcribe:
        return member(&RecordingStepChecker::checkTranscribe);
    case StepCheck::ClipboardWrite:
        return member(&RecordingStepChecker::checkClipboardWrite);
    case StepCheck::ClipboardRead:
        return member(&RecordingStepChecker::checkClipboardRead);
    case StepCheck::JobCancel:
        return flow(&FlowStepChecker::checkJobCancel);
    case StepCheck::Each:
        return flow(&FlowStepChecker::checkEach);
    case StepCheck::If:
        return flow(&FlowStepChecker::checkIf);
    case StepCheck::SystemControl:
        // This checker takes the kind, the argument and its path separately instead of a Site, so
        // it needs a lambda of its own; member() fits only methods whose sole parameter is a Site.
        return [](StepChecker& steps, const Site& site) {
            SystemStepChecker(steps.context())
                .checkSystemStep(site.kind, site.step.value(site.kind), MemberPath(site.path, site.kind), site.context);
        };
    case StepCheck::Device:
        return [](StepChecker& steps, const Site& site) {
            DeviceStepChecker(steps.context())
                .checkStep(site.kind, site.step.value(site.kind), MemberPath(site.path, site.kind), site.context);
        };
    case StepCheck::File:
        return [](StepChecker& steps, const Site& site) {
            FileStepChecker(steps.context())
                .checkStep(site.kind, site.step.value(site.kind), MemberPath(site.path, site.kind), site.context);
        };
    case StepCheck::Send:
        return [](StepChecker& steps, const Site& site) {
            SendChecker(steps.context()).checkSend(site.step, site.path, site.context);
        };
    case StepCheck::ImageCompose:
        return [](StepChecker& steps, const Site& site) {
            ImageComposeChecker(steps.context())
                .checkImageCompose(site.step.value(site.kind), MemberPath(site.path, site.kind), site.context);
        };
    }
    return {};
}

} // namespace

// Built once, on the first call, and kept until the program ends. That lifetime matters because a
// StepChecker made with the default argument holds only a reference to this table.
const StepChecker::KindChecks& StepChecker::kindChecks()
{
    // One row per step kind whose row names a check of its own.
    static const KindChecks checks = [] {
        KindChecks rows;
        // Rows are entered by kind name but read by place in checkStep, so the table's index has
        // to agree with the catalogue's step order.
        for (const StepKind& kind : StepKinds::all())
            if (KindCheck check = checkOf(kind.check))
                rows.insert(kind.name, std::move(check));
        return rows;
    }();
    return checks;
}

namespace {

// A step kind's keys, its kind key first, by the kind's place in stepOrder(); indexed once.
const WordIndex& allowedKeys(int place)
{
    // The outer position in this vector is the kind's place, so the loop must follow stepOrder()
    // exactly. Sorting or skipping a kind here would give every later kind the keys of another
    // one.
    static const std::vector<WordIndex> byPlace = [] {
        std::vector<WordIndex> lists;
        for (const QString& kind : Catalogue::stepOrder())
            lists.emplace_back(QStringList{kind} + Catalogue::steps().value(kind));
        return lists;
    }();
    // The index is not range checked. The place must come from the catalogue's own lookup, as it
    // does in checkStep.
    return byPlace[size_t(place)];
}

} // namespace

// Both arguments are kept by reference, so the context and a table passed in by the caller must
// outlive this checker.
StepChecker::StepChecker(CheckContext& context, const KindChecks& kinds) : m_context(context), m_kinds(kinds) {}

void StepChecker::checkSteps(const JSONArray& steps, const MemberPath& path, const BindingContext& context)
{
    // A copy, so that names saved in this list stay out of the enclosing list's context.
    BindingContext walk = context;
    for (size_t i = 0; i < steps.size(); ++i) {
        // The name is added only after its step has been checked, so a step cannot read its own
        // result. With two steps where the first has "as": "picked", step 0 is checked without
        // that name and step 1 with it. A step that yields no name leaves the set as it was, and
        // the walk goes on.
        if (std::optional<QString> name = checkStep(steps[i], MemberPath::element(path, i), walk))
            walk.results.insert(*name);
    }
}

// Trouble with the kind ends the check at once, since without exactly one kind there is no key
// list or check to apply. Later findings, such as an unknown key, do not stop it, so one run can
// report several problems in the same step. The returned name is not stored here; checkSteps does
// that.
std::optional<QString> StepChecker::checkStep(const JSONValue& step, const MemberPath& path,
                                              const BindingContext& context)
{
    const JSONObject* members = m_context.object(step, path, QStringLiteral("a step like { \"notify\": \"Done\" }"));
    if (!members)
        return std::nullopt;

    const Catalogue::KindPlaces kinds = Catalogue::stepKindPlaces(*members);
    // The keys that were found are quoted back together with any suggestion made from them, and
    // the full step order goes along as the permitted values.
    if (kinds.isEmpty()) {
        const KindlessKeys found = kindlessKeys(*members, Catalogue::stepOrder());
        m_context.error(path, QStringLiteral("unknown_step"),
                        QStringLiteral("This step has no step kind (keys: ") + quotedList(found.keys)
                            + QStringLiteral(").") + found.suggestion,
                        Catalogue::stepOrder());
        return std::nullopt;
    }
    // Neither kind is preferred. Picking one would make the other kind's key look like an unknown
    // key and hide the real problem.
    if (kinds.size() > 1) {
        m_context.error(path, QStringLiteral("ambiguous_step"),
                        QStringLiteral("One step per object; found ") + quotedList(Catalogue::stepKinds(*members))
                            + QStringLiteral(". Split them into separate steps"),
                        Catalogue::stepOrder());
        return std::nullopt;
    }

    const int place = kinds.front();
    const QString& kind = Catalogue::stepOrder()[place];
    // Always "a", also before a vowel: agents match on the fixed form.
    const WordIndex& allowed = allowedKeys(place);
    // The cheap test comes first, so the message and the word list are put together only for a
    // step that does have a foreign key.
    if (!CheckContext::allowsAll(*members, allowed))
        m_context.unknownKeys(*members, allowed.words(), path, QStringLiteral("a ") + kind + QStringLiteral(" step"));

    // Kinds without a row give null here and have passed all that is asked of them, apart from
    // their "as" name. The Site holds references to locals and parameters of this call, so a check
    // must not keep it after returning.
    if (const KindCheck* check = m_kinds.at(place))
        (*check)(*this, Site{*members, kind, path, context});

    const JSONValue* as = members->find(QStringLiteral("as"));
    if (!as)
        return std::nullopt;
    const MemberPath asPath(path, u"as");
    const std::optional<QString> name = m_context.text(*as, asPath);
    if (!name)
        return std::nullopt;
    // A malformed name still reaches later steps, so that their reads of it are not reported
    // a second time.
    m_context.checkName(*name, asPath, QStringLiteral("'as' name"));
    const Declarations& declared = m_context.declared;
    // "job" counts as taken only when the declarations name at least one job; otherwise a step may
    // save its result under that name.
    const bool shadows = CheckWords::listed(Catalogue::reservedRoots(), *name) || declared.stateTypes.contains(*name)
                         || (*name == QStringLiteral("job") && !declared.jobNames.isEmpty());
    if (shadows) {
        m_context.error(asPath, QStringLiteral("as_shadows_root"),
                        QStringLiteral("'as' name '") + *name
                            + QStringLiteral("' is already a state key or built-in root. Pick "
                                             "another name"));
        // Withholding the name keeps it out of the list's results, so later steps are checked with
        // that word still meaning the state key or built-in root.
        return std::nullopt;
    }
    return name;
}
} // namespace merrowby
