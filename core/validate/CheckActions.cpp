#include "core/catalogue/Catalogue.h"
#include "core/platform/Expose.h"
#include "core/services/AIShape.h"
#include "core/validate/CheckActions_p.h"
#include "core/validate/CheckPlatforms_p.h"
#include "core/validate/CheckWords_p.h"

#include <QRegularExpression>

#include <algorithm>

namespace merrowby {

using CheckWords::MemberPath;

ActionChecker::ActionChecker(CheckContext& context) : m_context(context), m_texts(context), m_steps(context) {}

void ActionChecker::checkActions(const JSONValue& actions)
{
    const QString actionsPath = QStringLiteral("actions");
    const JSONObject* members = m_context.object(actions, actionsPath, QStringLiteral("an object"));
    if (!members)
        return;
    for (const JSONObject::Member* member : members->byCodePoints()) {
        const QString& name = member->key;
        const MemberPath path(actionsPath, name);
        m_context.checkName(name, path, QStringLiteral("Action name"));
        const JSONValue& action = member->value;
        const JSONObject* keys = m_context.object(action, path, QStringLiteral("an action like { \"steps\": [...] }"));
        if (!keys)
            continue;
        m_context.unknownKeys(*keys, Catalogue::actionKeys(), path, QStringLiteral("an action"));
        static constexpr QStringView actionKeys[] = {u"args",   u"confirm", u"timeout", u"job",
                                                     u"expose", u"steps",   u"runs_on"};
        const auto [args, confirm, timeout, job, expose, steps, runsOn] = CheckWords::findEach(*keys, actionKeys);

        // Args the system hands in count as declared; so does every declared name, even one
        // with a finding, so that its readers are not reported twice.
        BindingContext context;
        context.args = m_context.implicitArgs.value(name);
        if (args) {
            const MemberPath argsPath(path, u"args");
            if (const JSONObject* declared = args->objectValue()) {
                for (const JSONObject::Member* member : declared->byCodePoints()) {
                    const QString& arg = member->key;
                    const MemberPath argPath(argsPath, arg);
                    m_context.checkName(arg, argPath, QStringLiteral("Arg name"));
                    const JSONValue& type = member->value;
                    if (const std::optional<QString> word = type.stringValue()) {
                        if (!isArgType(*word))
                            m_context.error(argPath, QStringLiteral("invalid_arg_type"),
                                            u'\'' + *word + QStringLiteral("' is not an arg type"),
                                            Catalogue::argTypes());
                    } else {
                        m_context.wrongType(argPath, QStringLiteral("text"), type);
                    }
                    context.args->insert(arg);
                }
            } else {
                m_context.wrongType(argsPath,
                                    QStringLiteral("an object of arg types like "
                                                   "{ \"port\": \"int:1-65535\" }"),
                                    *args);
            }
        }

        if (confirm)
            checkConfirm(*confirm, MemberPath(path, u"confirm"), context);

        if (timeout)
            m_context.number(*timeout, MemberPath(path, u"timeout"), minActionTimeout, maxActionTimeout);

        if (job) {
            const MemberPath jobPath(path, u"job");
            m_context.boolean(*job, jobPath);
            if (job->boolValue() == true && m_context.declared.stateTypes.contains(QStringLiteral("job")))
                m_context.error(jobPath, QStringLiteral("reserved_name"),
                                QStringLiteral("This app has a state key or source named 'job', "
                                               "which $job.<action> would hide. Rename that key"));
        }

        if (expose) {
            const MemberPath exposePath(path, u"expose");
            m_context.boolean(*expose, exposePath);
            if (expose->boolValue() == true) {
                if (const std::optional<QString> refusal = Expose::refusal(action))
                    m_context.error(exposePath, QStringLiteral("invalid_value"), *refusal);
            }
        }

        const MemberPath stepsPath(path, u"steps");
        if (steps) {
            const JSONArray* list = m_context.array(*steps, stepsPath, QStringLiteral("an array of steps"));
            if (!list)
                continue;
            if (list->empty())
                m_context.error(stepsPath, QStringLiteral("no_steps"),
                                QStringLiteral("An action needs at least one step"));
            m_steps.checkSteps(*list, stepsPath, context);
            if (runsOn)
                PlatformChecker(m_context).checkRunsOn(*runsOn, *list, name, MemberPath(path, u"runs_on"));
        } else {
            m_context.error(stepsPath, QStringLiteral("missing_key"), QStringLiteral("An action needs 'steps'"),
                            Catalogue::stepOrder());
        }
    }
}

void ActionChecker::checkConfirm(const JSONValue& confirm, const MemberPath& path, const BindingContext& context)
{
    const JSONObject* members = confirm.objectValue();
    if (!members) {
        // The plain form: the question itself.
        m_texts.checkTextOrBinding(confirm, path, context);
        return;
    }
    m_context.unknownKeys(*members, {QStringLiteral("text"), QStringLiteral("auth")}, path, QStringLiteral("confirm"));
    const MemberPath textPath(path, u"text");
    if (const JSONValue* text = members->find(QStringLiteral("text")))
        m_texts.checkTextOrBinding(*text, textPath, context);
    else
        m_context.error(textPath, QStringLiteral("missing_key"),
                        QStringLiteral("confirm needs 'text': what the fingerprint or password panel says, "
                                       "like \"Unlock the front door?\""));
    if (const JSONValue* auth = members->find(QStringLiteral("auth"));
        auth && auth->stringValue() != QStringLiteral("biometric"))
        m_context.error(MemberPath(path, u"auth"), QStringLiteral("invalid_value"),
                        QStringLiteral("confirm's auth is \"biometric\" (the fingerprint or the password). "
                                       "Leave it out for a plain Yes/Cancel question"),
                        QStringList{QStringLiteral("biometric")});
}

bool ActionChecker::isArgType(const QString& text)
{
    return AIShape::isTypeName(text);
}

std::optional<ActionChecker::IntRange> ActionChecker::intRange(const QString& text)
{
    const std::optional<AIShape::Range> range = AIShape::intRange(text);
    if (!range)
        return std::nullopt;
    return IntRange{range->min, range->max};
}
} // namespace merrowby
