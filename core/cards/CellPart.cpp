/*
 * Draws one row of a card from its JSON and keeps the short-lived state of the pointer, the
 * question and the tick. body() hands a copy of the part to drawCell, which settles the tick
 * first, then collects the row's pieces from leading to trailing edge, and last wraps the row in
 * its highlight, its click and its note. Clicks leave the row through the context's onAction,
 * while results come back through the scope and the context's messages at the next drawing. The
 * selected flag goes to the pieces that change colour on a highlighted row.
 */
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/CellPart_p.h"
#include "core/cards/CheckMark_p.h"
#include "core/cards/Design.h"
#include "core/cards/IconPart_p.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/PartView.h"
#include "core/expr/Bindings.h"
#include "core/pipes/Formatters.h"
#include "core/text/Unicode.h"
#include "core/view/View.h"

#include <cmath>

namespace merrowby {

namespace {

using namespace view;

// What a tick leaves behind until the stored value catches up.
struct TickState {
    std::optional<bool> ticked; // the value just ticked
    bool storedAtTick = false;  // the stored value when it was ticked
    bool sawRunning = false;    // its action has been seen running since
    bool tickedHere = false;    // ticked at least once while the view lives
};

// Leading and trailing parts stand on their own: none of the row flags of the cell's place.
CardContext slotContext(CardContext context)
{
    context.widestLeadingNumber.reset();
    context.isListRow = false;
    context.isRowAction = false;
    context.fillsCell = false;
    context.insetGroupList = false;
    context.errorsShownByRow = false;
    return context;
}

// Bindings inside "args" are resolved when the action runs. An "args" that doesn't resolve to an
// object gives an empty object, so the host receives an object either way.
JSONObject arguments(const JSONObject& part, const Scope& scope)
{
    const JSONValue resolved = Bindings::resolveDeep(part.value(QStringLiteral("args")), scope);
    const JSONObject* object = resolved.objectValue();
    return object ? *object : JSONObject();
}

View noteLine(const QString& text, const Color& color)
{
    return view::text(text).font(Design::fixed(CellPart::noteSize, Weight::regular)).foreground(color);
}

// A tick shows until the stored value changes or its run ends.
TickState settledTick(const State<TickState>& tick, const std::optional<bool>& stored, bool running)
{
    TickState ticks = tick.get();
    if (ticks.ticked) {
        TickState next = ticks;
        // There are two ways to let go of the tick: the stored value has moved away from what it
        // was at the click, or the action was seen running and has stopped. Say the stored value
        // is false and a click ticks true. If the store turns true, the tick is dropped and the
        // stored true shows; if the run ends with false still stored, the mark falls back to
        // false. The sawRunning test matters because the action may not be running yet at the
        // first drawing after the click, and the tick would vanish at once.
        if (stored.value_or(false) != ticks.storedAtTick || (ticks.sawRunning && !running)) {
            next.ticked.reset();
            next.sawRunning = false;
        } else if (running) {
            next.sawRunning = true;
        }
        // This runs while the cell is being built, so the state is written when something differs
        // and not on each build.
        if (next.ticked != ticks.ticked || next.sawRunning != ticks.sawRunning) {
            tick.set(next);
            ticks = next;
        }
    }
    return ticks;
}

// A subtitle that comes out empty counts as none, so titleLines adds no blank second line and
// keeps the title's normal weight.
std::optional<QString> subtitleOf(const JSONObject& part, const CardContext& context)
{
    std::optional<QString> subtitle;
    if (const JSONValue* value = part.find(QStringLiteral("subtitle"))) {
        const QString shownSubtitle = context.text(value);
        if (!shownSubtitle.isEmpty())
            subtitle = shownSubtitle;
    }
    return subtitle;
}

// The check mark; with an action of its own a click ticks it at once and runs the action.
View checkMark(const CellPart& self, const State<TickState>& tick, bool stored, bool shown, bool running, bool selected,
               const QString& title, const std::optional<QString>& onCheck)
{
    const JSONObject& part = self.part;
    const CardContext& context = self.context;
    const Color accent = context.accent.value_or(Color::accent());
    CheckMark mark;
    mark.on = shown;
    // Any value but "square", a missing one included, gives the round mark.
    mark.round = PartValues::text(part, QStringLiteral("check_style"), context.scope) != QStringLiteral("square");
    mark.size = CellPart::checkSize;
    mark.label = title;
    // A selected row is filled with the tint colour, so the mark swaps its colours: white body,
    // accent ink. "check_hue" has no effect there.
    mark.tint = selected
                    ? Color::white()
                    : Design::hue(PartValues::text(part, QStringLiteral("check_hue"), context.scope)).value_or(accent);
    mark.ink = selected ? accent : Color::white();
    // Without "on_check", or while that action is unavailable, the mark is still drawn but gets no
    // toggle.
    if (onCheck && !context.unavailable.contains(*onCheck)) {
        // The new value is the opposite of what the mark shows, not of what is stored, so a click
        // on a mark with a pending tick reverses that tick.
        const bool newValue = !shown;
        mark.toggle = [part, context, running, newValue, tick, storedNow = stored, name = *onCheck] {
            // The flag is the one from the last drawing; while the action runs, further clicks
            // change neither the mark nor the host.
            if (running)
                return;
            TickState next = tick.get();
            next.ticked = newValue;
            next.storedAtTick = storedNow;
            next.sawRunning = false;
            next.tickedHere = true;
            // The state is written before the host is called, so the tick is in place whatever the
            // action does in response.
            tick.set(next);
            JSONObject args = arguments(part, context.scope);
            args.insert(QStringLiteral("value"), JSONValue(newValue));
            if (context.onAction)
                context.onAction(name, args);
        };
    }
    return mark.body();
}

View leadingSlot(const JSONValue& leading, const CardContext& context, bool selected)
{
    Frame frame;
    frame.minWidth = 20;
    // A part of its own keeps the size it asks for; the minimum width of 20 applies to the plain
    // symbol below, so that narrow and wide symbols leave the titles of neighbouring rows aligned.
    if (leading.isObject())
        return PartView{leading, slotContext(context)}.body();
    // A leading text is drawn as the icon part of that symbol.
    JSONObject icon;
    icon.insert(QStringLiteral("icon"), leading);
    icon.insert(QStringLiteral("size"), QStringLiteral("l"));
    icon.insert(QStringLiteral("tone"), selected ? JSONValue() : JSONValue(QStringLiteral("accent")));
    return IconPart{icon, slotContext(context)}.body().frame(frame);
}

// The title, struck through once done, over the subtitle.
View titleLines(const QString& title, const std::optional<QString>& subtitle, bool done, bool selected)
{
    Text main;
    main.runs = {run(title)};
    // Selection wins over done in both the strike and the colour: a done row that is selected
    // shows a plain white title.
    main.runs.front().strikethrough = done && !selected;
    main.color = selected ? Color::white() : done ? Color::secondary() : Color::primary();
    main.font = Design::scaled(TextStyle::Body);
    if (subtitle)
        main.weight = Weight::medium;
    std::vector<View> lines{text(main).lineLimit(2)};
    if (subtitle)
        lines.push_back(text(*subtitle)
                            .font(Design::fixed(CellPart::noteSize, Weight::regular))
                            .foreground(selected ? Color::white() : Color::secondary())
                            .lineLimit(2));
    // The title block takes all the spare width, which pushes the trailing part, dot, pill and
    // accessory to the far edge.
    Frame frame;
    frame.maxWidth = infinity;
    frame.alignment = Alignment::leading;
    return vstack(HAlign::Leading, 1, std::move(lines)).frame(frame);
}

View trailingSlot(const JSONValue& trailing, const CardContext& context, bool selected)
{
    // The part keeps its natural size, so the title block is the one that gives way. The two flags
    // tell the part that it sits at the end of a cell and that its field label is hidden.
    if (trailing.isObject())
        return PartView{trailing, slotContext(context)}
            .body()
            .environment(CardEnvironment::fieldLabelHidden, true)
            .environment(CardEnvironment::cellTrailing, true)
            .fixedSize();
    return text(context.text(&trailing))
        .font(Design::fixed(CellPart::noteSize, Weight::regular))
        .foreground(selected ? Color::white() : Color::secondary())
        .lineLimit(1);
}

// A status without a tone gives no dot. The label below reads *status once a tone is found, so
// this relies on Design::tone giving none for an absent status.
std::optional<View> statusDot(const JSONObject& part, const CardContext& context, bool selected)
{
    const std::optional<QString> status = PartValues::text(part, QStringLiteral("status"), context.scope);
    const std::optional<Color> tone = Design::tone(status, context.accent);
    if (!tone)
        return std::nullopt;
    Frame dot;
    dot.width = 8;
    dot.height = 8;
    return circle()
        .fill(selected ? Color::white() : *tone)
        .frame(dot)
        .accessibilityLabel(CellPart::statusLabel(*status));
}

std::optional<View> countPill(const JSONObject& part, const CardContext& context, bool selected)
{
    const std::optional<QString> count =
        CellPart::countText(PartValues::evaluated(part, QStringLiteral("count"), context.scope));
    if (!count)
        return std::nullopt;
    return text(*count)
        .font(Design::fixed(CellPart::noteSize, Weight::medium))
        .monospacedDigit()
        .padding(EdgeInsets{1, 6, 1, 6})
        .background(capsule().fill(selected ? Color::white().opacity(0.25) : Color::primary().opacity(0.08)));
}

std::optional<View> accessoryMark(const JSONObject& part, const CardContext& context, bool selected)
{
    // A word other than "chevron" or "check" gives no mark.
    const std::optional<QString> accessory = PartValues::text(part, QStringLiteral("accessory"), context.scope);
    if (accessory == QStringLiteral("chevron"))
        return symbol(QStringLiteral("chevron.right"))
            .font(Font::system(11, Weight::semibold))
            .foreground(selected ? Color::white().opacity(0.8) : Color::tertiary())
            .accessibilityHidden();
    if (accessory == QStringLiteral("check"))
        return symbol(QStringLiteral("checkmark"))
            .font(Font::system(12, Weight::semibold))
            .foreground(selected ? Color::white() : Color::tint());
    return std::nullopt;
}

// The row's highlight, selected or under the pointer; the background reaches beyond the row
// without moving it.
View highlighted(View rowView, bool selected, bool tappable, const State<bool>& hovering)
{
    // Negative padding enlarges the background by 4 above and below and 6 at each side: a row 28
    // high gets a highlight 36 high, while its layout keeps 28.
    const EdgeInsets beyond{-4, -6, -4, -6};
    if (selected)
        rowView = rowView.background(shape(Shape{Design::rounded(8), Color::tint(), std::nullopt}).padding(beyond));
    else if (tappable && hovering.get())
        rowView = rowView.background(
            shape(Shape{Design::rounded(8), Color::primary().opacity(0.06), std::nullopt}).padding(beyond));
    // The handler is attached to rows that can't be clicked too, so the hover state is already
    // right if the action becomes available under the pointer. It writes just on a change.
    return rowView.onHover([hovering](bool inside) {
        if (hovering.get() != inside)
            hovering.set(inside);
    });
}

// A click runs the row's action, after the question of its "confirm" when it has one.
View clickable(View rowView, const CellPart& self, const QString& title, const std::optional<QString>& onAction,
               bool tappable, const State<bool>& confirming)
{
    const JSONObject& part = self.part;
    const CardContext& context = self.context;
    // A row without "on" is not tappable, so nothing opens its dialog and the empty fallback name
    // is not sent to the host.
    const auto runAction = [part, context, name = onAction.value_or(QString())] {
        if (context.onAction)
            context.onAction(name, arguments(part, context.scope));
    };
    const bool asks = part.contains(QStringLiteral("confirm"));
    if (tappable) {
        rowView = button(rowView, [asks, confirming, runAction] {
                      if (asks)
                          confirming.set(true);
                      else
                          runAction();
                  }).buttonStyle(ButtonStyle::plain());
    }
    // The dialog's button carries the row's own title and runs the action directly; the click on
    // the row did no more than set confirming.
    if (asks)
        rowView = rowView.confirmationDialog(context.text(part.find(QStringLiteral("confirm"))), confirming.binding(),
                                             {DialogAction{title, runAction, ButtonRole::None}});
    return rowView;
}

// Gives none both when there is no action and when the action has no message, so callers can chain
// lookups without testing the name.
std::optional<QString> foundFor(const QHash<QString, QString>& messages, const std::optional<QString>& action)
{
    if (action)
        if (auto found = messages.constFind(*action); found != messages.constEnd())
            return *found;
    return std::nullopt;
}

// The note under the row: why it can't run here, else the error of its action.
View withNote(const View& rowView, const CardContext& context, const std::optional<QString>& onAction,
              const std::optional<QString>& onCheck, bool checks, bool tickedHere)
{
    // The row's own action is asked first; the reason of "on_check" is used when the row has a
    // check mark and "on" gave no reason.
    std::optional<QString> unavailable = foundFor(context.unavailable, onAction);
    if (!unavailable && checks)
        unavailable = foundFor(context.unavailable, onCheck);
    std::optional<QString> error = foundFor(context.errors, onAction);
    // Messages are stored by action name alone, so a list whose rows share one "on_check" would
    // show its error under every row. The tickedHere flag keeps it to rows ticked while their view
    // lives.
    if (!error && tickedHere)
        error = foundFor(context.errors, onCheck);

    std::vector<View> column{rowView};
    // At most one note is shown, and the reason for being unavailable wins over an error. That
    // reason is held to one line, while an error wraps to its full height.
    if (unavailable)
        column.push_back(noteLine(*unavailable, Color::secondary()).lineLimit(1));
    else if (error)
        column.push_back(noteLine(*error, Color::hue(Hue::Red)).fixedSize(false, true));
    return vstack(HAlign::Leading, 4, std::move(column));
}

View drawCell(const CellPart& self, BuildScope& scope)
{
    const JSONObject& part = self.part;
    const CardContext& context = self.context;

    const State<bool> confirming = scope.state<bool>(QStringLiteral("confirming"), false);
    const State<bool> hovering = scope.state<bool>(QStringLiteral("hovering"), false);
    const State<TickState> tick = scope.state<TickState>(QStringLiteral("tick"), TickState{});

    // Action names are read as written, without the scope, because they serve as keys into the
    // context's unavailable and errors messages.
    const std::optional<QString> onAction = PartValues::literal(part, QStringLiteral("on"));
    const std::optional<QString> onCheck = PartValues::literal(part, QStringLiteral("on_check"));
    const std::optional<bool> stored = self.storedCheck();
    const bool running = self.running();

    // The tick has to be settled before the shown value is worked out, or a tick the stored value
    // has overtaken would be drawn once more.
    const TickState ticks = settledTick(tick, stored, running);
    // The shown check value (meaningful only with a "check" key).
    const bool shown = stored.has_value() && ticks.ticked.value_or(*stored);

    // An unavailable row looks the same and carries a note, but gets no button and no hover
    // highlight.
    const bool tappable = onAction && !context.unavailable.contains(*onAction);
    const bool selected = CellPart::isSelected(part.find(QStringLiteral("selected")), context);
    const QString title = self.title();
    const std::optional<QString> subtitle = subtitleOf(part, context);

    // The order of the pushes below is the order on screen. A piece that is absent takes no place,
    // so the stack's spacing leaves no hole for it.
    std::vector<View> row;
    if (stored)
        row.push_back(checkMark(self, tick, *stored, shown, running, selected, title, onCheck));
    if (const JSONValue* leading = part.find(QStringLiteral("leading")))
        row.push_back(leadingSlot(*leading, context, selected));
    row.push_back(titleLines(title, subtitle, shown, selected));
    if (const JSONValue* trailing = part.find(QStringLiteral("trailing")))
        row.push_back(trailingSlot(*trailing, context, selected));
    if (std::optional<View> dot = statusDot(part, context, selected))
        row.push_back(std::move(*dot));
    if (std::optional<View> pill = countPill(part, context, selected))
        row.push_back(std::move(*pill));
    if (std::optional<View> accessory = accessoryMark(part, context, selected))
        row.push_back(std::move(*accessory));

    Frame rowFrame;
    rowFrame.minHeight = CellPart::minimumHeight;
    rowFrame.alignment = Alignment::leading;
    View rowView = hstack(VAlign::Center, CellPart::spacing, std::move(row))
                       .frame(rowFrame)
                       .foreground(selected ? Color::white() : Color::primary());
    // The order of these three steps matters. The highlight goes inside the button, so it belongs
    // to the clickable row; the note is added last and stays outside both, so it is neither
    // highlighted nor clickable.
    rowView = highlighted(std::move(rowView), selected, tappable, hovering);
    rowView = clickable(std::move(rowView), self, title, onAction, tappable, confirming);
    return withNote(rowView, context, onAction, onCheck, stored.has_value(), ticks.tickedHere);
}

} // namespace

QString CellPart::title() const
{
    return context.text(part.find(QStringLiteral("cell")));
}

// The presence of the key decides whether there is a mark, and the truth of its value decides
// whether it is on: a "check" that evaluates to something false still gives an unticked mark.
std::optional<bool> CellPart::storedCheck() const
{
    if (!part.contains(QStringLiteral("check")))
        return std::nullopt;
    return PartValues::evaluated(part, QStringLiteral("check"), context.scope).isTruthy();
}

bool CellPart::running() const
{
    const std::optional<QString> onCheck = PartValues::literal(part, QStringLiteral("on_check"));
    if (!onCheck)
        return false;
    // For an "on_check" of "save" this evaluates "$running.save"; the host reports a run by way of
    // the scope.
    return Bindings::evaluate(QStringLiteral("$running.") + *onCheck, context.scope).isTruthy();
}

bool CellPart::isSelected(const JSONValue* selected, const CardContext& context)
{
    if (!selected)
        return false;
    // A text is an expression to evaluate here, not a label, so its truth is that of the result
    // and not of the text being non-empty.
    if (const std::optional<QString> source = selected->stringValue())
        return Bindings::evaluate(*source, context.scope).isTruthy();
    const JSONObject* object = selected->objectValue();
    if (!object)
        return selected->isTruthy();
    // A member written as a text is resolved as a binding, and one that doesn't parse counts as
    // missing, which makes the row unselected. Other values are compared as they stand.
    const auto member = [&](const QString& key) -> std::optional<JSONValue> {
        const JSONValue* value = object->find(key);
        if (!value)
            return std::nullopt;
        if (const std::optional<QString> source = value->stringValue()) {
            const Bindings::ParseResult parsed = Bindings::parse(*source);
            if (!parsed)
                return std::nullopt;
            return Bindings::resolve(*parsed.expression, context.scope);
        }
        return *value;
    };
    const std::optional<JSONValue> value = member(QStringLiteral("value"));
    const std::optional<JSONValue> is = member(QStringLiteral("is"));
    // Two nulls don't match, so a row without an id is not selected while nothing has been chosen
    // yet.
    if (!value || !is || value->isNull() || is->isNull())
        return false;
    if (value->isNumber() && is->isNumber())
        return *value->numberValue() == *is->numberValue();
    // When the kinds differ, the plain texts decide, so a number can match a text that spells it
    // the same way.
    return value->plainText() == is->plainText();
}

std::optional<QString> CellPart::countText(const JSONValue& count)
{
    double number = 0;
    if (const std::optional<double> given = count.numberValue()) {
        number = *given;
    } else if (const std::optional<QString> text = count.stringValue()) {
        // The whole trimmed text read as a number, as a formatting pipe reads one: "1,000" is
        // no number and shows as written.
        const std::optional<double> read = Formatters::looseNumber(*text);
        if (!read) {
            const QString rest = Unicode::trimmed(*text);
            return rest.isEmpty() ? std::nullopt : std::optional<QString>(rest);
        }
        number = *read;
    } else {
        return std::nullopt;
    }
    // Texts read as numbers go through the same limits as real numbers, so "0" gives no pill just
    // as 0 does. The finite test also catches NaN, which the comparison with 0 would let through.
    if (!std::isfinite(number) || number <= 0)
        return std::nullopt;
    // The limit is tested before rounding: 99 shows "99", 99.5 shows "99+", and 0.2 shows "1". It
    // also keeps the conversion to an integer below in range.
    if (number > 99)
        return QStringLiteral("99+");
    return QString::number(qint64(std::ceil(number)));
}

// The result is what assistive technology reads for the dot, whose colour says nothing to it.
// statusDot asks for it once a tone is found, so an unknown status without a tone isn't announced
// as "Idle".
QString CellPart::statusLabel(const QString& status)
{
    if (status == QLatin1String("good"))
        return QStringLiteral("OK");
    if (status == QLatin1String("warn"))
        return QStringLiteral("Warning");
    if (status == QLatin1String("bad"))
        return QStringLiteral("Problem");
    if (status == QLatin1String("accent"))
        return QStringLiteral("Active");
    return QStringLiteral("Idle");
}

// The closure owns a copy because it may run after this object is gone: callers build a temporary
// CellPart and keep the view alone.
View CellPart::body() const
{
    return build([self = *this](BuildScope& scope) { return drawCell(self, scope); });
}
} // namespace merrowby
