/*
 * Checks the steps that show something to the person or change what is on screen, reporting to the
 * shared CheckContext. Each public check takes a Site, reads the step's value under its kind and
 * reports at the path joined from the two. Names of cards and sources are compared with what the
 * app declares, so the context's declarations must be filled in before these checks run. Toasts
 * and notch alerts share checkClickAction for the action that a click on them runs.
 */
#include "core/catalogue/Catalogue.h"
#include "core/platform/SystemControls.h"
#include "core/services/NotchService.h"
#include "core/services/WindowService.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckFeedbackSteps_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::didYouMean;
using CheckWords::indexed;
using CheckWords::joinPath;

namespace {

// Both ends are allowed: lists of 2 and of 20 choices pass, 1 and 21 don't. The numbers also go
// into the error message.
constexpr int minChoices = 2;
constexpr int maxChoices = 20;

} // namespace

// All three members work on one context, which is held by reference and must outlive this object.
FeedbackStepChecker::FeedbackStepChecker(CheckContext& context)
    : m_context(context),
      m_texts(context),
      m_values(context)
{}

// Checks an optional action under `key` together with the "args" beside it. With neither there is
// nothing to report; "args" alone is an error with the caller's wording, since `withoutAction` has
// to name the key that is lacking.
void FeedbackStepChecker::checkClickAction(const JSONObject& members, const QString& key, const QString& path,
                                           const QString& withoutAction, const BindingContext& context)
{
    const JSONValue* action = members.find(key);
    const JSONValue* args = members.find(QStringLiteral("args"));
    if (!action) {
        if (args)
            m_context.error(joinPath(path, QStringLiteral("args")), QStringLiteral("not_for_this_kind"), withoutAction);
        return;
    }
    const QString actionPath = joinPath(path, key);
    const std::optional<QString> name = m_context.text(*action, actionPath);
    // The arguments are checked just when the name is text and checkActionName accepts it, because
    // otherwise there is no known action to compare them with. A null `args` is passed on, so an
    // action written without any is still checked.
    if (name && m_texts.checkActionName(*name, actionPath))
        m_values.checkActionArgs(args, *name, path, context);
}

// A toast is plain text, or an object when it also offers an Undo button.
void FeedbackStepChecker::checkToast(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    const JSONValue& value = site.step.value(site.kind);
    // The short form has to be handled before the call below, which asks for an object.
    if (value.stringValue()) {
        m_texts.checkTextOrBinding(value, at, site.context);
        return;
    }
    const JSONObject* toast = m_context.object(
        value, at,
        QStringLiteral("text like \"Copied\", or { \"text\": \"Deleted\", \"undo\": \"restore\", \"args\": { … } }"));
    if (!toast)
        return;
    m_context.unknownKeys(*toast, ToastNote::keys(), at, site.kind);
    if (const JSONValue* text = toast->find(QStringLiteral("text")))
        m_texts.checkTextOrBinding(*text, joinPath(at, QStringLiteral("text")), site.context);
    else
        m_context.error(joinPath(at, QStringLiteral("text")), QStringLiteral("missing_key"),
                        QStringLiteral("A toast needs 'text': what it says"));
    // The allowed keys come from ToastNote, but the action key is named here, so the two have to
    // agree on "undo".
    checkClickAction(*toast, QStringLiteral("undo"), at,
                     QStringLiteral("'args' go with 'undo': the action an Undo button on the toast runs"),
                     site.context);
}

// Takes text or an object like checkToast, but doesn't return early, because both forms and even a
// value of the wrong shape must reach the permission at the end.
void FeedbackStepChecker::checkNotch(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    const JSONValue& value = site.step.value(site.kind);
    if (value.stringValue()) {
        m_texts.checkTextOrBinding(value, at, site.context);
    } else if (const JSONObject* alert = m_context.object(
                   value, at,
                   QStringLiteral("text like \"Deploy finished\", or { \"title\": \"$args.from\", \"body\": "
                                  "\"$args.subject\", \"icon\": \"envelope\", \"on_click\": \"open_mail\" }"))) {
        m_context.unknownKeys(*alert, NotchAlert::keys(), at, site.kind);
        // Presence is enough: a title or body with a bad value satisfies this test and is reported
        // by the text check below.
        if (!alert->contains(QStringLiteral("title")) && !alert->contains(QStringLiteral("body")))
            m_context.error(at, QStringLiteral("invalid_value"), QStringLiteral("notch needs a 'title' and/or 'body'"));
        for (const char* name : {"title", "body"}) {
            const QString key = QString::fromLatin1(name);
            if (const JSONValue* text = alert->find(key))
                m_texts.checkTextOrBinding(*text, joinPath(at, key), site.context);
        }
        if (const JSONValue* icon = alert->find(QStringLiteral("icon")))
            m_texts.checkSymbol(*icon, joinPath(at, QStringLiteral("icon")), site.context);
        // Tone may be a binding as well as one of the listed words, whereas "input" in checkAsk
        // goes to the plain oneOf without a binding context.
        if (const JSONValue* tone = alert->find(QStringLiteral("tone")))
            m_texts.oneOfOrBinding(*tone, Catalogue::tones(), joinPath(at, QStringLiteral("tone")), site.context);
        if (const JSONValue* seconds = alert->find(QStringLiteral("seconds")))
            m_context.number(*seconds, joinPath(at, QStringLiteral("seconds")), NotchAlert::minSeconds,
                             NotchAlert::maxSeconds);
        checkClickAction(*alert, QStringLiteral("on_click"), at,
                         QStringLiteral("'args' go with 'on_click': the action a click on the alert runs"),
                         site.context);
    }
    // Whatever its shape, a notch step shows an alert.
    m_context.need(PermissionNeed::exact(Permission(Permission::Kind::Notify)), at);
}

// Checks a question that is answered by typing or by picking from choices. Apart from a value that
// isn't an object, no finding ends the check, so the hint about "as" is given even for a faulty
// question.
void FeedbackStepChecker::checkAsk(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    const JSONObject* ask = m_context.object(
        site.step.value(site.kind), at,
        QStringLiteral("{ \"title\": \"Rename\", \"input\": \"text\", \"default\": \"$args.item.name\" } or { "
                       "\"title\": \"Move to\", \"choices\": [\"Inbox\", \"Done\"] }"));
    if (!ask)
        return;
    m_context.unknownKeys(*ask, Ask::keys(), at, site.kind);
    if (const JSONValue* title = ask->find(QStringLiteral("title")))
        m_texts.checkTextOrBinding(*title, joinPath(at, QStringLiteral("title")), site.context);
    else
        m_context.error(joinPath(at, QStringLiteral("title")), QStringLiteral("missing_key"),
                        QStringLiteral("ask needs 'title': the question"));
    // Both are optional, and neither is compared with the choices or the input kind.
    for (const char* name : {"message", "default"}) {
        const QString key = QString::fromLatin1(name);
        if (const JSONValue* text = ask->find(key))
            m_texts.checkTextOrBinding(*text, joinPath(at, key), site.context);
    }
    if (const JSONValue* input = ask->find(QStringLiteral("input")))
        m_context.oneOf(*input, Ask::inputs(), joinPath(at, QStringLiteral("input")));
    if (const JSONValue* choices = ask->find(QStringLiteral("choices"))) {
        const QString choicesPath = joinPath(at, QStringLiteral("choices"));
        // The conflict is reported on 'choices', and the list is still checked afterwards, so its
        // own errors show up in the same pass.
        if (ask->contains(QStringLiteral("input")))
            m_context.error(choicesPath, QStringLiteral("conflict"),
                            QStringLiteral("ask takes 'input' (type an answer) or 'choices' (pick one), not both"));
        // A list written out can be counted and checked item by item. Other values, such as a
        // binding to a list, have no size yet and go to checkListValue, so the limits of 2 and 20
        // aren't applied to them here.
        if (const JSONArray* list = choices->arrayValue()) {
            if (list->size() < minChoices || list->size() > maxChoices)
                m_context.error(choicesPath, QStringLiteral("out_of_range"),
                                QStringLiteral("ask has %1 to %2 choices, not %3")
                                    .arg(minChoices)
                                    .arg(maxChoices)
                                    .arg(list->size()));
            // The items are checked even when their number is out of range, each at its own
            // indexed path.
            for (size_t i = 0; i < list->size(); ++i)
                m_texts.checkTextOrBinding((*list)[i], indexed(choicesPath, i), site.context);
        } else {
            m_values.checkListValue(*choices, choicesPath, site.context);
        }
    }
    // "as" belongs to the step, beside "ask", not inside its object. This is a warning, not an
    // error, because the question can still be asked; just its answer is lost.
    if (!site.step.contains(QStringLiteral("as")))
        m_context.warning(at, QStringLiteral("unused_result"),
                          QStringLiteral("ask's answer is only kept with \"as\": \"name\", e.g. \"as\": \"answer\", "
                                         "then \"$answer\" in later steps"));
}

// Finds the card first and then matches "args" against its params in both directions. For params
// id and tab with args { "id": "1", "tap": "2" }, "tap" is reported as unknown_param and "tab" as
// missing_param.
void FeedbackStepChecker::checkOpenCard(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    const std::optional<QString> card = m_context.text(site.step.value(site.kind), at);
    if (!card)
        return;
    const QStringList& cards = m_context.declared.cardIDs;
    // Nothing is known about the params of a card that doesn't exist, so the check ends here
    // instead of adding an error for each argument.
    if (!cards.contains(*card)) {
        m_context.error(
            at, QStringLiteral("unknown_card"),
            QStringLiteral("Card '") + *card + QStringLiteral("' doesn't exist.") + didYouMean(*card, cards), cards);
        return;
    }
    // A card without an entry in cardParams gives an empty list, and then each argument counts as
    // unknown. Sorting fixes the order of the suggestions and of the missing_param errors.
    const QStringList params = Unicode::sortedByCodePoints(m_context.declared.cardParams.value(*card).keys());
    const QString argsPath = joinPath(site.path, QStringLiteral("args"));
    std::set<QString> given;
    if (const JSONValue* args = site.step.find(QStringLiteral("args"))) {
        const JSONObject* members =
            m_context.object(*args, argsPath, QStringLiteral("the card's params, like { \"id\": \"$args.item.id\" }"));
        // When "args" isn't an object the loop runs over an empty vector. `given` then stays
        // empty, and each param is also reported as missing below.
        for (const JSONObject::Member* member :
             members ? members->byCodePoints() : std::vector<const JSONObject::Member*>()) {
            const QString& key = member->key;
            // Noted before the value is checked, so an argument with a bad value isn't reported as
            // missing too.
            given.insert(key);
            const QString argPath = joinPath(argsPath, key);
            if (!params.contains(key)) {
                // With no params at all there is no similar name to suggest, so the hint shows how
                // to declare this one. Otherwise didYouMean looks among the params there are.
                const QString hint = params.isEmpty() ? QStringLiteral(" Card '") + *card
                                                            + QStringLiteral("' has no \"params\": declare them there, "
                                                                             "e.g. \"params\": { \"")
                                                            + key + QStringLiteral("\": \"text\" }")
                                                      : didYouMean(key, params);
                m_context.error(argPath, QStringLiteral("unknown_param"),
                                QStringLiteral("Card '") + *card + QStringLiteral("' has no param '") + key
                                    + QStringLiteral("'.") + hint,
                                params);
            }
            // Runs for unknown arguments as well, so a bad binding in one is found along with its
            // name.
            m_texts.checkTextOrBinding(member->value, argPath, site.context);
        }
    }
    // Each declared param is required. The error sits on the path of "args" even when the step has
    // no such key, because that is where the param has to be added.
    for (const QString& param : params) {
        if (!given.count(param))
            m_context.error(argsPath, QStringLiteral("missing_param"),
                            QStringLiteral("Card '") + *card + QStringLiteral("' needs param '") + param
                                + QStringLiteral("': add \"args\": { \"") + param + QStringLiteral("\": … }"),
                            params);
    }
}

void FeedbackStepChecker::checkCloseCard(const StepChecker::Site& site)
{
    const JSONValue& value = site.step.value(site.kind);
    // Comparing with a filled optional makes false and values that aren't booleans fail alike;
    // just a literal true passes.
    if (value.boolValue() != std::optional<bool>(true))
        m_context.error(joinPath(site.path, site.kind), QStringLiteral("wrong_type"),
                        QStringLiteral("close_card takes true: { \"close_card\": true } goes back to the card "
                                       "underneath"));
}

// Text with a $ is a binding and is checked as one. For the rest, what counts is whether onOff can
// read the value at all, not which way it reads: false means closing the window and is no error.
void FeedbackStepChecker::checkPopOut(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    const JSONValue& value = site.step.value(site.kind);
    if (const std::optional<QString> text = value.stringValue(); text && text->contains(u'$')) {
        m_texts.checkTextOrBinding(value, at, site.context);
        return;
    }
    // Any current state will do: only whether the value reads as on or off matters.
    if (!SystemControls::onOff(value, false))
        m_context.error(at, QStringLiteral("invalid_value"),
                        QStringLiteral("pop_out takes true (open this app's pop-out window), false (close it) or "
                                       "\"toggle\", or a binding like \"$camera\""),
                        SystemControls::onOffValues());
}

// A value that isn't text and a name that is declared both end the check at once; the list of
// sources is built just for the error.
void FeedbackStepChecker::checkRefresh(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    const std::optional<QString> source = m_context.text(site.step.value(site.kind), at);
    if (!source || m_context.declared.sourceNames.count(*source))
        return;
    // Copied into a QStringList because both didYouMean and the error take one, and sorted so that
    // the sources are listed in a fixed order.
    const QStringList sources = Unicode::sortedByCodePoints(
        QStringList(m_context.declared.sourceNames.begin(), m_context.declared.sourceNames.end()));
    m_context.error(at, QStringLiteral("unknown_source"),
                    QStringLiteral("Source '") + *source + QStringLiteral("' doesn't exist.")
                        + didYouMean(*source, sources),
                    sources);
}
} // namespace merrowby
