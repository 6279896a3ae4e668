/*
 * Answers two questions for the surfaces that draw an app: which colour stands for it and which
 * card it shows now. Card lookup goes through AppFace, and posterLook combines it with the top of
 * the shared card stack, the card's style and the scope it is drawn in. The accent helpers build
 * on each other, from the id's hash through the document's style to the live status. Nothing is
 * cached, so each call reflects the face it is given.
 */
#include "core/shell/AppLook.h"

#include "core/cards/CardContext.h"
#include "core/shell/CardStacks.h"
#include "core/surfaces/CardStyle.h"

#include <array>

namespace merrowby {

const JSONValue* AppFace::cardOf(const JSONValue& document, const std::optional<QString>& cardID)
{
    const JSONValue* cards = document.member(QStringLiteral("cards"));
    const JSONArray* list = cards ? cards->arrayValue() : nullptr;
    if (!list || list->empty())
        return nullptr;
    // An id that matches nothing falls through to the default choice, so a stale id still shows a
    // card.
    if (cardID)
        for (const JSONValue& entry : *list)
            if (const JSONValue* id = entry.member(QStringLiteral("id")); id && id->stringValue() == *cardID)
                return &entry;
    // A card that takes parameters is only shown when something names it.
    for (const JSONValue& entry : *list)
        if (!entry.member(QStringLiteral("params")))
            return &entry;
    return &list->front();
}

const JSONValue* AppFace::card(const std::optional<QString>& cardID) const
{
    if (findCard)
        return findCard(cardID);
    return cardOf(document, cardID);
}

QString AppFace::name() const
{
    const JSONValue* name = document.member(QStringLiteral("name"));
    const std::optional<QString> text = name ? name->stringValue() : std::nullopt;
    // A name that is an empty text still counts as a name; only a missing or non-text one gives
    // way to the id.
    return text ? *text : id;
}

std::optional<MenubarStatus> AppFace::menubarStatus() const
{
    if (!valid)
        return std::nullopt;
    return MenubarStatus::of(document, scope);
}

namespace AppLook {

quint32 djb2(const QByteArray& bytes)
{
    quint32 h = 5381;
    // The cast keeps bytes above 0x7F positive where char is signed; without it, non-ASCII ids
    // would get another colour on such platforms.
    for (const char byte : bytes)
        h = h * 33 + quint8(byte);
    return h;
}

view::Color defaultAccent(const QString& id)
{
    static constexpr std::array<view::Hue, 7> hues{view::Hue::Blue,   view::Hue::Red,  view::Hue::Purple,
                                                   view::Hue::Orange, view::Hue::Teal, view::Hue::Indigo,
                                                   view::Hue::Green};
    // For the id "a" the hash is 5381 * 33 + 97 = 177670, and 177670 % 7 = 3 picks orange.
    // Reordering or extending the list recolours existing apps.
    return view::Color::hue(hues[djb2(id.toUtf8()) % hues.size()]);
}

view::Color accent(const QString& id, const JSONValue& document)
{
    return CardContext::style(document).accent.value_or(defaultAccent(id));
}

std::optional<view::Color> statusAccent(const AppFace& app)
{
    const std::optional<MenubarStatus> status = app.menubarStatus();
    if (!status || status->tone != QStringLiteral("accent"))
        return std::nullopt;
    return accent(app.id, app.document);
}

std::optional<PosterLook> posterLook(const AppFace& app, const std::optional<QString>& cardID, const CardStacks& stacks)
{
    if (!app.valid || app.changedOutside || app.changedFiles || app.needsSetup || app.needsSignIn)
        return std::nullopt;
    // An example preview has no card stack.
    std::optional<CardScreen> screen = app.hasStore ? stacks.top(app.id) : std::nullopt;
    // A stacked screen whose card the document no longer has is dropped here, so both the card and
    // the scope below go back to the plain ones.
    if (screen && !screen->shows(app.document))
        screen.reset();
    const JSONValue* card = app.card(screen ? std::optional<QString>(screen->card) : cardID);
    if (!CardStyle::isPoster(card))
        return std::nullopt;
    // The screen's own roots join the scope only when the card came from the stack, since that
    // card's style may bind to them.
    const Scope scope = screen ? app.scope.with(screen->scopeRoots()) : app.scope;
    return PosterLook::of(card->member(QStringLiteral("style")), scope, CardContext::style(app.document).accent);
}

} // namespace AppLook
} // namespace merrowby
