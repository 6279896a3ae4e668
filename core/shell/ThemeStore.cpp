/*
 * Keeps the theme choice in memory and in the settings file together, and works out the theme that
 * applies from the chosen id and the parsed files. The constructor reads the settings first, then
 * the folder. Later, `setSelectedID` and `reload` both end by resolving the id again and handing
 * the appearance to the desktop. Subscribers get a notice without a value, so they read the
 * getters again; `Themed` reads them when a window's content is built.
 */
#include "core/shell/ThemeStore.h"

#include "core/store/StoreFiles.h"
#include "core/view/View.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace merrowby {

namespace {

const QString themeKey = QStringLiteral("theme");
const QString beamModeKey = QStringLiteral("borderBeamMode");
// Read in the constructor only: `setBeamMode` saves under the key above and leaves this one as it
// was.
const QString legacyBeamKey = QStringLiteral("borderBeam");

// The file names of the themes folder that hold themes: exactly ".json" at the end, after a name.
bool isThemeFileName(const QString& name)
{
    return name.endsWith(QStringLiteral(".json")) && name.size() > 5;
}

} // namespace

QString userSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Merrowby/Merrowby.conf");
}

const QString& ThemeStore::exampleText()
{
    static const QString text = QStringLiteral("{\n"
                                               "  \"name\": \"My Theme\",\n"
                                               "  \"appearance\": \"dark\",\n"
                                               "  \"background\": \"#14161AE6\",\n"
                                               "  \"surface\": \"#FFFFFF10\",\n"
                                               "  \"text\": \"#ECEEF1\",\n"
                                               "  \"accent\": \"#FF6B6B\"\n"
                                               "}");
    return text;
}

ThemeStore::ThemeStore(QString themesFolder, QString settingsPath, Hooks hooks)
    : m_folder(std::move(themesFolder)),
      m_settings(std::make_unique<QSettings>(std::move(settingsPath), QSettings::IniFormat)),
      m_hooks(std::move(hooks))
{
    m_selectedID = m_settings->value(themeKey, Themes::system).toString();
    const QVariant mode = m_settings->value(beamModeKey);
    const QVariant legacy = m_settings->value(legacyBeamKey);
    // An absent mode is passed as none, not as the empty text `toString` would give, so `stored`
    // can tell it from a saved one.
    m_beamMode = BorderBeam::stored(mode.isValid() ? std::optional<QString>(mode.toString()) : std::nullopt,
                                    legacy.isValid() && legacy.toBool());
    // Comes last because it resolves `m_selectedID` and may call a hook. Nobody can have
    // subscribed yet, so its notices reach no one.
    reload();
}

// Defined here, where `QSettings` is a complete type; the header only declares it, and
// `unique_ptr` needs the full type to delete it.
ThemeStore::~ThemeStore() = default;

ThemeStore& ThemeStore::shared()
{
    static ThemeStore store(StoreFiles::defaultRoot() + QStringLiteral("/themes"), userSettingsPath());
    return store;
}

void ThemeStore::setSelectedID(const QString& id)
{
    const bool different = id != m_selectedID;
    m_selectedID = id;
    m_settings->setValue(themeKey, id);
    m_settings->sync();
    // Sent before the theme is resolved: during this notice `current` still gives the old theme,
    // and `setCurrent` sends a second notice if the theme differs.
    if (different)
        changed();
    setCurrent(Themes::find(m_selectedID, m_custom));
    applyAppearance();
}

void ThemeStore::setBeamMode(BorderBeam::Mode mode)
{
    const bool different = mode != m_beamMode;
    m_beamMode = mode;
    m_settings->setValue(beamModeKey, BorderBeam::rawValue(mode));
    m_settings->sync();
    if (different)
        changed();
}

// Calls nothing by itself. The shared store starts without hooks, so its appearance reaches the
// desktop only at an `applyAppearance`, `reload` or selection after this.
void ThemeStore::setHooks(Hooks hooks)
{
    m_hooks = std::move(hooks);
}

Subscription ThemeStore::subscribe(std::function<void()> changed)
{
    return m_subscribers.add(std::move(changed));
}

void ThemeStore::changed()
{
    m_subscribers.notify();
}

void ThemeStore::setCurrent(std::optional<Theme> theme)
{
    if (theme == m_current)
        return;
    m_current = std::move(theme);
    changed();
}

void ThemeStore::reload()
{
    // Hidden entries count; anything whose name doesn't end in exactly ".json" is not a theme.
    QStringList names =
        QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    names.erase(std::remove_if(names.begin(), names.end(), [](const QString& n) { return !isThemeFileName(n); }),
                names.end());
    // A fixed order, whatever order the folder lists its entries in; otherwise the same files
    // could compare as different from `m_custom` and cause a needless notice.
    std::sort(names.begin(), names.end());

    std::vector<Theme> custom;
    QStringList problems;
    for (const QString& name : names) {
        const QString path = QDir(m_folder).filePath(name);
        // Only a regular file is read: a folder or a pipe under a theme's name is a problem, and
        // a pipe would otherwise hold the program up.
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
            problems << name + QStringLiteral(" can't be read");
            continue;
        }
        // The last five characters are ".json", so "night.json" is parsed with "night".
        const Result<Theme> theme = Themes::parse(file.readAll(), name.chopped(5));
        if (theme)
            custom.push_back(*theme);
        else
            problems << theme.error();
    }
    if (custom != m_custom) {
        m_custom = std::move(custom);
        changed();
    }
    if (problems != m_problems) {
        m_problems = std::move(problems);
        changed();
    }
    // `m_selectedID` stays as it is even when its file is gone, so the choice can apply again once
    // the file is back.
    setCurrent(Themes::find(m_selectedID, m_custom));
    applyAppearance();
}

void ThemeStore::applyAppearance()
{
    if (!m_hooks.applyAppearance)
        return;
    m_hooks.applyAppearance(m_current ? std::optional<Theme::Appearance>(m_current->appearance) : std::nullopt);
}

void ThemeStore::openThemesFolder()
{
    QDir().mkpath(m_folder);
    // The name ends in ".txt", so `isThemeFileName` passes over it and the example isn't loaded as
    // a theme.
    const QString example = QDir(m_folder).filePath(exampleName);
    // `exists` follows links and is false for a broken one; the second test leaves such a link
    // alone.
    if (!QFileInfo::exists(example) && !QFileInfo(example).isSymLink()) {
        // Writes to a temporary file that `commit` renames, so a failed write leaves no
        // half-written example.
        QSaveFile file(example);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(exampleText().toUtf8());
            (void)file.commit();
        }
    }
    if (m_hooks.reveal)
        m_hooks.reveal(example);
}

view::View Themed::body(const view::View& content, const std::optional<Theme>& theme, BorderBeam::Mode beamMode) const
{
    // Set before the early return, so the content gets the beam mode even without a theme.
    view::View result = content.environment(borderBeamMode, beamMode);
    if (!theme)
        return result;
    result = result.foreground(theme->textColor).tint(theme->accentColor);
    if (fill)
        result = result.background(theme->backgroundColor);
    return result.environment(shellTheme, *theme).colorScheme(Theme::colorSchemeOf(theme->appearance));
}

view::View Themed::body(const view::View& content) const
{
    const ThemeStore& store = ThemeStore::shared();
    return body(content, store.current(), store.beamMode());
}
} // namespace merrowby
