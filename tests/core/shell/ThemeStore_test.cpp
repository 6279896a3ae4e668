/*
 * Checks how a store turns a folder of JSON files into custom themes and problem messages, keeps
 * the chosen theme and beam mode in an INI file, and reports through its hooks. Each fixture test
 * works in its own temporary directory, where make() builds a store over the same folder and
 * settings path every time. Tests change files or settings behind the store's back, then call
 * reload() or make a new store to see what it picks up. The hooks append to lists in the fixture,
 * so both the values and the number of calls can be checked. The last two tests need no store: one
 * covers the settings path, the other how a theme reaches the content of a view.
 */
#include "core/shell/ThemeStore.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace merrowby {

namespace {

// A complete theme whose name is filled in by writeGood(). That name is the whole file name, such
// as "mine.json", while the id the tests expect is "mine", so the id is seen to come from the
// file.
const char* const good = R"({"name": "%1", "appearance": "dark", "background": "#000000", "surface": "#FFFFFF00",
                             "text": "#FFFFFF", "accent": "#2F6FEB"})";

class ThemeStoreTest : public ::testing::Test {
protected:
    // Creates the folder on first use, so a test that hasn't written anything yet runs with no
    // themes folder at all. An existing file is replaced. A failed open ends only this helper, not
    // the test that called it.
    void write(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(folder());
        QFile file(QDir(folder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void writeGood(const QString& name) { write(name, QString::fromLatin1(good).arg(name).toUtf8()); }
    QString folder() const { return dir.filePath(QStringLiteral("themes")); }
    QString settings() const { return dir.filePath(QStringLiteral("Merrowby.conf")); }
    // The hooks capture the fixture, which outlives the stores because the tests hold them in
    // local variables.
    std::unique_ptr<ThemeStore> make()
    {
        ThemeStore::Hooks hooks;
        hooks.applyAppearance = [this](std::optional<Theme::Appearance> a) { appearances.push_back(a); };
        hooks.reveal = [this](const QString& path) { revealed << path; };
        return std::make_unique<ThemeStore>(folder(), settings(), hooks);
    }
    // Reads through a QSettings of its own, so a test sees what was put in the settings and not
    // what the store remembers.
    QVariant stored(const QString& key) const { return QSettings(settings(), QSettings::IniFormat).value(key); }

    QTemporaryDir dir;
    std::vector<std::optional<Theme::Appearance>> appearances;
    QStringList revealed;
};

TEST_F(ThemeStoreTest, ReadsThemeFilesInNameOrder)
{
    writeGood(QStringLiteral("alpha.json"));
    writeGood(QStringLiteral("Zeta.json"));
    write(QStringLiteral("beta.json"), "{}");
    writeGood(QStringLiteral("Ocean.JSON"));
    writeGood(QStringLiteral("notes.json.txt"));
    writeGood(QStringLiteral(".hidden.json"));
    // The content is as incomplete as that of beta.json, but the problem expected below is the
    // name clash: a built-in name is refused before missing fields are reported.
    write(QStringLiteral("midnight.json"), "{}");
    QDir(folder()).mkdir(QStringLiteral("x.json"));
    // A pipe with a theme's name. Opening one for reading normally waits for a writer, so a store
    // that opened it like a plain file would hang here instead of listing a problem.
    ASSERT_EQ(mkfifo(QFile::encodeName(QDir(folder()).filePath(QStringLiteral("pipe.json"))).constData(), 0600), 0);

    auto store = make();
    QStringList ids;
    for (const Theme& t : store->custom())
        ids << t.id;
    // Order is by character code: the dot comes before capitals and "Zeta" before "alpha".
    // Ocean.JSON is neither a theme nor a problem, since the ending is matched with its case.
    EXPECT_EQ(ids, (QStringList{".hidden", "Zeta", "alpha"}));
    EXPECT_EQ(store->problems(),
              (QStringList{"beta.json needs name, appearance (light or dark), background, surface, text and accent: "
                           "name is missing",
                           "midnight.json has the name of a built-in theme: rename the file", "pipe.json can't be read",
                           "x.json can't be read"}));
    EXPECT_EQ(store->selectedID(), Themes::system);
    EXPECT_FALSE(store->current());
    // Making the store applies the appearance exactly once, and for the system choice that is no
    // appearance at all.
    ASSERT_EQ(appearances.size(), 1u);
    EXPECT_EQ(appearances[0], std::nullopt);
}

TEST_F(ThemeStoreTest, MissingFolderAndSelection)
{
    auto store = make();
    EXPECT_TRUE(store->custom().empty());
    EXPECT_TRUE(store->problems().empty());

    int changes = 0;
    const Subscription watching = store->subscribe([&] { ++changes; });
    store->setSelectedID(QStringLiteral("paper"));
    EXPECT_EQ(store->current()->name, "Paper");
    EXPECT_EQ(appearances.back(), Theme::Appearance::Light);
    EXPECT_EQ(stored("theme").toString(), "paper");
    EXPECT_EQ(changes, 2); // the id and the current theme

    // The same id again still saves and applies, but tells no observer.
    QSettings(settings(), QSettings::IniFormat).setValue("theme", "other");
    // Counted just before the call, so the check below sees this one application and not the
    // earlier ones.
    const size_t applied = appearances.size();
    store->setSelectedID(QStringLiteral("paper"));
    EXPECT_EQ(stored("theme").toString(), "paper");
    EXPECT_EQ(appearances.size(), applied + 1);
    EXPECT_EQ(changes, 2);

    // A chosen custom theme whose file goes keeps the choice and returns with the file.
    writeGood(QStringLiteral("mine.json"));
    store->reload();
    store->setSelectedID(QStringLiteral("mine"));
    EXPECT_EQ(store->current()->id, "mine");
    EXPECT_EQ(appearances.back(), Theme::Appearance::Dark);
    QFile::remove(QDir(folder()).filePath(QStringLiteral("mine.json")));
    store->reload();
    EXPECT_FALSE(store->current());
    EXPECT_EQ(store->selectedID(), "mine");
    writeGood(QStringLiteral("mine.json"));
    store->reload();
    EXPECT_EQ(store->current()->id, "mine");

    store->setSelectedID(Themes::system);
    EXPECT_FALSE(store->current());
    EXPECT_EQ(appearances.back(), std::nullopt);

    // A new store reads the choice back.
    store.reset();
    EXPECT_EQ(make()->selectedID(), Themes::system);
}

// The mode is matched with its case. "Hover" is no known mode, so the older borderBeam key
// decides: true gives Always, absent gives Off. A known mode wins over that key, as "off" does
// with borderBeam true.
TEST_F(ThemeStoreTest, BeamModeSettings)
{
    const struct {
        std::optional<QString> mode;
        std::optional<bool> legacy;
        BorderBeam::Mode expected;
    } cases[] = {
        {std::nullopt, std::nullopt, BorderBeam::Mode::Off},
        {std::nullopt, true, BorderBeam::Mode::Always},
        {QStringLiteral("Hover"), true, BorderBeam::Mode::Always},
        {QStringLiteral("Hover"), std::nullopt, BorderBeam::Mode::Off},
        {QStringLiteral("hover"), true, BorderBeam::Mode::Hover},
        {QStringLiteral("off"), true, BorderBeam::Mode::Off},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode.value_or("-").toStdString());
        // Without this, a key set by the case before would still be there for a case that leaves
        // it out.
        QFile::remove(settings());
        {
            // The inner block ends the QSettings before the store is made, and its destructor
            // writes pending values to the file.
            QSettings s(settings(), QSettings::IniFormat);
            if (c.mode)
                s.setValue("borderBeamMode", *c.mode);
            if (c.legacy)
                s.setValue("borderBeam", *c.legacy);
        }
        auto store = make();
        EXPECT_EQ(store->beamMode(), c.expected);
        EXPECT_EQ(stored("borderBeamMode").isValid(), c.mode.has_value()); // nothing written back
    }
    // The settings still hold the last case, mode "off" with borderBeam true, so the call below is
    // a real change from Off to Hover.
    auto store = make();
    store->setBeamMode(BorderBeam::Mode::Hover);
    EXPECT_EQ(stored("borderBeamMode").toString(), "hover");
    EXPECT_EQ(make()->beamMode(), BorderBeam::Mode::Hover);

    EXPECT_TRUE(BorderBeam::shows(BorderBeam::Mode::Hover, Theme::Appearance::Dark));
    EXPECT_FALSE(BorderBeam::shows(BorderBeam::Mode::Always, Theme::Appearance::Light));
    EXPECT_FALSE(BorderBeam::shows(BorderBeam::Mode::Off, Theme::Appearance::Dark));
}

TEST_F(ThemeStoreTest, OpenThemesFolderWritesTheExampleOnce)
{
    auto store = make();
    // Nothing has called write() yet, so the folder has to be created along with the example.
    store->openThemesFolder();
    const QString example = QDir(folder()).filePath(QStringLiteral("example.json.txt"));
    QFile file(example);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Pins the example's exact length in bytes: an edit to its text has to change this number too.
    EXPECT_EQ(text.size(), 147);
    EXPECT_TRUE(Themes::parse(text, QStringLiteral("example")));
    // The same QFile is opened again below, and open() fails on a file that is still open.
    file.close();

    write(QStringLiteral("example.json.txt"), "edited");
    store->openThemesFolder();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "edited");
    // The second call reveals the file again although it left the edited text alone.
    EXPECT_EQ(revealed, (QStringList{example, example}));
    store->reload();
    EXPECT_TRUE(store->problems().empty()); // the example is not a theme
}

TEST_F(ThemeStoreTest, UserSettingsFollowXdgConfigHome)
{
    // Kept so the variable can be put back for later tests in this process. A null value means it
    // was unset, which differs from set but empty, and the two are restored differently.
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    EXPECT_EQ(userSettingsPath(), dir.path() + "/Merrowby/Merrowby.conf");
    if (before.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", before);
}

TEST(ThemedTest, HandsTheThemeToTheContent)
{
    using namespace view;
    const Theme theme = *Themes::find(QStringLiteral("paper"), {});
    // Turns what the content finds in its environment into one line of text: theme id, color
    // scheme and beam mode, with "none" for a missing theme.
    const View probe = build([](BuildScope& scope) {
        const Environment& env = scope.environment();
        const Theme* t = env.value<Theme>(Themed::shellTheme);
        const BorderBeam::Mode* mode = env.value<BorderBeam::Mode>(Themed::borderBeamMode);
        return text((t ? t->id : QStringLiteral("none"))
                    + (env.colorScheme == ColorScheme::Dark ? QStringLiteral(" dark ") : QStringLiteral(" light "))
                    + (mode ? BorderBeam::rawValue(*mode) : QString()));
    });
    Environment dark;
    dark.colorScheme = ColorScheme::Dark;
    // The surrounding scheme is dark and paper is a light theme, so "light" in the result shows
    // that the theme's appearance replaces the scheme for the content.
    Inspector themed(Themed{true}.body(probe, theme, BorderBeam::Mode::Hover), dark);
    EXPECT_EQ(themed.texts(), QStringList{"paper light hover"});
    // With no theme the dark scheme passes through unchanged, but the beam mode is still handed
    // down.
    Inspector plain(Themed{true}.body(probe, std::nullopt, BorderBeam::Mode::Hover), dark);
    EXPECT_EQ(plain.texts(), QStringList{"none dark hover"});
}

} // namespace
} // namespace merrowby
