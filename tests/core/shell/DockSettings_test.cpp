#include "core/shell/DockSettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

TEST_F(DockSettingsTest, WithoutTheDesktopsPanelsHidingThemIsNotAvailable)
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
    dock->setShown(false);
    dock->setShown(true);
    EXPECT_EQ(calls, list("show hide show"));
    // What an earlier run remembered stays for the desktop it changed.
    store(DockSettings::macDockAutoHideBeforeKey, QStringLiteral("{\"panel-1\":\"0\"}"));
    make()->restoreMacDock();
    EXPECT_TRUE(stored(DockSettings::macDockAutoHideBeforeKey).isValid());
}

namespace {

// Panels of a desktop: each setting's value (none: unset), the values that hide it, the first of
// which hiding writes, and the panels that refuse a write.
struct FakePanels {
    struct Entry {
        std::optional<QString> value;
        QStringList hiding;
    };
    QMap<QString, Entry> panels;
    QSet<QString> refusing;
    QStringList writes;

    DockSettings::PanelHiding hiding()
    {
        DockSettings::PanelHiding made;
        made.read = [this] {
            std::vector<DockSettings::PanelSetting> settings;
            for (auto it = panels.begin(); it != panels.end(); ++it)
                settings.push_back(
                    {it.key(), it->value, it->value && it->hiding.contains(*it->value), it->hiding.constFirst()});
            return std::optional(settings);
        };
        made.write = [this](const QString& name, const std::optional<QString>& value) {
            writes << name + u'=' + value.value_or(QStringLiteral("(unset)"));
            if (refusing.contains(name))
                return false;
            panels[name].value = value;
            return true;
        };
        return made;
    }
};

class PanelHidingTest : public DockSettingsTest {
protected:
    void SetUp() override
    {
        sandbox = qgetenv("MERROWBY_SANDBOX");
        wasSandboxed = qEnvironmentVariableIsSet("MERROWBY_SANDBOX");
        qunsetenv("MERROWBY_SANDBOX");
        desktop.panels = {{QStringLiteral("panel-1"), {QStringLiteral("0"), {"2", "1"}}},
                          {QStringLiteral("panel-2"), {std::nullopt, {"2", "1"}}},
                          {QStringLiteral("panel-3"), {QStringLiteral("1"), {"2", "1"}}}};
    }
    void TearDown() override
    {
        if (wasSandboxed)
            qputenv("MERROWBY_SANDBOX", sandbox);
    }
    std::unique_ptr<DockSettings> makeHiding()
    {
        auto dock = make();
        dock->setPanelHiding(desktop.hiding());
        return dock;
    }
    QJsonObject remembered() const
    {
        return QJsonDocument::fromJson(stored(DockSettings::macDockAutoHideBeforeKey).toString().toUtf8()).object();
    }
    std::optional<QString> value(const char* panel) const { return desktop.panels.value(QLatin1String(panel)).value; }

    FakePanels desktop;
    QByteArray sandbox;
    bool wasSandboxed = false;
};

} // namespace

// Every panel hides while the Dock panel shows with the switch on; what each had is remembered
// (an unset one as null, one already hiding as it was) and put back when the Dock panel hides.
TEST_F(PanelHidingTest, PanelsHideWhileTheDockShowsAndComeBackWhenItHides)
{
    auto dock = makeHiding();
    ASSERT_TRUE(dock->setHidesMacDock(true).ok());
    EXPECT_TRUE(desktop.writes.isEmpty()) << "the Dock panel isn't shown yet";
    EXPECT_FALSE(stored(DockSettings::macDockAutoHideBeforeKey).isValid());

    dock->setShown(true);
    EXPECT_EQ(desktop.writes, list("panel-1=2 panel-2=2"));
    EXPECT_EQ(remembered(), (QJsonObject{{"panel-1", "0"}, {"panel-2", QJsonValue()}, {"panel-3", "1"}}));
    // Read back as a new run would: the stored text stays one JSON object.
    EXPECT_EQ(DockSettings(path()).hidesMacDock(), true);

    // A second hide changes nothing and keeps what was remembered first.
    dock->hideMacDock();
    dock->setShown(true);
    EXPECT_EQ(desktop.writes, list("panel-1=2 panel-2=2"));
    EXPECT_EQ(remembered()["panel-1"], QJsonValue("0"));

    dock->setShown(false);
    EXPECT_EQ(desktop.writes, list("panel-1=2 panel-2=2 panel-1=0 panel-2=(unset)"));
    EXPECT_EQ(value("panel-1"), QStringLiteral("0"));
    EXPECT_EQ(value("panel-2"), std::nullopt);
    EXPECT_EQ(value("panel-3"), QStringLiteral("1"));
    EXPECT_FALSE(stored(DockSettings::macDockAutoHideBeforeKey).isValid());
}

// The switch going off puts the panels back; quitting (the program's restore) too, and the next
// launch with the Dock shown and the switch on hides them again.
TEST_F(PanelHidingTest, TheSwitchGoingOffAndQuittingPutThePanelsBack)
{
    auto dock = makeHiding();
    dock->setShown(true);
    ASSERT_TRUE(dock->setHidesMacDock(true).ok());
    EXPECT_EQ(value("panel-1"), QStringLiteral("2"));
    ASSERT_TRUE(dock->setHidesMacDock(false).ok());
    EXPECT_EQ(value("panel-1"), QStringLiteral("0"));
    EXPECT_FALSE(stored(DockSettings::macDockAutoHideBeforeKey).isValid());

    ASSERT_TRUE(dock->setHidesMacDock(true).ok());
    dock->restoreMacDock(); // at quit
    EXPECT_EQ(value("panel-1"), QStringLiteral("0"));
    EXPECT_EQ(value("panel-2"), std::nullopt);

    auto next = makeHiding();
    EXPECT_TRUE(next->shown());
    EXPECT_TRUE(next->hidesMacDock());
    next->followPanel(); // at launch
    EXPECT_EQ(value("panel-1"), QStringLiteral("2"));
    EXPECT_EQ(remembered()["panel-1"], QJsonValue("0"));
}

// A panel the person changed by hand meanwhile is left as they set it; one that refuses to be
// put back stays remembered alone for the next try; one that refuses to hide isn't remembered.
TEST_F(PanelHidingTest, RefusalsAndChangesByHand)
{
    desktop.refusing = {QStringLiteral("panel-2")};
    auto dock = makeHiding();
    dock->setShown(true);
    ASSERT_TRUE(dock->setHidesMacDock(true).ok());
    EXPECT_EQ(remembered(), (QJsonObject{{"panel-1", "0"}, {"panel-3", "1"}}));

    desktop.refusing = {QStringLiteral("panel-1")};
    desktop.panels[QStringLiteral("panel-3")].value = QStringLiteral("0"); // by hand
    desktop.writes.clear();
    dock->setShown(false);
    EXPECT_EQ(desktop.writes, list("panel-1=0"));
    EXPECT_EQ(remembered(), (QJsonObject{{"panel-1", "0"}}));
    EXPECT_EQ(value("panel-3"), QStringLiteral("0"));

    desktop.refusing.clear();
    dock->restoreMacDock();
    EXPECT_EQ(value("panel-1"), QStringLiteral("0"));
    EXPECT_FALSE(stored(DockSettings::macDockAutoHideBeforeKey).isValid());

    // A remembered text that isn't an object is forgotten without a write.
    store(DockSettings::macDockAutoHideBeforeKey, QStringLiteral("on"));
    desktop.writes.clear();
    makeHiding()->restoreMacDock();
    EXPECT_TRUE(desktop.writes.isEmpty());
    EXPECT_FALSE(stored(DockSettings::macDockAutoHideBeforeKey).isValid());
}

// A sandbox run leaves the panels alone, and the switch still turns on and off.
TEST_F(PanelHidingTest, ASandboxRunLeavesThePanelsAlone)
{
    qputenv("MERROWBY_SANDBOX", "");
    auto dock = makeHiding();
    dock->setShown(true);
    ASSERT_TRUE(dock->setHidesMacDock(true).ok());
    EXPECT_TRUE(dock->hidesMacDock());
    ASSERT_TRUE(dock->setHidesMacDock(false).ok());
    EXPECT_TRUE(desktop.writes.isEmpty());
    EXPECT_FALSE(stored(DockSettings::macDockAutoHideBeforeKey).isValid());
}

} // namespace merrowby
