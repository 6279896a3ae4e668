/*
 * Builds an app's settings sheet as a tree of views: a header, a row for each setting the app's
 * document declares on this platform, then connection keys, inboxes, optional shortcuts, the alert
 * and the two closing buttons. The sheet changes no setting itself. It reads values from `model`,
 * and a control hands `change` a function that turns the stored value into the next one, where no
 * value means the setting is unset. Each setting's type picks its row in `field`; a type not known
 * there ends up as a text control. Slow work such as loading choices or names, testing and saving
 * also leaves through callbacks, and its outcome is read back from `model`, `state` or `meta` when
 * the view is built again.
 */
#include "core/shell/SetupView.h"

#include "core/cards/AppIcons.h"
#include "core/cards/Design.h"
#include "core/cards/PopUpButton.h"
#include "core/catalogue/Catalogue.h"
#include "core/messaging/Inbox.h"
#include "core/network/Connections.h"
#include "core/platform/AppSettings.h"
#include "core/platform/Platforms.h"
#include "core/shell/AppViews.h"
#include "core/shell/FormControls_p.h"
#include "core/text/NumberText.h"
#include "core/text/Unicode.h"
#include "core/view/View.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace merrowby {

using FormControls::textBox;
using FormControls::toggle;
using view::Color;
using view::TextStyle;
using view::View;

namespace SetupSheet {

// The id stands in when the document has no name or one that isn't a string. A name that is an
// empty string is still a string and is returned as it is.
QString name(const JSONValue& document, const QString& id)
{
    const JSONValue* name = document.member(QStringLiteral("name"));
    return name && name->isString() ? *name->stringValue() : id;
}

QString title(const JSONValue& document, const QString& id)
{
    return QStringLiteral("Set up ") + name(document, id);
}

// Runs on each edit of a number or duration control, so it has to give an answer for half-typed
// input too: "12" becomes the number 12, "-" stays the text "-", and an empty text becomes no
// value, which unsets the setting.
std::optional<JSONValue> numberValue(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // "inf" and "nan" read as numbers too, but no stored file can hold them: they stay text.
    if (const std::optional<double> number = NumberText::readWhole(text); number && std::isfinite(*number))
        return JSONValue(*number);
    // Text that doesn't read as a number is kept as text and not dropped: returning nothing here
    // would unset the setting in the middle of typing.
    return JSONValue(text);
}

namespace {

// `QChar::isSpace` is true for these characters as well, so `trimmedBlanks` needs this test to
// tell a line break from a blank. The last three are Unicode's next line, line separator and
// paragraph separator.
bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028)
           || c == QChar(0x2029);
}

} // namespace

// Trims spaces and tabs at both ends but stops at the first line break, which stays with whatever
// lies inside it. For " a b \n" the start moves to 1, while the end doesn't move because the last
// character is a break, so the result is "a b \n". In a text of blanks alone the start reaches the
// end, the second loop doesn't run and the result is empty.
QString trimmedBlanks(const QString& text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && text.at(start).isSpace() && !isLineBreak(text.at(start)))
        ++start;
    while (end > start && text.at(end - 1).isSpace() && !isLineBreak(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Unlike `trimmedBlanks`, this takes line breaks off the ends as well: " a b \n" becomes "a b".
QString trimmedAll(const QString& text)
{
    return text.trimmed();
}

} // namespace SetupSheet

namespace {

// The font is worked out at the first call and kept for the life of the process, so the returned
// reference stays valid.
const view::Font& bodyFont()
{
    static const view::Font font = Design::scaled(TextStyle::Body);
    return font;
}

View caption(const QString& text, const Color& colour)
{
    return view::text(text).font(Design::scaled(TextStyle::Caption)).foreground(colour).fixedSize(false, true);
}

View red(const QString& text)
{
    return caption(text, Color::hue(view::Hue::Red));
}

// A pop-up menu titled with the label over (value, text) items; nothing looks chosen while the
// value matches no item.
View popup(const QString& label, const std::vector<AppSettings::Choice>& items, const std::optional<JSONValue>& chosen,
           std::function<void(JSONValue)> pick)
{
    QString current = QStringLiteral("—");
    std::vector<view::MenuItem> entries;
    // If several items equal the chosen value, each of them is ticked and the last one gives the
    // button its title. Values are compared as JSON values, so the kind of the value counts and
    // not only how it reads.
    for (const AppSettings::Choice& item : items) {
        const bool picked = chosen && item.value == *chosen;
        if (picked)
            current = item.label;
        view::MenuItem entry;
        entry.label = item.label;
        entry.checked = picked;
        // The value is copied into the action because `item` refers to the caller's list, which is
        // usually a local that is gone by the time the menu is used.
        entry.action = [pick, value = item.value] { pick(value); };
        entries.push_back(std::move(entry));
    }
    const View button = PopUpButton{current, std::move(entries), label}.body();
    // The caller that passes an empty label, the connection picker, has its title on a line above
    // and needs no text beside the button.
    if (label.isEmpty())
        return button;
    return view::hstack(view::VAlign::Center, 8, {view::text(label), button});
}

// A text control that keeps what is typed while it has the focus, and shows the model's value
// again once it loses it: a number being typed ("-", "1.") is not a number yet. Without `submit`
// Return goes on to the sheet's default button, "Done", as in any dialog.
View draftedText(QString shown, QString placeholder, std::function<void(const QString&)> edited, bool secure,
                 const QString& label, std::function<void()> submit = {})
{
    // The draft lives in the build scope's state, not in a local, so it is still there when the
    // sheet is rebuilt after a keystroke. The callbacks are captured by value because the build
    // function can run after `draftedText` has returned.
    return view::build([shown, placeholder, edited, secure, label, submit](view::BuildScope& scope) {
        const auto draft = scope.state<std::optional<QString>>(QStringLiteral("draft"), std::nullopt);
        view::TextInput input;
        // While a draft exists it wins over the model's value. Typing "-" in a number control
        // stores text, for which `shown` is empty; without the draft the "-" would vanish as it is
        // typed. An emptied control counts as a draft too, since `value_or` asks whether there is
        // a draft and not whether it holds characters.
        input.text = draft.get().value_or(shown);
        input.placeholder = placeholder;
        input.secure = secure;
        input.onSubmit = submit;
        // The draft is set before the edit is passed on, so that a rebuild started by the model's
        // change already finds the typed text.
        input.onEdit = [draft, edited](const QString& typed) {
            draft.set(typed);
            edited(typed);
        };
        // Only losing the focus ends a draft. The second test avoids touching the state when
        // nothing was typed since the control got the focus.
        input.onFocus = [draft](bool focused) {
            if (!focused && draft.get())
                draft.set(std::nullopt);
        };
        return textBox(input, label);
    });
}

// Copies the member out, so the result doesn't depend on the object afterwards. A key that is
// present with a JSON null still gives a value; only an absent key gives none.
std::optional<JSONValue> member(const JSONObject& object, const QString& key)
{
    if (const JSONValue* found = object.find(key))
        return *found;
    return std::nullopt;
}

QString labelOf(const JSONValue& definition, const QString& fallback)
{
    const JSONValue* label = definition.member(QStringLiteral("label"));
    return label && label->isString() ? *label->stringValue() : fallback;
}

// A definition without a textual type gives a null string. That equals none of the type names
// compared in `field` and `basicControl`, so such a setting gets the text control.
QString typeOf(const JSONValue& definition)
{
    const JSONValue* type = definition.member(QStringLiteral("type"));
    return type && type->isString() ? *type->stringValue() : QString();
}

} // namespace

// Collects the rows top to bottom in one vector, and the order of the statements is the order on
// screen. Rows made from names carry an id with a prefix for their kind, so a setting, a
// connection and an inbox that share a name still have different ids.
View SetupView::body() const
{
    const QString name = SetupSheet::name(document, app.id);
    std::vector<View> rows{view::hstack(
        view::VAlign::Center, 10,
        {AppIcon{app, 32, AppIcon::Style::Filled}.body(),
         view::vstack(view::HAlign::Leading, 2,
                      {view::text(name).font(Design::scaled(TextStyle::Headline)).id(QStringLiteral("name")),
                       view::text(QStringLiteral("Settings"))
                           .font(Design::scaled(TextStyle::Subheadline))
                           .foreground(Color::secondary())})})};

    for (const AppSettings::Field& setting : AppSettings::fields(document, Platforms::current())) {
        // One looked-up value goes both to the control and to the check, so the message under a
        // row speaks of what the row shows. A setting absent from the model stays without a value
        // here; no default is filled in at this point.
        const std::optional<JSONValue> value = member(model.values, setting.key);
        View row = view::vstack(view::HAlign::Leading, 4,
                                {field(setting.def, setting.key, labelOf(setting.def, setting.key), value,
                                       AppSettings::problem(setting.def, value))});
        // A row whose choices come from a source that hasn't filled them yet runs it once shown.
        if (const std::optional<QString> source = setting.def[QStringLiteral("options_from")].stringValue()) {
            // The handler runs after this loop has moved on, so it gets copies of the definition,
            // the state and the callback. It tests the state as it was when the row was built:
            // choices present by then keep the source from being run again, and a source that
            // filled nothing may be run when the row next appears.
            const JSONValue definition = setting.def;
            const JSONObject held = state;
            const auto load = loadOptions;
            row = row.onAppear([definition, held, load, name = *source] {
                if (load && AppSettings::options(definition, held).empty())
                    load(name);
            });
        }
        rows.push_back(row.id(QStringLiteral("setting:") + setting.key));
    }
    // A connection the app uses gets a row whether or not its key is stored. `missingConnections`
    // only changes what the row says, so a stored key can still be replaced here.
    for (const QString& connection : Connections::used(document, std::nullopt))
        rows.push_back(connectionKeyRow(connection, missingConnections.contains(connection))
                           .id(QStringLiteral("connection:") + connection));
    // An inbox declared more than once gets one row, at the place where it first came up:
    // declarations a, b, a give the rows a, b. Without this two rows would carry the same id.
    QStringList inboxNames;
    for (const Inbox::Declared& inbox : Inbox::inboxes(document, Platforms::current()))
        if (!inboxNames.contains(inbox.name))
            inboxNames.append(inbox.name);
    for (const QString& inbox : inboxNames)
        rows.push_back(inboxRow(inbox).id(QStringLiteral("inbox:") + inbox));
    if (shortcutRows)
        rows.push_back(shortcutRows().id(QStringLiteral("shortcuts")));

    // The alert sits directly above the closing buttons. Its detail line is left out when empty,
    // which would otherwise leave a blank red line.
    if (model.alert) {
        std::vector<View> lines{red(model.alert->message).fontWeight(view::Weight::semibold)};
        if (!model.alert->detail.isEmpty())
            lines.push_back(red(model.alert->detail));
        rows.push_back(view::vstack(view::HAlign::Leading, 2, std::move(lines)).id(QStringLiteral("alert")));
    }

    // The button actions capture copies of the callbacks and not `this`, because they can run
    // after this `SetupView` object is gone. The same pattern returns in the row builders below:
    // copy the member to a local, capture the local, and test it before the call, since calling an
    // empty `std::function` throws.
    const auto cancelled = cancel;
    const auto finished = done;
    rows.push_back(view::hstack(view::VAlign::Center, 8,
                                {view::spacer(),
                                 view::button(QStringLiteral("Not now"),
                                              [cancelled] {
                                                  if (cancelled)
                                                      cancelled();
                                              })
                                     .keyboardShortcut(QStringLiteral("Escape"))
                                     .id(QStringLiteral("not-now")),
                                 view::button(QStringLiteral("Done"),
                                              [finished] {
                                                  if (finished)
                                                      finished();
                                              })
                                     .keyboardShortcut(QStringLiteral("Return"))
                                     .id(QStringLiteral("done"))}));

    // The padding is applied before the outer frame fixes the width, so it is taken out of
    // `SetupSheet::width` and not added to it. The body font is set on the whole sheet; texts that
    // need another one set their own.
    return view::vstack(view::HAlign::Leading, SetupSheet::spacing, std::move(rows))
        .frame(view::Frame{.maxWidth = view::infinity, .alignment = view::Alignment::topLeading})
        .padding(SetupSheet::padding)
        .frame(view::Frame{.width = SetupSheet::width, .alignment = view::Alignment::topLeading})
        .font(bodyFont());
}

// The list is built once and handed out by reference, which stays valid as long as the program
// runs.
const QStringList& SetupView::hookEvents()
{
    static const QStringList events{QStringLiteral("Notification"), QStringLiteral("Stop")};
    return events;
}

// Chooses the row for one setting by its type and puts the messages under it. The row builders
// that take `setting` read further members from it, such as `max`, `allow` or `kind`. The problem
// is found by the caller and shown the same way for all types, so a new type needs only a branch
// here.
View SetupView::field(const JSONValue& setting, const QString& key, const QString& label,
                      const std::optional<JSONValue>& value, const std::optional<QString>& problem) const
{
    const QString type = typeOf(setting);
    const auto changeValue = change;
    // Replaces the whole value and ignores what is stored, which fits the single-valued controls.
    // Passing no value unsets the setting. The list rows can't use it, because they change one
    // part of a larger value.
    const auto set = [changeValue, key](std::optional<JSONValue> next) {
        if (changeValue)
            changeValue(key, [next](const std::optional<JSONValue>&) { return next; });
    };
    std::vector<View> lines;
    // A select counts as fed by a source as soon as `options_from` is present; one without it has
    // its options in the definition and is drawn by `basicControl`.
    const bool fromSource = type == QLatin1String("select") && setting.member(QStringLiteral("options_from"));
    if (type == QLatin1String("list")) {
        lines.push_back(listField(setting, key, label, value));
    } else if (type == QLatin1String("folder")) {
        lines.push_back(folderRow(setting, key, value));
    } else if (type == QLatin1String("file")) {
        lines.push_back(fileRow(setting, key, value));
    } else if (type == QLatin1String("storage")) {
        lines.push_back(storageField(setting, key, label, value));
    } else if (type == QLatin1String("apps")) {
        lines.push_back(appsField(key, label, value));
    } else if (type == QLatin1String("calendar.calendars")) {
        lines.push_back(calendarsField(key, label, value));
    } else if (type == QLatin1String("reminders.lists")) {
        lines.push_back(reminderListField(key, label, value));
    } else if (type == QLatin1String("connection")) {
        lines.push_back(connectionField(setting, key, label, value));
    } else if (fromSource) {
        lines.push_back(sourceChoicesField(setting, key, label, value));
    } else {
        lines.push_back(basicControl(label, setting, value, set, key));
        // For a setting whose value decides where the app sends data, the host is named under the
        // control so that the user sees it while typing. When no host can be read from the value,
        // the reason is shown instead, but only if the setting has no other problem, so that two
        // red lines don't compete.
        if (AppSettings::netSettingKeys(document).contains(key)) {
            if (const std::optional<QString> host = AppSettings::sendsTo(value))
                lines.push_back(view::richText({view::run(QStringLiteral("Sends to ")),
                                                view::TextRun{.text = *host, .weight = view::Weight::bold}})
                                    .font(Design::scaled(TextStyle::Caption))
                                    .foreground(Color::secondary())
                                    .id(QStringLiteral("sends-to")));
            else if (!problem)
                if (const std::optional<QString> sending = AppSettings::sendProblem(value))
                    lines.push_back(red(*sending));
        }
    }
    // "Required" is held back until `triedDone` is set, so a sheet just opened isn't full of red
    // lines; other problems show at once. The test compares the message itself, so it has to match
    // the wording that `AppSettings::problem` returns.
    if (problem && (*problem != QLatin1String("Required") || model.triedDone))
        lines.push_back(red(*problem).id(QStringLiteral("problem")));
    return view::vstack(view::HAlign::Leading, 4, std::move(lines));
}

// The controls shared by plain settings and by the fields of a list entry. The caller decides
// through `set` where an edit goes and through `id` how the control is told apart: a plain setting
// passes its key, a list entry a dotted path.
View SetupView::basicControl(const QString& label, const JSONValue& setting, const std::optional<JSONValue>& value,
                             std::function<void(std::optional<JSONValue>)> set, const QString& id) const
{
    const QString type = typeOf(setting);
    if (type == QLatin1String("toggle")) {
        // Only a stored JSON true turns the toggle on. No value, or the text "true", shows as off.
        const bool on = value && *value == JSONValue(true);
        return toggle(label, on, [set](bool next) { set(JSONValue(next)); }).id(QStringLiteral("toggle:") + id);
    }
    if (type == QLatin1String("select")) {
        // The menu shows each option as plain text but passes on the option itself, so picking the
        // number 5 stores a number and not the text "5".
        std::vector<AppSettings::Choice> items;
        if (const JSONValue* options = setting.member(QStringLiteral("options")); options && options->isArray())
            for (const JSONValue& option : *options->arrayValue())
                items.push_back({option, option.plainText()});
        return popup(label, items, value, [set](JSONValue picked) { set(std::move(picked)); })
            .id(QStringLiteral("select:") + id);
    }
    if (type == QLatin1String("number") || type == QLatin1String("duration")) {
        // A duration is a plain number and nothing is converted: what is typed is stored as it is.
        // The unit therefore has to be part of the title.
        const QString title = type == QLatin1String("duration") ? label + QStringLiteral(" (seconds)") : label;
        const QString shown = value && value->isNumber() ? value->plainText() : QString();
        return draftedText(
                   shown, title, [set](const QString& text) { set(SetupSheet::numberValue(text)); }, false, title)
            .id(QStringLiteral("number:") + id);
    }
    // An emptied text control unsets the setting instead of storing an empty string, so clearing
    // the text and never having filled it in leave the same state.
    const QString shown = value && value->isString() ? *value->stringValue() : QString();
    return draftedText(
               shown, label,
               [set](const QString& text) {
                   set(text.isEmpty() ? std::nullopt : std::optional<JSONValue>(JSONValue(text)));
               },
               false, label)
        .id(QStringLiteral("text:") + id);
}

// Draws a list setting as one box per entry, with a control for each field named in the
// definition's `item`. An edit or a removal is passed on as a function that changes the list
// stored at that moment, addressed by the entry's index.
View SetupView::listField(const JSONValue& setting, const QString& key, const QString& label,
                          const std::optional<JSONValue>& value) const
{
    const JSONArray entries = value && value->isArray() ? *value->arrayValue() : JSONArray();
    // The fields are sorted by name, so each entry shows its controls in the same order however
    // the definition or the stored entry orders its members.
    std::vector<std::pair<QString, JSONValue>> fields;
    if (const JSONValue* item = setting.member(QStringLiteral("item")); item && item->isObject())
        for (const QString& name : Unicode::sortedByCodePoints(item->objectValue()->keys()))
            fields.emplace_back(name, item->objectValue()->value(name));
    // Without a whole number in `max` there is no limit.
    const std::optional<int64_t> limit = setting[QStringLiteral("max")].intValue();
    const auto changeValue = change;

    std::vector<View> lines{
        view::text(label).font(Design::scaled(TextStyle::Callout)).fontWeight(view::Weight::medium)};
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const JSONValue& entry = entries[index];
        std::vector<View> controls;
        for (const auto& [name, definition] : fields) {
            // An entry field of a kind other than the basic ones is typed as text.
            JSONValue shownAs = definition;
            // An empty definition has no type, so `basicControl` falls through to its text
            // control. The label is still taken from the real definition further down.
            const QString type = typeOf(definition);
            if (type != QLatin1String("toggle") && type != QLatin1String("select") && type != QLatin1String("number")
                && type != QLatin1String("duration"))
                shownAs = JSONValue(JSONObject());
            // Null when the entry isn't an object or lacks this field; the control then gets no
            // value and shows as unset.
            const JSONValue* current = entry.isObject() ? entry.objectValue()->find(name) : nullptr;
            // `name` is captured as a copy of its own: Clang 14 can't capture a structured binding.
            const auto set = [changeValue, key, index, name = name](std::optional<JSONValue> next) {
                if (!changeValue)
                    return;
                // The function starts from `stored`, not from the entries seen while building. Two
                // edits made from the same build, say to the url and then the name of entry 0,
                // therefore both survive; rebuilding the list from the captured entries would undo
                // the first.
                changeValue(key,
                            [index, name, next](const std::optional<JSONValue>& stored) -> std::optional<JSONValue> {
                                // The list may have changed since the row was drawn. If it is gone
                                // or has become shorter than this index, the stored value is
                                // returned untouched and no entry is invented.
                                if (!stored || !stored->isArray() || index >= stored->arrayValue()->size())
                                    return stored;
                                JSONArray list = *stored->arrayValue();
                                // An entry that isn't an object can't hold fields, so the first
                                // edit replaces it with an object that contains just the edited
                                // one.
                                JSONObject object = list[index].isObject() ? *list[index].objectValue() : JSONObject();
                                // No value means the control was cleared. The member is then
                                // removed, so the entry keeps no null or empty leftover.
                                if (next)
                                    object.insert(name, *next);
                                else
                                    object.remove(name);
                                list[index] = JSONValue(std::move(object));
                                return JSONValue(std::move(list));
                            });
            };
            controls.push_back(basicControl(labelOf(definition, name), shownAs,
                                            current ? std::optional<JSONValue>(*current) : std::nullopt, set,
                                            key + u'.' + QString::number(index) + u'.' + name));
        }
        const View remove = view::button(view::symbol(QStringLiteral("minus.circle")),
                                         [changeValue, key, index] {
                                             if (!changeValue)
                                                 return;
                                             // Taking out the last entry leaves an empty list, not
                                             // an unset setting. A stored value that isn't a list
                                             // also becomes an empty one.
                                             changeValue(key, [index](const std::optional<JSONValue>& stored) {
                                                 JSONArray list =
                                                     stored && stored->isArray() ? *stored->arrayValue() : JSONArray();
                                                 // The index is checked against the list stored now,
                                                 // because erasing past its end would be undefined
                                                 // behaviour.
                                                 if (index < list.size())
                                                     list.erase(list.begin() + qsizetype(index));
                                                 return std::optional<JSONValue>(JSONValue(std::move(list)));
                                             });
                                         })
                                .buttonStyle(view::ButtonStyle::plain())
                                .help(QStringLiteral("Remove this entry"))
                                .accessibilityLabel(QStringLiteral("Remove this entry"));
        lines.push_back(
            view::hstack(view::VAlign::Top, 8,
                         {view::vstack(view::HAlign::Leading, 6, std::move(controls))
                              .frame(view::Frame{.maxWidth = view::infinity, .alignment = view::Alignment::leading}),
                          remove})
                .padding(8)
                .background(view::roundedRectangle(8).fill(Color::primary().opacity(0.05)))
                .id(QStringLiteral("entry:") + QString::number(index)));
    }
    const JSONValue added = AppSettings::newEntry(setting);
    // With a `max` of 3, the button still works at two entries and is disabled at three, since 3
    // >= 3. A stored list that is already longer is shown in full; only adding stops.
    const bool full = limit && qsizetype(entries.size()) >= *limit;
    lines.push_back(
        view::button(view::hstack(view::VAlign::Center, 4,
                                  {view::symbol(QStringLiteral("plus")), view::text(QStringLiteral("Add"))}),
                     [changeValue, key, entries, added] {
                         if (!changeValue)
                             return;
                         changeValue(key, [entries, added](const std::optional<JSONValue>&) {
                             JSONArray list = entries;
                             list.push_back(added);
                             return std::optional<JSONValue>(JSONValue(std::move(list)));
                         });
                     })
            .controlSize(view::ControlSize::Small)
            .disabled(full)
            .id(QStringLiteral("add")));
    return view::vstack(view::HAlign::Leading, 6, std::move(lines));
}

// The row for the key of one connection. `missing` says that no key is stored yet: it selects the
// placeholder, and only then can the row complain that the key is required. Typed text goes out
// through `typeSecret` under the connection's name and not through `change`, so it doesn't become
// a setting's value.
View SetupView::connectionKeyRow(const QString& name, bool missing) const
{
    // This is only what was typed in this sheet. For a stored key the control stays empty and the
    // placeholder says that one exists.
    const QString typed = model.secrets.value(name);
    const auto type = typeSecret;
    std::vector<View> lines{
        view::text(QStringLiteral("Connection “") + name + QStringLiteral("”"))
            .font(Design::scaled(TextStyle::Callout))
            .fontWeight(view::Weight::medium),
        draftedText(
            typed,
            missing ? QStringLiteral("Paste the key or token")
                    : QStringLiteral("Saved in the keyring · paste to replace"),
            [type, name](const QString& text) {
                if (type)
                    type(name, text);
            },
            true, name,
            // Return in the key's field does nothing: it is kept from "Done".
            [] {})
            .id(QStringLiteral("key")),
        caption(QStringLiteral("Stored only in your keyring. Apps and agents never see it; it reaches this app's "
                               "scripts as an env var."),
                Color::secondary()),
    };
    // Finding the entry, instead of asking for its value, tells "no problem recorded" apart from a
    // recorded one without a second lookup.
    if (const auto problem = model.keyProblems.constFind(name); problem != model.keyProblems.constEnd())
        lines.push_back(red(*problem).id(QStringLiteral("key-problem")));
    // Spaces alone don't count as a key: "   " is trimmed to nothing and gets the message. As with
    // the settings, it waits until `triedDone` is set.
    if (missing && model.triedDone && SetupSheet::trimmedBlanks(typed).isEmpty())
        lines.push_back(red(QStringLiteral("Required")).id(QStringLiteral("problem")));
    return view::vstack(view::HAlign::Leading, 4, std::move(lines));
}

namespace {

// The label over a field that is filled by choosing.
View fieldTitle(const QString& label)
{
    return view::text(label).font(Design::scaled(TextStyle::Callout)).fontWeight(view::Weight::medium);
}

// A chosen path or bucket on one line: secondary while nothing is chosen. Served before the
// flexible space beside it, so it is cut short only where the buttons begin.
View summaryText(const QString& text, bool hasValue)
{
    return view::text(text)
        .font(Design::scaled(TextStyle::Callout))
        .foreground(hasValue ? Color::primary() : Color::secondary())
        .lineLimit(1)
        // Cut in the middle: a path keeps its last folder, a bucket its connection.
        .truncationMode(view::TruncationMode::Middle)
        .layoutPriority(1)
        .id(QStringLiteral("summary"));
}

View smallButton(const QString& title, std::function<void()> press, const QString& id)
{
    return view::button(title, std::move(press)).controlSize(view::ControlSize::Small).fixedSize().id(id);
}

} // namespace

// Shortens a path for display only; the callers keep the full path as the setting's value.
QString SetupView::abbreviated(const QString& path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The slash after the home folder matters. With the home /home/u, the path /home/u/docs loses
    // its first 7 characters and becomes ~/docs, while /home/u2/docs merely begins with the same
    // letters and stays whole. A home of "/" is left out, as nearly any path would lie under it.
    if (!home.isEmpty() && home != QLatin1String("/") && path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

// A storage value has two shapes: a string is a folder's path, anything else is read as an object
// that describes a bucket. With the bucket photos, the prefix raw and the connection main, the
// text is "Bucket photos / raw (connection main)"; an empty or absent prefix drops the " / raw"
// part.
QString SetupView::storageSummary(const std::optional<JSONValue>& value)
{
    if (!value)
        return QStringLiteral("Not chosen");
    if (value->isString())
        return abbreviated(*value->stringValue());
    QString summary = QStringLiteral("Bucket ") + (*value)[QStringLiteral("bucket")].plainText();
    if (const std::optional<QString> prefix = (*value)[QStringLiteral("prefix")].stringValue();
        prefix && !prefix->isEmpty())
        summary += QStringLiteral(" / ") + *prefix;
    return summary + QStringLiteral(" (connection ") + (*value)[QStringLiteral("connection")].plainText() + u')';
}

// A menu whose choices were left in `state` by a source the app runs, with a button that runs it
// again. The button only asks for the load through `loadOptions`; new choices appear once the view
// is built with the new state.
View SetupView::sourceChoicesField(const JSONValue& setting, const QString& key, const QString& label,
                                   const std::optional<JSONValue>& value) const
{
    const QString source = setting[QStringLiteral("options_from")].stringValue().value_or(QString());
    const std::vector<AppSettings::Choice> choices = AppSettings::options(setting, state);
    // The placeholder item holds the same default value that stands for "unset" in the menu below.
    // With no choices and nothing stored it is therefore the ticked one and titles the button;
    // once there are choices, an unset setting generally matches none of them and the menu shows
    // its dash.
    std::vector<AppSettings::Choice> items;
    if (choices.empty())
        items.push_back({JSONValue(), QStringLiteral("No choices yet")});
    items.insert(items.end(), choices.begin(), choices.end());
    const auto changeValue = change;
    const auto load = loadOptions;
    // The "source:" prefix keeps these entries apart from the bare setting keys that the
    // connection test puts in the same `busy` collection. Since the entry names the source, all
    // settings fed by it show "Loading…" together.
    const bool loading = model.busy.contains(QStringLiteral("source:") + source);
    std::vector<View> lines{
        view::hstack(view::VAlign::Center, 8,
                     {popup(label, items, value ? *value : JSONValue(),
                            [changeValue, key](JSONValue picked) {
                                if (changeValue)
                                    changeValue(key, [picked](const std::optional<JSONValue>&) { return picked; });
                            })
                          .id(QStringLiteral("choices:") + key),
                      view::button(loading ? QStringLiteral("Loading…") : QStringLiteral("Load"),
                                   [load, source] {
                                       if (load)
                                           load(source);
                                   })
                          .disabled(loading)
                          .help(QStringLiteral("Runs '") + source + QStringLiteral("' now to fetch the choices"))
                          .id(QStringLiteral("load:") + key)})};
    // The source's error is shown only while there is nothing to choose from. Choices from an
    // earlier run stay usable, and the message would then distract from them.
    if (choices.empty())
        if (const std::optional<QString> error = meta.value(source)[QStringLiteral("error")].stringValue())
            lines.push_back(caption(*error, Color::secondary()).id(QStringLiteral("source-error")));
    return view::vstack(view::HAlign::Leading, 4, std::move(lines));
}

View SetupView::folderRow(const JSONValue& setting, const QString& key, const std::optional<JSONValue>& value) const
{
    // The button passes on the key and the setting's definition, and nothing comes back from the
    // call. The chosen folder shows up when the row is built again with the new value.
    const auto choose = chooseFolder;
    const QString summary =
        value && value->isString() ? abbreviated(*value->stringValue()) : QStringLiteral("No folder chosen");
    return view::vstack(
        view::HAlign::Leading, 4,
        {fieldTitle(labelOf(setting, key)), view::hstack(view::VAlign::Center, 8,
                                                         {summaryText(summary, value.has_value()), view::spacer(),
                                                          smallButton(
                                                              QStringLiteral("Choose…"),
                                                              [choose, key, setting] {
                                                                  if (choose)
                                                                      choose(key, setting);
                                                              },
                                                              QStringLiteral("choose:") + key)})});
}

View SetupView::fileRow(const JSONValue& setting, const QString& key, const std::optional<JSONValue>& value) const
{
    const auto choose = chooseFile;
    const auto changeValue = change;
    const QString summary =
        value && value->isString() ? abbreviated(*value->stringValue()) : QStringLiteral("No file chosen");
    std::vector<View> row{summaryText(summary, value.has_value()), view::spacer()};
    // "Clear" is offered only when there is something to clear and the setting may be empty. A
    // setting without `required`, or with anything but true there, counts as optional.
    if (value && setting[QStringLiteral("required")] != JSONValue(true))
        row.push_back(smallButton(
            QStringLiteral("Clear"),
            [changeValue, key] {
                if (changeValue)
                    changeValue(key, [](const std::optional<JSONValue>&) { return std::optional<JSONValue>(); });
            },
            QStringLiteral("clear:") + key));
    row.push_back(smallButton(
        QStringLiteral("Choose…"),
        [choose, key, setting] {
            if (choose)
                choose(key, setting);
        },
        QStringLiteral("choose:") + key));
    return view::vstack(view::HAlign::Leading, 4,
                        {fieldTitle(labelOf(setting, key)), view::hstack(view::VAlign::Center, 8, std::move(row))});
}

View SetupView::storageField(const JSONValue& setting, const QString& key, const QString& label,
                             const std::optional<JSONValue>& value) const
{
    QStringList allowed;
    // `allow` narrows the kinds of storage, and items that aren't strings are skipped. Only a list
    // counts: an empty one allows nothing and leaves the row without buttons, while an absent one
    // allows all the kinds the catalogue knows.
    if (const JSONValue* allow = setting.member(QStringLiteral("allow")); allow && allow->isArray()) {
        for (const JSONValue& kind : *allow->arrayValue())
            if (kind.isString())
                allowed.append(*kind.stringValue());
    } else {
        allowed = Catalogue::storageKinds();
    }
    // The folder button goes through the same callback as a folder setting. The bucket button
    // passes only the key, because a bucket is described by several values and is edited
    // elsewhere.
    const auto choose = chooseFolder;
    const auto bucket = editBucket;
    std::vector<View> row{summaryText(storageSummary(value), value.has_value()), view::spacer()};
    if (allowed.contains(QStringLiteral("folder")))
        row.push_back(smallButton(
            QStringLiteral("Choose folder…"),
            [choose, key, setting] {
                if (choose)
                    choose(key, setting);
            },
            QStringLiteral("choose:") + key));
    if (allowed.contains(QStringLiteral("s3")))
        row.push_back(smallButton(
            QStringLiteral("Use a bucket…"),
            [bucket, key] {
                if (bucket)
                    bucket(key);
            },
            QStringLiteral("bucket:") + key));
    return view::vstack(view::HAlign::Leading, 4,
                        {fieldTitle(label), view::hstack(view::VAlign::Center, 8, std::move(row))});
}

// Lists the picked apps with a button to remove each one. Adding goes through `chooseApps`, which
// gets only the key, while removing is done here by storing the list without that entry.
View SetupView::appsField(const QString& key, const QString& label, const std::optional<JSONValue>& value) const
{
    const JSONArray entries = value && value->isArray() ? *value->arrayValue() : JSONArray();
    const auto changeValue = change;
    const auto choose = chooseApps;
    std::vector<View> rows;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const JSONValue& entry = entries[index];
        // An entry is either a bare id or an object with an id and perhaps a name, and both shapes
        // are accepted. The id then stands in wherever no name was stored.
        const QString id =
            entry.isString() ? *entry.stringValue() : entry[QStringLiteral("id")].stringValue().value_or(QString());
        const QString name = entry[QStringLiteral("name")].stringValue().value_or(id);
        // The dashed symbol stays unless a picture is at hand. The id is checked first, so that
        // `AppIcons::image` is asked only about ids of the right form.
        View icon = view::symbol(QStringLiteral("app.dashed")).foreground(Color::secondary());
        if (std::shared_ptr<const RemoteImages::Picture> picture =
                AppIcons::isAppID(id) ? AppIcons::image(id) : nullptr)
            icon = view::image(view::Image{.resizable = true, .picture = std::move(picture)})
                       .frame(view::Frame{.width = 16, .height = 16})
                       .accessibilityHidden();
        rows.push_back(
            view::hstack(view::VAlign::Center, 6,
                         {icon, view::text(name).font(Design::scaled(TextStyle::Callout)).lineLimit(1), view::spacer(),
                          smallButton(
                              QStringLiteral("Remove"),
                              [changeValue, key, entries, index] {
                                  if (!changeValue)
                                      return;
                                  // The entry is taken out by position and not by id, so if an app
                                  // is listed twice only the row that was pressed goes.
                                  JSONArray left = entries;
                                  if (index < left.size())
                                      left.erase(left.begin() + qsizetype(index));
                                  changeValue(key, [left](const std::optional<JSONValue>&) {
                                      return std::optional<JSONValue>(JSONValue(left));
                                  });
                              },
                              QStringLiteral("remove"))})
                .id(QStringLiteral("app:") + QString::number(index)));
    }
    const QString count = entries.empty()       ? QStringLiteral("No apps picked")
                          : entries.size() == 1 ? QStringLiteral("1 app")
                                                : QString::number(entries.size()) + QStringLiteral(" apps");
    return view::vstack(
        view::HAlign::Leading, 4,
        {fieldTitle(label), view::vstack(view::HAlign::Leading, 4, std::move(rows)),
         view::hstack(view::VAlign::Center, 8,
                      {caption(count, Color::secondary()).id(QStringLiteral("apps-summary")), view::spacer(),
                       smallButton(
                           QStringLiteral("Add Apps…"),
                           [choose, key] {
                               if (choose)
                                   choose(key);
                           },
                           QStringLiteral("add-apps:") + key)})});
}

namespace {

// The row that says why the names couldn't be loaded, with the button that tries again.
View namesProblemRow(const QString& problem, std::function<void()> retry)
{
    return view::hstack(view::VAlign::FirstTextBaseline, 8,
                        {caption(problem, Color::secondary()).lineLimit(3),
                         view::button(QStringLiteral("Try Again"), std::move(retry))
                             .controlSize(view::ControlSize::Small)
                             .fixedSize()
                             .id(QStringLiteral("try-again"))})
        .id(QStringLiteral("names-problem"));
}

} // namespace

// Shows a toggle for each calendar on this computer and for each ticked name that isn't among
// them. The names are loaded through `loadNames` when the row appears and read back from
// `eventKitNames`; a failure is kept under the same key and adds a row to try again.
View SetupView::calendarsField(const QString& key, const QString& label, const std::optional<JSONValue>& value) const
{
    const QString type = QStringLiteral("calendar.calendars");
    // Collects the ticked names once each and skips anything that isn't a string, so the count
    // under the toggles and the list stored by the next click hold no repeats.
    QStringList ticked;
    if (value && value->isArray())
        for (const JSONValue& element : *value->arrayValue())
            if (element.isString() && !ticked.contains(*element.stringValue()))
                ticked.append(*element.stringValue());
    // Tells "not loaded yet" apart from "loaded, and there are none". Without it, each ticked
    // calendar would be marked as not on this computer until the names arrive.
    const bool loaded = model.eventKitNames.contains(key);
    const QStringList names = model.eventKitNames.value(key);
    // With the names Work, Home, Work and the ticks Old and Home, the toggles are Work, Home, Old:
    // the computer's names once each in their own order, then the ticked names it doesn't have,
    // sorted. Leaving those out would make a tick impossible to see or take back.
    QStringList listed = names;
    listed.removeDuplicates();
    QStringList others;
    for (const QString& name : ticked)
        if (!listed.contains(name))
            others.append(name);
    listed += Unicode::sortedByCodePoints(others);

    const auto load = loadNames;
    const auto changeValue = change;
    std::vector<View> lines{fieldTitle(label)};
    if (const auto problem = model.eventKitProblem.constFind(key); problem != model.eventKitProblem.constEnd())
        lines.push_back(namesProblemRow(*problem, [load, key, type] {
            if (load)
                load(key, type);
        }));
    std::vector<View> toggles;
    for (const QString& name : listed) {
        const bool on = ticked.contains(name);
        const QString title = loaded && !names.contains(name) ? name + QStringLiteral(" (not on this computer)") : name;
        toggles.push_back(toggle(title, on, [changeValue, key, ticked, name](bool next) {
                              // The name is removed first and added only if the toggle went on, so
                              // it can't be stored twice. Sorting afterwards makes the stored list
                              // the same whatever the order of the clicks.
                              QStringList set = ticked;
                              set.removeAll(name);
                              if (next)
                                  set.append(name);
                              JSONArray stored;
                              for (const QString& each : Unicode::sortedByCodePoints(set))
                                  stored.push_back(JSONValue(each));
                              if (changeValue)
                                  changeValue(key, [stored](const std::optional<JSONValue>&) {
                                      return std::optional<JSONValue>(JSONValue(stored));
                                  });
                          }).id(QStringLiteral("calendar:") + name));
    }
    lines.push_back(view::vstack(view::HAlign::Leading, 4, std::move(toggles)));
    // No ticks mean that every calendar is used, and the caption says so because a row of empty
    // toggles suggests the opposite. The loading hangs on this line because it is there in each
    // state of the row, even when there are no toggles yet.
    lines.push_back(caption(ticked.isEmpty() ? QStringLiteral("None ticked: every calendar")
                                             : QString::number(ticked.size()) + QStringLiteral(" ticked"),
                            Color::secondary())
                        .onAppear([load, key, type] {
                            if (load)
                                load(key, type);
                        })
                        .id(QStringLiteral("ticked")));
    return view::vstack(view::HAlign::Leading, 4, std::move(lines));
}

// A menu for one reminder list, loaded the same way as the calendars. The choice is a single
// string and not a list, and the empty string stands for all lists.
View SetupView::reminderListField(const QString& key, const QString& label, const std::optional<JSONValue>& value) const
{
    const QString type = QStringLiteral("reminders.lists");
    // An unset setting and a stored empty string both become the empty string here, so both tick
    // "All lists". Picking that item stores the empty string and doesn't unset the setting.
    const QString selected = value && value->isString() ? *value->stringValue() : QString();
    const QStringList names = model.eventKitNames.value(key);
    std::vector<AppSettings::Choice> items{{JSONValue(QString()), QStringLiteral("All lists")}};
    // A stored list that isn't among the names, because they haven't been loaded or it isn't on
    // this computer, gets an item of its own. Otherwise the menu would show a dash although
    // something is chosen.
    if (!selected.isEmpty() && !names.contains(selected))
        items.push_back({JSONValue(selected), selected});
    for (const QString& name : names)
        items.push_back({JSONValue(name), name});
    const auto load = loadNames;
    const auto changeValue = change;
    std::vector<View> lines{popup(label, items, JSONValue(selected),
                                  [changeValue, key](JSONValue picked) {
                                      if (changeValue)
                                          changeValue(key, [picked](const std::optional<JSONValue>&) {
                                              return std::optional<JSONValue>(picked);
                                          });
                                  })
                                .onAppear([load, key, type] {
                                    if (load)
                                        load(key, type);
                                })
                                .id(QStringLiteral("list:") + key)};
    if (const auto problem = model.eventKitProblem.constFind(key); problem != model.eventKitProblem.constEnd())
        lines.push_back(namesProblemRow(*problem, [load, key, type] {
            if (load)
                load(key, type);
        }));
    return view::vstack(view::HAlign::Leading, 4, std::move(lines));
}

// Names of the stored connections that can serve a setting of this kind, sorted. For the kind
// basic, a record of that kind and one without a kind are taken, while records of the kinds
// api_key and s3 are left out.
QStringList SetupView::savedConnectionNames(const QString& kind) const
{
    QStringList names;
    for (const JSONObject::Member& record : connections) {
        const std::optional<QString> recorded = record.value[QStringLiteral("kind")].stringValue();
        // A record without a kind serves any; a bucket's keys never serve a connection setting.
        if (!recorded || (*recorded != QLatin1String("s3") && *recorded == kind))
            names.append(record.key);
    }
    return Unicode::sortedByCodePoints(names);
}

// Combines a picker over the stored connections, a form for a new one and an optional test. The
// form is open exactly while `model.adding` has an entry for this key: `editNewConnection` with a
// form opens or updates it, and the same call without one closes it.
View SetupView::connectionField(const JSONValue& setting, const QString& key, const QString& label,
                                const std::optional<JSONValue>& value) const
{
    const QString kind = setting[QStringLiteral("kind")].stringValue().value_or(QStringLiteral("api_key"));
    const bool basic = kind == QLatin1String("basic");
    const std::optional<QString> chosen = value && value->isString() ? value->stringValue() : std::nullopt;
    const std::optional<QString> testAction = setting[QStringLiteral("test")].stringValue();
    const auto changeValue = change;
    const auto edit = editNewConnection;
    const auto saving = saveConnection;
    const auto testing = test;
    const QString appID = app.id;

    QStringList names = savedConnectionNames(kind);
    // The chosen name stays in the menu even when no stored connection of this kind has it, so the
    // picker shows what the setting holds. It is added at the end, hence the second sort.
    if (chosen && !chosen->isEmpty() && !names.contains(*chosen))
        names.append(*chosen);
    names = Unicode::sortedByCodePoints(names);
    std::vector<AppSettings::Choice> items{{JSONValue(QString()), QStringLiteral("Choose a connection")}};
    for (const QString& name : names)
        items.push_back({JSONValue(name), name});
    // Picking forgets the last test's result: the panel's change clears it.
    const auto pick = [changeValue, key](JSONValue picked) {
        if (!changeValue)
            return;
        // The item "Choose a connection" holds an empty string. Picking it unsets the setting, so
        // that no connection with an empty name is stored.
        const std::optional<JSONValue> next =
            picked.stringValue().value_or(QString()).isEmpty() ? std::nullopt : std::optional<JSONValue>(picked);
        changeValue(key, [next](const std::optional<JSONValue>&) { return next; });
    };
    const bool open = model.adding.contains(key);
    std::vector<View> lines{
        fieldTitle(label),
        view::hstack(view::VAlign::Center, 8,
                     {popup(QString(), items, JSONValue(chosen.value_or(QString())), pick)
                          .accessibilityLabel(label)
                          .id(QStringLiteral("connection-picker:") + key),
                      view::button(QStringLiteral("Add New…"),
                                   [edit, key, chosen, appID] {
                                       // The form starts with the chosen name if there is one,
                                       // which suits a connection that lacks only its key on this
                                       // computer; otherwise the app's id is suggested.
                                       if (edit)
                                           edit(key, SetupModel::NewConnection{
                                                         chosen && !chosen->isEmpty() ? *chosen : appID, {}, {}, {}});
                                   })
                          .disabled(open)
                          .id(QStringLiteral("add-new:") + key)})};
    // Without a `hasKey` callback the key counts as absent, so the message shows for a chosen
    // connection.
    if (chosen && !chosen->isEmpty() && !(hasKey && hasKey(*chosen)))
        lines.push_back(
            red(u'\'' + *chosen + QStringLiteral("' has no key on this computer yet: Add New… with that name"))
                .id(QStringLiteral("no-key")));
    if (open) {
        const SetupModel::NewConnection form = model.adding.value(key);
        // Each field writes its member while the form is open.
        const auto member = [edit, key, form](QString SetupModel::NewConnection::*field) {
            // A handler for one field of the form. The pointer to member picks the field, so one
            // lambda serves the name, the user and the secret. Each keystroke sends a whole form:
            // a copy of the one just shown with that single field replaced.
            return [edit, key, form, field](const QString& text) {
                SetupModel::NewConnection next = form;
                next.*field = text;
                if (edit)
                    edit(key, next);
            };
        };
        // The empty submit function is still a function, unlike the default argument, so Return is
        // taken by the field. Otherwise it would press "Done" and end the sheet with the form half
        // filled in. The other fields of the form do the same.
        std::vector<View> inner{draftedText(form.name, QStringLiteral("Name, like stripe-test"),
                                            member(&SetupModel::NewConnection::name), false, QStringLiteral("Name"),
                                            [] {})
                                    .id(QStringLiteral("new-name"))};
        // Only a basic connection has a user name. For the other kinds the field isn't shown, and
        // the form keeps whatever it holds there.
        if (basic)
            inner.push_back(draftedText(form.user, QStringLiteral("Username"), member(&SetupModel::NewConnection::user),
                                        false, QStringLiteral("Username"), [] {})
                                .id(QStringLiteral("new-user")));
        const QString secretLabel = basic ? QStringLiteral("Password") : QStringLiteral("Paste the key or token");
        inner.push_back(
            draftedText(form.secret, secretLabel, member(&SetupModel::NewConnection::secret), true, secretLabel, [] {
            }).id(QStringLiteral("new-secret")));
        if (form.problem)
            inner.push_back(red(*form.problem).id(QStringLiteral("new-problem")));
        inner.push_back(view::hstack(view::VAlign::Center, 8,
                                     {view::spacer(),
                                      view::button(QStringLiteral("Cancel"),
                                                   [edit, key] {
                                                       if (edit)
                                                           edit(key, std::nullopt);
                                                   })
                                          .id(QStringLiteral("new-cancel")),
                                      view::button(QStringLiteral("Save"),
                                                   [saving, key, setting] {
                                                       // Only the key and the definition are passed, since
                                                       // the typed fields have already gone out through
                                                       // `editNewConnection`, one edit at a time.
                                                       if (saving)
                                                           saving(key, setting);
                                                   })
                                          .id(QStringLiteral("new-save"))})
                            .controlSize(view::ControlSize::Small));
        lines.push_back(view::vstack(view::HAlign::Leading, 6, std::move(inner))
                            .padding(10)
                            .background(view::roundedRectangle(8).fill(Color::primary().opacity(0.05)))
                            .id(QStringLiteral("new-connection:") + key));
    }
    lines.push_back(caption(QStringLiteral("Keys are stored only in your keyring. Apps and agents never see them; "
                                           "this app's scripts get the key as an env var."),
                            Color::secondary()));
    // The test row exists only for a setting that names a test action. The button is disabled
    // while that test runs, so it can't be started twice, and while no connection is chosen, as
    // there would be nothing to test.
    if (testAction) {
        const bool running = model.busy.contains(key);
        std::vector<View> row{view::button(running ? QStringLiteral("Testing…") : QStringLiteral("Test"),
                                           [testing, key, action = *testAction] {
                                               if (testing)
                                                   testing(key, action);
                                           })
                                  .disabled(!chosen || chosen->isEmpty() || running)
                                  .id(QStringLiteral("test:") + key)};
        // The last result stays beside the button as long as the model holds one for this key,
        // also while a new test runs. The symbol and its colour both follow `ok`, so the outcome
        // can be told without relying on colour.
        if (const auto tested = model.tested.constFind(key); tested != model.tested.constEnd())
            row.push_back(view::richText({view::symbolRun(tested->ok ? QStringLiteral("checkmark.circle.fill")
                                                                     : QStringLiteral("xmark.octagon.fill"),
                                                          Color::hue(tested->ok ? view::Hue::Green : view::Hue::Red)),
                                          view::run(QStringLiteral(" ") + tested->message)})
                              .font(Design::scaled(TextStyle::Caption))
                              .lineLimit(3)
                              .id(QStringLiteral("tested")));
        lines.push_back(view::hstack(view::VAlign::Center, 8, std::move(row)).controlSize(view::ControlSize::Small));
    }
    return view::vstack(view::HAlign::Leading, 4, std::move(lines));
}

} // namespace merrowby
