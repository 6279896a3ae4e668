#include "core/validate/CheckSteps_p.h"

#include "core/catalogue/Catalogue.h"
#include "core/platform/SystemControls.h"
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
#include "core/validate/CheckSystemSteps_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::joinPath;
using CheckWords::KindlessKeys;
using CheckWords::kindlessKeys;
using CheckWords::MemberPath;
using CheckWords::quotedList;

const StepChecker::KindChecks& StepChecker::kindChecks()
{
    // A kind without a row has the frame's checks alone. A kind that gets a check of its own adds
    // its row here and the check in a file of its own.
    static const KindChecks checks = [] {
        KindChecks rows;
        // The command kinds take the whole step: their keys are the command's own.
        const KindCheck command = [](StepChecker& steps, const Site& site) {
            CommandChecker(steps.context()).checkCommand(site.step, site.kind, site.path, site.context);
        };
        for (const char* kind : {"cli", "script", "fetch"})
            rows.insert(QString::fromLatin1(kind), command);
        rows.insert(QStringLiteral("canvas.clear"), [](StepChecker& steps, const Site& site) {
            CanvasChecker(steps.context())
                .checkCanvasName(site.step.value(site.kind), MemberPath(site.path, site.kind));
        });
        // State, feedback, card, source, capture, device, recording and flow steps.
        StateStepChecker::addRows(rows);
        FeedbackStepChecker::addRows(rows);
        CaptureStepChecker::addRows(rows);
        ReminderStepChecker::addRows(rows);
        RecordingStepChecker::addRows(rows);
        FlowStepChecker::addRows(rows);
        // The system controls, the device steps, sends, files and composed pictures.
        for (const QString& kind : SystemControls::steps())
            rows.insert(kind, [](StepChecker& steps, const Site& site) {
                SystemStepChecker(steps.context())
                    .checkSystemStep(site.kind, site.step.value(site.kind), MemberPath(site.path, site.kind),
                                     site.context);
            });
        for (const QString& kind : DeviceStepChecker::kinds())
            rows.insert(kind, [](StepChecker& steps, const Site& site) {
                DeviceStepChecker(steps.context())
                    .checkStep(site.kind, site.step.value(site.kind), MemberPath(site.path, site.kind), site.context);
            });
        for (const QString& kind : FileStepChecker::kinds())
            rows.insert(kind, [](StepChecker& steps, const Site& site) {
                FileStepChecker(steps.context())
                    .checkStep(site.kind, site.step.value(site.kind), MemberPath(site.path, site.kind), site.context);
            });
        rows.insert(QStringLiteral("send"), [](StepChecker& steps, const Site& site) {
            SendChecker(steps.context()).checkSend(site.step, site.path, site.context);
        });
        rows.insert(QStringLiteral("image.compose"), [](StepChecker& steps, const Site& site) {
            ImageComposeChecker(steps.context())
                .checkImageCompose(site.step.value(site.kind), MemberPath(site.path, site.kind), site.context);
        });
        return rows;
    }();
    return checks;
}

namespace {

// A step kind's keys, its kind key first; every known kind's list built once (a copy shares it).
QStringList allowedKeys(const QString& kind)
{
    static const QHash<QString, QStringList> byKind = [] {
        QHash<QString, QStringList> lists;
        for (const QString& known : Catalogue::stepOrder())
            lists.insert(known, QStringList{known} + Catalogue::steps().value(known));
        return lists;
    }();
    const auto found = byKind.constFind(kind);
    return found != byKind.constEnd() ? *found : QStringList{kind} + Catalogue::steps().value(kind);
}

} // namespace

StepChecker::StepChecker(CheckContext& context, const KindChecks& kinds) : m_context(context), m_kinds(kinds) {}

void StepChecker::checkSteps(const JSONArray& steps, const MemberPath& path, const BindingContext& context)
{
    // A copy, so that names saved in this list stay out of the enclosing list's context.
    BindingContext walk = context;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (std::optional<QString> name = checkStep(steps[i], MemberPath::element(path, i), walk))
            walk.results.insert(*name);
    }
}

std::optional<QString> StepChecker::checkStep(const JSONValue& step, const MemberPath& path,
                                              const BindingContext& context)
{
    const JSONObject* members = m_context.object(step, path, QStringLiteral("a step like { \"notify\": \"Done\" }"));
    if (!members)
        return std::nullopt;

    const QStringList kinds = Catalogue::stepKinds(*members);
    if (kinds.isEmpty()) {
        const KindlessKeys found = kindlessKeys(*members, Catalogue::stepOrder());
        m_context.error(path, QStringLiteral("unknown_step"),
                        QStringLiteral("This step has no step kind (keys: ") + quotedList(found.keys)
                            + QStringLiteral(").") + found.suggestion,
                        Catalogue::stepOrder());
        return std::nullopt;
    }
    if (kinds.size() > 1) {
        m_context.error(path, QStringLiteral("ambiguous_step"),
                        QStringLiteral("One step per object; found ") + quotedList(kinds)
                            + QStringLiteral(". Split them into separate steps"),
                        Catalogue::stepOrder());
        return std::nullopt;
    }

    const QString& kind = kinds.front();
    // Always "a", also before a vowel: agents match on the fixed form.
    const QStringList allowed = allowedKeys(kind);
    if (!CheckContext::allowsAll(*members, allowed))
        m_context.unknownKeys(*members, allowed, path, QStringLiteral("a ") + kind + QStringLiteral(" step"));

    if (const auto check = m_kinds.constFind(kind); check != m_kinds.constEnd())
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
    const bool shadows = CheckWords::listed(Catalogue::reservedRoots(), *name) || declared.stateTypes.contains(*name)
                         || (*name == QStringLiteral("job") && !declared.jobNames.isEmpty());
    if (shadows) {
        m_context.error(asPath, QStringLiteral("as_shadows_root"),
                        QStringLiteral("'as' name '") + *name
                            + QStringLiteral("' is already a state key or built-in root. Pick "
                                             "another name"));
        return std::nullopt;
    }
    return name;
}
} // namespace merrowby
