/*
 * Drives the appearance settings through a drawn view and a real ThemeStore, both working on a
 * temporary folder. A press on the view changes the store, the test draws again, and then it
 * compares the selected swatches, the texts and the stored values. The fixture makes a new store
 * for each test, so files written later are seen only after a reload or in a new store.
 */
#include "core/shell/AppearanceSettings.h"
#include "core/shell/ThemeStore.h"
#include "tests/core/shell/SettingsInspect.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

// Member order matters: the store is destroyed before the temporary folder its paths lie in.
class AppearanceSettingsTest : public ::testing::Test {
protected:
    // Neither the themes folder nor the settings file exists yet, so the store starts from its
    // defaults.
    void SetUp() override { store = std::make_unique<ThemeStore>(folder(), settings()); }

    QString folder() const { return dir.filePath(QStringLiteral("themes")); }
    QString settings() const { return dir.filePath(QStringLiteral("Merrowby.conf")); }
    // Creates the themes folder on first use. It returns void because ASSERT_TRUE can only be used
    // in such a function; the file is closed when it goes out of scope.
    void write(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(folder());
        QFile file(QDir(folder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The view gets the store as a bare pointer, so draw again after replacing the store.
    view::Inspector draw() const { return view::Inspector(AppearanceSettings{store.get()}.body()); }
    // The ids of the selected swatches.
    static QStringList selected(const view::Inspector& ins)
    {
        // Selection is read from the accessibility value "selected", the state a screen reader
        // gets, and the name from the first button inside that element.
        QStringList ids;
        for (const view::Element* e : view::findAll(ins.root(), [](const view::Element& each) {
                 const view::Modifier* m = each.modifier();
                 const auto* value = m ? std::get_if<view::mod::AccessibilityValue>(m) : nullptr;
                 return value && value->value == QLatin1String("selected");
             }))
            ids << view::buttons(*e).front().label;
        return ids;
    }

    QTemporaryDir dir;
    std::unique_ptr<ThemeStore> store;
};

TEST_F(AppearanceSettingsTest, OnlyTheAppliedThemeIsSelectedAndTheBeamNeedsADarkOne)
{
    view::Inspector ins = draw();
    EXPECT_EQ(selected(ins), QStringList({"System"}));
    EXPECT_TRUE(ins.texts().contains(AppearanceSettings::beamUnavailable));
    // A false press is the check that the beam picker is disabled while no dark theme applies.
    EXPECT_FALSE(SettingsInspect::press(ins, AppearanceSettings::beamPickerID));

    // A light theme, chosen by its swatch: still no beam.
    ASSERT_TRUE(SettingsInspect::press(ins, ThemeSwatch::viewID("paper")));
    EXPECT_EQ(store->selectedID(), "paper");
    // A second QSettings on the same path reads the choice back, which pins the key "theme" and
    // the plain theme id as its value.
    EXPECT_EQ(QSettings(settings(), QSettings::IniFormat).value("theme").toString(), "paper");
    ins = draw();
    EXPECT_EQ(selected(ins), QStringList({"Paper"}));
    EXPECT_FALSE(SettingsInspect::press(ins, AppearanceSettings::beamPickerID));

    // A dark one: the picker opens, and its choice is stored at once.
    ASSERT_TRUE(SettingsInspect::press(ins, ThemeSwatch::viewID("midnight")));
    ins = draw();
    EXPECT_TRUE(ins.texts().contains(AppearanceSettings::beamNote));
    ASSERT_TRUE(SettingsInspect::press(ins, AppearanceSettings::beamPickerID));
    // The same Inspector must be used for both presses, because the first one opens the menu that
    // holds this entry.
    ASSERT_TRUE(ins.press("On hover")) << "the picker's menu has no entry for hover";
    EXPECT_EQ(store->beamMode(), BorderBeam::Mode::Hover);
    EXPECT_EQ(QSettings(settings(), QSettings::IniFormat).value("borderBeamMode").toString(), "hover");

    // A stored choice that names no theme any more follows the system.
    store->setSelectedID("gone");
    ins = draw();
    EXPECT_EQ(selected(ins), QStringList({"System"}));
    EXPECT_FALSE(SettingsInspect::press(ins, AppearanceSettings::beamPickerID));
}

TEST_F(AppearanceSettingsTest, AHostileSettingsFileLeavesTheDefaults)
{
    QFile file(settings());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x00\xff[General\ntheme=../../../etc/passwd\nborderBeamMode=sideways\nborderBeam=maybe\n\x01=");
    file.close();
    // SetUp built its store before this file was written, so another is constructed over the same
    // paths.
    store = std::make_unique<ThemeStore>(folder(), settings());
    const view::Inspector ins = draw();
    EXPECT_EQ(selected(ins), QStringList({"System"}));
    EXPECT_EQ(store->beamMode(), BorderBeam::Mode::Off);
    EXPECT_TRUE(ins.texts().contains(AppearanceSettings::beamUnavailable));
}

TEST_F(AppearanceSettingsTest, ThemeFilesShowAfterReloadAndBadOnesAsWarnings)
{
    write("mine.json", R"({"name": "Mine", "appearance": "dark", "background": "#000000", "surface": "#FFFFFF10",
                           "text": "#FFFFFF", "accent": "#FF6B6B"})");
    write("torn.json", R"({"name": "Torn", "appearance": )");
    view::Inspector ins = draw();
    // The store was built before the files were written, so "mine" is unknown until the reload
    // button is pressed.
    EXPECT_FALSE(ins.find(ThemeSwatch::viewID("mine")));
    ASSERT_TRUE(SettingsInspect::press(ins, "appearance.reload"));
    ins = draw();
    // At the end of the grid, after the built-in themes.
    const std::vector<view::ButtonInfo> buttons = view::buttons(ins.root());
    QStringList swatches;
    // Buttons without an element or a label are passed over, so the indexes below count labelled
    // buttons only.
    for (const view::ButtonInfo& button : buttons)
        if (button.element && !button.label.isEmpty())
            swatches << button.label;
    const qsizetype mine = swatches.indexOf("Mine");
    ASSERT_GE(mine, 0);
    EXPECT_EQ(swatches.indexOf("Paper") < mine, true);
    // Only torn.json, whose object is cut off, gives a problem. ASSERT stops the test here if the
    // list is empty, before front() is called on it.
    ASSERT_EQ(store->problems().size(), 1);
    EXPECT_TRUE(ins.texts().contains(store->problems().front())) << qPrintable(store->problems().front());
    EXPECT_TRUE(ins.symbols().contains("exclamationmark.triangle.fill"));
}

} // namespace
} // namespace merrowby
