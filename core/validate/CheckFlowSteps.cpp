/*
 * Checks the steps that steer a run. Each check gets a Site, which holds the step with its path,
 * kind and binding context, tests the step's own members and passes nested lists back to
 * StepChecker::checkSteps, so deep nesting recurses through both classes. Everything reports into
 * the context owned by that StepChecker, which must outlive this object.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckFlowSteps_p.h"
#include "core/validate/CheckWords_p.h"

#include <algorithm>

namespace merrowby {

using CheckWords::didYouMean;
using CheckWords::joinPath;
using CheckWords::MemberPath;

namespace {

const QString stepsExpected = QStringLiteral("an array of steps");

} // namespace

FlowStepChecker::FlowStepChecker(StepChecker& steps)
    : m_steps(steps),
      m_context(steps.context()),
      m_texts(steps.context()),
      m_values(steps.context())
{}

void FlowStepChecker::checkJobCancel(const StepChecker::Site& site)
{
    const MemberPath at(site.path, site.kind);
    const std::optional<QString> name = m_context.text(site.step.value(site.kind), at);
    if (!name)
        return;
    // Compared as written: a binding is not evaluated here.
    const QStringList& jobs = m_context.declared.jobNames;
    if (jobs.contains(*name))
        return;
    // With no jobs there is no near name to suggest, so the hint tells how to declare one instead.
    const QString hint =
        jobs.isEmpty() ? QStringLiteral(" Add \"job\": true to the action to make it one.") : didYouMean(*name, jobs);
    m_context.error(at, QStringLiteral("not_a_job"),
                    u'\'' + *name + QStringLiteral("' isn't one of this app's jobs.") + hint, jobs);
}

void FlowStepChecker::checkEach(const StepChecker::Site& site)
{
    const MemberPath at(site.path, site.kind);
    // The list is read once, outside the loop.
    m_values.checkListValue(site.step.value(site.kind), at, site.context);

    if (const JSONValue* max = site.step.find(QStringLiteral("max")))
        m_context.number(*max, MemberPath(site.path, u"max"), 1, Catalogue::eachMax, true);

    const MemberPath doPath(site.path, u"do");
    const JSONValue* steps = site.step.find(QStringLiteral("do"));
    if (!steps) {
        m_context.error(doPath, QStringLiteral("missing_key"),
                        QStringLiteral("each needs 'do': the steps to run for every item, with $item and $index"));
        return;
    }
    const JSONArray* list = m_context.array(*steps, doPath, stepsExpected);
    if (!list)
        return;
    // An empty list is reported but not returned on; both walks below just find nothing in it.
    if (list->empty())
        m_context.error(doPath, QStringLiteral("no_steps"), QStringLiteral("each needs at least one step in 'do'"));
    // This pass looks only at the kinds of the steps; checkSteps below checks their contents. A
    // refused step therefore still gets its other errors.
    checkNotInEach(*list, doPath);
    // A copy, so $item and $index are open to the steps in 'do' and not to the steps that follow
    // this one.
    BindingContext perItem = site.context;
    perItem.inTemplate = true;
    m_steps.checkSteps(*list, doPath, perItem);
}

void FlowStepChecker::checkIf(const StepChecker::Site& site)
{
    m_texts.checkTextOrBinding(site.step.value(site.kind), MemberPath(site.path, site.kind), site.context);

    const MemberPath thenPath(site.path, u"then");
    if (const JSONValue* then = site.step.find(QStringLiteral("then"))) {
        // Both branches get the context of the if itself, so an if inside each can still use
        // $item.
        if (const JSONArray* list = m_context.array(*then, thenPath, stepsExpected))
            m_steps.checkSteps(*list, thenPath, site.context);
    } else {
        m_context.error(thenPath, QStringLiteral("missing_key"),
                        QStringLiteral("An if step needs 'then': an array of steps"));
    }
    // 'else' is optional and is checked even when 'then' is missing. An empty branch is no error
    // here, unlike an empty 'do'.
    if (const JSONValue* otherwise = site.step.find(QStringLiteral("else"))) {
        const MemberPath elsePath(site.path, u"else");
        if (const JSONArray* list = m_context.array(*otherwise, elsePath, stepsExpected))
            m_steps.checkSteps(*list, elsePath, site.context);
    }
}

void FlowStepChecker::checkNotInEach(const JSONArray& steps, const MemberPath& path)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        const JSONObject* step = steps[i].objectValue();
        if (!step)
            continue; // the walk reports it
        const MemberPath stepPath = MemberPath::element(path, i);
        // Only the first kind counts; a step with several is refused by the frame anyway.
        const QStringList kinds = Catalogue::stepKinds(*step);
        // A step without a known kind is skipped together with its branches.
        const auto kind = kinds.begin();
        if (kind == kinds.end())
            continue;
        if (Catalogue::notInEach().contains(*kind))
            m_context.error(joinPath(stepPath, *kind), QStringLiteral("not_in_each"),
                            u'\'' + *kind
                                + QStringLiteral("' can't run inside each: it would stop at every item (a picker, a "
                                                 "question, the camera) or nest a second batch. Run it once before "
                                                 "each, and use its result inside"),
                            QStringList());
        // The branches of an if run per item too; the do lists of nested each steps have their
        // own check when the walk reaches them.
        for (const char* branch : {"then", "else"}) {
            // A branch that isn't an array is passed over, since checkIf reports it. For an if
            // inside an if, the path grows at each level, so the error points at the innermost
            // step.
            const QString key = QString::fromLatin1(branch);
            if (const JSONValue* list = step->find(key); list && list->arrayValue())
                checkNotInEach(*list->arrayValue(), MemberPath(stepPath, key));
        }
    }
}
} // namespace merrowby
