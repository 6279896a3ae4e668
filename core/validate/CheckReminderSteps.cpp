/*
 * Checks the steps that run a Shortcut, change reminders or keep the device awake, and records the
 * permission each needs. Every public method takes one step as a Site and reports into the shared
 * CheckContext. The private helpers split values in two: text holding a "$" is checked as a
 * binding, and the rest is checked as a literal of the expected type. The reminder and awake steps
 * record their need before looking at the value, so a malformed step still counts. A Shortcut's
 * need depends on its name, so it is recorded only once that name is accepted.
 */
#include "core/catalogue/Catalogue.h"
#include "core/permissions/AppleShortcuts.h"
#include "core/services/Reminders.h"
#include "core/validate/CheckReminderSteps_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::joinPath;

namespace {

// A "$" anywhere in the text is enough: "$args.due" is a binding, while "60" and the number 60
// aren't.
bool isBindingText(const JSONValue& value)
{
    const std::optional<QString> text = value.stringValue();
    return text && text->contains(u'$');
}

PermissionNeed needOf(Permission::Kind kind)
{
    return PermissionNeed::exact(Permission(kind));
}

} // namespace

ReminderStepChecker::ReminderStepChecker(CheckContext& context) : m_context(context), m_texts(context) {}

// The binding check runs only on a value that passed as text, so one of the wrong type isn't
// checked a second time.
void ReminderStepChecker::checkText(const JSONValue& value, const QString& path, const BindingContext& context)
{
    if (m_context.text(value, path))
        m_texts.checkTextOrBinding(value, path, context);
}

// Quoted "true" holds no "$", so it goes to the boolean check like any other value that isn't a
// binding.
void ReminderStepChecker::checkBoolOrBinding(const JSONValue& value, const QString& path, const BindingContext& context)
{
    if (isBindingText(value))
        m_texts.checkTextOrBinding(value, path, context);
    else
        m_context.boolean(value, path);
}

// Only a name that isn't text ends the check early. After a name refused for its content, the
// input and timeout are still checked.
void ReminderStepChecker::checkShortcut(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    const std::optional<QString> name = m_context.text(site.step.value(site.kind), at);
    if (!name)
        return;
    if (name->contains(u'$')) {
        // Each Shortcut is a permission of its own, so its name must be known before the run.
        m_context.error(at, QStringLiteral("invalid_value"),
                        QStringLiteral("shortcuts.run takes the Shortcut's name as written, not a binding, so the "
                                       "approval sheet can name it. One step (and one permission) per Shortcut"),
                        QStringList{QStringLiteral("Arrive home")});
    } else if (AppleShortcuts::isName(*name)) {
        // The name becomes part of the permission, so it must pass isName first.
        m_context.need(PermissionNeed::exact(Permission::shortcut(*name)), at);
    } else {
        m_context.error(
            at, QStringLiteral("invalid_value"),
            QStringLiteral("A Shortcut name is 1 to %1 characters on one line, with no spaces at either end")
                .arg(AppleShortcuts::maxName));
    }
    // Input and timeout sit beside the kind in the step, so their paths start from site.path.
    if (const JSONValue* input = site.step.find(QStringLiteral("input")))
        checkText(*input, joinPath(site.path, QStringLiteral("input")), site.context);
    if (const JSONValue* timeout = site.step.find(QStringLiteral("timeout")))
        m_context.number(*timeout, joinPath(site.path, QStringLiteral("timeout")), 1, 600);
}

// Only the title is required. A missing one is reported by requireKeys, and the loop below then
// skips it as it does the optional keys.
void ReminderStepChecker::checkReminderAdd(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    m_context.need(needOf(Permission::Kind::RemindersWrite), at);
    const JSONObject* reminder = m_context.object(
        site.step.value(site.kind), at,
        QStringLiteral("{ \"title\": \"$args.title\", \"due\": \"$args.due\", \"list\": \"$settings.list\" }"));
    if (!reminder)
        return;
    m_context.unknownKeys(*reminder, Catalogue::reminderAddKeys(), at, site.kind);
    m_context.requireKeys(*reminder, {QStringLiteral("title")}, at, QStringLiteral("a reminders.add step"));
    for (const char* key : {"title", "notes", "list"}) {
        const QString name = QString::fromLatin1(key);
        if (const JSONValue* value = reminder->find(name))
            checkText(*value, joinPath(at, name), site.context);
    }
    // An explicit null means no due time and is treated like a missing key. It must be caught
    // here, since checkDue would send it to the number check.
    if (const JSONValue* due = reminder->find(QStringLiteral("due")); due && !due->isNull())
        checkDue(*due, joinPath(at, QStringLiteral("due")), site.context);
}

// The order matters: a binding is also text, so it has to be taken out before the text is read as
// a date. What is left is a number from 0 up, or text that must parse.
void ReminderStepChecker::checkDue(const JSONValue& value, const QString& path, const BindingContext& context)
{
    if (isBindingText(value)) {
        m_texts.checkTextOrBinding(value, path, context);
        return;
    }
    if (!value.stringValue()) {
        m_context.number(value, path, 0);
        return;
    }
    // Only success counts here, not the instant found. Text that dueNumber reads as a count has
    // its sign checked too: "-5" gives -5 and is refused, even if due() accepts it. Text with no
    // such number, like an ISO date, stands on the parse alone.
    const Result<std::optional<Instant>> due = Calendars::due(value);
    bool accepted = due.ok();
    if (accepted) {
        // A negative count of seconds is no time a reminder can be due.
        const std::optional<double> seconds = Calendars::dueNumber(*value.stringValue());
        accepted = !seconds || *seconds >= 0;
    }
    if (!accepted)
        m_context.error(path, QStringLiteral("invalid_value"),
                        QStringLiteral("due is unix seconds, ISO 8601 text like \"2026-11-23T09:00:00Z\", a binding "
                                       "like \"$args.due\", or null for none"));
}

// The id is required and may be a binding. A missing 'done' is left alone.
void ReminderStepChecker::checkReminderDone(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    m_context.need(needOf(Permission::Kind::RemindersWrite), at);
    const JSONObject* reminder =
        m_context.object(site.step.value(site.kind), at, QStringLiteral("{ \"id\": \"$args.item.id\" }"));
    if (!reminder)
        return;
    m_context.unknownKeys(*reminder, {QStringLiteral("id"), QStringLiteral("done")}, at, site.kind);
    m_context.requireKeys(*reminder, {QStringLiteral("id")}, at, QStringLiteral("a reminders.done step"));
    if (const JSONValue* id = reminder->find(QStringLiteral("id")))
        checkText(*id, joinPath(at, QStringLiteral("id")), site.context);
    if (const JSONValue* done = reminder->find(QStringLiteral("done")))
        checkBoolOrBinding(*done, joinPath(at, QStringLiteral("done")), site.context);
}

// Both keys are optional, so {} passes.
void ReminderStepChecker::checkAwakeStart(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    m_context.need(needOf(Permission::Kind::PowerControl), at);
    const JSONObject* awake = m_context.object(site.step.value(site.kind), at,
                                               QStringLiteral("{} or { \"display\": true, \"minutes\": 60 }"));
    if (!awake)
        return;
    m_context.unknownKeys(*awake, {QStringLiteral("display"), QStringLiteral("minutes")}, at, site.kind);
    if (const JSONValue* display = awake->find(QStringLiteral("display")))
        checkBoolOrBinding(*display, joinPath(at, QStringLiteral("display")), site.context);
    if (const JSONValue* minutes = awake->find(QStringLiteral("minutes"))) {
        const QString minutesPath = joinPath(at, QStringLiteral("minutes"));
        // A bound number of minutes can't be held to the range here. A literal must be from 1 to
        // 1440, which is 24 hours.
        if (isBindingText(*minutes))
            m_texts.checkTextOrBinding(*minutes, minutesPath, site.context);
        else
            m_context.number(*minutes, minutesPath, 1, 1440);
    }
}

// Takes an empty object and needs the same permission as the start step.
void ReminderStepChecker::checkAwakeStop(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    m_context.need(needOf(Permission::Kind::PowerControl), at);
    if (const JSONObject* awake = m_context.object(site.step.value(site.kind), at, QStringLiteral("{}")))
        m_context.unknownKeys(*awake, {}, at, site.kind);
}
} // namespace merrowby
