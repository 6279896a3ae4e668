/*
 * Turns key presses into shortcut choices and builds the rows and menu toggles that edit them. A
 * button changes a row's recording state or the library's choices and then asks for a redraw, and
 * the next body() works out from both what to show. A recording goes through start(), control(),
 * pressed(), recorded() and check(); of the recorded keys, only those check() accepts are stored.
 * Both kinds of row hold the handle from start() while they record and drop it before storing the
 * keys. The callbacks in the views capture the row's own address, so a row must stay in place as
 * long as its views can call it.
 */
#include "app/shortcuts/ShortcutRows.h"

#include "app/library/Library.h"
#include "app/library/LibraryChoices.h"
#include "app/runtime/RunningApp.h"
#include "app/shortcuts/GlobalShortcuts.h"
#include "core/cards/Shortcuts.h"
#include "core/view/View.h"

#include <QPointer>

namespace merrowby {

namespace ShortcutRecorder {

std::optional<KeyCombination> pressed(std::uint8_t keycode, std::uint16_t state, const GlobalKeys& registry)
{
    // A key code names a physical key, so the registry has to turn it into a symbol first; 0
    // counts as no symbol and gives no keys.
    const std::uint32_t sym = registry.keysym(keycode);
    // Shift, Control, Caps Lock, Alt, Super and the like (XK_Shift_L … XK_Hyper_R) alone.
    if (sym == 0 || (sym >= 0xffe1 && sym <= 0xffee))
        return std::nullopt;
    // X reports locks and mouse buttons in the same state field as the modifiers, so only the bits
    // a combination counts are kept.
    return KeyCombination{sym, std::uint16_t(state & KeyCombination::all)};
}

std::optional<KeyCombination> pressed(const QString& viewKey, unsigned viewModifiers)
{
    // Both spellings of Return share one symbol, as do both of Escape, so either records the same
    // keys. Names are matched with their case.
    static const QMap<QString, std::uint32_t> named{
        {QStringLiteral("Space"), 0x20},       {QStringLiteral("Return"), 0xff0d}, {QStringLiteral("Enter"), 0xff0d},
        {QStringLiteral("Esc"), 0xff1b},       {QStringLiteral("Escape"), 0xff1b}, {QStringLiteral("Tab"), 0xff09},
        {QStringLiteral("Backspace"), 0xff08}, {QStringLiteral("Left"), 0xff51},   {QStringLiteral("Up"), 0xff52},
        {QStringLiteral("Right"), 0xff53},     {QStringLiteral("Down"), 0xff54},
    };
    // A modifier alone gives no keys, so the recorder goes on waiting while "Ctrl" is down. A key
    // nobody can use still gives a combination, so that the row can answer with a refusal.
    static const QStringList modifierKeys{QStringLiteral("Shift"), QStringLiteral("Ctrl"),    QStringLiteral("Control"),
                                          QStringLiteral("Alt"),   QStringLiteral("Meta"),    QStringLiteral("Super"),
                                          QStringLiteral("AltGr"), QStringLiteral("CapsLock")};
    if (viewKey.isEmpty() || modifierKeys.contains(viewKey))
        return std::nullopt;
    KeyCombination keys;
    if (viewModifiers & view::KeyCtrl)
        keys.modifiers |= KeyCombination::control;
    if (viewModifiers & view::KeyShift)
        keys.modifiers |= KeyCombination::shift;
    if (viewModifiers & view::KeyAlt)
        keys.modifiers |= KeyCombination::alt;
    if (viewModifiers & view::KeyMeta)
        keys.modifiers |= KeyCombination::super;
    // The table goes first, then the F-keys, then single characters. "F" alone is too short for
    // the second test and is read as the letter, while "F13" passes none of the three and gets no
    // symbol here.
    if (const auto found = named.constFind(viewKey); found != named.constEnd()) {
        keys.keysym = *found;
    } else if (viewKey.size() >= 2 && viewKey.startsWith(u'F') && viewKey.mid(1).toInt() >= 1
               && viewKey.mid(1).toInt() <= 12) {
        // F1 is 0xffbe and the symbols run on from there, so "F5" gives 0xffbe + 5 - 1 = 0xffc2.
        keys.keysym = std::uint32_t(0xffbe + viewKey.mid(1).toInt() - 1);
    } else if (viewKey.size() == 1) {
        // "K" and "k" are the same key here, since Shift is already kept in the modifiers. A
        // character the table lacks becomes 0, which check() then refuses for want of a key text.
        const QString lower = viewKey.toLower();
        const auto name = GlobalShortcuts::keyNames().constFind(lower);
        keys.keysym = name == GlobalShortcuts::keyNames().constEnd() ? 0 : *name;
    }
    return keys;
}

std::shared_ptr<void> start(GlobalKeys& registry)
{
    // Clearing comes before the pause, so nothing recorded earlier is left under the recorder's
    // name when the new recording begins.
    registry.setKeys(GlobalShortcuts::recordingName, std::nullopt);
    return registry.pause();
}

view::View control(std::function<void(const std::optional<KeyCombination>&)> recorded)
{
    using namespace view;
    return text(QStringLiteral("Type the new keys…"))
        .font(Font::system(TextStyle::Callout))
        .foreground(Color::secondary())
        .padding(6)
        .background(roundedRectangle(6).stroke(Color::accent(), 1))
        .onKeyPress([recorded](const QString& key, unsigned held) {
            // A modifier alone answers false and never reaches `recorded`. Other presses do, even
            // unusable ones, so the callback is given a value whenever it runs from here.
            const std::optional<KeyCombination> keys = pressed(key, held);
            if (!keys)
                return false;
            recorded(keys);
            return true;
        })
        .accessibilityLabel(QStringLiteral("Shortcut recorder"));
}

} // namespace ShortcutRecorder

namespace {

// The keys are refused with a sentence, or accepted as key text.
struct Recorded {
    // check() sets exactly one of the two. ShortcutRows::recorded relies on that when it reads the
    // problem without a test after finding no keys.
    std::optional<QString> keys;
    std::optional<QString> problem;
};

// The combination must hold a value, as it is read without a test; both recorded() methods return
// early when there is none.
Recorded check(const std::optional<KeyCombination>& combination, const QString& id, const Library& library,
               GlobalKeys& registry)
{
    // The text comes first because the conflict lookup takes key text. Keys without a modifier, or
    // outside the table, stop here and are never compared with other shortcuts.
    const std::optional<QString> text = GlobalShortcuts::shortcutKeysText(*combination);
    if (!text)
        return {std::nullopt, ShortcutRecorder::needsModifier};
    // The id goes along because whether keys are free depends on which shortcut wants them.
    if (std::optional<QString> conflict = GlobalShortcuts::shortcutConflict(*text, id, library, registry))
        return {std::nullopt, std::move(conflict)};
    return {text, std::nullopt};
}

} // namespace

// Computed anew at each call from the current choices, so a choice made elsewhere shows at the
// next redraw. Having no keys has two causes, turned off by the user or default keys already
// taken, and `decided` tells them apart.
ShellShortcutRow::Face ShellShortcutRow::face() const
{
    Face face;
    const Shortcuts::Choices& choices = library->choices().shortcutChoices();
    face.keys = GlobalShortcuts::shellShortcutKeys(item, *library, choices, *registry);
    const bool decided = choices.contains(item.id);
    if (!recording && !face.keys) {
        face.off = true;
        // Asks which keys the shortcut would get without its own choice. The entry is removed from
        // a copy, so the library's choices stay as they are.
        Shortcuts::Choices without = choices;
        without.remove(item.id);
        // The button is offered only if the default keys would really work now: a shortcut turned
        // off whose default is taken shows just "Off" and "Choose…". For an undecided one the
        // lookup would repeat the one above, which found nothing.
        if (decided && GlobalShortcuts::shellShortcutKeys(item, *library, without, *registry))
            face.useDefault = QStringLiteral("Use ") + Shortcuts::symbols(item.defaultKeys);
    }
    face.problem = problem;
    // With no choice made and no keys in use, the default must have been taken by someone else.
    // After "Turn Off" the shortcut is decided, so the note stays away.
    if (!problem && !recording && !decided && !face.keys)
        face.note = Shortcuts::symbols(item.defaultKeys) + QStringLiteral(" is already in use, so choose other keys.");
    // The recorder takes the place of the key caps, so a recording face has neither keys nor
    // `off`, at most a problem.
    if (recording)
        face.keys.reset();
    return face;
}

void ShellShortcutRow::change()
{
    pausing = ShortcutRecorder::start(*registry);
    problem.reset();
    recording = true;
}

// Skipping is a choice in itself, different from having none: it keeps the default keys from being
// used even when they are free.
void ShellShortcutRow::turnOff()
{
    library->choices().setShortcut(item.id, Shortcuts::Choice::skipped());
}

// Passes no choice instead of choosing the default keys, because only a shortcut without a choice
// has its default weighed against clashes.
void ShellShortcutRow::useDefault()
{
    library->choices().setShortcut(item.id, std::nullopt);
}

// The stored choice isn't touched, so the keys used before recording show again. Dropping the
// handle ends this row's hold on the pause.
void ShellShortcutRow::cancel()
{
    recording = false;
    problem.reset();
    pausing.reset();
}

void ShellShortcutRow::recorded(const std::optional<KeyCombination>& keys)
{
    if (!keys)
        return;
    const Recorded result = check(keys, item.id, *library, *registry);
    // Set on each attempt, so a new refusal replaces the last one and accepted keys clear it.
    // After a refusal the row goes on recording with the handle held, ready for another try.
    problem = result.problem;
    if (!result.keys)
        return;
    recording = false;
    // The handle goes before the choice is stored, because the registration that follows the
    // choice has to grab keys, which this row's pause would hold back.
    pausing.reset();
    library->choices().setShortcut(item.id, Shortcuts::Choice::use(*result.keys));
}

std::vector<ShortcutRows::Entry> ShortcutRows::entries() const
{
    std::vector<Entry> result;
    const Shortcuts::Choices& choices = library->choices().shortcutChoices();
    for (Shortcuts::Suggestion& suggestion : Shortcuts::declared(app->document())) {
        Entry entry;
        entry.keys = suggestion.keys;
        const auto choice = choices.constFind(suggestion.id);
        // The order decides. An in-app suggestion is never looked at for a choice, and recording
        // comes before On, so changing a shortcut that has chosen keys shows the recorder and not
        // its caps.
        if (suggestion.scope == u"app")
            entry.state = Entry::State::InApp;
        else if (recording == suggestion.id)
            entry.state = Entry::State::Recording;
        else if (choice != choices.constEnd() && choice->isUse()) {
            entry.state = Entry::State::On;
            entry.keys = choice->keys;
        } else {
            // A choice that isn't a use means the user turned the shortcut down, so it is Off; no
            // choice at all leaves the question open.
            entry.state = choice != choices.constEnd() ? Entry::State::Off : Entry::State::Undecided;
            // Looked up only for suggestions not in use, since the answer serves to enable "Use"
            // and, when undecided, to warn.
            entry.conflict = GlobalShortcuts::shortcutConflict(suggestion.keys, suggestion.id, *library, *registry);
            entry.useEnabled = !entry.conflict;
            if (entry.state == Entry::State::Undecided)
                entry.question = QStringLiteral("Use ") + Shortcuts::symbols(suggestion.keys) + QStringLiteral(" for ")
                                 + suggestion.label + u'?';
        }
        if (const auto found = problem.constFind(suggestion.id); found != problem.constEnd())
            entry.problem = *found;
        // Moved last, because the steps above still read its id, keys and label.
        entry.suggestion = std::move(suggestion);
        result.push_back(std::move(entry));
    }
    return result;
}

void ShortcutRows::choose(const QString& id)
{
    // The new handle exists before the assignment drops an old one, so going straight from one
    // row's recorder to another's never leaves the rows without a handle.
    pausing = ShortcutRecorder::start(*registry);
    problem.remove(id);
    // One value serves the whole list, so choosing a second row closes the first one's recorder.
    recording = id;
}

void ShortcutRows::skip(const QString& id)
{
    library->choices().setShortcut(id, Shortcuts::Choice::skipped());
}

// Reads the keys from the document again, so an id it doesn't declare stores nothing. No conflict
// is checked here; body() disables the button instead.
void ShortcutRows::use(const QString& id)
{
    for (const Shortcuts::Suggestion& suggestion : Shortcuts::declared(app->document()))
        if (suggestion.id == id)
            library->choices().setShortcut(id, Shortcuts::Choice::use(suggestion.keys));
}

void ShortcutRows::cancel(const QString& id)
{
    recording.reset();
    problem.remove(id);
    pausing.reset();
}

void ShortcutRows::recorded(const QString& id, const std::optional<KeyCombination>& keys)
{
    if (!keys)
        return;
    const Recorded result = check(keys, id, *library, *registry);
    // The refusal is kept under this id and recording goes on, so the sentence shows below the
    // open recorder until a press is accepted or the user cancels.
    if (!result.keys) {
        problem.insert(id, *result.problem);
        return;
    }
    problem.remove(id);
    recording.reset();
    // As in the program shortcut's row, the pause is let go before the choice sets off a new
    // registration.
    pausing.reset();
    library->choices().setShortcut(id, Shortcuts::Choice::use(*result.keys));
}

std::vector<AppMenuItem> ShortcutsMenu::items() const
{
    std::vector<AppMenuItem> result;
    const Shortcuts::Choices& choices = library->choices().shortcutChoices();
    for (const Shortcuts::Suggestion& suggestion : Shortcuts::declared(app->document())) {
        if (suggestion.scope != u"global")
            continue;
        const auto choice = choices.constFind(suggestion.id);
        const bool on = choice != choices.constEnd() && choice->isUse();
        // If an app suggests one set of keys and the user chose another, the toggle shows the
        // chosen ones while on. Turning it off stores a skip, so the next menu shows the suggested
        // keys, and those are what turning it on again would store.
        const QString keys = on ? choice->keys : suggestion.keys;
        AppMenuItem toggle;
        toggle.kind = AppMenuItem::Kind::Toggle;
        toggle.title = suggestion.label + QStringLiteral("  ") + Shortcuts::symbols(keys);
        toggle.on = on;
        // Only a toggle that is off can be disabled; one that is on can still be turned off,
        // whoever else holds its keys.
        toggle.disabled = !on && GlobalShortcuts::shortcutConflict(keys, suggestion.id, *library, *registry);
        // The action may run after this object is gone, so it captures copies and a QPointer,
        // which turns null when the library is destroyed, and not `this`.
        const QPointer<Library> lib(library);
        const QString id = suggestion.id;
        // `on` is the state when the menu was built, so running the same item twice stores the
        // same choice twice and doesn't flip back.
        toggle.action = [lib, id, keys, on] {
            if (lib)
                lib->choices().setShortcut(id, on ? Shortcuts::Choice::skipped() : Shortcuts::Choice::use(keys));
        };
        result.push_back(std::move(toggle));
    }
    // Without a toggle there is no menu at all, so an app with in-app suggestions only doesn't get
    // a lone "Change Keys…".
    if (result.empty())
        return result;
    if (changeKeys) {
        result.push_back(AppMenuItem::divider());
        AppMenuItem change;
        change.title = QStringLiteral("Change Keys…");
        change.action = changeKeys;
        result.push_back(std::move(change));
    }
    return result;
}

namespace {

view::View caption(const QString& line, const view::Color& color)
{
    return view::text(line).font(view::Font::system(view::TextStyle::Caption)).foreground(color);
}

view::View problemLine(const std::optional<QString>& problem)
{
    return problem ? caption(*problem, view::Color::hue(view::Hue::Red)) : view::empty();
}

// A button that runs `then` and draws the row again.
view::View action(const QString& title, std::function<void()> then, const std::function<void()>& redraw,
                  bool disabled = false)
{
    // `then` runs first so that the redraw reads the changed state. Both are kept by value, as the
    // button outlives this call, and an empty redraw is skipped.
    return view::button(title,
                        [then = std::move(then), redraw] {
                            then();
                            if (redraw)
                                redraw();
                        })
        .disabled(disabled);
}

} // namespace

view::View ShellShortcutRow::body(std::function<void()> redraw)
{
    using namespace view;
    // Taken once, so the branches below and the message line agree on one state.
    const Face shown = face();
    std::vector<View> row{text(item.label), spacer()};
    if (recording) {
        // A refused press redraws too, as that is how its sentence gets under the row.
        row.push_back(ShortcutRecorder::control([this, redraw](const std::optional<KeyCombination>& keys) {
            recorded(keys);
            if (redraw)
                redraw();
        }));
        row.push_back(action(
            QStringLiteral("Cancel"), [this] { cancel(); }, redraw));
    } else if (shown.keys) {
        row.push_back(KeyCombo{*shown.keys}.body());
        row.push_back(action(
            QStringLiteral("Change…"), [this] { change(); }, redraw));
        row.push_back(action(
                          QStringLiteral("Turn Off"), [this] { turnOff(); }, redraw)
                          .id(item.id + QStringLiteral(".turnOff")));
    } else {
        row.push_back(text(QStringLiteral("Off")).foreground(Color::secondary()));
        if (shown.useDefault)
            row.push_back(action(
                *shown.useDefault, [this] { useDefault(); }, redraw));
        row.push_back(action(
                          QStringLiteral("Choose…"), [this] { change(); }, redraw)
                          .id(item.id + QStringLiteral(".choose")));
    }
    View message = problemLine(shown.problem);
    // One line at most goes under the row, and a refusal takes precedence over the note.
    if (!shown.problem && shown.note)
        message = caption(*shown.note, Color::secondary());
    return vstack(HAlign::Leading, 4, {hstack(VAlign::Center, 8, std::move(row)), message})
        .controlSize(ControlSize::Small);
}

view::View ShortcutRows::body(std::function<void()> redraw)
{
    using namespace view;
    const std::vector<Entry> all = entries();
    // An app without suggestions gets no title either.
    if (all.empty())
        return empty();
    std::vector<View> stack{text(title).font(Font::system(TextStyle::Callout)).fontWeight(Weight::medium)};
    for (const Entry& entry : all) {
        // Copied for the button callbacks, which run after `all` is gone.
        const QString id = entry.suggestion.id;
        std::vector<View> lines;
        switch (entry.state) {
        case Entry::State::InApp:
            lines.push_back(
                hstack(VAlign::Center, 8, {text(entry.suggestion.label), spacer(), KeyCombo{entry.keys}.body()}));
            lines.push_back(caption(inAppNote, Color::secondary()));
            break;
        case Entry::State::Recording:
            lines.push_back(
                hstack(VAlign::Center, 8,
                       {text(entry.suggestion.label), spacer(),
                        ShortcutRecorder::control([this, id, redraw](const std::optional<KeyCombination>& keys) {
                            recorded(id, keys);
                            if (redraw)
                                redraw();
                        }),
                        action(
                            QStringLiteral("Cancel"), [this, id] { cancel(id); }, redraw)}));
            break;
        case Entry::State::On:
            lines.push_back(hstack(VAlign::Center, 8,
                                   {text(entry.suggestion.label), spacer(), KeyCombo{entry.keys}.body(),
                                    action(
                                        QStringLiteral("Change…"), [this, id] { choose(id); }, redraw),
                                    action(
                                        QStringLiteral("Turn Off"), [this, id] { skip(id); }, redraw)}));
            break;
        case Entry::State::Off:
            // Unlike an undecided row, this one doesn't name who holds the keys; a conflict only
            // disables "Use …". Its keys are the suggested ones, the same that use() stores.
            lines.push_back(hstack(VAlign::Center, 8,
                                   {text(entry.suggestion.label), spacer(),
                                    text(QStringLiteral("Off")).foreground(Color::secondary()),
                                    action(
                                        QStringLiteral("Use ") + Shortcuts::symbols(entry.keys),
                                        [this, id] { use(id); }, redraw, !entry.useEnabled),
                                    action(
                                        QStringLiteral("Choose…"), [this, id] { choose(id); }, redraw)}));
            break;
        case Entry::State::Undecided:
            // The question already names the label and the keys, so it stands in for the label and
            // caps of the other states.
            lines.push_back(text(entry.question));
            if (entry.conflict)
                lines.push_back(hstack(VAlign::Center, 4,
                                       {symbol(QStringLiteral("exclamationmark.triangle.fill")), text(*entry.conflict)})
                                    .font(Font::system(TextStyle::Caption))
                                    .foreground(Color::hue(Hue::Orange)));
            // A conflict disables only "Use"; choosing other keys or skipping stays possible.
            lines.push_back(hstack(VAlign::Center, 8,
                                   {action(
                                        QStringLiteral("Use"), [this, id] { use(id); }, redraw, !entry.useEnabled),
                                    action(
                                        QStringLiteral("Choose Another…"), [this, id] { choose(id); }, redraw),
                                    action(
                                        QStringLiteral("Skip"), [this, id] { skip(id); }, redraw)}));
            break;
        }
        // Added in each state; without a problem it is an empty view.
        lines.push_back(problemLine(entry.problem));
        stack.push_back(vstack(HAlign::Leading, 4, std::move(lines)).controlSize(ControlSize::Small).id(id));
    }
    return vstack(HAlign::Leading, 8, std::move(stack));
}

} // namespace merrowby
