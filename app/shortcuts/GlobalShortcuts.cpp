#include "app/shortcuts/GlobalShortcuts.h"

#include "app/library/Library.h"
#include "app/library/LibraryChoices.h"
#include "app/library/LibraryGrants.h"
#include "app/runtime/RunningApp.h"
#include "app/shortcuts/Logging.h"

#include <QCoroTask>
#include <QPointer>

namespace merrowby {

namespace GlobalShortcuts {

namespace {

// The modifier words in the order of the key text, with the mask each stands for on the
// desktop: "mod" is Ctrl, "ctrl" is Super, "opt" is Alt.
struct Word {
    const char* word;
    std::uint16_t mask;
};
constexpr Word words[] = {
    {"ctrl", KeyCombination::super},
    {"opt", KeyCombination::alt},
    {"shift", KeyCombination::shift},
    {"mod", KeyCombination::control},
};

// The end of one run a shortcut's key-down started, which its key-up waits for.
struct RunEnd {
    bool done = false;
    std::vector<std::function<void()>> then;

    void finish()
    {
        done = true;
        const std::vector<std::function<void()>> waiting = std::move(then);
        for (const std::function<void()>& next : waiting)
            next();
    }
    void whenDone(std::function<void()> next)
    {
        if (done)
            next();
        else
            then.push_back(std::move(next));
    }
};

// One registered app shortcut's presses, shared by its key-down and key-up.
struct Pressed {
    std::shared_ptr<RunEnd> run; // the last key-down's run, until a key-up takes it
};

QCoro::Task<void> follow(QCoro::Task<void> run, std::shared_ptr<RunEnd> end)
{
    try {
        co_await std::move(run);
    } catch (const std::exception&) {
        // The run reports its own failures; the release still follows.
    }
    end->finish();
}

// A press right after a start, before the grants are verified: its run starts once they are
// (an app found before would refuse as if the person hadn't approved it).
QCoro::Task<void> runOnceVerified(QPointer<Library> library, Shortcuts::Suggestion suggestion,
                                  std::shared_ptr<RunEnd> end)
{
    co_await LibraryGrants::verified(library);
    RunningApp* app = library ? library->app(suggestion.app) : nullptr;
    std::optional<QCoro::Task<void>> run;
    if (app)
        run = app->actions().startRun(*suggestion.action, Shortcuts::args(suggestion, app->environment().scope()));
    if (run)
        (void)follow(std::move(*run), end);
    else
        end->finish();
}

void keyDown(const QPointer<Library>& library, const Shortcuts::Suggestion& suggestion,
             const std::function<void(RunningApp&)>& openCard, Pressed& pressed)
{
    RunningApp* app = library ? library->app(suggestion.app) : nullptr;
    if (!app)
        return;
    if (!suggestion.action) {
        if (openCard)
            openCard(*app);
        return;
    }
    if (library->grants().waitsForKeyring()) {
        auto end = std::make_shared<RunEnd>();
        pressed.run = end;
        (void)runOnceVerified(library, suggestion, end);
        return;
    }
    // Presses faster than the action runs don't pile runs up: the app runs one of an action at
    // a time and turns the others away at once, so each press's run ends promptly.
    std::optional<QCoro::Task<void>> run =
        app->actions().startRun(*suggestion.action, Shortcuts::args(suggestion, app->environment().scope()));
    if (!run) {
        pressed.run.reset();
        return;
    }
    // The latest press's run replaces an earlier one: a release waits only for it.
    auto end = std::make_shared<RunEnd>();
    pressed.run = end;
    (void)follow(std::move(*run), end);
}

void keyUp(const QPointer<Library>& library, const Shortcuts::Suggestion& suggestion, Pressed& pressed)
{
    const std::shared_ptr<RunEnd> taken = std::move(pressed.run);
    pressed.run.reset();
    const auto release = [library, app = suggestion.app, action = *suggestion.release] {
        if (RunningApp* found = library ? library->app(app) : nullptr)
            found->actions().run(action, {});
    };
    if (taken)
        taken->whenDone(release);
    else
        release();
}

} // namespace

const QMap<QString, std::uint32_t>& keyNames()
{
    static const QMap<QString, std::uint32_t> table = [] {
        QMap<QString, std::uint32_t> names;
        for (char c = 'a'; c <= 'z'; ++c)
            names.insert(QString(QLatin1Char(c)), std::uint32_t(c));
        for (char c = '0'; c <= '9'; ++c)
            names.insert(QString(QLatin1Char(c)), std::uint32_t(c));
        for (const char c : {',', '.', '/', ';', '\'', '[', ']', '\\', '`', '=', '-'})
            names.insert(QString(QLatin1Char(c)), std::uint32_t(c));
        names.insert(QStringLiteral("space"), 0x20);
        names.insert(QStringLiteral("return"), 0xff0d); // XK_Return
        names.insert(QStringLiteral("enter"), 0xff0d);  // the main Return key, not the keypad's
        names.insert(QStringLiteral("escape"), 0xff1b);
        names.insert(QStringLiteral("tab"), 0xff09);
        names.insert(QStringLiteral("delete"), 0xff08); // XK_BackSpace
        names.insert(QStringLiteral("left"), 0xff51);
        names.insert(QStringLiteral("up"), 0xff52);
        names.insert(QStringLiteral("right"), 0xff53);
        names.insert(QStringLiteral("down"), 0xff54);
        for (int f = 1; f <= 12; ++f)
            names.insert(QStringLiteral("f") + QString::number(f), std::uint32_t(0xffbe + f - 1)); // XK_F1…
        return names;
    }();
    return table;
}

std::optional<KeyCombination> parseShortcutKeys(const QString& keys)
{
    const QStringList parts = Shortcuts::normalise(keys).split(u'+', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    const auto key = keyNames().constFind(parts.back());
    if (key == keyNames().constEnd())
        return std::nullopt;
    KeyCombination combination{*key, 0};
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        for (const Word& word : words)
            if (parts[i] == QLatin1String(word.word))
                combination.modifiers |= word.mask;
    return combination;
}

std::optional<QString> shortcutKeysText(const KeyCombination& keys)
{
    std::uint32_t sym = keys.keysym;
    if (sym >= 'A' && sym <= 'Z')
        sym += 'a' - 'A'; // Shift's level of a letter is the same key
    QString name;
    for (auto it = keyNames().constBegin(); it != keyNames().constEnd(); ++it)
        if (it.value() == sym && it.key() != QLatin1String("enter"))
            name = it.key();
    if (name.isEmpty())
        return std::nullopt;
    QStringList parts;
    for (const Word& word : words)
        if (keys.modifiers & word.mask)
            parts.append(QLatin1String(word.word));
    if (parts.isEmpty())
        return std::nullopt;
    parts.append(name);
    return parts.join(u'+');
}

QString registryName(const QString& id)
{
    return QStringLiteral("merrowby.") + QString(id).remove(QStringLiteral("_shell/"));
}

std::vector<JSONValue> documents(const Library& library, bool validOnly)
{
    std::vector<JSONValue> result;
    for (RunningApp* app : library.turnedOnApps())
        if (app->store() && (!validOnly || app->validation().ok))
            result.push_back(app->document());
    return result;
}

bool heldBySystem(const QString& keys, GlobalKeys& registry)
{
    const std::optional<KeyCombination> combination = parseShortcutKeys(keys);
    return combination && registry.heldElsewhere(*combination);
}

std::optional<QString> shellShortcutKeys(const Shortcuts::Shell& shell, const Library& library,
                                         const Shortcuts::Choices& choices, GlobalKeys& registry)
{
    // Another program's grab only matters while the default keys would be used.
    const bool decided = choices.contains(shell.id);
    const bool reserved = !decided && heldBySystem(shell.defaultKeys, registry);
    return Shortcuts::shellKeys(shell, documents(library, true), choices, reserved);
}

std::optional<QString> shellShortcutKeys(const Shortcuts::Shell& shell, const Library& library, GlobalKeys& registry)
{
    return shellShortcutKeys(shell, library, library.choices().shortcutChoices(), registry);
}

std::optional<QString> dashboardShortcutKeys(const Library& library, GlobalKeys& registry)
{
    for (const Shortcuts::Shell& shell : Shortcuts::shell())
        if (shell.id == Shortcuts::dashboardID)
            return shellShortcutKeys(shell, library, registry);
    return std::nullopt;
}

std::optional<QString> shortcutConflict(const QString& keys, const QString& id, const Library& library,
                                        GlobalKeys& registry)
{
    const QString glyphs = Shortcuts::symbols(keys);
    const QString wanted = Shortcuts::normalise(keys);
    // The program's own grab of these keys is not another program's.
    if (heldBySystem(keys, registry))
        return heldElsewherePrefix + glyphs;
    for (const Shortcuts::Shell& shell : Shortcuts::shell()) {
        if (shell.id == id)
            continue;
        const std::optional<QString> used = shellShortcutKeys(shell, library, registry);
        if (used && Shortcuts::normalise(*used) == wanted)
            return glyphs + QStringLiteral(" is used by ") + shell.label;
    }
    // A chosen shortcut of an app that failed validation still holds its keys: it comes back
    // once the app is mended.
    if (const std::optional<QString> holder =
            Shortcuts::conflict(keys, id, documents(library, false), library.choices().shortcutChoices()))
        return glyphs + QStringLiteral(" is used by ") + *holder;
    return std::nullopt;
}

void registerGlobalShortcuts(Library& library, std::function<void(RunningApp&)> openCard, const Handlers& handlers,
                             GlobalKeys& registry)
{
    registry.removeAllHandlers();
    const QPointer<Library> held(&library);
    for (const auto& [suggestion, chosen] :
         Shortcuts::active(documents(library, true), library.choices().shortcutChoices())) {
        const std::optional<KeyCombination> keys = parseShortcutKeys(chosen);
        if (!keys)
            continue;
        const QString name = registryName(suggestion.id);
        registry.setKeys(name, keys);
        auto pressed = std::make_shared<Pressed>();
        const Shortcuts::Suggestion copy = suggestion;
        registry.addKeyDown(name, [held, copy, openCard, pressed] { keyDown(held, copy, openCard, *pressed); });
        if (suggestion.release)
            registry.addKeyUp(name, [held, copy, pressed] { keyUp(held, copy, *pressed); });
    }
    for (const Shortcuts::Shell& shell : Shortcuts::shell()) {
        const auto handler = handlers.constFind(shell.id);
        if (handler == handlers.constEnd() || !*handler)
            continue;
        const std::optional<QString> text = shellShortcutKeys(shell, library, registry);
        const std::optional<KeyCombination> keys = text ? parseShortcutKeys(*text) : std::nullopt;
        if (!keys)
            continue;
        const QString name = registryName(shell.id);
        registry.setKeys(name, keys);
        registry.addKeyDown(name, *handler);
    }
    registry.apply();
    // Keys another program took after they were chosen can't be heard: say so once per name.
    static QSet<QString> told;
    for (const auto& [suggestion, chosen] :
         Shortcuts::active(documents(library, true), library.choices().shortcutChoices())) {
        const QString name = registryName(suggestion.id);
        if (registry.grab(name) == GlobalKeys::Grab::Taken) {
            if (!told.contains(name + chosen))
                qCWarning(lcShortcuts, "Merrowby: %s (%s) is already used by another program; choose other keys",
                          qUtf8Printable(Shortcuts::symbols(chosen)), qUtf8Printable(suggestion.label));
            told.insert(name + chosen);
        }
    }
}

} // namespace GlobalShortcuts
} // namespace merrowby
