/*
 * Turns an app's ask step into a card request for the question panel, and the panel's answer back
 * into a result. `request` puts the message and the choices into the card's state and points the
 * card at them, while the field is bound to `$ui.answer`; `startValues` fills that value
 * beforehand and `read` takes it out afterwards. When `read` gives Again, its `typed` goes back
 * into `startValues` and `request` runs with `retry` true. No state is kept here between calls.
 */
#include "core/shell/AskPanel.h"

#include "core/shell/ShowUIView.h"

namespace merrowby {

namespace AskPanel {

namespace {

// The card's own names: the root holding the question's texts, the field's key in the answer's
// values, and the OK button's submit.
const QString questionRoot = QStringLiteral("question");
// Must match the end of the `$ui.answer` binding in `request`: with different names, the start
// value would not reach the field and `read` would look under a key the field doesn't write.
const QString answerKey = QStringLiteral("answer");
const QString okButton = QStringLiteral("ok");

JSONValue buttonRow(JSONArray buttons)
{
    return JSONValue(
        {{QStringLiteral("row"), JSONValue(std::move(buttons))}, {QStringLiteral("justify"), QStringLiteral("end")}});
}

} // namespace

QString numberPlaceholder()
{
    return QStringLiteral("A number");
}

QString notANumber()
{
    return QStringLiteral("That isn't a number. Type one, like 12 or 3.5.");
}

double panelWidth()
{
    // The card's column lays the field across its whole width.
    constexpr double answerWidth = 260;
    return answerWidth + 2 * ShowUI::panelPadding;
}

JSONValue request(const AskRequest& question, bool retry)
{
    JSONObject texts;
    JSONArray column;
    // On a retry the not-a-number line takes the message's place, so a question without a message
    // has a line then too. With neither, both the state's "message" and the text row that points
    // to it are left out.
    const std::optional<QString> line = retry ? std::optional<QString>(notANumber()) : question.message;
    if (line) {
        texts.insert(QStringLiteral("message"), *line);
        column.push_back(JSONValue({{QStringLiteral("text"), QStringLiteral("$question.message")},
                                    {QStringLiteral("emphasis"), QStringLiteral("subtle")}}));
    }
    const JSONValue cancel = ShowUI::panelButton(QStringLiteral("Cancel"), QStringLiteral("cancel"), false);
    const JSONValue ok = ShowUI::panelButton(QStringLiteral("OK"), okButton, true);
    if (question.choices) {
        JSONArray labels;
        for (const QString& choice : *question.choices)
            labels.push_back(JSONValue(choice));
        texts.insert(QStringLiteral("choices"), JSONValue(std::move(labels)));
        // The options are read from the state, so a choice is drawn as written.
        column.push_back(JSONValue({{QStringLiteral("field"), QString()},
                                    {QStringLiteral("type"), QStringLiteral("select")},
                                    {QStringLiteral("bind"), QStringLiteral("$ui.answer")},
                                    {QStringLiteral("options"), QStringLiteral("$question.choices")}}));
    } else {
        JSONObject field{{QStringLiteral("field"), QString()},
                         {QStringLiteral("type"), QStringLiteral("text")},
                         {QStringLiteral("bind"), QStringLiteral("$ui.answer")}};
        if (question.input == QLatin1String("number"))
            field.insert(QStringLiteral("placeholder"), numberPlaceholder());
        column.push_back(JSONValue(std::move(field)));
    }
    column.push_back(buttonRow(JSONArray{cancel, ok}));
    return JSONValue({{QStringLiteral("title"), question.title},
                      {QStringLiteral("state"), JSONValue({{questionRoot, JSONValue(std::move(texts))}})},
                      {QStringLiteral("card"), JSONValue({{QStringLiteral("column"), JSONValue(std::move(column))},
                                                          {QStringLiteral("gap"), QStringLiteral("m")}})}});
}

JSONObject startValues(const AskRequest& question, const std::optional<QString>& typed)
{
    if (question.choices) {
        // The initial choice starts selected when it is listed, else the first.
        const QStringList& choices = *question.choices;
        if (choices.isEmpty())
            return {};
        // The match is exact: for choices "a" and "b", an initial "b" starts selected, while "B"
        // or "c" falls back to "a".
        const bool listed = question.initial && choices.contains(*question.initial);
        return JSONObject{{answerKey, listed ? *question.initial : choices.first()}};
    }
    // Typed text wins even when it is empty, as only a missing optional falls through: typed "12x"
    // over an initial "5" starts the field with "12x".
    const std::optional<QString> text = typed ? typed : question.initial;
    if (!text)
        return {};
    return JSONObject{{answerKey, *text}};
}

Reading read(const AskRequest& question, const JSONValue& panelAnswer)
{
    // Starts as Gave, so the early returns below all mean that no answer was given.
    Reading reading;
    if (panelAnswer[QStringLiteral("status")] != JSONValue(QStringLiteral("submitted")))
        return reading;
    const QString pressed = panelAnswer[QStringLiteral("button")].stringValue().value_or(QString());
    if (pressed != okButton)
        return reading;
    if (question.choices) {
        const std::optional<QString> selected = panelAnswer[QStringLiteral("values")][answerKey].stringValue();
        // A value that isn't among the choices counts as no answer, never as Again; with an empty
        // list of choices nothing can be answered.
        if (!selected || !question.choices->contains(*selected))
            return reading;
        reading.kind = Reading::Kind::Answered;
        reading.answer = JSONValue(*selected);
        return reading;
    }
    const JSONValue typed = panelAnswer[QStringLiteral("values")][answerKey];
    // A value that isn't a string is read as its plain text, and a missing one as empty text.
    reading.typed = typed.stringValue().value_or(typed.isNull() ? QString() : typed.plainText());
    reading.answer = Ask::answer(reading.typed, question.input);
    reading.kind = reading.answer ? Reading::Kind::Answered : Reading::Kind::Again;
    return reading;
}

} // namespace AskPanel
} // namespace merrowby
