/*
 * Draws a button part and carries out its press. Drawing goes through a build closure that holds
 * the part in a shared pointer, so the press and dialog closures can use it after drawing is over.
 * A press opens the popover, asks for confirmation or calls run(), which hands an answer id or an
 * action name to the context's callbacks. Failures come back by action name through the context,
 * and the next drawing shows them as a note under the button.
 */
#include "core/cards/ButtonPart_p.h"
#include "core/cards/CardButtonStyle_p.h"
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/Design.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/PartView.h"
#include "core/cards/Shortcuts.h"
#include "core/expr/Bindings.h"
#include "core/text/Unicode.h"

namespace merrowby {

namespace {

using namespace view;

// Texts of this many characters or more get break opportunities.
constexpr qsizetype softBreakLength = 25;

// "button" and "confirm" read the same way.
QString shownText(const JSONObject& part, const QString& key, const Scope& scope)
{
    // Null becomes a dash so the control never loses its text. For "confirm" the dash is harmless:
    // a part without that key still gets a dialog title, but its press never opens the dialog.
    const JSONValue value = PartValues::evaluated(part, key, scope);
    return value.isNull() ? QStringLiteral("—") : value.plainText();
}

} // namespace

std::optional<QString> ButtonPart::action(const JSONObject& part)
{
    // Read without a scope, so the name is the text as written. It must stay that way, because
    // drawButton looks up errors and unavailability under this same name.
    return PartValues::literal(part, QStringLiteral("on"));
}

QString ButtonPart::label() const
{
    return shownText(part, QStringLiteral("button"), context.scope);
}

std::optional<QString> ButtonPart::icon() const
{
    return PartValues::evaluated(part, QStringLiteral("icon"), context.scope).stringValue();
}

bool ButtonPart::disabled() const
{
    return PartValues::evaluated(part, QStringLiteral("disabled"), context.scope).isTruthy();
}

JSONObject ButtonPart::arguments() const
{
    const JSONValue args = part.value(QStringLiteral("args"));
    // Expressions inside "args" take the scope's values at the time of this call, so calling it on
    // press and calling it while drawing may give different results.
    const JSONValue resolved = Bindings::resolveDeep(args, context.scope);
    const JSONObject* object = resolved.objectValue();
    return object ? *object : JSONObject();
}

void ButtonPart::run() const
{
    // "submit" wins over "on". The return stands outside the handler check, so a part with both
    // keys doesn't fall back to its action when no onSubmit is set.
    if (const std::optional<QString> submit = PartValues::literal(part, QStringLiteral("submit"))) {
        if (context.onSubmit)
            context.onSubmit(*submit);
        return;
    }
    if (const std::optional<QString> name = action(part)) {
        if (context.onAction)
            context.onAction(*name, arguments());
    }
}

View ButtonLabel::body() const
{
    // An empty icon name counts as no icon, so an icon-only button without one still shows its
    // text. Stacking is tested before icon-only and wins when both are set.
    const bool hasIcon = icon && !icon->isEmpty();
    if (hasIcon && stacked) {
        return vstack(HAlign::Center, 4,
                      {symbol(*icon).font(Font::system(TextStyle::Title2)).accessibilityHidden(),
                       view::text(text).multilineTextAlignment(TextAlignment::Center)})
            .padding(EdgesVertical, 4);
    }
    if (hasIcon && iconOnly)
        return symbol(*icon).accessibilityLabel(text);
    if (hasIcon)
        return hstack(VAlign::Center, 6, {symbol(*icon).accessibilityHidden(), view::text(text)});
    return view::text(text);
}

View OptionalFont::body(const View& content) const
{
    return font ? content.font(*font) : content;
}

View PopoverParts::body(const View& content) const
{
    if (!parts)
        return content;
    // The popover's parts are laid out on their own, not in the row or cell that holds the button.
    // Flags left set here would make them draw as row actions, stretch to a cell or leave their
    // errors to a row that doesn't show them.
    CardContext inner = context;
    inner.isListRow = false;
    inner.isRowAction = false;
    inner.errorsShownByRow = false;
    inner.fillsCell = false;
    inner.insetGroupList = false;
    inner.fillsHeight = false;
    inner.fillsTall = false;
    inner.widestLeadingNumber.reset();

    std::vector<View> children;
    children.reserve(parts->size());
    for (const JSONValue& child : *parts)
        children.push_back(PartView{child, inner}.body());
    // The two environment values are set back to false for the same reason as the flags above:
    // they describe the place of the button, not that of the popover's content.
    const View stack = vstack(HAlign::Leading, Design::gap(QStringLiteral("s"), context.compact), std::move(children))
                           .padding(padding)
                           .environment(CardEnvironment::cellTrailing, false)
                           .environment(CardEnvironment::fieldLabelHidden, false);
    Frame frame;
    frame.width = width;
    frame.maxHeight = maxHeight;
    const View popover = scroll(stack, true, false, true).frame(frame).tint(context.accent);
    return content.popover(isPresented, popover, Edge::Bottom);
}

namespace {

// The part is shared by the closures of its view rather than copied into each of them.
View drawButton(const std::shared_ptr<const ButtonPart>& shared, BuildScope& scope)
{
    const ButtonPart& self = *shared;
    const JSONObject& part = self.part;
    const CardContext& context = self.context;
    const Environment& env = scope.environment();

    // The three states are kept under their names between drawings, so each name must stay
    // distinct within this button.
    State<bool> confirming = scope.state<bool>(QStringLiteral("confirming"), false);
    State<bool> showingPopover = scope.state<bool>(QStringLiteral("showingPopover"), false);
    State<bool> focused = scope.state<bool>(QStringLiteral("focused"), false);
    const bool rowHovered = env.valueOr<bool>(CardEnvironment::listRowHovered, false);
    const bool voiceOver = env.valueOr<bool>(CardEnvironment::voiceOver, false);
    const bool inFooter = env.valueOr<bool>(CardEnvironment::inCardFooter, false);

    const std::optional<QString> action = ButtonPart::action(part);
    std::optional<QString> error;
    std::optional<QString> unavailable;
    // Both notes are found by action name, so buttons that share an action show the same error,
    // and a button without "on" shows neither.
    if (action) {
        if (auto found = context.errors.constFind(*action); found != context.errors.constEnd())
            error = *found;
        if (auto found = context.unavailable.constFind(*action); found != context.unavailable.constEnd())
            unavailable = *found;
    }
    const std::optional<QString> style = PartValues::literal(part, QStringLiteral("style"));
    const std::optional<QString> size = PartValues::literal(part, QStringLiteral("size"));
    const bool stacked = PartValues::literal(part, QStringLiteral("layout")) == QStringLiteral("stacked");
    const bool destructive = style == QStringLiteral("destructive");
    // Stacked buttons grow even without "grow". A row action never takes the full width, whatever
    // the part asks for, since both results below exclude it.
    const bool grows = context.fillsCell || PartValues::isTrue(part, QStringLiteral("grow")) || stacked;
    const bool inCell = context.fillsCell && !context.isRowAction;
    const bool fullWidth = grows && !context.isRowAction;
    const bool blocked = self.disabled() || unavailable.has_value();
    const QString label = self.label();

    // The label.
    std::optional<Font> sizeFont;
    // Other sizes, and none, leave the font empty, and OptionalFont then passes the label through
    // untouched.
    if (size == QStringLiteral("s") || size == QStringLiteral("l"))
        sizeFont = Design::sizeFont(size, Design::scaled(TextStyle::Body)).withWeight(Weight::medium);
    Frame labelFrame;
    if (fullWidth)
        labelFrame.maxWidth = infinity;
    if (size == QStringLiteral("l"))
        labelFrame.minHeight = 22;
    // Only a stacked label outside a cell may take two lines. Inside a cell the label stays on one
    // line and may shrink further, to 0.7 of its size instead of 0.85.
    const View labelView =
        OptionalFont{sizeFont}
            .body(
                ButtonLabel{label, self.icon(), PartValues::isTrue(part, QStringLiteral("icon_only")), stacked}.body())
            .lineLimit(stacked && !inCell ? 2 : 1)
            .minimumScaleFactor(inCell ? 0.7 : 0.85)
            .frame(labelFrame);

    // The control.
    View control;
    const bool asksOrSubmits = part.contains(QStringLiteral("submit")) || part.contains(QStringLiteral("confirm"));
    // A widget's button gets its action and arguments now, while drawing, not on press. Parts that
    // submit or confirm need the press handler below, and blocked buttons or those in a scope with
    // an "item" also take the ordinary path.
    if (context.inWidget && context.widgetButton && action && !blocked && !asksOrSubmits
        && !context.scope.root(QStringLiteral("item"))) {
        control = context.widgetButton(*action, self.arguments(), labelView);
    } else {
        const bool hasPopover = part.contains(QStringLiteral("popover"));
        const bool hasConfirm = part.contains(QStringLiteral("confirm"));
        // A popover comes before a confirmation, and either one keeps the press from running
        // anything directly. Capturing the shared pointer keeps the part alive for presses that
        // come after drawButton has returned.
        auto press = [shared, hasPopover, hasConfirm, showingPopover, confirming] {
            if (hasPopover)
                showingPopover.set(!showingPopover.get());
            else if (hasConfirm)
                confirming.set(true);
            else
                shared->run();
        };
        control = button(labelView, press, destructive ? ButtonRole::Destructive : ButtonRole::None);
    }

    // Its look.
    const ControlSizing sizing{ControlSizing::fromPartSize(size)};
    // Row actions keep to a plain look and ignore "primary"; only "destructive" changes them, to
    // red.
    if (context.isRowAction) {
        control =
            control.buttonStyle(ButtonStyle::plain()).foreground(destructive ? Color::hue(Hue::Red) : Color::tint());
    } else if (style == QStringLiteral("plain")) {
        control = sizing.body(control.buttonStyle(ButtonStyle::plain()).foreground(Color::tint()));
    } else {
        const CardButtonStyle::Kind kind = style == QStringLiteral("primary") ? CardButtonStyle::Kind::Primary
                                           : destructive                      ? CardButtonStyle::Kind::Destructive
                                                                              : CardButtonStyle::Kind::Standard;
        control = sizing.body(
            control.buttonStyle(CardButtonStyle{kind, inCell ? ButtonPart::cellRadius : ButtonPart::radius}.style()));
    }
    if (fullWidth) {
        Frame frame;
        frame.maxWidth = infinity;
        control = control.frame(frame);
    }
    const std::optional<QString> keys = PartValues::literal(part, QStringLiteral("keys"));
    control = Shortcut{keys, context.reservedKeys}.body(control.help(label)).focused(focused.binding());

    // The button row, with its key caps.
    std::vector<View> row{control};
    // A JSON boolean in "show_keys" decides; without one, key caps show only in a card footer. So
    // false hides them even there.
    const bool showKeys = part.value(QStringLiteral("show_keys")).boolValue().value_or(inFooter);
    if (showKeys && Shortcuts::parse(keys))
        row.push_back(KeyCombo{*keys}.body().accessibilityHidden());
    // Disabling covers the button and its key caps but not the note added later, which tells why
    // the button is unavailable.
    View buttonRow = hstack(VAlign::Center, 4, std::move(row)).disabled(blocked);
    if (context.isRowAction) {
        // A row action stays visible while its question or popover is open, even when the pointer
        // has left the row, and also when it has an error to show.
        const bool revealed =
            confirming.get() || error || showingPopover.get() || focused.get() || rowHovered || voiceOver;
        // Zero opacity keeps the button's place, so the row doesn't shift on hover. Hit testing
        // goes off with it, or an unseen button could still be pressed.
        if (!revealed)
            buttonRow = buttonRow.opacity(0).allowsHitTesting(false);
    }
    const JSONValue* popover = part.find(QStringLiteral("popover"));
    std::optional<JSONArray> popoverParts;
    if (popover && popover->isArray())
        popoverParts = *popover->arrayValue();
    buttonRow = PopoverParts{popoverParts, context, showingPopover.binding()}.body(buttonRow);
    // The dialog's button calls run(), so the arguments are evaluated when the user confirms, not
    // when the question opens.
    buttonRow = buttonRow.confirmationDialog(
        shownText(part, QStringLiteral("confirm"), context.scope), confirming.binding(),
        {DialogAction{label, [shared] { shared->run(); }, destructive ? ButtonRole::Destructive : ButtonRole::None}});

    // The note under it.
    std::vector<View> children{buttonRow};
    // Unavailability is shown before an error when both exist. It is cut to one line, while an
    // error wraps to its full height. A row that shows errors itself gets neither note here.
    if (!context.errorsShownByRow) {
        const Font noteFont = Design::fixed(ButtonPart::noteSize, Weight::regular);
        if (unavailable)
            children.push_back(text(*unavailable).font(noteFont).foreground(Color::secondary()).lineLimit(1));
        else if (error)
            children.push_back(text(*error).font(noteFont).foreground(Color::hue(Hue::Red)).fixedSize(false, true));
    }
    return vstack(HAlign::Leading, ButtonPart::spacing, std::move(children));
}

} // namespace

View ButtonPart::body() const
{
    // The closure owns a copy of the part because body() is often called on a temporary, which is
    // gone by the time the closure runs.
    return build(
        [self = std::make_shared<const ButtonPart>(*this)](BuildScope& scope) { return drawButton(self, scope); });
}

QString softBreaks(const QString& text)
{
    // The bounds include both ends of the text, so 25 characters give 26 bounds. The signed cast
    // keeps the subtraction from wrapping round if the list is empty.
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    if (qsizetype(bounds.size()) - 1 < softBreakLength)
        return text;
    QString out;
    // A quarter extra is only a guess at the number of breaks; the string still grows when there
    // are more.
    out.reserve(text.size() + text.size() / 4);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const QStringView character = QStringView(text).mid(bounds[i], bounds[i + 1] - bounds[i]);
        out += character;
        // Whole graphemes are compared, so a separator carrying a combining mark gets no break.
        // "core/cards/ButtonPart_p.h" has exactly 25 characters and gets four breaks: after both
        // slashes, the underscore and the dot.
        if (character == u"_" || character == u"/" || character == u".")
            out += QChar(0x200B);
    }
    return out;
}
} // namespace merrowby
