// show_ui requests.

#include "core/catalogue/Catalogue.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckShowUI_p.h"
#include "core/validate/CheckTexts_p.h"

namespace merrowby {

// Both arguments are kept by reference, so the context and the kind table must outlive the
// checker.
ShowUIChecker::ShowUIChecker(CheckContext& context, const PartChecker::KindChecks& kinds)
    : m_context(context),
      m_kinds(kinds)
{}

// Order matters: the state keys are declared before the card is walked, because its parts look
// them up, and the submit buttons are counted only after the walk. A request without a card ends
// early, with requireKeys having dealt with the missing key.
void ShowUIChecker::checkRequest(const JSONValue& request)
{
    const QString what = QStringLiteral("a show_ui request");
    const JSONObject* members = m_context.object(
        request, QString(),
        QStringLiteral("a show_ui request like { \"title\": \"…\", \"card\": { \"column\": [...] } }"));
    if (!members)
        return;
    m_context.unknownKeys(*members, Catalogue::showUIKeys(), QString(), what);
    m_context.requireKeys(*members, {QStringLiteral("title"), QStringLiteral("card")}, QString(), what);

    if (const JSONValue* title = members->find(QStringLiteral("title")))
        m_context.text(*title, QStringLiteral("title"), maxTitleLength);
    if (const JSONValue* timeout = members->find(QStringLiteral("timeout")))
        m_context.number(*timeout, QStringLiteral("timeout"), 1, Catalogue::maxShowUITimeout);

    // The values the card reads are state of the request's own: every key resolves, even one
    // with a finding, so that its readers are not reported twice.
    if (const JSONValue* state = members->find(QStringLiteral("state"))) {
        if (const JSONObject* values = state->objectValue()) {
            TextChecker texts(m_context);
            for (const QString& key : Unicode::sortedByCodePoints(values->keys())) {
                texts.checkStateKey(key, QStringLiteral("state.") + key);
                // The request gives values but no types for them, so each key is declared as
                // "any".
                m_context.declared.stateTypes.insert(key, QStringLiteral("any"));
            }
        } else {
            // No keys are declared in this case, but the card is still checked.
            m_context.wrongType(QStringLiteral("state"),
                                QStringLiteral("an object of values the card can read, e.g. { \"pending\": [...] }"),
                                *state);
        }
    }

    const JSONValue* card = members->find(QStringLiteral("card"));
    if (!card)
        return;
    // A card with a layout is in the wrong form as a whole. Returning before the walk gives one
    // finding that shows the right form, without a no_submit finding on top.
    if (card->member(QStringLiteral("layout"))) {
        m_context.error(QStringLiteral("card"), QStringLiteral("invalid_card"),
                        QStringLiteral("In show_ui, 'card' is the part itself, e.g. \"card\": { \"column\": [...] }, "
                                       "not { \"id\": …, \"layout\": … }"));
        return;
    }
    PartChecker(m_context, m_kinds).checkPart(*card, QStringLiteral("card"), 0, {});
    // Buttons may sit at any depth of the card, so the context's count is read here instead of
    // searching the card again.
    if (m_context.submitButtons == 0)
        m_context.error(QStringLiteral("card"), QStringLiteral("no_submit"),
                        QStringLiteral("A show_ui card needs at least one button with \"submit\" (e.g. { \"button\": "
                                       "\"Done\", \"submit\": \"done\" }), or the user can't answer"));
}
} // namespace merrowby
