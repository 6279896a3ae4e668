/*
 * Turns an app's face into what its tray item draws: a pill when StatusColours gives colours,
 * otherwise the plain form. Name and label are made drawable and bounded before anything is
 * measured or joined from them. The pill's last width and label shape travel from one call to the
 * next in the caller's Memory, so each item needs its own.
 */
#include "core/shell/StatusItemLook.h"

#include "core/shell/AppViews.h"
#include "core/shell/RecordingIndicator.h"
#include "core/text/DrawableText.h"
#include "core/view/Symbols.h"

#include <cmath>

namespace merrowby {

namespace {

// One line of outside text: control and bidi characters shown, not obeyed, and a bounded length.
QString line(const QString& text, int max)
{
    // The cap comes last, so it bounds the text as it will be drawn, including what making it
    // drawable adds.
    return Graphemes::capped(Unicode::drawable(text, false), max);
}

} // namespace

QString StatusItemLook::toolTipTitle() const
{
    return name;
}

// Only the body goes through markup; the title is handed over as plain text.
QString StatusItemLook::toolTipBody() const
{
    return TrayText::markup(label);
}

// "12:05" and "12:06" both give "00:00", so a pill treats them as alike. "9:59" gives "0:00" and
// "10:00" gives "00:00", which counts as a new shape.
QString StatusItemLook::shapeOf(const QString& label)
{
    QString shape;
    shape.reserve(label.size());
    // By code point, so a number outside the basic plane counts once.
    for (const char32_t c : label.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Number_DecimalDigit || category == QChar::Number_Letter
            || category == QChar::Number_Other)
            shape += u'0';
        else
            shape += QString::fromUcs4(&c, 1);
    }
    return shape;
}

std::optional<QString> StatusItemLook::liveSymbol(const AppFace& app)
{
    const std::optional<MenubarStatus> status = app.menubarStatus();
    // A name without a symbol counts as no live icon, so the callers fall back to the app's own
    // symbol.
    if (status && status->icon && view::Symbols::exists(*status->icon))
        return status->icon;
    return std::nullopt;
}

QString StatusItemLook::appSymbol(const AppFace& app)
{
    const QString name = AppIcon::symbolOf(app.document);
    return view::Symbols::exists(name) ? name : QString();
}

StatusItemLook StatusItemLook::of(const AppFace& app, const PlainStatus& plain, Memory& memory, const Measure& measure,
                                  view::ColorScheme scheme)
{
    StatusItemLook look;
    look.name = line(app.name(), maxNameLength);
    const std::optional<MenubarStatus> status = app.menubarStatus();
    look.label = status ? line(status->label, MenubarStatus::maxLength) : QString();
    look.colours = StatusColours::of(app, plain, scheme);
    const std::optional<QString> live = liveSymbol(app);

    // This branch returns by itself. The plain form below resets the memory, so a pill that comes
    // back later is measured from nothing.
    if (look.colours && status) {
        look.pill = true;
        const QString shape = shapeOf(look.label);
        // The reset must come before the maximum is taken below, or a shorter label would keep the
        // width of the longer one before it.
        if (shape != memory.pillShape) {
            memory.pillWidth = 0;
            memory.pillShape = shape;
        }
        look.symbol = live ? *live : appSymbol(app);
        const double gap = look.label.isEmpty() ? 0 : iconGap;
        // Without a measuring function the label counts as 0 wide, leaving the padding and the
        // icon.
        const double title = look.label.isEmpty() || !measure.title ? 0 : measure.title(look.label);
        double width = title + 2 * pillPadding;
        if (!look.symbol.isEmpty())
            width += measure.icon + gap;
        // A label 20.3 wide gives 20.3 + 14 + 13 + 4 = 51.3, rounded up to 52. If the next tick
        // measures 19.1, that makes 51, and the remembered 52 is kept.
        look.pillWidth = std::max(std::ceil(width), memory.pillWidth);
        memory.pillWidth = look.pillWidth;
        look.accessibleLabel = look.label.isEmpty() ? look.name : look.name + QStringLiteral(": ") + look.label;
        return look;
    }

    // The plain form.
    memory = Memory();
    look.symbol = live ? *live : appSymbol(app);
    // Unlike a pill, which may go without an icon, the plain form falls back to a fixed symbol.
    if (look.symbol.isEmpty())
        look.symbol = QStringLiteral("square.stack");
    if (status) {
        look.tone = toneColour(status->tone);
        QStringList parts;
        if (look.tone)
            parts << QStringLiteral("●");
        if (!look.label.isEmpty())
            parts << look.label;
        // Joining only the parts that exist leaves no stray space when the dot or the label is
        // missing.
        look.plainText = parts.join(u' ');
    }
    look.accessibleLabel = look.name;
    return look;
}

} // namespace merrowby
