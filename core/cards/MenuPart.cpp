/*
 * Draws a menu control and runs what is chosen from it. Each build reads the part's JSON into
 * entries, then makes either one button that toggles the menu or, when the part has an "on" of its
 * own, a main half beside an arrow that toggles it. Two pieces of build state carry the
 * interaction: whether the menu is open, and which entry is waiting for confirmation. An entry
 * with a confirm text is parked in that state until the dialog's button runs it; the others go
 * straight to the context's action callback.
 */
#include "core/cards/ButtonPart_p.h"
#include "core/cards/CardButtonStyle_p.h"
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/Design.h"
#include "core/cards/MenuPart_p.h"
#include "core/cards/PartValues_p.h"
#include "core/expr/Bindings.h"
#include "core/view/View.h"

namespace merrowby {

namespace {

using namespace view;

// Bindings are resolved at every depth. A missing value, or one that doesn't resolve to an object,
// gives empty arguments, so the action receives an object in every case.
JSONObject evaluatedArgs(const JSONValue* args, const Scope& scope)
{
    if (!args)
        return {};
    const JSONValue resolved = Bindings::resolveDeep(*args, scope);
    const JSONObject* object = resolved.objectValue();
    return object ? *object : JSONObject();
}

// The look of a menu control: quiet ones have no background; the others the card button's.
View chrome(const View& control, bool quiet, bool enabled, double radius)
{
    if (quiet)
        return control.buttonStyle(ButtonStyle::plain()).foreground(enabled ? Color::secondary() : Color::tertiary());
    return control.buttonStyle(CardButtonStyle{CardButtonStyle::Kind::Standard, radius}.style())
        .foreground(Color::primary());
}

// The callback may be unset; the choice then has no effect.
void run(const CardContext& context, const QString& action, const JSONObject& args)
{
    if (context.onAction)
        context.onAction(action, args);
}

View drawMenu(const MenuPart& self, BuildScope& scope)
{
    const JSONObject& part = self.part;
    const CardContext& context = self.context;
    // Holds a copy of the whole entry rather than its position, so the dialog still names and runs
    // what was chosen if the list changes while it is up.
    const State<std::optional<MenuPart::Entry>> confirming =
        scope.state<std::optional<MenuPart::Entry>>(QStringLiteral("confirming"), std::nullopt);
    const State<bool> open = scope.state<bool>(QStringLiteral("open"), false);
    const bool cellTrailing = scope.environment().valueOr<bool>(CardEnvironment::cellTrailing, false);

    const QString title = self.title();
    const std::vector<MenuPart::Entry> entries = MenuPart::entries(part, context);
    const std::optional<QString> main = PartValues::literal(part, QStringLiteral("on"));
    const std::optional<QString> icon = PartValues::text(part, QStringLiteral("icon"), context.scope);
    const bool iconOnly = PartValues::isTrue(part, QStringLiteral("icon_only"));
    const bool stacked = PartValues::literal(part, QStringLiteral("layout")) == QStringLiteral("stacked");
    const bool disabled = PartValues::evaluated(part, QStringLiteral("disabled"), context.scope).isTruthy();
    // Both conditions are needed: a menu with a visible title keeps the card button look even
    // where cellTrailing is set. A split button ignores this and passes false to chrome for both
    // halves.
    const bool quiet = cellTrailing && iconOnly;
    // A reason found here disables the main half alone and is shown as a note under the control;
    // the arrow still opens the menu.
    std::optional<QString> unavailable;
    if (main)
        if (auto found = context.unavailable.constFind(*main); found != context.unavailable.constEnd())
            unavailable = *found;

    // The entries, in a drop-down menu under the control while it is open.
    std::vector<MenuItem> menu;
    for (const MenuPart::Entry& entry : entries) {
        MenuItem item;
        item.label = entry.label;
        item.role = entry.destructive ? ButtonRole::Destructive : ButtonRole::None;
        // Everything is captured by value because the action runs after this build has returned
        // and its locals are gone. Asking depends on confirm being set, not on its text, so an
        // empty question still asks.
        item.action = [entry, context, confirming] {
            if (entry.confirm)
                confirming.set(entry);
            else
                run(context, entry.action, entry.args);
        };
        menu.push_back(std::move(item));
    }
    const auto toggle = [open] { open.set(!open.get()); };

    Frame size;
    if (stacked) {
        size.maxWidth = infinity;
    }
    View control;
    if (!main) {
        std::vector<View> label{ButtonLabel{title, icon, iconOnly, stacked}.body()};
        if (!iconOnly)
            label.push_back(symbol(QStringLiteral("chevron.down"))
                                .font(Font::system(9, Weight::semibold))
                                .foreground(Color::secondary())
                                .accessibilityHidden());
        Frame labelFrame;
        if (quiet) {
            labelFrame.minWidth = MenuPart::quietSide;
            labelFrame.minHeight = MenuPart::quietSide;
        }
        if (stacked)
            labelFrame.maxWidth = infinity;
        // A lone menu without entries has nothing to open, so the whole control is disabled. In a
        // split button the same case disables just the arrow.
        const bool enabled = !disabled && !entries.empty();
        control = chrome(button(hstack(VAlign::Center, 4, std::move(label)).frame(labelFrame), toggle), quiet, enabled,
                         MenuPart::radius)
                      .help(iconOnly ? title : QString())
                      .menu(open.binding(), menu, Edge::Bottom)
                      .disabled(!enabled);
    } else {
        Frame labelFrame;
        if (stacked)
            labelFrame.maxWidth = infinity;
        const View mainHalf =
            chrome(button(ButtonLabel{title, icon, iconOnly, stacked}.body().frame(labelFrame),
                          [context, part, name = *main] {
                              // The main half's arguments are evaluated on each press, against the
                              // scope captured by this build. An entry's arguments were already
                              // evaluated in Entry::read and are passed on as they stand.
                              run(context, name, evaluatedArgs(part.find(QStringLiteral("args")), context.scope));
                          }),
                   false, true, MenuPart::splitRadius)
                .help(iconOnly ? title : QString())
                .disabled(unavailable.has_value());
        const View arrow = chrome(button(symbol(QStringLiteral("chevron.down"))
                                             .font(Font::system(10, Weight::semibold))
                                             .accessibilityLabel(QStringLiteral("More options for ") + title),
                                         toggle),
                                  false, true, MenuPart::splitRadius)
                               .menu(open.binding(), menu, Edge::Bottom)
                               .disabled(entries.empty());
        control = hstack(VAlign::Center, 1, {mainHalf, arrow}).disabled(disabled);
    }
    // Holding the control to its natural width would cancel the stretch set in size, so the width
    // is left free when stacked.
    control = control.frame(size).fixedSize(!stacked, true);

    // A chosen entry that asks first.
    const view::Binding<bool> asking{[confirming] { return confirming.get().has_value(); },
                                     [confirming](bool on) {
                                         // The dialog closes by writing false here. The second
                                         // test skips the write when the dialog's button has
                                         // already cleared the entry.
                                         if (!on && confirming.get())
                                             confirming.set(std::nullopt);
                                     }};
    if (const std::optional<MenuPart::Entry>& pending = confirming.get()) {
        // The dialog's action clears confirming before it reads the entry, and runs after this
        // build is over, so it needs a copy of its own.
        const MenuPart::Entry entry = *pending;
        control =
            control.confirmationDialog(entry.confirm.value_or(QString()), asking,
                                       {DialogAction{entry.label,
                                                     [context, entry, confirming] {
                                                         // Cleared first, so the question is already gone
                                                         // from the state when the action's callback runs.
                                                         confirming.set(std::nullopt);
                                                         run(context, entry.action, entry.args);
                                                     },
                                                     entry.destructive ? ButtonRole::Destructive : ButtonRole::None}});
    }

    std::vector<View> column{control};
    const Font note = Design::fixed(MenuPart::noteSize, Weight::regular);
    if (unavailable)
        column.push_back(text(*unavailable).font(note).foreground(Color::secondary()).lineLimit(1));
    for (const QString& error : self.errorLines(entries))
        column.push_back(text(error).font(note).foreground(Color::hue(Hue::Red)).fixedSize(false, true));
    return vstack(HAlign::Leading, 4, std::move(column));
}

} // namespace

// Label, arguments and confirm text are evaluated in the given scope, but the action name is taken
// as written: a binding in "on" is not resolved, so state can't choose which action runs.
std::optional<MenuPart::Entry> MenuPart::Entry::read(const JSONValue& value, qint64 id, const Scope& scope)
{
    if (!value.isObject())
        return std::nullopt;
    const std::optional<QString> action = value[QStringLiteral("on")].stringValue();
    if (!action)
        return std::nullopt;
    Entry entry;
    entry.id = id;
    entry.action = *action;
    entry.label = CardContext::text(value.member(QStringLiteral("label")), scope);
    entry.args = evaluatedArgs(value.member(QStringLiteral("args")), scope);
    entry.destructive = value[QStringLiteral("style")].stringValue() == QStringLiteral("destructive");
    if (const JSONValue* confirm = value.member(QStringLiteral("confirm")))
        entry.confirm = CardContext::text(confirm, scope);
    return entry;
}

std::vector<MenuPart::Entry> MenuPart::entries(const JSONObject& part, const CardContext& context)
{
    std::vector<Entry> entries;
    const JSONValue* items = part.find(QStringLiteral("items"));
    // A literal array wins over an "item" template, even when the array is empty or none of its
    // items can be read.
    if (items && items->isArray()) {
        const JSONArray& array = *items->arrayValue();
        for (size_t i = 0; i < array.size(); ++i) {
            // The id is the position in the source, so a skipped item leaves a gap: if the second
            // of three has no "on", the ids are 0 and 2.
            if (std::optional<Entry> entry = Entry::read(array[i], qint64(i), context.scope))
                entries.push_back(std::move(*entry));
        }
        return entries;
    }
    const JSONValue* itemTemplate = part.find(QStringLiteral("item"));
    if (!itemTemplate || !items)
        return entries;
    JSONValue list = *items;
    // A string is an expression that yields the list. One that can't be parsed, or whose result
    // isn't an array, gives no entries.
    if (const std::optional<QString> source = items->stringValue()) {
        const Bindings::ParseResult parsed = Bindings::parse(*source);
        if (!parsed)
            return entries;
        list = Bindings::resolve(*parsed.expression, context.scope);
    }
    const JSONArray* array = list.arrayValue();
    if (!array)
        return entries;
    for (size_t i = 0; i < array->size(); ++i) {
        // Each repetition gets a scope of its own on top of the card's, so the template can use
        // both. The index counts from zero: a list of two gives 0 and 1.
        const Scope scope = context.scope.with(
            {{QStringLiteral("item"), (*array)[i]}, {QStringLiteral("index"), JSONValue(double(i))}});
        if (std::optional<Entry> entry = Entry::read(*itemTemplate, qint64(i), scope))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

QString MenuPart::title() const
{
    return context.text(part.find(QStringLiteral("menu")));
}

// Names are collected with the main action first and the entries after it in menu order. Repeats
// are kept, so two entries running the same action pass its name twice.
QStringList MenuPart::errorLines(const std::vector<Entry>& entries) const
{
    QStringList names;
    if (const std::optional<QString> main = PartValues::literal(part, QStringLiteral("on")))
        names.append(*main);
    for (const Entry& entry : entries)
        names.append(entry.action);
    return context.errorLines(names);
}

View MenuPart::body() const
{
    // The builder keeps its own copy, so it doesn't depend on this MenuPart still existing when it
    // runs.
    return build([self = *this](BuildScope& scope) { return drawMenu(self, scope); });
}
} // namespace merrowby
