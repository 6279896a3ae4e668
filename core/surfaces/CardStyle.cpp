#include "core/surfaces/CardStyle.h"

#include "core/catalogue/Catalogue.h"
#include "core/surfaces/MenubarStatus.h"

#include <QStringList>

namespace merrowby {

namespace {

// The fills that take black text and the fills that take white text; every other name is
// neither.
const QStringList& lightFills()
{
    static const QStringList names{"yellow", "mint", "cyan", "white"};
    return names;
}

const QStringList& darkFills()
{
    static const QStringList names{"blue", "indigo", "purple", "brown", "red", "bad", "accent", "black"};
    return names;
}

} // namespace

bool CardStyle::hardToRead(const QString& fill, const QString& text)
{
    if (text == fill)
        return true;
    if (text == u"white")
        return lightFills().contains(fill);
    if (text == u"black")
        return darkFills().contains(fill);
    return false;
}

QString CardStyle::autoText(const QString& fill)
{
    return lightFills().contains(fill) ? QStringLiteral("black") : QStringLiteral("white");
}

QString CardStyle::readableText(const QString& fill, const std::optional<QString>& text)
{
    if (!text || *text == u"auto" || hardToRead(fill, *text))
        return autoText(fill);
    return *text;
}

QString CardStyle::tileText(const std::optional<QString>& fill, const std::optional<QString>& text, bool inPoster)
{
    const QString base = fill.value_or(QStringLiteral("accent"));
    if (text && *text != u"auto")
        return readableText(base, text);
    if (text || inPoster)
        return autoText(base);
    return base == u"white" ? QStringLiteral("black") : QStringLiteral("white");
}

bool CardStyle::isPoster(const JSONValue* card)
{
    if (!card)
        return false;
    const JSONValue* style = card->member(QStringLiteral("style"));
    if (!style || !style->isObject())
        return false;
    const JSONValue* look = style->member(QStringLiteral("look"));
    return look && look->stringValue() == QStringLiteral("poster");
}

std::optional<CardStyle> CardStyle::posterOfStyle(const JSONValue* style, const Scope& scope)
{
    if (!style || !style->isObject())
        return std::nullopt;
    const JSONValue* look = style->member(QStringLiteral("look"));
    if (!look || look->stringValue() != QStringLiteral("poster"))
        return std::nullopt;
    const JSONValue* fillValue = style->member(QStringLiteral("fill"));
    const JSONValue* textValue = style->member(QStringLiteral("text_color"));
    const QString fill = (fillValue ? MenubarStatus::named(*fillValue, Catalogue::cardFills(), scope) : std::nullopt)
                             .value_or(defaultFill);
    const std::optional<QString> text =
        textValue ? MenubarStatus::named(*textValue, Catalogue::fillTexts(), scope) : std::nullopt;
    return CardStyle{fill, readableText(fill, text)};
}

std::optional<CardStyle> CardStyle::poster(const JSONValue* card, const Scope& scope)
{
    if (!card)
        return std::nullopt;
    return posterOfStyle(card->member(QStringLiteral("style")), scope);
}
} // namespace merrowby
