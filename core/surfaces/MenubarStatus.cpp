#include "core/surfaces/MenubarStatus.h"

#include "core/catalogue/Catalogue.h"
#include "core/expr/Bindings.h"
#include "core/expr/LiveNow.h"
#include "core/expr/Scope.h"
#include "core/text/Unicode.h"

#include <QRegularExpression>

namespace merrowby {

namespace {

const QStringList& lightFills()
{
    static const QStringList names{"yellow", "mint", "cyan"};
    return names;
}

const QStringList& darkFills()
{
    static const QStringList names{"blue", "indigo", "purple", "brown", "red", "bad", "accent"};
    return names;
}

// The plain text of a value evaluated in the scope: a text is parsed and resolved (one that
// doesn't parse gives the empty text); any other value is taken as it is.
QString evaluatedText(const JSONValue& value, const Scope& scope)
{
    if (const std::optional<QString> text = value.stringValue())
        return Bindings::evaluate(*text, scope).plainText();
    return value.plainText();
}

const JSONValue* memberOf(const JSONValue& object, const char* key)
{
    return object.member(QString::fromLatin1(key));
}

bool isNonEmptyObject(const JSONValue& value)
{
    const JSONObject* object = value.objectValue();
    return object && !object->isEmpty();
}

} // namespace

namespace Graphemes {

QString prefix(const QString& text, qsizetype count)
{
    if (count <= 0)
        return {};
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    if (qsizetype(bounds.size()) - 1 <= count)
        return text;
    return text.left(bounds[size_t(count)]);
}

QString capped(const QString& text, qsizetype max)
{
    if (Unicode::graphemeCount(text) <= max)
        return text;
    return prefix(text, max - 1) + QStringLiteral("…");
}

} // namespace Graphemes

MenubarStatus MenubarStatus::make(QString label, std::optional<QString> tone, std::optional<QString> icon,
                                  std::optional<QString> fill, std::optional<QString> text)
{
    std::optional<QString> ink;
    if (fill) {
        if (text && *text != u"auto" && !hardToRead(*fill, *text))
            ink = text;
        else
            ink = autoText(*fill);
    }
    return MenubarStatus{std::move(label), std::move(tone), std::move(icon), std::move(fill), std::move(ink)};
}

std::optional<JSONValue> MenubarStatus::menubarView(const JSONValue& document)
{
    // Asked on every draw of a card: the keys and the empty view are made once.
    const JSONValue* views = isNonEmptyObject(document) ? document.member(QStringLiteral("views")) : nullptr;
    if (!views) {
        static const JSONValue empty{JSONObject{}};
        return empty;
    }
    if (!isNonEmptyObject(*views))
        return std::nullopt;
    if (const JSONValue* menubar = views->member(QStringLiteral("menubar")))
        return *menubar;
    return std::nullopt;
}

bool MenubarStatus::hasLabel(const JSONValue& document)
{
    const std::optional<JSONValue> view = menubarView(document);
    return view && isNonEmptyObject(*view) && memberOf(*view, "label");
}

QString MenubarStatus::inMenu(const JSONValue& document)
{
    if (const std::optional<JSONValue> view = menubarView(document)) {
        if (const JSONValue* mode = memberOf(*view, "in_menu")) {
            if (const std::optional<QString> text = mode->stringValue())
                return *text;
        }
    }
    return QStringLiteral("card");
}

std::optional<MenubarStatus> MenubarStatus::of(const JSONValue& document, const Scope& scope)
{
    const std::optional<JSONValue> view = menubarView(document);
    if (!view || !isNonEmptyObject(*view))
        return std::nullopt;
    const JSONValue* labelValue = memberOf(*view, "label");
    if (!labelValue)
        return std::nullopt;

    const QString label = Graphemes::capped(evaluatedText(*labelValue, scope), maxLength);

    std::optional<QString> tone;
    if (const JSONValue* value = memberOf(*view, "label_tone"); value && value->isString()) {
        const QString word = evaluatedText(*value, scope); // not trimmed
        if (Catalogue::tones().contains(word))
            tone = word;
    }

    std::optional<QString> fill;
    if (const JSONValue* value = memberOf(*view, "label_fill"))
        fill = named(*value, Catalogue::labelFills(), scope);
    if (fill == QStringLiteral("none"))
        fill.reset();

    std::optional<QString> icon;
    if (const JSONValue* value = memberOf(*view, "label_icon"); value && value->isString()) {
        const QString name = evaluatedText(*value, scope).trimmed();
        if (!name.isEmpty() && Unicode::graphemeCount(name) <= maxIconLength && !name.contains(u' '))
            icon = name;
    }

    std::optional<QString> text;
    if (fill) {
        if (const JSONValue* value = memberOf(*view, "label_text"))
            text = named(*value, Catalogue::labelTexts(), scope);
    }
    return make(label, tone, icon, fill, text);
}

std::optional<QString> MenubarStatus::named(const JSONValue& value, const QStringList& among, const Scope& scope)
{
    if (!value.isString())
        return std::nullopt;
    const QString word = evaluatedText(value, scope).trimmed();
    if (!among.contains(word))
        return std::nullopt;
    return word;
}

QString MenubarStatus::autoText(const QString& fill)
{
    return lightFills().contains(fill) ? QStringLiteral("black") : QStringLiteral("white");
}

bool MenubarStatus::hardToRead(const QString& fill, const QString& text)
{
    if (text == fill)
        return true;
    if ((text == u"green" && fill == u"good") || (text == u"red" && fill == u"bad")
        || (text == u"gray" && fill == u"neutral") || (text == u"orange" && fill == u"warn"))
        return true;
    if (text == u"white")
        return lightFills().contains(fill);
    if (text == u"black")
        return darkFills().contains(fill);
    return false;
}

bool MenubarStatus::pipesIntoUntil(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("\\|\\s*until\\b"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

bool MenubarStatus::isLive(const JSONValue& document)
{
    const std::optional<JSONValue> view = menubarView(document);
    if (!view)
        return false;
    for (const char* key : {"label", "label_tone", "label_fill", "label_text"}) {
        const JSONValue* value = memberOf(*view, key);
        if (!value)
            continue;
        if (LiveNow::tick({value}) != LiveNow::None)
            return true;
        if (const std::optional<QString> text = value->stringValue(); text && pipesIntoUntil(*text))
            return true;
    }
    return false;
}

namespace StatusItems {

QStringList shown(const QStringList& candidates, const std::optional<QStringList>& picked)
{
    if (!picked)
        return candidates.mid(0, limit);
    QStringList result;
    for (const QString& app : *picked) {
        if (result.size() >= limit)
            break;
        // A hand-edited list may name an app twice: it shows once and takes one place.
        if (candidates.contains(app) && !result.contains(app))
            result.append(app);
    }
    return result;
}

QStringList toggled(const QString& app, const QStringList& candidates, const std::optional<QStringList>& picked)
{
    QStringList list = shown(candidates, picked);
    if (list.contains(app)) {
        list.removeAll(app);
        return list;
    }
    if (list.size() >= limit || !candidates.contains(app))
        return list;
    list.append(app);
    return list;
}

} // namespace StatusItems
} // namespace merrowby
