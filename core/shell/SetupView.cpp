#include "core/shell/SetupView.h"

#include "core/messaging/Inbox.h"

#include "core/cards/Design.h"
#include "core/network/Connections.h"
#include "core/platform/AppSettings.h"
#include "core/platform/Platforms.h"
#include "core/shell/AppViews.h"
#include "core/text/NumberText.h"
#include "core/text/Unicode.h"
#include "core/view/View.h"

#include <cmath>
#include <memory>
#include <utility>

namespace merrowby {

using view::Color;
using view::TextStyle;
using view::View;

namespace SetupSheet {

QString name(const JSONValue& document, const QString& id)
{
    const JSONValue* name = document.member(QStringLiteral("name"));
    return name && name->isString() ? *name->stringValue() : id;
}

QString title(const JSONValue& document, const QString& id)
{
    return QStringLiteral("Set up ") + name(document, id);
}

std::optional<JSONValue> numberValue(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // "inf" and "nan" read as numbers too, but no stored file can hold them: they stay text.
    if (const std::optional<double> number = NumberText::readWhole(text); number && std::isfinite(*number))
        return JSONValue(*number);
    return JSONValue(text);
}

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028)
           || c == QChar(0x2029);
}

} // namespace

QString trimmedBlanks(const QString& text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && text.at(start).isSpace() && !isLineBreak(text.at(start)))
        ++start;
    while (end > start && text.at(end - 1).isSpace() && !isLineBreak(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString trimmedAll(const QString& text)
{
    return text.trimmed();
}

} // namespace SetupSheet

namespace {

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

// A one-line text control in its faint rounded box.
View textBox(view::TextInput input, const QString& label)
{
    return view::textInput(std::move(input))
        .frame(view::Frame{.maxWidth = view::infinity})
        .padding(view::EdgesHorizontal, 7)
        .padding(view::EdgesVertical, 4)
        .background(view::roundedRectangle(6).fill(Color::primary().opacity(0.045)))
        .overlay(view::roundedRectangle(6).strokeBorder(Color::primary().opacity(0.15), 0.5))
        .accessibilityLabel(label);
}

// The on-off switch with its title beside it.
View toggle(const QString& label, bool on, std::function<void(bool)> set)
{
    const double width = 26, height = 15, knob = 13;
    const view::Alignment end = on ? view::Alignment::trailing : view::Alignment::leading;
    const View drawn = view::zstack(end, {view::capsule()
                                              .fill(on ? Color::accent() : Color::secondary().opacity(0.35))
                                              .frame(view::Frame{.width = width, .height = height, .alignment = end}),
                                          view::circle()
                                              .fill(Color::white())
                                              .shadow(Color::black().opacity(0.25), 1, 0, 0.5)
                                              .frame(view::Frame{.width = knob, .height = knob})
                                              .padding(1)});
    return view::button(view::hstack(view::VAlign::Center, 8, {drawn, view::text(label)}), [set, on] { set(!on); })
        .buttonStyle(view::ButtonStyle::plain())
        .accessibilityLabel(label)
        .accessibilityValue(on ? QStringLiteral("On") : QStringLiteral("Off"));
}

// A pop-up menu titled with the label over (value, text) items; nothing looks chosen while the
// value matches no item.
View popup(const QString& label, const std::vector<AppSettings::Choice>& items, const std::optional<JSONValue>& chosen,
           std::function<void(JSONValue)> pick)
{
    QString current = QStringLiteral("—");
    for (const AppSettings::Choice& item : items)
        if (chosen && item.value == *chosen)
            current = item.label;
    return view::build([label, items, chosen, pick, current](view::BuildScope& scope) {
        const auto open = scope.state<bool>(QStringLiteral("open"), false);
        std::vector<View> rows;
        for (const AppSettings::Choice& item : items) {
            const bool picked = chosen && item.value == *chosen;
            rows.push_back(
                view::button(view::hstack(view::VAlign::Center, 6,
                                          {view::symbol(QStringLiteral("checkmark")).opacity(picked ? 1 : 0),
                                           view::text(item.label)})
                                 .frame(view::Frame{.maxWidth = view::infinity, .alignment = view::Alignment::leading}),
                             [open, pick, value = item.value] {
                                 open.set(false);
                                 pick(value);
                             })
                    .buttonStyle(view::ButtonStyle::plain()));
        }
        const View menu = view::vstack(view::HAlign::Leading, 6, std::move(rows)).padding(10);
        const View button =
            view::button(
                view::hstack(view::VAlign::Center, 4,
                             {view::text(current).lineLimit(1),
                              view::symbol(QStringLiteral("chevron.up.chevron.down")).foreground(Color::secondary())})
                    .padding(view::EdgesHorizontal, 8)
                    .padding(view::EdgesVertical, 3)
                    .background(view::roundedRectangle(6).fill(Color::primary().opacity(0.08))),
                [open] { open.set(!open.get()); })
                .buttonStyle(view::ButtonStyle::plain())
                .accessibilityLabel(label)
                .accessibilityValue(current);
        return view::hstack(view::VAlign::Center, 8, {view::text(label), button.popover(open.binding(), menu)});
    });
}

// A text control that keeps what is typed while it has the focus, and shows the model's value
// again once it loses it: a number being typed ("-", "1.") is not a number yet. Without `submit`
// Return goes on to the sheet's default button, "Done", as in any dialog.
View draftedText(QString shown, QString placeholder, std::function<void(const QString&)> edited, bool secure,
                 const QString& label, std::function<void()> submit = {})
{
    return view::build([shown, placeholder, edited, secure, label, submit](view::BuildScope& scope) {
        const auto draft = scope.state<std::optional<QString>>(QStringLiteral("draft"), std::nullopt);
        view::TextInput input;
        input.text = draft.get().value_or(shown);
        input.placeholder = placeholder;
        input.secure = secure;
        input.onSubmit = submit;
        input.onEdit = [draft, edited](const QString& typed) {
            draft.set(typed);
            edited(typed);
        };
        input.onFocus = [draft](bool focused) {
            if (!focused && draft.get())
                draft.set(std::nullopt);
        };
        return textBox(input, label);
    });
}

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

QString typeOf(const JSONValue& definition)
{
    const JSONValue* type = definition.member(QStringLiteral("type"));
    return type && type->isString() ? *type->stringValue() : QString();
}

// The text a list of names is typed as, and back.
QString joinedNames(const std::optional<JSONValue>& value)
{
    QStringList names;
    if (value && value->isArray())
        for (const JSONValue& element : *value->arrayValue()) {
            const JSONValue* id = element.member(QStringLiteral("id"));
            names.append(element.isObject() && id ? id->plainText() : element.plainText());
        }
    return names.join(QStringLiteral(", "));
}

std::optional<JSONValue> splitNames(const QString& text)
{
    JSONArray names;
    for (const QString& part : text.split(u','))
        if (const QString name = part.trimmed(); !name.isEmpty())
            names.push_back(JSONValue(name));
    if (names.empty())
        return std::nullopt;
    return JSONValue(std::move(names));
}

} // namespace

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
        const std::optional<JSONValue> value = member(model.values, setting.key);
        rows.push_back(view::vstack(view::HAlign::Leading, 4,
                                    {field(setting.def, setting.key, labelOf(setting.def, setting.key), value,
                                           AppSettings::problem(setting.def, value))})
                           .id(QStringLiteral("setting:") + setting.key));
    }
    for (const QString& connection : Connections::used(document, std::nullopt))
        rows.push_back(connectionKeyRow(connection, missingConnections.contains(connection))
                           .id(QStringLiteral("connection:") + connection));
    QStringList inboxNames;
    for (const Inbox::Declared& inbox : Inbox::inboxes(document, Platforms::current()))
        if (!inboxNames.contains(inbox.name))
            inboxNames.append(inbox.name);
    for (const QString& inbox : inboxNames)
        rows.push_back(inboxRow(inbox).id(QStringLiteral("inbox:") + inbox));
    if (shortcutRows)
        rows.push_back(shortcutRows().id(QStringLiteral("shortcuts")));

    if (model.alert) {
        std::vector<View> lines{red(model.alert->message).fontWeight(view::Weight::semibold)};
        if (!model.alert->detail.isEmpty())
            lines.push_back(red(model.alert->detail));
        rows.push_back(view::vstack(view::HAlign::Leading, 2, std::move(lines)).id(QStringLiteral("alert")));
    }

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

    return view::vstack(view::HAlign::Leading, SetupSheet::spacing, std::move(rows))
        .frame(view::Frame{.maxWidth = view::infinity, .alignment = view::Alignment::topLeading})
        .padding(SetupSheet::padding)
        .frame(view::Frame{.width = SetupSheet::width, .alignment = view::Alignment::topLeading})
        .font(bodyFont());
}

const QStringList& SetupView::hookEvents()
{
    static const QStringList events{QStringLiteral("Notification"), QStringLiteral("Stop")};
    return events;
}

// "New token" sits on the title's line: the three buttons in one row are wider than the sheet.
View SetupView::inboxRow(const QString& inbox) const
{
    const QString command = Inbox::hookCommand(app.id, inbox);
    const QString hooks = QString::fromUtf8(Inbox::claudeCodeConfig(command, hookEvents()).encoded(true));
    const auto copied = copy;
    const auto rotate = newToken;
    view::Font code = view::Font::system(TextStyle::Caption);
    code.monospaced = true;
    const auto small = [](const QString& label, std::function<void()> press) {
        return view::button(label, std::move(press)).controlSize(view::ControlSize::Small).fixedSize();
    };
    return view::vstack(
        view::HAlign::Leading, 6,
        {view::hstack(view::VAlign::Center, 8,
                      {view::text(QStringLiteral("Inbox “") + inbox + QStringLiteral("”"))
                           .font(Design::scaled(TextStyle::Callout))
                           .fontWeight(view::Weight::medium),
                       view::spacer(),
                       small(QStringLiteral("New token"),
                             [rotate, inbox] {
                                 if (rotate)
                                     rotate(inbox);
                             })
                           .help(QStringLiteral("Replaces this inbox's token. merrowby-hook picks up the new one by "
                                                "itself"))
                           .id(QStringLiteral("new-token:") + inbox)}),
         view::text(command).font(code).textSelection(true).lineLimit(2).id(QStringLiteral("hook:") + inbox),
         view::hstack(view::VAlign::Center, 8,
                      {small(QStringLiteral("Copy command"),
                             [copied, command] {
                                 if (copied)
                                     copied(command);
                             })
                           .id(QStringLiteral("copy-command:") + inbox),
                       small(QStringLiteral("Copy Claude Code hooks"),
                             [copied, hooks] {
                                 if (copied)
                                     copied(hooks);
                             })
                           .id(QStringLiteral("copy-hooks:") + inbox),
                       view::spacer()}),
         view::text(QStringLiteral("Paste the hooks into ~/.claude/settings.json (or a project's "
                                   ".claude/settings.json) under \"hooks\"."))
             .font(Design::scaled(TextStyle::Caption))
             .foreground(Color::secondary())});
}

View SetupView::field(const JSONValue& setting, const QString& key, const QString& label,
                      const std::optional<JSONValue>& value, const std::optional<QString>& problem) const
{
    const QString type = typeOf(setting);
    const auto changeValue = change;
    const auto set = [changeValue, key](std::optional<JSONValue> next) {
        if (changeValue)
            changeValue(key, [next](const std::optional<JSONValue>&) { return next; });
    };
    std::vector<View> lines;
    const bool fromSource = type == QLatin1String("select") && setting.member(QStringLiteral("options_from"));
    if (type == QLatin1String("list")) {
        lines.push_back(listField(setting, key, label, value));
    } else if (fromSource) {
        // The choices the app's state holds now.
        lines.push_back(popup(label, AppSettings::options(setting, state), value, set));
    } else if (type == QLatin1String("calendar.calendars") || type == QLatin1String("apps")) {
        // Names typed one after another, separated by commas.
        lines.push_back(draftedText(
            joinedNames(value), label, [set](const QString& text) { set(splitNames(text)); }, false, label));
    } else {
        // Folders, files, storage, a connection and a reminders list are typed as their path or
        // name, like text.
        lines.push_back(basicControl(label, setting, value, set, key));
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
    if (problem && (*problem != QLatin1String("Required") || model.triedDone))
        lines.push_back(red(*problem).id(QStringLiteral("problem")));
    return view::vstack(view::HAlign::Leading, 4, std::move(lines));
}

View SetupView::basicControl(const QString& label, const JSONValue& setting, const std::optional<JSONValue>& value,
                             std::function<void(std::optional<JSONValue>)> set, const QString& id) const
{
    const QString type = typeOf(setting);
    if (type == QLatin1String("toggle")) {
        const bool on = value && *value == JSONValue(true);
        return toggle(label, on, [set](bool next) { set(JSONValue(next)); }).id(QStringLiteral("toggle:") + id);
    }
    if (type == QLatin1String("select")) {
        std::vector<AppSettings::Choice> items;
        if (const JSONValue* options = setting.member(QStringLiteral("options")); options && options->isArray())
            for (const JSONValue& option : *options->arrayValue())
                items.push_back({option, option.plainText()});
        return popup(label, items, value, [set](JSONValue picked) { set(std::move(picked)); })
            .id(QStringLiteral("select:") + id);
    }
    if (type == QLatin1String("number") || type == QLatin1String("duration")) {
        const QString title = type == QLatin1String("duration") ? label + QStringLiteral(" (seconds)") : label;
        const QString shown = value && value->isNumber() ? value->plainText() : QString();
        return draftedText(
                   shown, title, [set](const QString& text) { set(SetupSheet::numberValue(text)); }, false, title)
            .id(QStringLiteral("number:") + id);
    }
    const QString shown = value && value->isString() ? *value->stringValue() : QString();
    return draftedText(
               shown, label,
               [set](const QString& text) {
                   set(text.isEmpty() ? std::nullopt : std::optional<JSONValue>(JSONValue(text)));
               },
               false, label)
        .id(QStringLiteral("text:") + id);
}

View SetupView::listField(const JSONValue& setting, const QString& key, const QString& label,
                          const std::optional<JSONValue>& value) const
{
    const JSONArray entries = value && value->isArray() ? *value->arrayValue() : JSONArray();
    std::vector<std::pair<QString, JSONValue>> fields;
    if (const JSONValue* item = setting.member(QStringLiteral("item")); item && item->isObject())
        for (const QString& name : Unicode::sortedByCodePoints(item->objectValue()->keys()))
            fields.emplace_back(name, item->objectValue()->value(name));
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
            const QString type = typeOf(definition);
            if (type != QLatin1String("toggle") && type != QLatin1String("select") && type != QLatin1String("number")
                && type != QLatin1String("duration"))
                shownAs = JSONValue(JSONObject());
            const JSONValue* current = entry.isObject() ? entry.objectValue()->find(name) : nullptr;
            // `name` is captured as a copy of its own: Clang 14 can't capture a structured binding.
            const auto set = [changeValue, key, index, name = name](std::optional<JSONValue> next) {
                if (!changeValue)
                    return;
                changeValue(key,
                            [index, name, next](const std::optional<JSONValue>& stored) -> std::optional<JSONValue> {
                                if (!stored || !stored->isArray() || index >= stored->arrayValue()->size())
                                    return stored;
                                JSONArray list = *stored->arrayValue();
                                JSONObject object = list[index].isObject() ? *list[index].objectValue() : JSONObject();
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
                                             changeValue(key, [index](const std::optional<JSONValue>& stored) {
                                                 JSONArray list =
                                                     stored && stored->isArray() ? *stored->arrayValue() : JSONArray();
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

View SetupView::connectionKeyRow(const QString& name, bool missing) const
{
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
    if (const auto problem = model.keyProblems.constFind(name); problem != model.keyProblems.constEnd())
        lines.push_back(red(*problem).id(QStringLiteral("key-problem")));
    if (missing && model.triedDone && SetupSheet::trimmedBlanks(typed).isEmpty())
        lines.push_back(red(QStringLiteral("Required")).id(QStringLiteral("problem")));
    return view::vstack(view::HAlign::Leading, 4, std::move(lines));
}

} // namespace merrowby
