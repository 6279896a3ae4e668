/*
 * Draws one field of a card and turns what the user does in it into changes of the field's value.
 * A redraw enters at body, which equips a fresh FieldPart with the view's lasting FieldState and
 * some environment settings, then runs through content and control to the view for the field's
 * type. Callbacks hold copies of that FieldPart, and the copies share the FieldState, so a later
 * key or press still finds the current focus and number draft. Changes leave through methods such
 * as edit, commit, choose and slide. Dates travel as whole seconds since the epoch and times as
 * clock text, both read in the scope's time zone, and a clock time becomes a moment through at,
 * which settles changes of offset.
 */
#include "core/cards/CardButtonStyle_p.h"
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/CheckMark_p.h"
#include "core/cards/Design.h"
#include "core/cards/FieldChrome_p.h"
#include "core/cards/FieldPart_p.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/PopUpButton.h"
#include "core/cards/RowKeys_p.h"
#include "core/catalogue/Catalogue.h"
#include "core/text/Unicode.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// The field part's views: the control of each type and what stands around it.

namespace merrowby {

namespace {

using FieldValues::dash;
using view::View;

View caption(const QString& text)
{
    return view::text(text)
        .font(Design::fixed(FieldPart::captionSize, view::Weight::regular))
        .foreground(view::Color::secondary());
}

// The text a text, textarea or search field shows.
QString plainOf(const JSONValue& value)
{
    return value.plainText();
}

} // namespace

View FieldPart::body() const
{
    // Copied out so that the builder closure holds its own part and context and doesn't depend on
    // the FieldPart body was called on.
    const JSONObject drawnPart = part;
    const CardContext drawnContext = context;
    return view::build([drawnPart, drawnContext](view::BuildScope& scope) {
        // One FieldState is kept under this key behind a shared pointer. The FieldPart built on
        // each run, and the copies in its callbacks, thereby see the same editing flag and number
        // draft.
        const auto held = scope.stateWith<std::shared_ptr<FieldState>>(QStringLiteral("field"),
                                                                       [] { return std::make_shared<FieldState>(); });
        const view::Environment& env = scope.environment();
        // Filled in completely before use: the text and search views read state without checking
        // it for null, so state must be set before content is called.
        FieldPart field{drawnPart, drawnContext};
        field.state = held.get();
        field.labelHidden = env.valueOr<bool>(CardEnvironment::fieldLabelHidden, false);
        field.cellTrailing = env.valueOr<bool>(CardEnvironment::cellTrailing, false);
        field.rowKeys = env.valueOr<std::shared_ptr<RowKeys>>(CardEnvironment::rowKeys, nullptr);
        field.focusesSearch = env.valueOr<bool>(CardEnvironment::focusesSearch, false);
        field.state->redraw = held.notifier();
        field.state->drawn = FieldState::Drawn{drawnPart, drawnContext};
        field.observe();
        // The closure takes its own copy, because the local field ends with this builder run while
        // the disappearance comes later.
        return field.content().onDisappear([field] { field.flushTyping(); });
    });
}

// Stacks the control and at most one line of explanation below it. Both kinds of explanation are
// looked up under the field's change action, so a field without one shows neither.
View FieldPart::content() const
{
    // Only the control is disabled; the captions pushed below stay outside, so the reason a field
    // is unavailable isn't dimmed with it.
    std::vector<View> rows{FieldChrome::hiddenLabels(control(), labelHidden).disabled(disabled())};
    if (const std::optional<QString> action = changeAction()) {
        // A reason for being unavailable wins over an error: when the action has both, only the
        // reason is drawn. The reason is cut to one line, while the error keeps its full height
        // and can wrap.
        if (const auto reason = context.unavailable.constFind(*action); reason != context.unavailable.constEnd())
            rows.push_back(caption(*reason).lineLimit(1));
        else if (const auto error = context.errors.constFind(*action); error != context.errors.constEnd())
            rows.push_back(view::text(*error)
                               .font(Design::fixed(captionSize, view::Weight::regular))
                               .foreground(view::Color::hue(view::Hue::Red))
                               .fixedSize(false, true));
    }
    return view::vstack(view::HAlign::Leading, 3, std::move(rows));
}

// Picks the view by the type's exact name. Whatever matches no name here, including text,
// textarea, number and an unknown type, ends in textField, so a new type needs its test above the
// last return.
View FieldPart::control() const
{
    const QString type = fieldType();
    if (type == QLatin1String("toggle"))
        return toggle();
    if (type == QLatin1String("select"))
        return select();
    if (type == QLatin1String("segmented"))
        return segmented();
    if (type == QLatin1String("slider"))
        return slider();
    if (type == QLatin1String("stepper"))
        return stepper();
    if (type == QLatin1String("color"))
        return colorSwatches();
    if (type == QLatin1String("date"))
        return dateField();
    if (type == QLatin1String("time"))
        return timeField();
    if (type == QLatin1String("search"))
        return searchBox();
    return textField();
}

// Sets a control in the field's row. A hidden label leaves the control as it is; an empty one
// still gets a leading spacer, which pushes the control to the trailing edge where it would stand
// beside a label.
View FieldPart::labelled(const View& control) const
{
    if (labelHidden)
        return control;
    const QString text = label();
    if (!text.isEmpty())
        return FieldChrome::labeledRow(text, control);
    return view::hstack(view::VAlign::Center, 0, {view::spacer(0), control});
}

// ---- typed input ---------------------------------------------------------------------------

View FieldPart::textField() const
{
    // Callbacks capture this copy, not this, since they run after the FieldPart being drawn is
    // gone. The copy's state still points at the shared FieldState.
    const FieldPart field = *this;
    const QString type = fieldType();
    const QString text = label();
    const bool editing = state->editing;
    // A focus report that matches the recorded flag returns early, so it causes no redraw. On
    // leaving, the number draft is dropped before the redraw, which makes a number field go back
    // to the formatted value in place of the characters typed.
    const auto focus = [field](bool focused) {
        if (field.state->editing == focused)
            return;
        field.state->editing = focused;
        if (!focused)
            field.state->numberDraft.reset();
        if (field.state->redraw)
            field.state->redraw();
    };
    std::vector<View> column;
    if (!text.isEmpty())
        column.push_back(caption(text));

    view::TextInput input;
    input.placeholder = placeholder().value_or(QString());
    input.onFocus = focus;
    // Hands the recorded focus back to the input on each redraw, so that redrawing during typing
    // doesn't ask for the focus to go away.
    input.focus = editing;

    if (type == QLatin1String("textarea")) {
        const bool mono = part.value(QStringLiteral("mono")).boolValue() == true;
        input.text = plainOf(shownValue());
        input.multiline = true;
        input.monospaced = mono;
        input.placeholder.clear(); // drawn over the editor instead
        input.onEdit = [field](const QString& typed) { field.type(typed); };
        // Submit is attached only when the field has an action for it; otherwise the editor gets
        // no submit handler at all.
        if (submitAction())
            input.onSubmit = [field] { field.submit(); };
        view::Frame height;
        height.minHeight = 72;
        height.maxHeight = 180;
        height.maxWidth = view::infinity;
        View editor = view::textInput(input)
                          .font(mono ? view::Font::custom(QStringLiteral("monospace"), 12)
                                     : Design::scaled(view::TextStyle::Body))
                          .padding(view::EdgesHorizontal, 4)
                          .padding(view::EdgesVertical, 4)
                          .frame(height);
        editor = FieldChrome::fieldBox(editor, editing);
        const QString prompt = placeholder().value_or(QString());
        // The prompt lies over the empty editor. It takes no hits, so a click on it reaches the
        // editor below, and it is hidden from accessibility because the editor's own label falls
        // back to the same prompt when the field has no label.
        if (input.text.isEmpty() && !prompt.isEmpty())
            editor = editor.overlay(view::text(prompt)
                                        .font(Design::scaled(view::TextStyle::Body))
                                        .foreground(view::Color::tertiary())
                                        .padding(view::EdgesHorizontal, 9)
                                        .padding(view::EdgesVertical, 12)
                                        .allowsHitTesting(false)
                                        .accessibilityHidden(),
                                    view::Alignment::topLeading);
        column.push_back(editor.accessibilityLabel(text.isEmpty() ? prompt : text));
    } else if (type == QLatin1String("number")) {
        const std::optional<double> number = shownValue().numberValue();
        const QLocale locale = context.scope.locale;
        // While the field is being edited, the draft is shown exactly as typed. Formatting the
        // value on each key would rewrite a half-typed number under the cursor. Without focus or a
        // draft, the value is formatted for the locale, and a value that isn't a number shows as
        // empty.
        input.text = editing && state->numberDraft ? *state->numberDraft
                                                   : (number ? FieldValues::numberText(*number, locale) : QString());
        // The draft is stored before the edit, so a redraw the edit sets off already finds the new
        // characters. Text that can't be read as a number in this locale is passed on as an empty
        // JSONValue, while the draft keeps it on screen.
        input.onEdit = [field, locale](const QString& typed) {
            field.state->numberDraft = typed;
            const std::optional<double> read = FieldValues::readNumber(typed, locale);
            field.edit(read ? JSONValue(*read) : JSONValue(), false);
        };
        column.push_back(FieldChrome::textBox(view::textInput(input), editing).accessibilityLabel(text));
    } else {
        input.text = plainOf(shownValue());
        input.onEdit = [field](const QString& typed) { field.type(typed); };
        // Without an action of its own, Return goes on to the card's button with that key.
        if (submitAction())
            input.onSubmit = [field] { field.submit(); };
        column.push_back(FieldChrome::textBox(view::textInput(input), editing).accessibilityLabel(text));
    }
    return view::vstack(view::HAlign::Leading, 3, std::move(column));
}

// A one-line input with a magnifier and, once there is text, a clear button. Besides changing its
// own value it can drive a list through rowKeys, which body takes from the environment and which
// may be null.
View FieldPart::searchBox() const
{
    const FieldPart field = *this;
    const QString text = label();
    const QString shown = plainOf(shownValue());
    view::TextInput input;
    input.text = shown;
    const QString prompt = placeholder().value_or(QString());
    // No caption is drawn for a search field, so the label stands in when there is no placeholder.
    input.placeholder = prompt.isEmpty() ? text : prompt;
    input.onEdit = [field](const QString& typed) { field.type(typed); };
    // Return and the arrows are the box's when it has something to do with them.
    if (submitAction() || rowKeys)
        input.onSubmit = [field] { field.submit(); };
    // Arrows are taken over only when there are rows to move through; the result of moveRow goes
    // back to the input.
    if (rowKeys)
        input.onArrow = [field](int step, bool shift) { return field.moveRow(step, shift); };
    // Does the same as the handler in textField, less the number draft, which a search field
    // doesn't use.
    input.onFocus = [field](bool focused) {
        if (field.state->editing == focused)
            return;
        field.state->editing = focused;
        if (field.state->redraw)
            field.state->redraw();
    };
    input.focus = state->editing;
    std::vector<View> row{
        view::symbol(QStringLiteral("magnifyingglass")).foreground(view::Color::secondary()).accessibilityHidden(),
        view::textInput(input)
            .frame(view::Frame{.maxWidth = view::infinity})
            .accessibilityLabel(text)
            .onAppear([field] { field.claimFocus(); }),
    };
    // Offered only while there is something to clear. It stores an empty string, not an empty
    // JSONValue, so the field still holds text afterwards.
    if (!shown.isEmpty())
        row.push_back(
            view::button(view::symbol(QStringLiteral("xmark.circle.fill")).foreground(view::Color::secondary()),
                         [field] { field.edit(JSONValue(QString()), true); })
                .buttonStyle(view::ButtonStyle::plain())
                .accessibilityLabel(QStringLiteral("Clear")));
    return view::hstack(view::VAlign::Center, 4, std::move(row))
        .padding(view::EdgesHorizontal, 8)
        .padding(view::EdgesVertical, 5)
        .background(view::roundedRectangle(FieldChrome::radius).fill(view::Color::primary().opacity(0.1 * 0.6)))
        .overlay(FieldChrome::focusRing(state->editing));
}

// The way in for typed text from the text, textarea and search inputs. The comparison is on plain
// text: a stored number that reads as 5 stays a number when the input reports "5", where an edit
// would replace it with a string.
void FieldPart::type(const QString& typed) const
{
    // The same characters typed over themselves change nothing, whatever kind the value has.
    if (typed == plainOf(shownValue()))
        return;
    edit(JSONValue(typed), false);
}

// ---- choice and range ----------------------------------------------------------------------

View FieldPart::toggle() const
{
    const FieldPart field = *this;
    // Any kind of value can stand behind a toggle; its truthiness decides the drawing. The switch
    // at the end then writes a plain boolean, the opposite of what was drawn.
    const bool on = shownValue().isTruthy();
    const QString text = label();
    const QString style = part.value(QStringLiteral("style")).stringValue().value_or(QString());
    const view::Color tint = context.accent ? *context.accent : view::Color::accent();
    if (style == QLatin1String("checkbox")) {
        // Built in a scope of its own because this style asks the environment at its place in the
        // tree whether labels are hidden. The check style below uses the labelHidden member
        // instead.
        return view::build([field, on, text, tint](view::BuildScope& scope) {
            std::vector<View> row{
                CheckMark{on, false, tint, view::Color::white(), 14, text, [field] { field.flip(); }}.body().padding(
                    -7)};
            if (!FieldChrome::labelsHidden(scope.environment()))
                row.push_back(view::button(view::text(text), [field] { field.flip(); })
                                  .buttonStyle(view::ButtonStyle::plain())
                                  .accessibilityHidden());
            return view::hstack(view::VAlign::Center, 6, std::move(row));
        });
    }
    // The mark is given the label's text and the flip action itself, so the text button beside it
    // is hidden from accessibility; otherwise the same control would be announced twice.
    if (style == QLatin1String("check")) {
        std::vector<View> row{
            CheckMark{on, true, tint, view::Color::white(), 18, text, [field] { field.flip(); }}.body().padding(-5)};
        if (!labelHidden)
            row.push_back(view::button(view::text(text), [field] { field.flip(); })
                              .buttonStyle(view::ButtonStyle::plain())
                              .accessibilityHidden());
        return view::hstack(view::VAlign::Center, 8, std::move(row));
    }
    // The switch, in the small size: a track with a knob at the end the value points to.
    const double width = 26, height = 15, knob = 13;
    view::Frame track;
    track.width = width;
    track.height = height;
    // The track and the stack around it share one alignment, which is what moves the knob:
    // trailing when on, leading when off. A knob of 13 with padding 1 on each side fills the
    // height of 15 exactly.
    track.alignment = on ? view::Alignment::trailing : view::Alignment::leading;
    view::Frame knobFrame;
    knobFrame.width = knob;
    knobFrame.height = knob;
    const View drawn =
        view::zstack(on ? view::Alignment::trailing : view::Alignment::leading,
                     {view::capsule().fill(on ? tint : view::Color::secondary().opacity(0.35)).frame(track),
                      view::circle()
                          .fill(view::Color::white())
                          .shadow(view::Color::black().opacity(0.25), 1, 0, 0.5)
                          .frame(knobFrame)
                          .padding(1)});
    const View control = view::button(drawn.accessibilityLabel(text).accessibilityValue(on ? QStringLiteral("On")
                                                                                           : QStringLiteral("Off")),
                                      [field, on] { field.commit(JSONValue(!on)); })
                             .buttonStyle(view::ButtonStyle::plain());
    return labelled(control);
}

namespace {

// A pop-up menu of options: the chosen label with up-down chevrons; a press lists "—" first when
// nothing is chosen, then the options; choosing "—" changes nothing.
View popupMenu(const FieldPart& field, const std::vector<FieldOption>& options, const std::optional<JSONValue>& chosen,
               bool icons)
{
    // Stays "—" unless an option equals the chosen value. A value that is set but matches no
    // option therefore also reads "—", though the menu then has no "—" row, as that is added only
    // when nothing is chosen.
    QString current = dash;
    std::vector<view::MenuItem> items;
    if (!chosen)
        items.push_back(view::MenuItem{.label = dash});
    // Options with equal values are all checked when that value is chosen, and the last one's
    // label is shown on the button.
    for (const FieldOption& option : options) {
        const bool picked = chosen && option.value == *chosen;
        if (picked)
            current = option.label;
        view::MenuItem item;
        item.label = option.label;
        if (icons && option.icon)
            item.symbol = *option.icon;
        item.checked = picked;
        // Takes the field and the value by copy: both are references into the caller's data, and
        // the menu action runs after popupMenu has returned.
        item.action = [field, value = option.value] { field.choose(value); };
        items.push_back(std::move(item));
    }
    return PopUpButton{current, std::move(items), field.label()}.body().fixedSize();
}

} // namespace

// Passes false for icons, so a symbol on an option is left out here, while the menu that segmented
// falls back to shows it.
View FieldPart::select() const
{
    return labelled(popupMenu(*this, options(), choice(), false));
}

// Draws the options side by side when there is room and as a pop-up menu when there isn't. The
// menu is built in every case, because each return below either is the menu or offers it as the
// last resort.
View FieldPart::segmented() const
{
    const FieldPart field = *this;
    const std::vector<FieldOption> list = options();
    const std::optional<JSONValue> chosen = choice();
    // Characters as a person counts them, not UTF-16 units.
    qsizetype characters = 0;
    for (const FieldOption& option : list)
        characters += Unicode::graphemeCount(option.label);
    const std::size_t count = list.size();
    // At the trailing end of a cell the menu is used at once, without trying the segments, for
    // more than three options or for more than 20 characters in all. Three labels of 7 characters
    // make 21 and give a menu; three of 6 make 18 and stay segments. An empty list never counts as
    // wide.
    const bool wide = cellTrailing && (count > 3 || (count >= 1 && count <= 3 && characters > 20));
    const QString text = label();
    const bool bare = labelHidden || text.isEmpty();
    const View menu = popupMenu(*this, list, chosen, true);
    if (wide)
        return bare ? menu : FieldChrome::labeledRow(text, menu);

    const view::Color tint = context.accent ? *context.accent : view::Color::accent();
    std::vector<View> segments;
    for (const FieldOption& option : list) {
        const bool picked = chosen && option.value == *chosen;
        // An option with an icon shows only that, so its label is kept as the accessibility label
        // and the help text.
        View face = option.icon && !option.icon->isEmpty()
                        ? view::symbol(*option.icon).accessibilityLabel(option.label).help(option.label)
                        : view::text(option.label).lineLimit(1);
        face = face.padding(view::EdgesHorizontal, 8).padding(view::EdgesVertical, 3);
        // With a visible label the segments stretch to share the width; with a hidden one each
        // keeps its own size.
        if (!labelHidden)
            face = face.frame(view::Frame{.maxWidth = view::infinity});
        face = face.background(view::roundedRectangle(6).fill(picked ? tint.opacity(0.9) : view::Color::clear()))
                   .foreground(picked ? view::Color::white() : view::Color::primary());
        segments.push_back(view::button(face, [field, value = option.value] {
                               field.choose(value);
                           }).buttonStyle(view::ButtonStyle::plain()));
    }
    const View control = view::hstack(view::VAlign::Center, 2, std::move(segments))
                             .padding(2)
                             .background(view::roundedRectangle(8).fill(view::Color::primary().opacity(0.07)))
                             .accessibilityLabel(text);
    // The candidates stand in order of preference, with the menu last because it needs the least
    // width. Without a label there is no arrangement to choose, only segments or menu.
    if (bare)
        return view::firstFit({control, menu});
    // Tries the label beside the segments first, then above them, then a labelled row with the
    // menu. The label is hidden from accessibility in the first two because the control carries it
    // already.
    return view::firstFit({
        view::hstack(view::VAlign::Center, 8, {view::text(text).lineLimit(1).accessibilityHidden(), control}),
        view::vstack(view::HAlign::Leading, 3, {caption(text).accessibilityHidden(), control}),
        FieldChrome::labeledRow(text, menu),
    });
}

// A header with the label and the value's text over the slider. Dragging reports through slide,
// and its start and end through sliding.
View FieldPart::slider() const
{
    const FieldPart field = *this;
    const SliderRange range = sliderRange();
    const std::optional<QString> format = part.value(QStringLiteral("format")).stringValue();
    const JSONValue shown = shownValue();
    // This is the number for the header text. It stays empty when the value isn't a number, and is
    // otherwise held to the range: 130 in a range of 0 to 100 reads as 100. NaN and infinity are
    // caught first and read as the minimum, since clamping would let NaN through.
    JSONValue number;
    if (const std::optional<double> value = shown.numberValue())
        number = JSONValue(std::isfinite(*value) ? std::clamp(*value, range.min, range.max) : range.min);
    const QString valueText = FieldValues::valueText(number, format, unitText(), context.scope);
    view::Slider control;
    control.value = sliderValue();
    control.min = range.min;
    control.max = range.max;
    control.step = range.step;
    control.onChange = [field](double to) { field.slide(to); };
    control.onEditing = [field](bool began) { field.sliding(began); };
    const View header = view::hstack(view::VAlign::Center, std::nullopt,
                                     {caption(label()), view::spacer(), caption(valueText).monospacedDigit()});
    return view::vstack(view::HAlign::Leading, 3,
                        {header, view::slider(control).accessibilityLabel(label()).accessibilityValue(valueText)});
}

View FieldPart::stepper() const
{
    const FieldPart field = *this;
    const StepperRange range = stepperRange();
    const double current = stepperValue();
    const std::optional<QString> format = part.value(QStringLiteral("format")).stringValue();
    const QString valueText = FieldValues::valueText(JSONValue(current), format, unitText(), context.scope);
    // The tolerance absorbs rounding from repeated steps. Adding 0.1 ten times gives
    // 0.9999999999999999, which is below a maximum of 1 yet should count as having reached it, so
    // plus is disabled. A missing bound leaves its direction open.
    const bool up = !range.max || current < *range.max - 1e-9;
    const bool down = !range.min || current > *range.min + 1e-9;
    // One half of the stepper. It is disabled, not removed, at a bound, so the two halves keep
    // their places.
    const auto half = [](const QString& symbol, const QString& name, bool offered, std::function<void()> press) {
        return view::button(view::symbol(symbol)
                                .padding(view::EdgesHorizontal, 5)
                                .padding(view::EdgesVertical, 2)
                                .accessibilityLabel(name),
                            std::move(press))
            .buttonStyle(view::ButtonStyle::plain())
            .disabled(!offered);
    };
    const View buttons =
        view::hstack(
            view::VAlign::Center, 0,
            {half(QStringLiteral("minus"), QStringLiteral("Decrement"), down, [field] { field.increment(-1); }),
             view::divider(),
             half(QStringLiteral("plus"), QStringLiteral("Increment"), up, [field] { field.increment(1); })})
            .background(view::roundedRectangle(6).fill(view::Color::primary().opacity(0.08)))
            .fixedSize()
            .accessibilityLabel(label());
    return labelled(view::hstack(view::VAlign::Center, 4, {view::text(valueText).monospacedDigit(), buttons}));
}

} // namespace merrowby

namespace merrowby {

// ---- colour --------------------------------------------------------------------------------

View FieldPart::colorSwatches() const
{
    const FieldPart field = *this;
    // Empty when the value isn't a string; it then equals no name and no swatch is marked.
    const std::optional<QString> chosen = shownValue().stringValue();
    std::vector<View> swatches;
    for (const QString& name : Catalogue::hues()) {
        view::Frame circle;
        circle.width = swatchSize;
        circle.height = swatchSize;
        // A name that Design has no colour for still gets a swatch, in gray, and can still be
        // picked.
        View face = view::circle().fill(Design::hue(name).value_or(view::Color::hue(view::Hue::Gray))).frame(circle);
        const bool picked = chosen == name;
        if (picked)
            face = face.overlay(view::symbol(QStringLiteral("checkmark"))
                                    .font(view::Font::system(9, view::Weight::bold))
                                    .foreground(view::Color::white()));
        face = face.accessibilityLabel(name);
        if (picked)
            face = face.accessibilityValue(QStringLiteral("selected"));
        // Stores the hue's name, not the colour drawn for it, which is also what the comparison
        // with chosen relies on.
        swatches.push_back(view::button(face, [field, name] {
                               field.commit(JSONValue(name));
                           }).buttonStyle(view::ButtonStyle::plain()));
    }
    // The label shows even when hidden or empty: the swatches alone don't say what they pick.
    return view::vstack(view::HAlign::Leading, 3,
                        {caption(label()), view::hstack(view::VAlign::Center, 4, std::move(swatches))});
}

} // namespace merrowby

namespace merrowby {

// ---- date and time -------------------------------------------------------------------------

namespace {

constexpr double daySide = 24; // a day of the month calendar, square

// The moment of a day and clock time in a zone. Where a change of offset makes the time come
// twice, the first of the two; where it skips the time, the first moment after the gap;
// `fallback` when neither exists.
QDateTime at(const QDate& date, const QTime& time, const QTimeZone& zone, const QDateTime& fallback)
{
    // The clock time read as UTC: taking away an offset the zone has near it gives a candidate.
    const QDateTime wall(date, time, QTimeZone::utc());
    if (!wall.isValid() || !zone.isValid())
        return fallback;
    std::vector<int> offsets;
    // The offsets a day before and after are included so that both sides of a nearby change are
    // tried. When the clock goes back from +2 to +1 hours and 02:30 comes twice, the offsets are
    // 7200, 3600 and 3600, and the candidates are 00:30 and 01:30 UTC.
    for (const QDateTime& near : {wall.addDays(-1), wall, wall.addDays(1)})
        offsets.push_back(zone.offsetFromUtc(near));
    std::optional<QDateTime> first;
    for (const int offset : offsets) {
        const QDateTime candidate = wall.addSecs(-offset).toTimeZone(zone);
        // A candidate counts only if the zone turns it back into the very date and time asked for,
        // which rules out an offset not in force then. Of several, the earliest wins: 00:30 UTC in
        // the case above.
        if (candidate.date() == date && candidate.time() == time && (!first || candidate < *first))
            first = candidate;
    }
    if (first)
        return *first;
    // Nothing matched, so the time may fall in a gap. Taking away the largest offset gives the
    // earliest moment the time could mean, and the search for the next change starts there. For
    // 02:30 when 02:00 jumps to 03:00, from +1 to +2, that is 00:30 UTC; the change follows at
    // 01:00 UTC, which reads 03:00.
    const int widest = *std::max_element(offsets.begin(), offsets.end());
    const QTimeZone::OffsetData after = zone.nextTransition(wall.addSecs(-widest));
    if (after.atUtc.isValid()) {
        const QDateTime moment = after.atUtc.toTimeZone(zone);
        // The change must land on the same date and after the time asked for. A later, unrelated
        // change or a gap that runs past midnight fails this and gives the fallback.
        if (moment.date() == date && moment.time() > time)
            return moment;
    }
    return fallback;
}

// Rounds down on both sides of the epoch. Integer division alone rounds toward zero and would turn
// -1500 ms into -1; here it is -((1500 + 999) / 1000) = -2, while -1000 ms stays -1.
qint64 wholeSeconds(const QDateTime& moment)
{
    const qint64 ms = moment.toMSecsSinceEpoch();
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

View chevron(const QString& symbol, const QString& name, std::function<void()> press, bool enabled = true)
{
    return view::button(view::symbol(symbol)
                            .font(view::Font::system(9, view::Weight::semibold))
                            .padding(view::EdgesHorizontal, 3)
                            .accessibilityLabel(name),
                        std::move(press))
        .buttonStyle(view::ButtonStyle::plain())
        .disabled(!enabled);
}

// The compact clock: the hour and the minute, each with arrows that move it within the day.
View clock(const QDateTime& value, const QTimeZone& zone, const std::function<void(const QDateTime&)>& change)
{
    const QTime time = value.time();
    const auto moved = [value, zone, change](int hours, int minutes) {
        const QTime now = value.time();
        // Hour and minute wrap separately and neither carries into the other or the date: 23 plus
        // one hour is 48 % 24 = 0 on the same day, and minute 59 plus one is 120 % 60 = 0 in the
        // same hour. Seconds aren't passed on, so a press also sets them to 0.
        const QTime next((now.hour() + hours + 24) % 24, (now.minute() + minutes + 60) % 60);
        // The new time is worked out when the clock is drawn, and the press only resolves it in
        // the zone. Where that fails, the fallback is the value itself, so the moment stays as it
        // was.
        return [value, zone, change, next] { change(at(value.date(), next, zone, value)); };
    };
    const auto segment = [](int number, const QString& name, std::function<void()> up, std::function<void()> down) {
        return view::hstack(
            view::VAlign::Center, 1,
            {view::text(QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'))).monospacedDigit(),
             view::vstack(view::HAlign::Center, 0,
                          {chevron(QStringLiteral("chevron.up"), name + QStringLiteral(" up"), up),
                           chevron(QStringLiteral("chevron.down"), name + QStringLiteral(" down"), down)})});
    };
    return view::hstack(view::VAlign::Center, 2,
                        {segment(time.hour(), QStringLiteral("Hour"), moved(1, 0), moved(-1, 0)),
                         view::text(QStringLiteral(":")),
                         segment(time.minute(), QStringLiteral("Minute"), moved(0, 1), moved(0, -1))})
        .padding(view::EdgesHorizontal, 6)
        .padding(view::EdgesVertical, 2)
        .background(view::roundedRectangle(6).fill(view::Color::primary().opacity(0.08)))
        .fixedSize();
}

// A month of days to pick from, starting at the shown day's month; the arrows page through
// months without picking. Days wholly outside the range can't be picked.
View monthCalendar(const QDate& shown, const QDate& today, const FieldPart::DateRange& range, const QTimeZone& zone,
                   const QLocale& locale, const view::Color& tint, const std::function<void(const QDate&)>& pick)
{
    // The calendar works from the first of a month throughout. The grid's leading blanks and the
    // day loop count on it, and addMonths keeps day 1 as the arrows page.
    const QDate first(shown.year(), shown.month(), 1);
    return view::build([first, shown, today, range, zone, locale, tint, pick](view::BuildScope& scope) {
        // The page shown is view state apart from the field's value, which is why paging picks
        // nothing.
        const auto month = scope.state<QDate>(QStringLiteral("month"), first);
        const QDate start = month.get();
        std::vector<View> rows;
        rows.push_back(view::hstack(
            view::VAlign::Center, 4,
            {view::text(locale.standaloneMonthName(start.month()) + QLatin1Char(' ') + QString::number(start.year()))
                 .fontWeight(view::Weight::semibold),
             view::spacer(0),
             chevron(QStringLiteral("chevron.left"), QStringLiteral("Previous month"),
                     [month, start] { month.set(start.addMonths(-1)); }),
             chevron(QStringLiteral("chevron.right"), QStringLiteral("Next month"),
                     [month, start] { month.set(start.addMonths(1)); })}));
        const int weekStart = int(locale.firstDayOfWeek());
        view::Frame cell;
        cell.width = daySide;
        cell.height = daySide;
        std::vector<View> names;
        // Day numbers run from 1 for Monday to 7 for Sunday, so the sum is made from 0 and shifted
        // back. For a week that starts on Sunday, i = 0 gives 6 % 7 + 1 = 7 and i = 1 gives 7 % 7
        // + 1 = 1, Monday.
        for (int i = 0; i < 7; ++i)
            names.push_back(view::text(locale.standaloneDayName((weekStart - 1 + i) % 7 + 1, QLocale::NarrowFormat))
                                .font(Design::fixed(FieldPart::captionSize, view::Weight::regular))
                                .foreground(view::Color::secondary())
                                .frame(cell)
                                .accessibilityHidden());
        rows.push_back(view::hstack(view::VAlign::Center, 0, std::move(names)));
        std::vector<View> week;
        // Empty cells before the first day keep the columns under their names. A month that starts
        // on Wednesday in a week that starts on Sunday needs (3 - 7 + 7) % 7 = 3 of them.
        for (int i = 0; i < (start.dayOfWeek() - weekStart + 7) % 7; ++i)
            week.push_back(view::spacer(0).frame(cell));
        for (QDate day = start; day.month() == start.month(); day = day.addDays(1)) {
            const qint64 from = wholeSeconds(day.startOfDay(zone));
            // The day's last second is taken from the start of the next day, not by adding 24
            // hours, because a day with a change of offset can be shorter or longer.
            const qint64 to = wholeSeconds(day.addDays(1).startOfDay(zone)) - 1;
            // A day is open when any second of it lies within the range. With a minimum at 18:00,
            // that day can still be picked, since its last second isn't before the minimum.
            const bool open = (!range.max || from <= *range.max) && (!range.min || to >= *range.min);
            const bool picked = day == shown;
            View face = view::text(QString::number(day.day()))
                            .monospacedDigit()
                            .foreground(picked         ? view::Color::white()
                                        : day == today ? tint
                                                       : view::Color::primary())
                            .frame(cell);
            if (picked)
                face = face.background(view::circle().fill(tint));
            week.push_back(view::button(face.accessibilityLabel(locale.toString(day, QLocale::LongFormat)),
                                        [pick, day] { pick(day); })
                               .buttonStyle(view::ButtonStyle::plain())
                               .disabled(!open));
            // A full week is moved into its row and the vector left empty for the next one, so the
            // check after the loop adds a last row only when days are left over.
            if (week.size() == 7)
                rows.push_back(view::hstack(view::VAlign::Center, 0, std::exchange(week, {})));
        }
        if (!week.empty())
            rows.push_back(view::hstack(view::VAlign::Center, 0, std::move(week)));
        return view::vstack(view::HAlign::Leading, 2, std::move(rows)).fixedSize();
    });
}

} // namespace

// The value as a moment in the scope's zone, or nothing when it can't be a picked date. dateField
// relies on the empty result to offer the Set button.
std::optional<QDateTime> FieldPart::storedDate() const
{
    const std::optional<double> seconds = shownValue().numberValue();
    // Refuses what can't be converted: NaN and infinity have no integer, and the limit of 1e14
    // seconds leaves room for the same moment in milliseconds, 1e17, within 64 bits.
    if (!seconds || !std::isfinite(*seconds) || std::abs(*seconds) > 1e14)
        return std::nullopt;
    // 0 is where a number key starts before anything is stored in it, not a day someone picked.
    if (*seconds == 0)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(qint64(std::floor(*seconds)), context.scope.timeZone);
}

std::optional<std::pair<int, int>> FieldPart::storedTime() const
{
    return FieldValues::clockTime(shownValue());
}

// The moment to draw: the stored one, or now when there is none. The fallback is only shown, not
// stored.
QDateTime FieldPart::dateValue() const
{
    return storedDate().value_or(context.scope.now.toTimeZone(context.scope.timeZone));
}

// Puts the stored hour and minute on today's date, because the clock works on full moments. On a
// day when that time is skipped, the clock shows the first moment after the gap.
QDateTime FieldPart::timeValue() const
{
    const QDateTime now = context.scope.now.toTimeZone(context.scope.timeZone);
    const std::optional<std::pair<int, int>> stored = storedTime();
    if (!stored)
        return now;
    return at(now.date(), QTime(stored->first, stored->second), context.scope.timeZone, now);
}

void FieldPart::setDateValue(const QDateTime& moment) const
{
    // JSON numbers are doubles here; whole seconds fit exactly, as a double holds every integer up
    // to 2^53.
    commit(JSONValue(double(wholeSeconds(moment))));
}

void FieldPart::setTimeValue(const QDateTime& moment) const
{
    // Only the clock time is written, read in the scope's zone; the date that timeValue lent to
    // the moment is dropped.
    commit(FieldValues::clockText(moment.toTimeZone(context.scope.timeZone)));
}

namespace {

// Now in the zone, its minute rounded down to a multiple of five and second 0.
QDateTime roundedNow(const Scope& scope)
{
    const QDateTime now = scope.now.toTimeZone(scope.timeZone);
    const QTime time = now.time();
    // At 14:38 the remainder is 3 and the result is 14:35.
    return at(now.date(), QTime(time.hour(), time.minute() - time.minute() % FieldPart::setRounding), scope.timeZone,
              now);
}

} // namespace

void FieldPart::setDate() const
{
    const Scope& scope = context.scope;
    // Without a time of day the start of the day is stored, asked of the zone because midnight
    // itself can be skipped by a change of offset. With one, the rounded current time is stored.
    setDateValue(PartValues::isTrue(part, QStringLiteral("time"))
                     ? roundedNow(scope)
                     : scope.now.toTimeZone(scope.timeZone).date().startOfDay(scope.timeZone));
}

void FieldPart::setTime() const
{
    setTimeValue(roundedNow(context.scope));
}

// The bounds in whole seconds, each missing when its key doesn't evaluate to a usable number. When
// both are present, min is no greater than max in the result, and the code that limits a picked
// day leans on that.
FieldPart::DateRange FieldPart::dateRange() const
{
    const auto bound = [this](const char* key) -> std::optional<qint64> {
        const std::optional<double> seconds =
            PartValues::evaluated(part, QString::fromLatin1(key), context.scope).numberValue();
        if (!seconds || !std::isfinite(*seconds) || std::abs(*seconds) > 1e14)
            return std::nullopt;
        return qint64(std::floor(*seconds));
    };
    DateRange range{bound("min"), bound("max")};
    // Bounds in the wrong order would leave no day open, so the minimum is kept and the maximum
    // dropped.
    if (range.min && range.max && *range.min > *range.max)
        range.max.reset();
    return range;
}

View FieldPart::setButton(std::function<void()> action) const
{
    // The visible text is the same for each field, so the accessibility label adds the field's own
    // label to tell them apart.
    return view::button(view::text(QStringLiteral("Set")).accessibilityLabel(QStringLiteral("Set ") + label()),
                        std::move(action))
        .buttonStyle(CardButtonStyle{}.style())
        .controlSize(view::ControlSize::Small)
        .fixedSize();
}

// Three shapes: a Set button while nothing is stored, a compact button that opens the calendar,
// and the graphical style with the calendar in place. The graphical one skips the Set button and
// starts on the current day, storing nothing until a pick.
View FieldPart::dateField() const
{
    const FieldPart field = *this;
    const bool graphical = part.value(QStringLiteral("style")).stringValue() == QStringLiteral("graphical");
    const std::optional<QDateTime> stored = storedDate();
    if (!stored && !graphical)
        return labelled(setButton([field] { field.setDate(); }));
    const Scope& scope = context.scope;
    const QDateTime shown = dateValue();
    const DateRange range = dateRange();
    const view::Color tint = context.accent ? *context.accent : view::Color::accent();
    // A picked day keeps the shown time of day; the range holds the result.
    const auto pick = [field, shown, range, zone = scope.timeZone](const QDate& day) {
        // The shown time is carried to the picked day, or its start is used when that can't be
        // resolved. The bounds then pull the result in: with 18:00 shown and a maximum at noon on
        // the picked day, noon is stored. A day that can be pressed overlaps the range, so the
        // result stays on that day.
        qint64 seconds = wholeSeconds(at(day, shown.time(), zone, day.startOfDay(zone)));
        if (range.max)
            seconds = std::min(seconds, *range.max);
        if (range.min)
            seconds = std::max(seconds, *range.min);
        field.setDateValue(QDateTime::fromSecsSinceEpoch(seconds, zone));
    };
    const QDate today = scope.now.toTimeZone(scope.timeZone).date();
    const View calendar = monthCalendar(shown.date(), today, range, scope.timeZone, scope.locale, tint, pick);
    const bool timed = PartValues::isTrue(part, QStringLiteral("time"));
    // The clock moves the shown moment within its day, kept to the bounds.
    const auto clockOf = [field, range, shown, zone = scope.timeZone] {
        return clock(shown, zone, [field, range](const QDateTime& moment) {
            // Unlike a picked day, a clock change outside the range is dropped, not moved to the
            // bound, so the arrow press leaves the value as it was.
            if (range.holds(wholeSeconds(moment)))
                field.setDateValue(moment);
        });
    };
    if (graphical) {
        std::vector<View> column{caption(label()), calendar};
        if (timed)
            column.push_back(clockOf());
        return view::vstack(view::HAlign::Leading, 3, std::move(column));
    }

    const QString dateText = scope.locale.toString(shown.date(), QLocale::ShortFormat);
    const QString name = label();
    // The compact button has a scope of its own to hold whether its popover is open. The calendar
    // is captured ready-made, and pressing the button again closes it.
    std::vector<View> controls{view::build([dateText, name, calendar](view::BuildScope& build) {
        const auto open = build.state<bool>(QStringLiteral("open"), false);
        return view::button(view::text(dateText)
                                .monospacedDigit()
                                .padding(view::EdgesHorizontal, 6)
                                .padding(view::EdgesVertical, 2)
                                .background(view::roundedRectangle(6).fill(view::Color::primary().opacity(0.08))),
                            [open] { open.set(!open.get()); })
            .buttonStyle(view::ButtonStyle::plain())
            .accessibilityLabel(name)
            .accessibilityValue(dateText)
            .popover(open.binding(), calendar.padding(10))
            .fixedSize();
    })};
    if (timed)
        controls.push_back(clockOf());
    return labelled(view::hstack(view::VAlign::Center, 4, std::move(controls)));
}

View FieldPart::timeField() const
{
    const FieldPart field = *this;
    // Until a time is stored there is no clock to move, only the button that stores the rounded
    // current time. After that the clock edits timeValue, and setTimeValue keeps just the hour and
    // minute text.
    if (!storedTime())
        return labelled(setButton([field] { field.setTime(); }));
    return labelled(
        clock(timeValue(), context.scope.timeZone, [field](const QDateTime& moment) { field.setTimeValue(moment); }));
}

} // namespace merrowby
