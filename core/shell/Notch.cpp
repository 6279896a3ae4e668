/*
 * Places the notch panel on a screen and reads an app's compact view from its document. The
 * geometry functions work on plain rectangles whose y grows upward, so things hang from the
 * screen's maxY. The compact view is resolved against a scope, and isLive tells whether it can
 * change without new data.
 */
#include "core/shell/Notch.h"

#include "core/catalogue/Catalogue.h"
#include "core/expr/Bindings.h"
#include "core/expr/LiveNow.h"
#include "core/expr/Scope.h"
#include "core/surfaces/MenubarStatus.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace {

const JSONValue* notchView(const JSONValue& document)
{
    const JSONValue* views = document.isObject() ? document.member(QStringLiteral("views")) : nullptr;
    return views ? views->member(QStringLiteral("notch")) : nullptr;
}

// A text parsed and resolved in the scope (one that doesn't parse gives the empty text); any
// other value in its plain text form.
QString evaluatedText(const JSONValue& value, const Scope& scope)
{
    if (const std::optional<QString> text = value.stringValue()) {
        const Bindings::ParseResult parsed = Bindings::parse(*text);
        return parsed ? Bindings::resolve(*parsed.expression, scope).plainText() : QString();
    }
    return value.plainText();
}

} // namespace

namespace NotchGeometry {

Housing notch(const Rect& screen, const std::optional<Rect>& left, const std::optional<Rect>& right, double menuBar)
{
    // Areas 0 to 660 and 852 to 1512 leave a gap of 192, which becomes the housing's width. Areas
    // that touch or overlap leave none and fall through to the made-up housing.
    if (left && right && right->minX() > left->maxX()) {
        const double h = std::max(left->height, right->height);
        return {{left->maxX(), screen.maxY() - h, right->minX() - left->maxX(), h}, true};
    }
    const double h = std::max(menuBar, 24.0);
    return {{screen.midX() - madeUpWidth / 2, screen.maxY() - h, madeUpWidth, h}, false};
}

Rect window(const Rect& notch, const Rect& screen)
{
    // The shadow is added on both sides but only below, as the panel's top is the screen's edge:
    // the width is 460 + 48 = 508, and a housing 32 high gives 32 + 600 + 56 + 24 = 712.
    const double width = expandedWidth + 2 * shadow;
    const double height = notch.height + maxCardHeight + 56 + shadow;
    const double x = std::min(std::max(notch.midX() - width / 2, screen.minX()), screen.maxX() - width);
    return {x, screen.maxY() - height, width, height};
}

double compactWidth(double notchWidth, bool real, bool icon, bool label)
{
    // A made-up housing of 190 with a label gives 190 + 168 = 358; with nothing to show it takes
    // no width, while a real one keeps its own.
    if (icon || label)
        return notchWidth + 2 * wing;
    return real ? notchWidth : 0;
}

} // namespace NotchGeometry

bool NotchCompact::isLive(const JSONValue& document)
{
    const JSONValue* view = notchView(document);
    if (!view)
        return false;
    const JSONValue* label = view->member(QStringLiteral("label"));
    const JSONValue* tone = view->member(QStringLiteral("label_tone"));
    if (LiveNow::tick({label, tone}) != LiveNow::None)
        return true;
    const JSONValue* text = label ? label : tone;
    const std::optional<QString> written = text ? text->stringValue() : std::nullopt;
    return written && MenubarStatus::pipesIntoUntil(*written);
}

std::optional<NotchCompact> NotchCompact::of(const JSONValue& document, const Scope& scope)
{
    const JSONValue* view = notchView(document);
    // Having either member is enough, even when the label later resolves to an empty text.
    if (!view || (!view->member(QStringLiteral("icon")) && !view->member(QStringLiteral("label"))))
        return std::nullopt;
    NotchCompact compact;
    const JSONValue* label = view->member(QStringLiteral("label"));
    // Trimmed before the cut, so leading spaces don't use up the 12 characters.
    compact.label = Graphemes::capped((label ? evaluatedText(*label, scope) : QString()).trimmed(), maxLabel);
    if (const JSONValue* tone = view->member(QStringLiteral("label_tone")); tone && tone->isString()) {
        const QString word = evaluatedText(*tone, scope);
        // A word that isn't one of the catalogue's tones is dropped, leaving the tone unset.
        if (Catalogue::tones().contains(word))
            compact.tone = word;
    }
    compact.icon = NotchAlert::symbolName(view->member(QStringLiteral("icon")));
    // Without a usable icon of its own the view takes the document's icon, if that is a string.
    if (!compact.icon)
        compact.icon = document[QStringLiteral("icon")].stringValue();
    return compact;
}
} // namespace merrowby
