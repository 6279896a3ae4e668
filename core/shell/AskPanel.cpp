#include "core/shell/AskPanel.h"

namespace merrowby {

namespace AskPanel {

namespace {

// The card's own names: the root holding the question's texts, the field's key in the answer's
// values, and the buttons' submits.
const QString questionRoot = QStringLiteral("question");
const QString answerKey = QStringLiteral("answer");
const QString okButton = QStringLiteral("ok");
const QString choicePrefix = QStringLiteral("choice:");

JSONValue button(const QString& label, const QString& submit, bool primary)
{
    JSONObject part{{QStringLiteral("button"), label},
                    {QStringLiteral("submit"), submit},
                    {QStringLiteral("style"), primary ? QStringLiteral("primary") : QStringLiteral("secondary")}};
    if (primary)
        part.insert(QStringLiteral("keys"), QStringLiteral("return"));
    return JSONValue(std::move(part));
}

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

JSONValue request(const AskRequest& question, double seconds, bool retry)
{
    JSONObject texts;
    JSONArray column;
    const std::optional<QString> line = retry ? std::optional<QString>(notANumber()) : question.message;
    if (line) {
        texts.insert(QStringLiteral("message"), *line);
        column.push_back(JSONValue({{QStringLiteral("text"), QStringLiteral("$question.message")},
                                    {QStringLiteral("emphasis"), QStringLiteral("subtle")}}));
    }
    const JSONValue cancel = button(QStringLiteral("Cancel"), QStringLiteral("cancel"), false);
    if (question.choices) {
        const QStringList& choices = *question.choices;
        qsizetype preselected = question.initial ? choices.indexOf(*question.initial) : -1;
        if (preselected < 0)
            preselected = 0;
        JSONArray labels;
        JSONArray buttons;
        for (qsizetype index = 0; index < choices.size(); ++index) {
            labels.push_back(JSONValue(choices[index]));
            // The label is read from the state, so a choice is drawn as written.
            buttons.push_back(button(QStringLiteral("$question.choices.%1").arg(index),
                                     choicePrefix + QString::number(index), index == preselected));
        }
        texts.insert(QStringLiteral("choices"), JSONValue(std::move(labels)));
        column.push_back(JSONValue(
            {{QStringLiteral("column"), JSONValue(std::move(buttons))}, {QStringLiteral("gap"), QStringLiteral("s")}}));
        column.push_back(buttonRow(JSONArray{cancel}));
    } else {
        JSONObject field{{QStringLiteral("field"), QString()},
                         {QStringLiteral("type"), QStringLiteral("text")},
                         {QStringLiteral("bind"), QStringLiteral("$ui.answer")}};
        if (question.input == QLatin1String("number"))
            field.insert(QStringLiteral("placeholder"), numberPlaceholder());
        column.push_back(JSONValue(std::move(field)));
        column.push_back(buttonRow(JSONArray{cancel, button(QStringLiteral("OK"), okButton, true)}));
    }
    return JSONValue({{QStringLiteral("title"), question.title},
                      {QStringLiteral("timeout"), seconds},
                      {QStringLiteral("state"), JSONValue({{questionRoot, JSONValue(std::move(texts))}})},
                      {QStringLiteral("card"), JSONValue({{QStringLiteral("column"), JSONValue(std::move(column))},
                                                          {QStringLiteral("gap"), QStringLiteral("m")}})}});
}

JSONObject startValues(const AskRequest& question, const std::optional<QString>& typed)
{
    if (question.choices)
        return {};
    const std::optional<QString> text = typed ? typed : question.initial;
    if (!text)
        return {};
    return JSONObject{{answerKey, *text}};
}

Reading read(const AskRequest& question, const JSONValue& panelAnswer)
{
    Reading reading;
    if (panelAnswer[QStringLiteral("status")] != JSONValue(QStringLiteral("submitted")))
        return reading;
    const QString pressed = panelAnswer[QStringLiteral("button")].stringValue().value_or(QString());
    if (question.choices) {
        if (!pressed.startsWith(choicePrefix))
            return reading;
        bool isIndex = false;
        const int index = pressed.mid(choicePrefix.size()).toInt(&isIndex);
        if (!isIndex || index < 0 || index >= question.choices->size())
            return reading;
        reading.kind = Reading::Kind::Answered;
        reading.answer = JSONValue(question.choices->at(index));
        return reading;
    }
    if (pressed != okButton)
        return reading;
    const JSONValue typed = panelAnswer[QStringLiteral("values")][answerKey];
    reading.typed = typed.stringValue().value_or(typed.isNull() ? QString() : typed.plainText());
    reading.answer = Ask::answer(reading.typed, question.input);
    reading.kind = reading.answer ? Reading::Kind::Answered : Reading::Kind::Again;
    return reading;
}

} // namespace AskPanel
} // namespace merrowby
