#include "core/shell/DockSettings.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

namespace merrowby {

namespace {

class DockSettingsTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("Merrowby.conf")); }
    QVariant stored(const QString& key) const { return QSettings(path(), QSettings::IniFormat).value(key); }
    void store(const QString& key, const QVariant& value)
    {
        QSettings settings(path(), QSettings::IniFormat);
        settings.setValue(key, value);
    }
    // Settings with a panel that records what it was asked to do.
    std::unique_ptr<DockSettings> make(bool withPanel = true)
    {
        auto settings = std::make_unique<DockSettings>(path());
        if (withPanel) {
            DockSettings::Panel panel;
            panel.available = [this] { return available; };
            panel.show = [this] { calls << QStringLiteral("show"); };
            panel.hide = [this] { calls << QStringLiteral("hide"); };
            panel.place = [this] { calls << QStringLiteral("place"); };
            settings->setPanel(panel);
        }
        watching = settings->subscribe([this] { ++notices; });
        return settings;
    }

    QTemporaryDir dir;
    QStringList calls;
    bool available = true;
    int notices = 0;
    Subscription watching;
};

QStringList list(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

TEST_F(DockSettingsTest, FirstLaunchHasTheDefaults)
{
    auto dock = make();
    EXPECT_FALSE(dock->shown());
    EXPECT_EQ(dock->edge(), Dock::Edge::Bottom);
    EXPECT_TRUE(dock->apps().isEmpty());
    EXPECT_TRUE(dock->desktopApps().isEmpty());
    EXPECT_TRUE(dock->statuses().isEmpty());
    EXPECT_FALSE(dock->hidesMacDock());
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(DockSettingsTest, EverythingReadsBackInANewProcess)
{
    {
        auto dock = make();
        dock->setShown(true);
        dock->setEdge(Dock::Edge::Right);
        dock->toggle(QStringLiteral("solo"));
        dock->toggle(QStringLiteral("a"));
        dock->toggle(QStringLiteral("/usr/share/applications/x.desktop"));
        dock->setStatus(QStringLiteral("a"), Dock::StatusMode::Text);
        dock->setStatus(QStringLiteral("b"), Dock::StatusMode::Icon);
    }
    auto again = make();
    EXPECT_TRUE(again->shown());
    EXPECT_EQ(again->edge(), Dock::Edge::Right);
    EXPECT_EQ(again->apps(), list("solo a b"));
    EXPECT_EQ(again->desktopApps(), list("/usr/share/applications/x.desktop"));
    EXPECT_EQ(again->mode(QStringLiteral("a")), Dock::StatusMode::Text);
    EXPECT_EQ(again->mode(QStringLiteral("b")), Dock::StatusMode::Icon);

    // A list of one kept alone reads back as a list, not lost.
    {
        auto dock = make();
        dock->toggle(QStringLiteral("a"));
        dock->toggle(QStringLiteral("b"));
    }
    EXPECT_EQ(make()->apps(), list("solo"));
}

TEST_F(DockSettingsTest, WrongTypesReadAsTheDefaults)
{
    store(DockSettings::edgeKey, QStringLiteral("top"));
    store(DockSettings::shownKey, QStringLiteral("sometimes"));
    store(DockSettings::appsKey, QVariantList{QStringLiteral("a"), 7});
    store(DockSettings::statusesKey,
          QVariantMap{{QStringLiteral("a"), QStringLiteral("text")}, {QStringLiteral("b"), 3}});
    store(DockSettings::hidesMacDockKey, 12);
    auto dock = make();
    EXPECT_EQ(dock->edge(), Dock::Edge::Bottom);
    EXPECT_FALSE(dock->shown());
    EXPECT_TRUE(dock->apps().isEmpty());
    EXPECT_TRUE(dock->statuses().isEmpty());
    EXPECT_FALSE(dock->hidesMacDock());

    // Writing an edge always stores one of the three texts, also when unchanged.
    dock->setEdge(Dock::Edge::Bottom);
    EXPECT_EQ(stored(DockSettings::edgeKey).toString(), QStringLiteral("bottom"));
    EXPECT_EQ(calls, list("place"));
}

TEST_F(DockSettingsTest, PlainSettersNotifyOnlyOnARealChange)
{
    auto dock = make();
    dock->setAppsValue(list("a b"));
    dock->setAppsValue(list("a b"));
    dock->setEdgeValue(Dock::Edge::Bottom);
    dock->setStatusesValue({});
    EXPECT_EQ(notices, 1);
    // Memory only: nothing reaches the file.
    EXPECT_FALSE(stored(DockSettings::appsKey).isValid());
}

TEST_F(DockSettingsTest, ShowingNeedsThePanel)
{
    auto dock = make();
    available = false;
    dock->setShown(true);
    EXPECT_FALSE(dock->shown());
    EXPECT_FALSE(stored(DockSettings::shownKey).isValid());
    // Keeping something while hidden shows the Dock only through a panel that is still there.
    dock->toggle(QStringLiteral("a"));
    EXPECT_FALSE(dock->shown());
    EXPECT_EQ(dock->apps(), list("a"));

    available = true;
    dock->setShown(true);
    dock->setShown(false);
    EXPECT_EQ(calls, list("show hide"));
    EXPECT_EQ(stored(DockSettings::shownKey).toString(), QStringLiteral("false"));

    auto bare = make(false);
    bare->setShown(true);
    EXPECT_FALSE(bare->shown());
}

TEST_F(DockSettingsTest, ToggleKeepsAndRemovesByKind)
{
    auto dock = make();
    dock->setStatus(QStringLiteral("a"), Dock::StatusMode::Text);
    EXPECT_EQ(dock->apps(), list("a"));
    EXPECT_TRUE(dock->shown()); // keeping it showed the hidden Dock
    EXPECT_EQ(calls, list("show"));

    // Removing an app takes its status entry with it; keeping it again brings back an icon only.
    dock->toggle(QStringLiteral("a"));
    EXPECT_TRUE(dock->apps().isEmpty());
    EXPECT_FALSE(dock->statuses().contains(QStringLiteral("a")));
    EXPECT_FALSE(stored(DockSettings::statusesKey).toMap().contains(QStringLiteral("a")));
    dock->toggle(QStringLiteral("a"));
    EXPECT_EQ(dock->apps(), list("a"));
    EXPECT_FALSE(dock->statuses().contains(QStringLiteral("a")));

    // A path lives in the entries' list and never touches the apps or statuses.
    const QString path = QStringLiteral("/usr/share/applications/x.desktop");
    dock->toggle(path);
    EXPECT_EQ(dock->desktopApps(), QStringList{path});
    EXPECT_EQ(dock->apps(), list("a"));
    dock->toggle(path);
    EXPECT_TRUE(dock->desktopApps().isEmpty());
    EXPECT_EQ(dock->apps(), list("a"));
    EXPECT_EQ(calls, list("show")); // shown all along: never shown again
}

TEST_F(DockSettingsTest, StatusModes)
{
    auto dock = make();
    dock->setStatus(QStringLiteral("/usr/x.desktop"), Dock::StatusMode::Text);
    EXPECT_TRUE(dock->statuses().isEmpty());
    EXPECT_FALSE(dock->shown());

    dock->setStatus(QStringLiteral("a"), Dock::StatusMode::Text);
    EXPECT_EQ(stored(DockSettings::statusesKey).toMap().value(QStringLiteral("a")).toString(), QStringLiteral("text"));
    // No mode: stays kept, as an icon.
    dock->setStatus(QStringLiteral("a"), std::nullopt);
    EXPECT_EQ(dock->apps(), list("a"));
    EXPECT_EQ(dock->mode(QStringLiteral("a")), Dock::StatusMode::Auto);
    EXPECT_FALSE(dock->statuses().contains(QStringLiteral("a")));
    // An unknown stored text is auto.
    dock->setStatusesValue({{QStringLiteral("b"), QStringLiteral("loud")}});
    EXPECT_EQ(dock->mode(QStringLiteral("b")), Dock::StatusMode::Auto);
    EXPECT_EQ(dock->mode(QStringLiteral("nobody")), Dock::StatusMode::Auto);
}

TEST_F(DockSettingsTest, MovesKeepKindsApartAndHiddenEntriesInPlace)
{
    auto dock = make();
    dock->setList(list("a X b c"), QStringLiteral("a"));
    const QStringList shown = list("a b c");

    dock->move(QStringLiteral("a"), -1, shown);
    dock->move(QStringLiteral("c"), +1, shown);
    EXPECT_EQ(dock->apps(), list("a X b c"));

    dock->move(QStringLiteral("c"), -1, shown);
    EXPECT_EQ(dock->apps(), list("a X c b"));
    dock->setList(list("a X b c"), QStringLiteral("a"));
    dock->move(QStringLiteral("a"), +1, shown);
    EXPECT_EQ(dock->apps(), list("X b a c"));
    // Becoming last in the shown order goes to the end of the stored list.
    dock->setList(list("a b X c Y"), QStringLiteral("a"));
    dock->move(QStringLiteral("b"), +1, list("a b c"));
    EXPECT_EQ(dock->apps(), list("a X c Y b"));
    EXPECT_EQ(stored(DockSettings::appsKey).toStringList(), list("a X c Y b"));

    // Never across kinds; before an entry not stored: to the end.
    dock->setList(list("a b c"), QStringLiteral("a"));
    dock->setList(list("/p /q"), QStringLiteral("/p"));
    dock->move(QStringLiteral("a"), QStringLiteral("/p"));
    dock->move(QStringLiteral("/q"), QStringLiteral("a"));
    EXPECT_EQ(dock->apps(), list("a b c"));
    EXPECT_EQ(dock->desktopApps(), list("/p /q"));
    dock->move(QStringLiteral("a"), QStringLiteral("zz"));
    EXPECT_EQ(dock->apps(), list("b c a"));
    dock->move(QStringLiteral("/q"), QStringLiteral("/p"));
    EXPECT_EQ(dock->desktopApps(), list("/q /p"));
}

TEST_F(DockSettingsTest, AddingADesktopEntry)
{
    auto dock = make();
    dock->addDesktopApp(QStringLiteral("relative.desktop"));
    EXPECT_TRUE(dock->desktopApps().isEmpty());
    EXPECT_FALSE(dock->shown());

    dock->addDesktopApp(QStringLiteral("/p"));
    EXPECT_TRUE(dock->shown());
    dock->addDesktopApp(QStringLiteral("/q"));
    dock->addDesktopApp(QStringLiteral("/r"), QStringLiteral("/p"));
    EXPECT_EQ(dock->desktopApps(), list("/r /p /q"));
    // Already kept: only moves, or stays without a place to go.
    dock->addDesktopApp(QStringLiteral("/q"), QStringLiteral("/r"));
    EXPECT_EQ(dock->desktopApps(), list("/q /r /p"));
    dock->addDesktopApp(QStringLiteral("/q"));
    EXPECT_EQ(dock->desktopApps(), list("/q /r /p"));
    dock->addDesktopApp(QStringLiteral("/q"), QStringLiteral("/q"));
    EXPECT_EQ(dock->desktopApps(), list("/q /r /p"));
    EXPECT_EQ(stored(DockSettings::desktopAppsKey).toStringList(), list("/q /r /p"));
}

TEST_F(DockSettingsTest, HidingTheOtherDesktopsDockIsNotAvailable)
{
    auto dock = make();
    dock->setShown(true);
    const Result<void> on = dock->setHidesMacDock(true);
    ASSERT_FALSE(on.ok());
    EXPECT_EQ(on.error(), QStringLiteral("Hiding the desktop's panel isn't available here"));
    EXPECT_FALSE(dock->hidesMacDock());
    EXPECT_FALSE(stored(DockSettings::hidesMacDockKey).isValid());

    EXPECT_TRUE(dock->setHidesMacDock(false).ok());
    EXPECT_FALSE(dock->hidesMacDock());
    EXPECT_EQ(stored(DockSettings::hidesMacDockKey).toString(), QStringLiteral("false"));
    // Showing and hiding the panel asks nothing else of the desktop.
    dock->setShown(false);
    dock->setShown(true);
    EXPECT_EQ(calls, list("show hide show"));

    // A switch left on in the file by an earlier program reads as off: nothing here can hide it.
    store(DockSettings::hidesMacDockKey, true);
    EXPECT_FALSE(make()->hidesMacDock());
}

} // namespace merrowby
