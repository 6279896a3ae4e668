/*
 * Works out a pop-out's settings, size, place and tab from the values passed in, without reading
 * settings or touching a window. style() yields the width and bare flag that contentSize() takes,
 * and the resulting size can go to mouseScreenOrigin(). sizeRules() holds a frame to its minimum,
 * and resizedBubble() ends in it so that a dragged bubble obeys the same limit. frameText() and
 * readFrame() are a pair and must keep to one format.
 */
#include "core/shell/PopOut.h"

#include "core/text/NumberText.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace {

// For the app "notes" and the field "bare" this gives "popOut.notes.bare". Values are stored under
// this exact text, so another spelling would no longer find those already saved.
QString key(const QString& app, const char* field)
{
    return QStringLiteral("popOut.") + app + QLatin1Char('.') + QLatin1String(field);
}

} // namespace

QString PopOut::pinnedKey(const QString& app)
{
    return key(app, "pinned");
}

QString PopOut::bareKey(const QString& app)
{
    return key(app, "bare");
}

QString PopOut::frameKey(const QString& app)
{
    return key(app, "frame");
}

QString PopOut::tabKey(const QString& app)
{
    return key(app, "tab");
}

double PopOut::windowWidth(CardWidth width)
{
    return width.points() + 2 * padding;
}

// Null when either level is absent. The entry belongs to `document`, so the pointer must not be
// used after the document is gone.
const JSONValue* PopOut::floatingEntry(const JSONValue& document)
{
    const JSONValue* views = document.member(QStringLiteral("views"));
    return views ? views->member(QStringLiteral("floating")) : nullptr;
}

PopOut::Style PopOut::style(const JSONValue& document, std::optional<bool> storedPinned, std::optional<bool> storedBare,
                            bool quick)
{
    const JSONValue* floating = floatingEntry(document);
    // A floating entry that is no object has no members: the defaults hold.
    const auto member = [&](const char* name) -> const JSONValue* {
        return floating ? floating->member(QLatin1String(name)) : nullptr;
    };
    Style style;
    // A text that names no known width becomes CardWidth::Default; a missing or non-text width
    // leaves the style's initial value.
    if (const JSONValue* width = member("width"))
        if (const std::optional<QString> text = width->stringValue())
            style.width = CardWidth::fromRaw(*text).value_or(CardWidth::Default);
    // The optional is tested for presence, not for its value: a stored false beats a "pin" of
    // true, while `quick` beats even a stored false.
    if (quick)
        style.pinned = true;
    else if (storedPinned)
        style.pinned = *storedPinned;
    else if (const JSONValue* pin = member("pin"))
        style.pinned = pin->boolValue() == true;
    // `quick` has no say here, and a stored false keeps the header even when the document asks for
    // "none".
    if (storedBare)
        style.bare = *storedBare;
    else if (const JSONValue* chrome = member("chrome"))
        style.bare = chrome->stringValue() == QStringLiteral("none");
    return style;
}

QString PopOut::frameText(const Rect& frame)
{
    // Fifteen significant digits keep 0.1 as "0.1" instead of exposing its binary rounding, and
    // QString::number ignores the user's locale, so no decimal comma can clash with the
    // separators.
    const auto n = [](double v) { return QString::number(v, 'g', 15); };
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(n(frame.x), n(frame.y), n(frame.width), n(frame.height));
}

Rect PopOut::readFrame(const QString& text)
{
    // The pattern checks only braces, commas and spacing. "{{a, 2}, {3, 4}}" matches it and is
    // turned down by the number reading below.
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*\{\s*\{\s*([^,{}\s]+)\s*,\s*([^,{}\s]+)\s*\}\s*,\s*\{\s*([^,{}\s]+)\s*,\s*([^,{}\s]+)\s*\}\s*\}\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return {};
    double values[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> value = NumberText::readWhole(match.capturedView(i + 1));
        if (!value || !std::isfinite(*value))
            return {};
        values[i] = *value;
    }
    return {values[0], values[1], values[2], values[3]};
}

Size PopOut::contentSize(CardWidth width, bool bare, bool bubble, const Measured& measured)
{
    if (bare && bubble)
        return {bubbleSide, bubbleSide};
    // The height is clamped before the padding is added. Under a header, a measured 900 becomes
    // 680 and the window 682; a bare card of 40 becomes 60 and the window 62. A bubble that isn't
    // bare is sized like any other card.
    const double minimum = measured.wantsFill ? 520 : bare ? 60 : 120;
    const double maximum = bare ? 600 : 680;
    const double height = std::min(std::max(measured.height, minimum), maximum);
    return {windowWidth(width), height + 2 * padding};
}

PopOut::SizeRules PopOut::sizeRules(Size frame, bool bare, bool bubble)
{
    // The shorter side decides: 300 by 200 becomes 200 square, and 80 by 50 is raised to 96.
    if (bubble) {
        const double side = std::max(bubbleMinimum, std::min(frame.width, frame.height));
        return {{bubbleMinimum, bubbleMinimum}, true, {side, side}};
    }
    // Only a lower limit applies, each side on its own: 300 by 500 under a header becomes 342 by
    // 500.
    const Size minimum = bare ? Size{120, 48} : Size{342, 120};
    return {minimum, false, {std::max(frame.width, minimum.width), std::max(frame.height, minimum.height)}};
}

Size PopOut::resizedBubble(Size before, Size after)
{
    // From 200 square, a drag to 260 by 200 gives 260, and one to 260 by 240 gives 240. The
    // comparison is exact, so an untouched side must arrive with the very same value.
    const bool wider = after.width != before.width, taller = after.height != before.height;
    const double side = wider && !taller   ? after.width
                        : taller && !wider ? after.height
                                           : std::min(after.width, after.height);
    return sizeRules({side, side}, true, true).size;
}

// Unlike selectedCard(), this doesn't fall back to the first tab, so the caller can tell that no
// stored choice holds.
std::optional<QString> PopOut::storedTab(const std::vector<AppTab>& tabs, const std::optional<QString>& stored)
{
    if (!stored)
        return std::nullopt;
    for (const AppTab& tab : tabs)
        if (tab.card == *stored)
            return stored;
    return std::nullopt;
}

std::optional<QString> PopOut::selectedCard(const std::vector<AppTab>& tabs, const std::optional<QString>& wanted,
                                            const std::optional<QString>& cardID)
{
    if (tabs.empty())
        return cardID;
    if (wanted)
        for (const AppTab& tab : tabs)
            if (tab.card == *wanted)
                return tab.card;
    return tabs.front().card;
}

Point PopOut::mouseScreenOrigin(Point pointer, const Rect& visible, Size size, bool nearPointer)
{
    // The origin is the bottom left corner, so going below the pointer also subtracts the height:
    // a pointer at (100, 500) and a size of 300 by 200 give (108, 292).
    Point origin = nearPointer ? Point{pointer.x + gap, pointer.y - gap - size.height}
                               : Point{visible.midX() - size.width * 0.5,
                                       visible.midY() - size.height * 0.5 + visible.height * 0.125};
    // The min comes last, so the right and top edges win for an oversized panel: 1200 wide on a
    // screen from 0 to 1000 starts at -200.
    origin.x = std::min(visible.maxX() - size.width, std::max(visible.minX(), origin.x));
    origin.y = std::min(visible.maxY() - size.height, std::max(visible.minY(), origin.y));
    return origin;
}

QStringList PopOut::withOpen(QStringList ids, const QString& id, bool open)
{
    // Removing first keeps the id from appearing twice and moves a reopened one to the end:
    // opening "a" in [a, b] gives [b, a].
    ids.removeAll(id);
    if (open)
        ids.append(id);
    return ids;
}

} // namespace merrowby
