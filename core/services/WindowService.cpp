#include "core/services/WindowService.h"

#include "core/async/ActionErrors.h"
#include "core/text/Unicode.h"

#include <cmath>

namespace merrowby {

const QStringList& ToastNote::keys()
{
    static const QStringList words{QStringLiteral("text"), QStringLiteral("undo"), QStringLiteral("args")};
    return words;
}

ToastNote ToastNote::from(const JSONValue& value)
{
    QString text;
    if (const std::optional<QString> plain = value.stringValue())
        text = *plain;
    else if (const JSONValue* member = value.member(QStringLiteral("text")))
        text = member->isNull() ? QString() : member->plainText();
    else
        text = value.plainText();
    // Cut between characters, never inside one.
    const std::vector<qsizetype> boundaries = Unicode::graphemeBoundaries(text);
    if (qsizetype(boundaries.size()) > maxLength + 1)
        text.truncate(boundaries[size_t(maxLength)]);

    ToastNote note;
    note.id = QUuid::createUuid();
    note.text = std::move(text);
    if (const JSONValue* undo = value.member(QStringLiteral("undo")))
        note.undo = undo->stringValue();
    if (const JSONValue* args = value.member(QStringLiteral("args")); args && args->objectValue())
        note.args = *args->objectValue();
    return note;
}

namespace Ask {

const QStringList& keys()
{
    static const QStringList words{QStringLiteral("title"), QStringLiteral("message"), QStringLiteral("input"),
                                   QStringLiteral("default"), QStringLiteral("choices")};
    return words;
}

const QStringList& inputs()
{
    static const QStringList words{QStringLiteral("text"), QStringLiteral("number")};
    return words;
}

AskRequest request(const JSONValue& value)
{
    AskRequest question;
    if (const JSONValue* title = value.member(QStringLiteral("title")))
        question.title = title->plainText();
    const auto optionalText = [&value](const QString& key) -> std::optional<QString> {
        const JSONValue* member = value.member(key);
        if (!member || member->isNull())
            return std::nullopt;
        return member->plainText();
    };
    question.message = optionalText(QStringLiteral("message"));
    question.initial = optionalText(QStringLiteral("default"));
    const JSONValue* choices = value.member(QStringLiteral("choices"));
    if (const JSONArray* items = choices ? choices->arrayValue() : nullptr) {
        QStringList texts;
        for (size_t index = 0; index < items->size() && index < size_t(maxChoices); ++index)
            if (QString text = (*items)[index].plainText(); !text.isEmpty())
                texts.append(std::move(text));
        question.choices = std::move(texts);
        return question;
    }
    const JSONValue* input = value.member(QStringLiteral("input"));
    const std::optional<QString> kind = input ? input->stringValue() : std::nullopt;
    question.input = kind.value_or(QStringLiteral("text"));
    return question;
}

std::optional<JSONValue> answer(const QString& typed, const std::optional<QString>& input)
{
    if (input != QLatin1String("number"))
        return JSONValue(typed);
    QString text = typed.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool parsed = false;
    const double number = text.toDouble(&parsed);
    if (!parsed || !std::isfinite(number))
        return std::nullopt;
    return JSONValue(number);
}

} // namespace Ask

QCoro::Task<void> WindowService::open(QUrl)
{
    throw ActionFailure(QStringLiteral("Opening links isn't available here"));
    co_return;
}

QCoro::Task<void> WindowService::toast(ToastNote)
{
    co_return;
}

QCoro::Task<std::optional<JSONValue>> WindowService::ask(AskRequest, CancelToken)
{
    throw ActionFailure(QStringLiteral("Questions can't be asked here"));
    co_return std::nullopt;
}

QCoro::Task<void> WindowService::openCard(CardScreen)
{
    co_return;
}

QCoro::Task<void> WindowService::closeCard()
{
    co_return;
}

QCoro::Task<void> WindowService::popOut(std::optional<bool>)
{
    co_return;
}

QCoro::Task<bool> WindowService::share(ShareItem)
{
    throw ActionFailure(QStringLiteral("Sharing isn't available here"));
    co_return false;
}

JSONObject CardScreen::scopeRoots() const
{
    return JSONObject{{"params", JSONValue(params)}};
}

bool CardScreen::shows(const JSONValue& document) const
{
    const JSONValue* cards = document.member(QStringLiteral("cards"));
    const JSONArray* list = cards ? cards->arrayValue() : nullptr;
    if (!list)
        return false;
    for (const JSONValue& entry : *list) {
        const JSONValue* id = entry.member(QStringLiteral("id"));
        if (entry.isObject() && id && id->stringValue() == card && entry.member(QStringLiteral("params")))
            return true;
    }
    return false;
}
} // namespace merrowby
