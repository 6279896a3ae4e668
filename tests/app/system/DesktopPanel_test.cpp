// The desktop's own panels following the Dock panel, against each desktop's real settings: GNOME's
// dash-to-dock, Cinnamon's and MATE's panels through gsettings with the keyfile backend (over
// schemas of the same ids and keys compiled into the test's own folder), XFCE's panels through a
// real xfconfd on a bus of the test's own, and KDE Plasma's through a stand-in of its shell's
// script call that keeps each panel's hiding mode.

#include "app/system/DesktopPanel.h"
#include "core/shell/DockSettings.h"
#include "tests/app/TestBus.h"
#include "tests/core/async/TestLoop.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using Kind = SystemWallpaper::Kind;

// The keys the desktops keep their panels' auto-hide under, with the defaults a fresh desktop has.
const char* const schemas = R"(<schemalist>
  <schema id="org.gnome.shell.extensions.dash-to-dock" path="/org/gnome/shell/extensions/dash-to-dock/">
    <key name="dock-fixed" type="b"><default>true</default></key>
    <key name="autohide" type="b"><default>false</default></key>
  </schema>
  <schema id="org.cinnamon" path="/org/cinnamon/">
    <key name="panels-autohide" type="as"><default>['1:false', '2:intel']</default></key>
  </schema>
  <schema id="org.mate.panel" path="/org/mate/panel/general/">
    <key name="toplevel-id-list" type="as"><default>['top', 'bottom']</default></key>
  </schema>
  <schema id="org.mate.panel.toplevel">
    <key name="auto-hide" type="b"><default>false</default></key>
  </schema>
</schemalist>
)";

class DesktopPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestLoop::ensureApp();
        ASSERT_TRUE(root.isValid());
        for (const char* name : {"XDG_CONFIG_HOME", "GSETTINGS_BACKEND", "GSETTINGS_SCHEMA_DIR", "HOME",
                                 "MERROWBY_SANDBOX", "DBUS_SESSION_BUS_ADDRESS"})
            saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath("config")));
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("HOME", QFile::encodeName(root.path()));
        qunsetenv("MERROWBY_SANDBOX");
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved)
            value ? qputenv(name, *value) : qunsetenv(name);
    }
    // The desktops' schemas, compiled into the test's folder and found through GSETTINGS_SCHEMA_DIR.
    void compileSchemas()
    {
        QFile file(root.filePath("schemas/panels.gschema.xml"));
        ASSERT_TRUE(QDir().mkpath(root.filePath("schemas")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(schemas);
        file.close();
        QProcess compile;
        compile.start("glib-compile-schemas", {root.filePath("schemas")});
        ASSERT_TRUE(compile.waitForFinished(10000));
        ASSERT_EQ(compile.exitCode(), 0) << compile.readAllStandardError().toStdString();
        qputenv("GSETTINGS_SCHEMA_DIR", QFile::encodeName(root.filePath("schemas")));
    }
    QString setting(const QString& schema, const QString& key)
    {
        QProcess process;
        process.start("gsettings", {"get", schema, key});
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    void setSetting(const QString& schema, const QString& key, const QString& value)
    {
        QProcess process;
        process.start("gsettings", {"set", schema, key, value});
        process.waitForFinished(10000);
        ASSERT_EQ(process.exitCode(), 0);
    }
    // The program's Dock over the desktop's panels, shown with the switch on as a person sets it.
    std::unique_ptr<DockSettings> dockOver(std::optional<DockSettings::PanelHiding> panels)
    {
        auto dock = std::make_unique<DockSettings>(root.filePath("Merrowby.conf"));
        DockSettings::Panel panel;
        panel.show = [] {};
        dock->setPanel(panel);
        if (panels)
            dock->setPanelHiding(*panels);
        return dock;
    }
    QJsonObject remembered()
    {
        const QVariant text = QSettings(root.filePath("Merrowby.conf"), QSettings::IniFormat)
                                  .value(DockSettings::macDockAutoHideBeforeKey);
        return text.isValid() ? QJsonDocument::fromJson(text.toString().toUtf8()).object() : QJsonObject();
    }

    QTemporaryDir root;
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
};

} // namespace

// The GNOME family's panels: each desktop's keys turn to hiding while the Dock shows, what they
// held is remembered, and hiding the Dock puts every one back; a key set by hand stays.
TEST_F(DesktopPanelTest, GnomeCinnamonAndMatePanelsHideAndComeBack)
{
    compileSchemas();
    const QString mateTop = "org.mate.panel.toplevel:/org/mate/panel/toplevels/top/";
    const QString mateBottom = "org.mate.panel.toplevel:/org/mate/panel/toplevels/bottom/";
    setSetting(mateBottom, "auto-hide", "true");
    struct Case {
        Kind kind;
        std::vector<std::tuple<QString, QString, QString, QString>> keys; // schema, key, before, hidden
        QJsonObject remembered;
    };
    const QString dash = "org.gnome.shell.extensions.dash-to-dock";
    const Case cases[] = {
        {Kind::Gnome,
         {{dash, "dock-fixed", "true", "false"}, {dash, "autohide", "false", "true"}},
         {{"dock-fixed", "true"}, {"autohide", "false"}}},
        {Kind::Cinnamon,
         {{"org.cinnamon", "panels-autohide", "['1:false', '2:intel']", "['1:true', '2:intel']"}},
         {{"panel-1", "false"}, {"panel-2", "intel"}}},
        {Kind::Mate,
         {{mateTop, "auto-hide", "false", "true"}, {mateBottom, "auto-hide", "true", "true"}},
         {{"top", "false"}, {"bottom", "true"}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(int(test.kind));
        auto dock = dockOver(DesktopPanel::hiding(test.kind));
        dock->setShown(true);
        ASSERT_TRUE(dock->setHidesMacDock(true).ok());
        for (const auto& [schema, key, before, hidden] : test.keys)
            EXPECT_EQ(setting(schema, key), hidden) << key.toStdString();
        EXPECT_EQ(remembered(), test.remembered);
        dock->setShown(false);
        for (const auto& [schema, key, before, hidden] : test.keys)
            EXPECT_EQ(setting(schema, key), before) << key.toStdString();
        EXPECT_TRUE(remembered().isEmpty());
        ASSERT_TRUE(dock->setHidesMacDock(false).ok());
    }

    // Turned off by hand while the Dock shows: the restore leaves it as the person set it.
    auto dock = dockOver(DesktopPanel::hiding(Kind::Gnome));
    setSetting(dash, "autohide", "true");
    dock->setShown(true);
    ASSERT_TRUE(dock->setHidesMacDock(true).ok());
    EXPECT_EQ(remembered(), (QJsonObject{{"dock-fixed", "true"}, {"autohide", "true"}}));
    setSetting(dash, "dock-fixed", "true");
    dock->restoreMacDock();
    EXPECT_EQ(setting(dash, "dock-fixed"), "true");
    EXPECT_EQ(setting(dash, "autohide"), "true");
    EXPECT_TRUE(remembered().isEmpty());
}

// GNOME without the dock's settings, and a bare window manager, have no panel to hide.
TEST_F(DesktopPanelTest, ADesktopWithoutPanelsAnswersThatItIsNotAvailable)
{
    EXPECT_FALSE(DesktopPanel::hiding(Kind::Root).has_value());
    QProcess listing;
    listing.start("gsettings", {"list-schemas"});
    listing.waitForFinished(10000);
    if (listing.readAllStandardOutput().contains("org.gnome.shell.extensions.dash-to-dock"))
        GTEST_SKIP() << "this machine has the dock's settings";
    auto dock = dockOver(DesktopPanel::hiding(Kind::Gnome));
    dock->setShown(true);
    const Result<void> on = dock->setHidesMacDock(true);
    ASSERT_FALSE(on.ok());
    EXPECT_EQ(on.error(), "Hiding the desktop's panel isn't available here");
    EXPECT_FALSE(dock->hidesMacDock());
}

// XFCE: a real xfconfd on a bus of the test's own with two panels, one never hiding and one whose
// behaviour was never set; both hide, a second hide keeps what was remembered first, and the
// restore at quit gives the first its 0 back and the second no setting at all.
TEST_F(DesktopPanelTest, XfcePanelsHideThroughXfconfAndComeBackAtQuit)
{
    const QString daemon = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd";
    if (!QFile::exists(daemon) || !QFile::exists("/usr/bin/xfconf-query"))
        GTEST_SKIP() << "needs xfconf (scripts/deps installs it)";
    TestBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toUtf8());
    QProcess xfconfd;
    xfconfd.start(daemon);
    ASSERT_TRUE(xfconfd.waitForStarted(5000));
    const auto finish = qScopeGuard([&] {
        xfconfd.kill();
        xfconfd.waitForFinished(5000);
    });
    QDBusConnection watcher = bus.connect("panel-xfconf-watch");
    ASSERT_TRUE(TestLoop::spinUntil([&] { return watcher.interface()->isServiceRegistered("org.xfce.Xfconf").value(); },
                                    10000));
    const auto query = [](const QStringList& arguments) {
        QProcess process;
        process.start("xfconf-query", QStringList{"-c", "xfce4-panel"} + arguments);
        process.waitForFinished(10000);
        return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput()).trimmed()
                                       : QString("(unset)");
    };
    ASSERT_EQ(query({"-p", "/panels", "-n", "-a", "-t", "int", "-s", "1", "-t", "int", "-s", "2"}), "");
    ASSERT_EQ(query({"-p", "/panels/panel-1/autohide-behavior", "-n", "-t", "uint", "-s", "0"}), "");

    auto dock = dockOver(DesktopPanel::hiding(Kind::Xfce));
    dock->setShown(true);
    ASSERT_TRUE(dock->setHidesMacDock(true).ok());
    EXPECT_EQ(query({"-p", "/panels/panel-1/autohide-behavior"}), "2");
    EXPECT_EQ(query({"-p", "/panels/panel-2/autohide-behavior"}), "2");
    const QJsonObject before{{"panel-1", "0"}, {"panel-2", QJsonValue()}};
    EXPECT_EQ(remembered(), before);

    dock->hideMacDock();
    EXPECT_EQ(remembered(), before);

    dock->restoreMacDock(); // what the program does at quit
    EXPECT_EQ(query({"-p", "/panels/panel-1/autohide-behavior"}), "0");
    EXPECT_EQ(query({"-p", "/panels/panel-2/autohide-behavior"}), "(unset)");
    EXPECT_TRUE(remembered().isEmpty());
    // The next launch with the Dock shown and the switch on hides them again.
    auto next = dockOver(DesktopPanel::hiding(Kind::Xfce));
    next->followPanel();
    EXPECT_EQ(query({"-p", "/panels/panel-1/autohide-behavior"}), "2");
}

namespace {

// KDE Plasma's shell, as its evaluateScript call over a few panels: a script listing the panels
// prints each id and hiding mode; one setting a panel's hiding changes it.
struct PlasmaPanels : QDBusVirtualObject {
    QMap<QString, QString> hiding{{"1", "none"}, {"7", "dodgewindows"}};
    QStringList scripts;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("evaluateScript") || message.arguments().isEmpty())
            return false;
        const QString script = message.arguments().constFirst().toString();
        scripts << script;
        static const QRegularExpression set(QStringLiteral("^panelById\\((\\d+)\\)\\.hiding = \"(\\w+)\";$"));
        const QRegularExpressionMatch match = set.match(script);
        QString printed;
        if (match.hasMatch())
            hiding[match.captured(1)] = match.captured(2);
        else if (script.contains("panels()"))
            for (auto it = hiding.begin(); it != hiding.end(); ++it)
                printed += it.key() + ' ' + it.value() + '\n';
        else
            return false;
        connection.send(message.createReply(printed));
        return true;
    }
};

} // namespace

TEST_F(DesktopPanelTest, PlasmaPanelsHideThroughTheShellsScript)
{
    TestBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    QDBusConnection shellSide = bus.connect("panel-plasma-shell");
    PlasmaPanels shell;
    ASSERT_TRUE(shellSide.registerVirtualObject("/PlasmaShell", &shell));
    ASSERT_TRUE(shellSide.registerService("org.kde.plasmashell"));

    auto dock = dockOver(DesktopPanel::hiding(Kind::Plasma, bus.connect("panel-plasma-caller")));
    dock->setShown(true);
    ASSERT_TRUE(dock->setHidesMacDock(true).ok());
    EXPECT_EQ(shell.hiding, (QMap<QString, QString>{{"1", "autohide"}, {"7", "dodgewindows"}}));
    EXPECT_EQ(remembered(), (QJsonObject{{"panel-1", "none"}, {"panel-7", "dodgewindows"}}));
    EXPECT_TRUE(shell.scripts.contains("panelById(1).hiding = \"autohide\";"));

    ASSERT_TRUE(dock->setHidesMacDock(false).ok());
    EXPECT_EQ(shell.hiding, (QMap<QString, QString>{{"1", "none"}, {"7", "dodgewindows"}}));
    EXPECT_TRUE(remembered().isEmpty());
}

} // namespace merrowby
