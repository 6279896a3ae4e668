/*
 * Turns a card's JSON into the settings and texts its parts draw with, and filters what they write
 * back. A host reads accent and density with style(), passes them to the constructor or to
 * inert(), and can wrap its writer in declaredStateOnly() before handing it over as onWrite. Parts
 * then resolve their values through text(), by default in the context's own scope, and gather
 * messages through errorLines().
 */
#include "core/cards/CardContext.h"

#include "core/cards/Logging.h"
#include "core/expr/Bindings.h"
#include "core/text/NumberText.h"
#include "core/text/Unicode.h"
#include "core/view/View.h"

#include <utility>

namespace merrowby {

QString CardWidth::rawValue() const
{
    switch (m_value) {
    case Narrow:
        return QStringLiteral("narrow");
    case Wide:
        return QStringLiteral("wide");
    case Default:
        break;
    }
    return QStringLiteral("default");
}

// Compares against rawValue() instead of keeping a second table of names. A new width needs its
// case there and its entry in allCases; without the case it would be named "default".
std::optional<CardWidth> CardWidth::fromRaw(const QString& raw)
{
    for (Value value : allCases) {
        if (CardWidth(value).rawValue() == raw)
            return CardWidth(value);
    }
    return std::nullopt;
}

CardContext::CardContext(Scope scope, CardWidth width, std::optional<view::Color> accent, bool compact,
                         QHash<QString, QString> errors, ActionCall onAction,
                         std::function<void(const QString&)> onSubmit, std::function<void(const QUrl&)> onOpenURL,
                         std::function<void(const QString&, const QStringList&, const JSONValue&)> onWrite)
    : scope(std::move(scope)),
      width(width),
      accent(std::move(accent)),
      compact(compact),
      errors(std::move(errors)),
      onAction(std::move(onAction)),
      onSubmit(std::move(onSubmit)),
      onOpenURL(std::move(onOpenURL)),
      onWrite(std::move(onWrite))
{}

namespace {

// "#" and exactly six hexadecimal digits, as an opaque colour.
std::optional<view::Color> hexColor(const QString& text)
{
    // The length counts the "#", so "#fff" (4) and "#11223344" (9) give no colour.
    if (text.size() != 7 || text.front() != QLatin1Char('#'))
        return std::nullopt;
    int components[3] = {0, 0, 0};
    for (qsizetype i = 1; i < text.size(); ++i) {
        const int digit = NumberText::hexDigit(text.at(i).unicode());
        if (digit < 0)
            return std::nullopt;
        // Positions 1 and 2 fill index 0, 3 and 4 index 1, 5 and 6 index 2. For "#1a0000" the
        // first component becomes 1, then 1 * 16 + 10 = 26.
        components[(i - 1) / 2] = components[(i - 1) / 2] * 16 + digit;
    }
    return view::Color::rgb8(components[0], components[1], components[2]);
}

} // namespace

CardContext CardContext::inert(Scope scope, CardWidth width, const Style& style)
{
    return CardContext(
        std::move(scope), width, style.accent, style.compact, {}, [](const QString&, const JSONObject&) {},
        [](const QString&) {}, [](const QUrl&) {}, [](const QString&, const QStringList&, const JSONValue&) {});
}

CardContext::Style CardContext::style(const JSONValue& value)
{
    Style result;
    const JSONValue* style = value.member(QStringLiteral("style"));
    if (!style || !style->isObject())
        return result;
    if (const std::optional<QString> accent = (*style)[QStringLiteral("accent")].stringValue())
        result.accent = hexColor(*accent);
    result.compact = (*style)[QStringLiteral("density")].stringValue() == QStringLiteral("compact");
    return result;
}

CardContext::WriteCall CardContext::declaredStateOnly(const JSONValue& document, WriteCall write)
{
    const JSONValue* state = document.member(QStringLiteral("state"));
    // Copied into the returned writer, which can be called after the document is gone. Without a
    // "state" object the copy is empty and every write is refused.
    JSONObject declared = state && state->objectValue() ? *state->objectValue() : JSONObject();
    return [declared = std::move(declared), write = std::move(write)](const QString& key, const QStringList& path,
                                                                      const JSONValue& value) {
        if (!declared.contains(key)) {
            qCWarning(lcCards) << "A card tried to write the state key" << key << "that the app does not declare";
            return;
        }
        if (write)
            write(key, path, value);
    };
}

QString CardContext::text(const JSONValue* value) const
{
    return text(value, scope);
}

QString CardContext::text(const JSONValue* value, const Scope& scope)
{
    static const QString dash = QStringLiteral("—");
    if (!value)
        return dash;
    const std::optional<QString> source = value->stringValue();
    // Only texts are evaluated; other values are shown as they stand. An evaluation that yields
    // null ends in the dash below.
    const JSONValue shown = source ? Bindings::evaluate(*source, scope) : *value;
    return shown.isNull() ? dash : shown.plainText();
}

QStringList CardContext::errorLines(QStringList actionNames) const
{
    QStringList lines;
    actionNames.removeDuplicates();
    for (const QString& name : Unicode::sortedByCodePoints(actionNames)) {
        // A name without a message adds no line, so the result can be shorter than the list of
        // names.
        const auto message = errors.constFind(name);
        if (message != errors.constEnd())
            lines.append(*message);
    }
    return lines;
}
} // namespace merrowby
