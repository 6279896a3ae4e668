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

View drawCell(const CellPart& self, BuildScope& scope)
{
    const JSONObject& part = self.part;
    const CardContext& context = self.context;

    const State<bool> confirming = scope.state<bool>(QStringLiteral("confirming"), false);
    const State<bool> hovering = scope.state<bool>(QStringLiteral("hovering"), false);
    const State<TickState> tick = scope.state<TickState>(QStringLiteral("tick"), TickState{});

    const std::optional<QString> onAction = PartValues::literal(part, QStringLiteral("on"));
    const std::optional<QString> onCheck = PartValues::literal(part, QStringLiteral("on_check"));
    const std::optional<bool> stored = self.storedCheck();
    const bool running = self.running();

    // A tick shows until the stored value changes or its run ends.
    TickState ticks = tick.get();
    if (ticks.ticked) {
        TickState next = ticks;
        if (stored.value_or(false) != ticks.storedAtTick || (ticks.sawRunning && !running)) {
            next.ticked.reset();
            next.sawRunning = false;
        } else if (running) {
            next.sawRunning = true;
        }
        if (next.ticked != ticks.ticked || next.sawRunning != ticks.sawRunning) {
            tick.set(next);
            ticks = next;
        }
    }
    // The shown check value (meaningful only with a "check" key).
    const bool shown = stored.has_value() && ticks.ticked.value_or(*stored);

    const bool tappable = onAction && !context.unavailable.contains(*onAction);
    const bool selected = CellPart::isSelected(part.find(QStringLiteral("selected")), context);
    const QString title = self.title();
    std::optional<QString> subtitle;
    if (const JSONValue* value = part.find(QStringLiteral("subtitle"))) {
        const QString shownSubtitle = context.text(value);
        if (!shownSubtitle.isEmpty())
            subtitle = shownSubtitle;
    }
    const Color accent = context.accent.value_or(Color::accent());

    std::vector<View> row;

    // The check mark.
    if (stored) {
        CheckMark mark;
        mark.on = shown;
        mark.round = PartValues::text(part, QStringLiteral("check_style"), context.scope) != QStringLiteral("square");
        mark.size = CellPart::checkSize;
        mark.label = title;
        mark.tint =
            selected ? Color::white()
                     : Design::hue(PartValues::text(part, QStringLiteral("check_hue"), context.scope)).value_or(accent);
        mark.ink = selected ? accent : Color::white();
        if (onCheck && !context.unavailable.contains(*onCheck)) {
            const bool newValue = !shown;
            mark.toggle = [part, context, running, newValue, tick, storedNow = stored.value_or(false),
                           name = *onCheck] {
                if (running)
                    return;
                TickState next = tick.get();
                next.ticked = newValue;
                next.storedAtTick = storedNow;
                next.sawRunning = false;
                next.tickedHere = true;
                tick.set(next);
                JSONObject args = arguments(part, context.scope);
                args.insert(QStringLiteral("value"), JSONValue(newValue));
                if (context.onAction)
                    context.onAction(name, args);
            };
        }
        row.push_back(mark.body());
    }

    // The leading slot.
    if (const JSONValue* leading = part.find(QStringLiteral("leading"))) {
        Frame frame;
        frame.minWidth = 20;
        if (leading->isObject()) {
            row.push_back(PartView{*leading, slotContext(context)}.body());
        } else {
            // A leading text is drawn as the icon part of that symbol.
            JSONObject icon;
            icon.insert(QStringLiteral("icon"), *leading);
            icon.insert(QStringLiteral("size"), QStringLiteral("l"));
            icon.insert(QStringLiteral("tone"), selected ? JSONValue() : JSONValue(QStringLiteral("accent")));
            row.push_back(IconPart{icon, slotContext(context)}.body().frame(frame));
        }
    }

    // The texts.
    {
        const bool done = shown;
        Text main;
        main.runs = {run(title)};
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
        Frame frame;
        frame.maxWidth = infinity;
        frame.alignment = Alignment::leading;
        row.push_back(vstack(HAlign::Leading, 1, std::move(lines)).frame(frame));
    }

    // The trailing slot.
    if (const JSONValue* trailing = part.find(QStringLiteral("trailing"))) {
        if (trailing->isObject()) {
            row.push_back(PartView{*trailing, slotContext(context)}
                              .body()
                              .environment(CardEnvironment::fieldLabelHidden, true)
                              .environment(CardEnvironment::cellTrailing, true)
                              .fixedSize());
        } else {
            row.push_back(text(context.text(trailing))
                              .font(Design::fixed(CellPart::noteSize, Weight::regular))
                              .foreground(selected ? Color::white() : Color::secondary())
                              .lineLimit(1));
        }
    }

    // The status dot.
    const std::optional<QString> status = PartValues::text(part, QStringLiteral("status"), context.scope);
    if (const std::optional<Color> tone = Design::tone(status, context.accent)) {
        Frame dot;
        dot.width = 8;
        dot.height = 8;
        row.push_back(circle()
                          .fill(selected ? Color::white() : *tone)
                          .frame(dot)
                          .accessibilityLabel(CellPart::statusLabel(*status)));
    }

    // The count pill.
    if (const std::optional<QString> count =
            CellPart::countText(PartValues::evaluated(part, QStringLiteral("count"), context.scope))) {
        row.push_back(
            text(*count)
                .font(Design::fixed(CellPart::noteSize, Weight::medium))
                .monospacedDigit()
                .padding(EdgeInsets{1, 6, 1, 6})
                .background(capsule().fill(selected ? Color::white().opacity(0.25) : Color::primary().opacity(0.08))));
    }

    // The accessory.
    const std::optional<QString> accessory = PartValues::text(part, QStringLiteral("accessory"), context.scope);
    if (accessory == QStringLiteral("chevron")) {
        row.push_back(symbol(QStringLiteral("chevron.right"))
                          .font(Font::system(11, Weight::semibold))
                          .foreground(selected ? Color::white().opacity(0.8) : Color::tertiary())
                          .accessibilityHidden());
    } else if (accessory == QStringLiteral("check")) {
        row.push_back(symbol(QStringLiteral("checkmark"))
                          .font(Font::system(12, Weight::semibold))
                          .foreground(selected ? Color::white() : Color::tint()));
    }

    Frame rowFrame;
    rowFrame.minHeight = CellPart::minimumHeight;
    rowFrame.alignment = Alignment::leading;
    View rowView = hstack(VAlign::Center, CellPart::spacing, std::move(row))
                       .frame(rowFrame)
                       .foreground(selected ? Color::white() : Color::primary());

    // The background reaches beyond the row without moving it.
    const EdgeInsets beyond{-4, -6, -4, -6};
    if (selected)
        rowView = rowView.background(shape(Shape{Design::rounded(8), Color::tint(), std::nullopt}).padding(beyond));
    else if (tappable && hovering.get())
        rowView = rowView.background(
            shape(Shape{Design::rounded(8), Color::primary().opacity(0.06), std::nullopt}).padding(beyond));
    rowView = rowView.onHover([hovering](bool inside) {
        if (hovering.get() != inside)
            hovering.set(inside);
    });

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
    if (asks)
        rowView = rowView.confirmationDialog(context.text(part.find(QStringLiteral("confirm"))), confirming.binding(),
                                             {DialogAction{title, runAction, ButtonRole::None}});

    // The note under the row: why it can't run here, else the error of its action.
    std::optional<QString> unavailable;
    if (onAction)
        if (auto found = context.unavailable.constFind(*onAction); found != context.unavailable.constEnd())
            unavailable = *found;
    if (!unavailable && stored && onCheck)
        if (auto found = context.unavailable.constFind(*onCheck); found != context.unavailable.constEnd())
            unavailable = *found;
    std::optional<QString> error;
    if (onAction)
        if (auto found = context.errors.constFind(*onAction); found != context.errors.constEnd())
            error = *found;
    if (!error && ticks.tickedHere && onCheck)
        if (auto found = context.errors.constFind(*onCheck); found != context.errors.constEnd())
            error = *found;

    std::vector<View> column{rowView};
    if (unavailable)
        column.push_back(noteLine(*unavailable, Color::secondary()).lineLimit(1));
    else if (error)
        column.push_back(noteLine(*error, Color::hue(Hue::Red)).fixedSize(false, true));
    return vstack(HAlign::Leading, 4, std::move(column));
}

} // namespace

QString CellPart::title() const
{
    return context.text(part.find(QStringLiteral("cell")));
}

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
    return Bindings::evaluate(QStringLiteral("$running.") + *onCheck, context.scope).isTruthy();
}

bool CellPart::isSelected(const JSONValue* selected, const CardContext& context)
{
    if (!selected)
        return false;
    if (const std::optional<QString> source = selected->stringValue())
        return Bindings::evaluate(*source, context.scope).isTruthy();
    const JSONObject* object = selected->objectValue();
    if (!object)
        return selected->isTruthy();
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
    if (!value || !is || value->isNull() || is->isNull())
        return false;
    if (value->isNumber() && is->isNumber())
        return *value->numberValue() == *is->numberValue();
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
    if (!std::isfinite(number) || number <= 0)
        return std::nullopt;
    if (number > 99)
        return QStringLiteral("99+");
    return QString::number(qint64(std::ceil(number)));
}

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

View CellPart::body() const
{
    return build([self = *this](BuildScope& scope) { return drawCell(self, scope); });
}
} // namespace merrowby
