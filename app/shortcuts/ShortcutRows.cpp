#include "app/shortcuts/ShortcutRows.h"

#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "app/shortcuts/GlobalShortcuts.h"

#include <QPointer>

namespace merrowby {

namespace ShortcutRecorder {

std::optional<KeyCombination> pressed(std::uint8_t keycode, std::uint16_t state, const GlobalKeys& registry)
{
    const std::uint32_t sym = registry.keysym(keycode);
    // Shift, Control, Caps Lock, Alt, Super and the like (XK_Shift_L … XK_Hyper_R) alone.
    if (sym == 0 || (sym >= 0xffe1 && sym <= 0xffee))
        return std::nullopt;
    return KeyCombination{sym, std::uint16_t(state & KeyCombination::all)};
}

void start(GlobalKeys& registry)
{
    registry.setKeys(GlobalShortcuts::recordingName, std::nullopt);
}

} // namespace ShortcutRecorder

namespace {

// The keys are refused with a sentence, or accepted as key text.
struct Recorded {
    std::optional<QString> keys;
    std::optional<QString> problem;
};

Recorded check(const std::optional<KeyCombination>& combination, const QString& id, const Library& library,
               GlobalKeys& registry)
{
    const std::optional<QString> text = GlobalShortcuts::shortcutKeysText(*combination);
    if (!text)
        return {std::nullopt, ShortcutRecorder::needsModifier};
    if (std::optional<QString> conflict = GlobalShortcuts::shortcutConflict(*text, id, library, registry))
        return {std::nullopt, std::move(conflict)};
    return {text, std::nullopt};
}

} // namespace

ShellShortcutRow::Face ShellShortcutRow::face() const
{
    Face face;
    const Shortcuts::Choices& choices = library->shortcutChoices();
    face.keys = GlobalShortcuts::shellShortcutKeys(item, *library, choices, *registry);
    const bool decided = choices.contains(item.id);
    if (!recording && !face.keys) {
        face.off = true;
        Shortcuts::Choices without = choices;
        without.remove(item.id);
        if (decided && GlobalShortcuts::shellShortcutKeys(item, *library, without, *registry))
            face.useDefault = QStringLiteral("Use ") + Shortcuts::symbols(item.defaultKeys);
    }
    face.problem = problem;
    if (!problem && !recording && !decided && !face.keys)
        face.note = Shortcuts::symbols(item.defaultKeys) + QStringLiteral(" is already in use, so choose other keys.");
    if (recording)
        face.keys.reset();
    return face;
}

void ShellShortcutRow::change()
{
    ShortcutRecorder::start(*registry);
    problem.reset();
    recording = true;
}

void ShellShortcutRow::turnOff()
{
    library->setShortcut(item.id, Shortcuts::Choice::skipped());
}

void ShellShortcutRow::useDefault()
{
    library->setShortcut(item.id, std::nullopt);
}

void ShellShortcutRow::cancel()
{
    recording = false;
    problem.reset();
}

void ShellShortcutRow::recorded(const std::optional<KeyCombination>& keys)
{
    if (!keys)
        return;
    const Recorded result = check(keys, item.id, *library, *registry);
    problem = result.problem;
    if (!result.keys)
        return;
    library->setShortcut(item.id, Shortcuts::Choice::use(*result.keys));
    recording = false;
}

std::vector<ShortcutRows::Entry> ShortcutRows::entries() const
{
    std::vector<Entry> result;
    const Shortcuts::Choices& choices = library->shortcutChoices();
    for (Shortcuts::Suggestion& suggestion : Shortcuts::declared(app->document())) {
        Entry entry;
        entry.keys = suggestion.keys;
        const auto choice = choices.constFind(suggestion.id);
        if (suggestion.scope == u"app")
            entry.state = Entry::State::InApp;
        else if (recording == suggestion.id)
            entry.state = Entry::State::Recording;
        else if (choice != choices.constEnd() && choice->isUse()) {
            entry.state = Entry::State::On;
            entry.keys = choice->keys;
        } else {
            entry.state = choice != choices.constEnd() ? Entry::State::Off : Entry::State::Undecided;
            entry.conflict = GlobalShortcuts::shortcutConflict(suggestion.keys, suggestion.id, *library, *registry);
            entry.useEnabled = !entry.conflict;
            if (entry.state == Entry::State::Undecided)
                entry.question = QStringLiteral("Use ") + Shortcuts::symbols(suggestion.keys) + QStringLiteral(" for ")
                                 + suggestion.label + u'?';
        }
        if (const auto found = problem.constFind(suggestion.id); found != problem.constEnd())
            entry.problem = *found;
        entry.suggestion = std::move(suggestion);
        result.push_back(std::move(entry));
    }
    return result;
}

void ShortcutRows::choose(const QString& id)
{
    ShortcutRecorder::start(*registry);
    problem.remove(id);
    recording = id;
}

void ShortcutRows::skip(const QString& id)
{
    library->setShortcut(id, Shortcuts::Choice::skipped());
}

void ShortcutRows::use(const QString& id)
{
    for (const Shortcuts::Suggestion& suggestion : Shortcuts::declared(app->document()))
        if (suggestion.id == id)
            library->setShortcut(id, Shortcuts::Choice::use(suggestion.keys));
}

void ShortcutRows::cancel(const QString& id)
{
    recording.reset();
    problem.remove(id);
}

void ShortcutRows::recorded(const QString& id, const std::optional<KeyCombination>& keys)
{
    if (!keys)
        return;
    const Recorded result = check(keys, id, *library, *registry);
    if (!result.keys) {
        problem.insert(id, *result.problem);
        return;
    }
    problem.remove(id);
    library->setShortcut(id, Shortcuts::Choice::use(*result.keys));
    recording.reset();
}

std::vector<AppMenuItem> ShortcutsMenu::items() const
{
    std::vector<AppMenuItem> result;
    const Shortcuts::Choices& choices = library->shortcutChoices();
    for (const Shortcuts::Suggestion& suggestion : Shortcuts::declared(app->document())) {
        if (suggestion.scope != u"global")
            continue;
        const auto choice = choices.constFind(suggestion.id);
        const bool on = choice != choices.constEnd() && choice->isUse();
        const QString keys = on ? choice->keys : suggestion.keys;
        AppMenuItem toggle;
        toggle.kind = AppMenuItem::Kind::Toggle;
        toggle.title = suggestion.label + QStringLiteral("  ") + Shortcuts::symbols(keys);
        toggle.on = on;
        toggle.disabled = !on && GlobalShortcuts::shortcutConflict(keys, suggestion.id, *library, *registry);
        const QPointer<Library> lib(library);
        const QString id = suggestion.id;
        toggle.action = [lib, id, keys, on] {
            if (lib)
                lib->setShortcut(id, on ? Shortcuts::Choice::skipped() : Shortcuts::Choice::use(keys));
        };
        result.push_back(std::move(toggle));
    }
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

} // namespace merrowby
