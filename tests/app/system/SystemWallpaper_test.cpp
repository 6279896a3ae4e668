// The wallpaper step: its rules for screens, stored names and pruning, and setting, rolling back
// and undoing against GNOME's background settings in a keyfile of the test's own (gsettings with
// GSETTINGS_BACKEND=keyfile); Cinnamon's and MATE's settings the same way, XFCE's through a real
// xfconfd on a bus of the test's own, KDE Plasma's through a stand-in of its shell's script call,
// and the X root window of a bare window manager on the test session's display.

#include "app/system/LinuxSystem.h"
#include "app/system/SystemWallpaper.h"
#include "core/base/Error.h"
#include "tests/app/TestBus.h"
#include "tests/core/async/TestLoop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/time.h>

#include <memory>

namespace merrowby {
namespace {

using SystemWallpaper::Screen;
using SystemWallpaper::Shown;

using TestLoop::failureOf;

template <typename F>
QString failureOfCall(F call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.message;
    }
    return QString();
}

const QString xfconfDaemon = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd";

bool hasXfconf()
{
    return QFile::exists(xfconfDaemon) && QFile::exists("/usr/bin/xfconf-query");
}

// xfconf-query over the xfce4-desktop channel; "(failed)" when it fails.
QString xfconfQuery(const QStringList& arguments)
{
    QProcess process;
    process.start("xfconf-query", QStringList{"-c", "xfce4-desktop"} + arguments);
    process.waitForFinished(10000);
    return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput()).trimmed() : QString("(failed)");
}

// Starts a real xfconfd with the environment on the test's bus (DBUS_SESSION_BUS_ADDRESS already
// names it), and waits until it answers: the bus starts no service, so until it holds its name.
bool startXfconfd(QProcess& xfconfd, TestBus& bus, const QProcessEnvironment& environment)
{
    xfconfd.setProcessEnvironment(environment);
    xfconfd.start(xfconfDaemon);
    if (!xfconfd.waitForStarted(5000))
        return false;
    QDBusConnection watcher = bus.connect("xfconf-watch");
    return TestLoop::spinUntil([&] { return watcher.interface()->isServiceRegistered("org.xfce.Xfconf").value(); },
                               10000);
}

TEST(SystemWallpaperRules, ScreenWordsChooseScreens)
{
    const std::vector<Screen> two{{7, "Display 1"}, {9, "Display 2"}};
    struct Case {
        QString word;
        std::vector<Screen> chosen;
    };
    for (const Case& c : {Case{"all", two},
                          {"ALL", two},
                          {"main", {two[0]}},
                          {"display:9", {two[1]}},
                          {"9", {two[1]}},
                          {"display 2", {two[1]}}}) {
        SCOPED_TRACE(c.word.toStdString());
        EXPECT_EQ(SystemWallpaper::pick(c.word, two), c.chosen);
    }
    // Two screens of one model: the name is no choice, the id is.
    const std::vector<Screen> twins{{3, "Display"}, {4, "Display"}};
    EXPECT_EQ(failureOfCall([&] { SystemWallpaper::pick("display", twins); }),
              "No screen called \"display\" on this computer (\"Display (id 3)\", \"Display (id 4)\", \"all\", "
              "\"main\")");
    EXPECT_EQ(SystemWallpaper::pick("display:4", twins), std::vector<Screen>{twins[1]});
    EXPECT_EQ(SystemWallpaper::pick("4", twins), std::vector<Screen>{twins[1]});
    EXPECT_EQ(failureOfCall([&] { SystemWallpaper::pick("display:5", twins); }).left(25), "No screen called \"display");
    // Only digits follow "display:".
    for (const char* word : {"display: 4", "display:+4", "display:4 "})
        EXPECT_EQ(failureOfCall([&] { SystemWallpaper::pick(word, twins); }).left(25), "No screen called \"display")
            << word;
    EXPECT_EQ(failureOfCall([] { SystemWallpaper::pick("all", {}); }), "There's no screen to set a desktop picture on");
}

TEST(SystemWallpaperRules, StoredNamesAndPruning)
{
    const QString name = SystemWallpaper::storedName("picture bytes", "JPG");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}\\.jpg$").match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(SystemWallpaper::storedName("picture bytes", "jpg"), name);
    EXPECT_NE(SystemWallpaper::storedName("other bytes", "jpg"), name);
    EXPECT_TRUE(SystemWallpaper::isPicture("/a/b.HEIC"));
    EXPECT_FALSE(SystemWallpaper::isPicture("/a/b.pdf"));

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::vector<std::pair<QString, QDateTime>> stored{{"z-old.png", now.addDays(-91)},
                                                            {"a-old.png", now.addDays(-91)},
                                                            {"shown-old.png", now.addDays(-400)},
                                                            {"recent.png", now.addDays(-89)},
                                                            {"unknown.png", QDateTime()}};
    EXPECT_EQ(SystemWallpaper::prune(stored, {"shown-old.png"}, now),
              (QStringList{"a-old.png", "unknown.png", "z-old.png"}));
}

// GNOME's background settings in a keyfile under a folder of the test's own.
class SystemWallpaperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestLoop::ensureApp();
        ASSERT_TRUE(root.isValid());
        for (const char* name : {"XDG_CONFIG_HOME", "GSETTINGS_BACKEND", "HOME"})
            saved.emplace_back(name, qgetenv(name));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath("config")));
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("HOME", QFile::encodeName(root.path()));
        desktop = SystemWallpaper::desktop(
            SystemWallpaper::Kind::Gnome, [this] { return *screens; }, root.filePath("wallpapers"));
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }

    QString setting(const QString& key)
    {
        QProcess process;
        process.start("gsettings", {"get", "org.gnome.desktop.background", key});
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    void setSetting(const QString& key, const QString& value)
    {
        QProcess process;
        process.start("gsettings", {"set", "org.gnome.desktop.background", key, value});
        process.waitForFinished(10000);
        ASSERT_EQ(process.exitCode(), 0);
    }
    // A small PNG picture of one colour.
    QString picture(const QString& name, QColor colour = Qt::red)
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = root.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    QStringList stored() { return QDir(root.filePath("wallpapers")).entryList(QDir::Files); }
    QCoro::Task<SystemControls::Change> apply(JSONValue argument)
    {
        return SystemWallpaper::apply(desktop, std::move(argument));
    }

    QTemporaryDir root;
    std::vector<std::pair<const char*, QByteArray>> saved;
    std::shared_ptr<std::vector<Screen>> screens =
        std::make_shared<std::vector<Screen>>(std::vector<Screen>{{5, "Display"}});
    SystemWallpaper::Desktop desktop;
};

TEST_F(SystemWallpaperTest, SettingStoresTheCopyAndUndoPutsTheOldPictureBack)
{
    // GNOME keeps a picture of its own for its dark scheme.
    const QString old = picture("old.png", Qt::blue);
    const QString oldDark = picture("old-dark.png", Qt::darkBlue);
    setSetting("picture-uri", "'" + QUrl::fromLocalFile(old).toString() + "'");
    setSetting("picture-uri-dark", "'" + QUrl::fromLocalFile(oldDark).toString() + "'");
    setSetting("picture-options", "'scaled'");
    const QString mine = picture("Beach.PNG");

    const SystemControls::Change change =
        TestLoop::wait(apply(JSONValue{{"image", mine}, {"screen", "all"}, {"fit", "center"}}));
    ASSERT_EQ(stored().size(), 1);
    const QString copy = root.filePath("wallpapers/" + stored()[0]);
    EXPECT_TRUE(stored()[0].endsWith(".png"));
    EXPECT_EQ(setting("picture-uri"), "'" + QUrl::fromLocalFile(copy).toString() + "'");
    EXPECT_EQ(setting("picture-uri-dark"), setting("picture-uri"));
    EXPECT_EQ(setting("picture-options"), "'centered'");
    EXPECT_EQ(
        change.result(),
        (JSONValue{
            {"before", JSONValue::array({{{"screen", "Display"}, {"picture", "old.png"}, {"fit", "fit"}}})},
            {"after", JSONValue::array({{{"screen", "Display"}, {"picture", "Beach.PNG"}, {"fit", "center"}}})}}));
    ASSERT_TRUE(change.canUndo());

    // The desktop keeps its picture when the app's file goes.
    QFile::remove(mine);
    EXPECT_TRUE(QFile::exists(copy));

    const SystemControls::Change undone = TestLoop::wait(apply(change.undoValue()));
    EXPECT_EQ(setting("picture-uri"), "'" + QUrl::fromLocalFile(old).toString() + "'");
    EXPECT_EQ(setting("picture-uri-dark"), "'" + QUrl::fromLocalFile(oldDark).toString() + "'");
    EXPECT_EQ(setting("picture-options"), "'scaled'");
    EXPECT_EQ(undone.before, JSONValue());
    EXPECT_EQ(undone.after, JSONValue::array({{{"screen", "Display"}, {"picture", "old.png"}, {"fit", "fit"}}}));

    // The same picture and fit again: stored once, and nothing to undo.
    const QString again = picture("again.png", Qt::red);
    TestLoop::wait(apply(JSONValue{{"image", again}, {"fit", "fill"}}));
    const SystemControls::Change same = TestLoop::wait(apply(JSONValue(again)));
    EXPECT_EQ(stored().size(), 1);
    EXPECT_FALSE(same.restore);
    EXPECT_FALSE(same.canUndo());
}

TEST_F(SystemWallpaperTest, PicturesThatCantBeShownAreRefusedBeforeTheDesktopChanges)
{
    const QString before = setting("picture-uri");
    QFile empty(root.filePath("empty.png"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile text(root.filePath("notes.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some words");
    text.close();
    QFile huge(root.filePath("huge.png"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(SystemWallpaper::maxBytes + 1)); // sparse: takes no disk
    huge.close();
    struct Case {
        JSONValue argument;
        QString failure;
    };
    for (const Case& c : {
             Case{root.filePath("report.pdf"),
                  "'report.pdf' isn't a picture this computer can show on the desktop (png, jpg, jpeg, heic, heif, "
                  "tif, tiff, gif, webp, bmp)"},
             {root.filePath("empty.png"), "'empty.png' is empty"},
             {root.filePath("missing.png"), "'missing.png' is empty"},
             {root.filePath("huge.png"), "'huge.png' is over 100 MB, too big for a desktop picture"},
             {root.filePath("notes.jpg"), "'notes.jpg' isn't a picture this computer can read"},
             {JSONValue{{"image", picture("fine.png")}, {"screen", "Kitchen"}},
              "No screen called \"Kitchen\" on this computer (\"Display\", \"all\", \"main\")"},
         }) {
        SCOPED_TRACE(c.failure.toStdString());
        EXPECT_EQ(failureOf(apply(c.argument)), c.failure);
    }
    EXPECT_EQ(setting("picture-uri"), before);
}

TEST_F(SystemWallpaperTest, AScreenThatRefusesRollsBackTheOnesChangedBefore)
{
    *screens = {{5, "Display 1"}, {6, "Display 2"}};
    const QString old = picture("old.png", Qt::blue);
    setSetting("picture-uri", "'" + QUrl::fromLocalFile(old).toString() + "'");
    auto shows = std::make_shared<int>(0);
    const auto gnomeShow = desktop.show;
    desktop.show = [gnomeShow, shows](Screen screen, Shown target) -> QCoro::Task<bool> {
        ++*shows;
        if (screen.id == 6)
            co_return false;
        co_return co_await gnomeShow(screen, target);
    };
    EXPECT_EQ(failureOf(apply(JSONValue(picture("new.png")))), "The desktop didn't change the picture on Display 2");
    EXPECT_EQ(*shows, 3); // the first screen, the second, and the first put back
    EXPECT_EQ(setting("picture-uri"), "'" + QUrl::fromLocalFile(old).toString() + "'");
}

// GNOME shows one picture on every screen: each screen's before is what the desktop showed before
// the step, not what an earlier screen of the same step just set, so a later refusal puts the old
// picture back.
TEST_F(SystemWallpaperTest, ScreensSharingOnePictureRecordAndRollBackWhatTheyShowedBefore)
{
    *screens = {{5, "Display 1"}, {6, "Display 2"}, {7, "Display 3"}};
    const QString oldUri = "'" + QUrl::fromLocalFile(picture("old.png", Qt::blue)).toString() + "'";
    setSetting("picture-uri", oldUri);
    setSetting("picture-options", "'scaled'");

    const SystemControls::Change change =
        TestLoop::wait(apply(JSONValue{{"image", picture("new.png")}, {"screen", "all"}}));
    JSONArray before;
    for (const char* name : {"Display 1", "Display 2", "Display 3"})
        before.push_back(JSONValue{{"screen", name}, {"picture", "old.png"}, {"fit", "fit"}});
    EXPECT_EQ(change.before, JSONValue(before));
    TestLoop::wait(apply(change.undoValue()));
    EXPECT_EQ(setting("picture-uri"), oldUri);

    const auto gnomeShow = desktop.show;
    desktop.show = [gnomeShow](Screen screen, Shown target) -> QCoro::Task<bool> {
        if (screen.id == 7)
            co_return false;
        co_return co_await gnomeShow(screen, target);
    };
    EXPECT_EQ(failureOf(apply(JSONValue(picture("newer.png", Qt::green)))),
              "The desktop didn't change the picture on Display 3");
    EXPECT_EQ(setting("picture-uri"), oldUri);
    EXPECT_EQ(setting("picture-options"), "'scaled'");
}

// GNOME's background keys over schemas of the test's own, where the desktop refuses one key of
// a set after the keys before it were written: the set is undone key by key before it fails.
// A GNOME older than the dark scheme's picture has no key for it and takes the picture alone.
TEST_F(SystemWallpaperTest, ASetTheDesktopRefusesHalfWayIsUndoneBeforeItFails)
{
    const QString open = R"(<key name="%1" type="s"><default>''</default></key>)";
    // A key of numbers: gsettings refuses the text it is given.
    const QString numbers = R"(<key name="%1" type="i"><default>7</default></key>)";
    struct Case {
        const char* what;
        QString darkKey; // empty: no such key
        QString optionsKey;
        bool refused;
    };
    const Case cases[] = {
        {"the dark picture refused", numbers.arg("picture-uri-dark"), open.arg("picture-options"), true},
        {"the options refused", open.arg("picture-uri-dark"), numbers.arg("picture-options"), true},
        {"no dark picture", QString(), open.arg("picture-options"), false},
    };
    saved.emplace_back("GSETTINGS_SCHEMA_DIR", qgetenv("GSETTINGS_SCHEMA_DIR"));
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = root.filePath(QStringLiteral("schemas-%1").arg(round++));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile schema(folder + "/background.gschema.xml");
        ASSERT_TRUE(schema.open(QIODevice::WriteOnly));
        schema.write(("<schemalist><schema id=\"org.gnome.desktop.background\" "
                      "path=\"/org/gnome/desktop/background/\">"
                      + open.arg("picture-uri") + c.darkKey + c.optionsKey + "</schema></schemalist>")
                         .toUtf8());
        schema.close();
        ASSERT_EQ(QProcess::execute("glib-compile-schemas", {folder}), 0);
        qputenv("GSETTINGS_SCHEMA_DIR", QFile::encodeName(folder));

        const QString oldUri = "'" + QUrl::fromLocalFile(picture("old.png", Qt::blue)).toString() + "'";
        setSetting("picture-uri", oldUri);
        const QString darkBefore = setting("picture-uri-dark");
        const QString optionsBefore = setting("picture-options");
        const QString failure = failureOf(apply(JSONValue(picture("new.png", Qt::green))));
        if (c.refused) {
            EXPECT_EQ(failure, "The desktop didn't change the picture on Display");
            EXPECT_EQ(setting("picture-uri"), oldUri);
        } else {
            EXPECT_EQ(failure, QString());
            EXPECT_EQ(setting("picture-uri"),
                      "'" + QUrl::fromLocalFile(root.filePath("wallpapers/" + stored()[0])).toString() + "'");
        }
        EXPECT_EQ(setting("picture-uri-dark"), darkBefore);
        if (c.refused) {
            EXPECT_EQ(setting("picture-options"), optionsBefore);
        }
    }
}

TEST_F(SystemWallpaperTest, AnUndoNeedsTheScreenItChanged)
{
    setSetting("picture-uri", "'" + QUrl::fromLocalFile(picture("old.png")).toString() + "'");
    const SystemControls::Change change = TestLoop::wait(apply(JSONValue(picture("new.png", Qt::green))));
    ASSERT_TRUE(change.canUndo());
    screens->clear();
    EXPECT_EQ(failureOf(apply(change.undoValue())), "The screen that was changed isn't connected any more");
    EXPECT_EQ(failureOf(apply(JSONValue{{"restore", JSONValue(JSONArray())}})),
              "The screen that was changed isn't connected any more");
}

TEST_F(SystemWallpaperTest, StoredPicturesUnusedForNinetyDaysAreDeletedUnlessShown)
{
    // Two stored pictures last used 91 days ago; the second is on the screen.
    QDir().mkpath(root.filePath("wallpapers"));
    const QString stale = root.filePath("wallpapers/stale.png");
    const QString shown = root.filePath("wallpapers/shown.png");
    QFile::copy(picture("a.png"), stale);
    QFile::copy(picture("b.png", Qt::blue), shown);
    const ::time_t longAgo = ::time(nullptr) - 91 * 86400;
    const ::timeval times[2] = {{longAgo, 0}, {longAgo, 0}};
    for (const QString& path : {stale, shown})
        ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
    setSetting("picture-uri", "'" + QUrl::fromLocalFile(shown).toString() + "'");

    // Setting a new picture makes the shown one the picture an undo would put back: it stays.
    TestLoop::wait(apply(JSONValue(picture("c.png", Qt::green))));
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(shown));
    EXPECT_EQ(stored().size(), 2);
}

TEST(SystemWallpaperRules, TheRunningDesktopChoosesHowThePictureIsSet)
{
    using Kind = SystemWallpaper::Kind;
    struct Case {
        const char* currentDesktop;
        bool x11;
        std::optional<Kind> kind;
    };
    for (const Case& c : std::vector<Case>{{"GNOME", true, Kind::Gnome},
                                           {"ubuntu:GNOME", false, Kind::Gnome},
                                           {"Unity", true, Kind::Gnome},
                                           {"Budgie:GNOME", true, Kind::Gnome},
                                           {"X-Cinnamon", true, Kind::Cinnamon},
                                           {"MATE", true, Kind::Mate},
                                           {"XFCE", true, Kind::Xfce},
                                           {"KDE", false, Kind::Plasma},
                                           {"", true, Kind::Root},
                                           {"openbox", true, Kind::Root},
                                           {"i3", true, Kind::Root},
                                           // A desktop that draws its own, and Wayland's root, show no root picture.
                                           {"LXQt", true, std::nullopt},
                                           {"", false, std::nullopt},
                                           {"sway", false, std::nullopt}}) {
        EXPECT_EQ(SystemWallpaper::kindOf(c.currentDesktop, c.x11), c.kind) << c.currentDesktop << " " << c.x11;
    }
}

// The desktop is found by what runs in the session, XDG_CURRENT_DESKTOP only a hint: the hinted
// desktop when one of its programs runs, else the desktop whose program does, else XFCE by what
// its settings daemon holds, else the hint. The wallpaper and the panels ask the same way.
TEST(SystemWallpaperRules, TheDesktopIsFoundByWhatRunsInTheSession)
{
    using Kind = SystemWallpaper::Kind;
    struct Case {
        const char* what;
        std::optional<Kind> hint;
        QStringList names;
        bool xfconfSettings;
        std::optional<Kind> kind;
    };
    const QStringList common{"org.freedesktop.DBus", ":1.4", "org.freedesktop.Notifications"};
    const Case cases[] = {
        {"xfce4-panel, no variable", Kind::Root, common + QStringList{"org.xfce.Xfconf", "org.xfce.Panel"}, true,
         Kind::Xfce},
        {"xfce4-panel, no display's hint", std::nullopt, common + QStringList{"org.xfce.Panel"}, false, Kind::Xfce},
        {"xfdesktop without a panel, no variable", Kind::Root,
         common + QStringList{"org.xfce.Xfconf", "org.xfce.xfdesktop"}, false, Kind::Xfce},
        {"plasmashell", Kind::Root, common + QStringList{"org.kde.plasmashell"}, false, Kind::Plasma},
        {"Cinnamon", std::nullopt, common + QStringList{"org.Cinnamon"}, false, Kind::Cinnamon},
        {"mate-panel", Kind::Root, common + QStringList{"org.mate.Panel"}, false, Kind::Mate},
        {"gnome-shell", std::nullopt, common + QStringList{"org.gnome.Shell"}, false, Kind::Gnome},
        {"the hint's program runs beside another's", Kind::Mate,
         common + QStringList{"org.xfce.Panel", "org.mate.Panel"}, false, Kind::Mate},
        {"a wrong hint", Kind::Gnome, common + QStringList{"org.xfce.xfdesktop"}, false, Kind::Xfce},
        {"xfconfd up before the rest, its settings there", Kind::Root, common + QStringList{"org.xfce.Xfconf"}, true,
         Kind::Xfce},
        {"xfconfd without the settings", Kind::Root, common + QStringList{"org.xfce.Xfconf"}, false, Kind::Root},
        {"xfconf's settings, no xfconfd running", Kind::Root, common, true, Kind::Root},
        {"nothing runs: the hint", Kind::Gnome, common, false, Kind::Gnome},
        {"nothing at all", std::nullopt, {}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        bool asked = false;
        const std::optional<Kind> kind =
            TestLoop::wait(SystemWallpaper::sessionKind(c.hint, c.names, [&]() -> QCoro::Task<bool> {
                asked = true;
                co_return c.xfconfSettings;
            }));
        EXPECT_EQ(kind, c.kind) << c.what;
        // xfconfd is asked only while it runs: a call would start it on any desktop.
        if (!c.names.contains("org.xfce.Xfconf")) {
            EXPECT_FALSE(asked) << c.what;
        }
    }
}

// Cinnamon's and MATE's settings: the picture (a URI, or a path for MATE) and the options, set,
// read back for the change and put back by the undo.
TEST_F(SystemWallpaperTest, CinnamonAndMateKeepThePictureInTheirOwnSettings)
{
    struct Case {
        SystemWallpaper::Kind kind;
        const char* schema;
        const char* key;
        bool uri;
    };
    for (const Case& c : {Case{SystemWallpaper::Kind::Cinnamon, "org.cinnamon.desktop.background", "picture-uri", true},
                          Case{SystemWallpaper::Kind::Mate, "org.mate.background", "picture-filename", false}}) {
        SCOPED_TRACE(c.schema);
        const auto get = [&](const char* key) {
            QProcess process;
            process.start("gsettings", {"get", c.schema, key});
            process.waitForFinished(10000);
            return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        };
        const auto as = [&](const QString& path) {
            return "'" + (c.uri ? QUrl::fromLocalFile(path).toString() : path) + "'";
        };
        const QString old = picture(QStringLiteral("old-%1.png").arg(c.key), Qt::blue);
        QProcess::execute("gsettings", {"set", c.schema, c.key, as(old)});
        QProcess::execute("gsettings", {"set", c.schema, "picture-options", "'stretched'"});
        desktop = SystemWallpaper::desktop(
            c.kind, [this] { return *screens; }, root.filePath("wallpapers"));

        const SystemControls::Change change =
            TestLoop::wait(apply(JSONValue{{"image", picture("new.png", Qt::green)}, {"fit", "fit"}}));
        EXPECT_EQ(get(c.key), as(root.filePath("wallpapers/" + stored()[0])));
        EXPECT_EQ(get("picture-options"), "'scaled'");
        EXPECT_EQ(
            change.before,
            JSONValue::array({{{"screen", "Display"}, {"picture", QFileInfo(old).fileName()}, {"fit", "stretch"}}}));
        ASSERT_TRUE(change.canUndo());
        TestLoop::wait(apply(change.undoValue()));
        EXPECT_EQ(get(c.key), as(old));
        EXPECT_EQ(get("picture-options"), "'stretched'");
    }
}

// XFCE: xfconfd of its own on a bus of the test's own, with the monitors and workspaces a
// desktop has drawn; every one gets the picture, and the undo puts the first one's back on all.
// A workspace whose style the administrator locked (xfconfd keeps it and still answers that it
// set it) refuses the picture after the others took it: they are put back, and the step fails.
TEST_F(SystemWallpaperTest, XfceSetsEveryMonitorAndWorkspaceThroughXfconf)
{
    if (!hasXfconf())
        GTEST_SKIP() << "needs xfconf (scripts/deps installs it)";
    TestBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    saved.emplace_back("DBUS_SESSION_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toUtf8());
    const QString locked = "/backdrop/screen0/monitoreDP-1/workspace9/image-style";
    const QString system = root.filePath("system/xfce4/xfconf/xfce-perchannel-xml");
    ASSERT_TRUE(QDir().mkpath(system));
    QFile lock(system + "/xfce4-desktop.xml");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-desktop" version="1.0">
  <property name="backdrop" type="empty"><property name="screen0" type="empty">
    <property name="monitoreDP-1" type="empty"><property name="workspace9" type="empty">
      <property name="image-style" type="int" value="3" locked="root"/>
    </property></property>
  </property></property>
</channel>
)");
    lock.close();
    QProcess xfconfd;
    QProcessEnvironment daemonEnvironment = QProcessEnvironment::systemEnvironment();
    daemonEnvironment.insert("XDG_CONFIG_DIRS", root.filePath("system"));
    const auto finish = qScopeGuard([&] {
        xfconfd.kill();
        xfconfd.waitForFinished(5000);
    });
    ASSERT_TRUE(startXfconfd(xfconfd, bus, daemonEnvironment));
    const auto query = &xfconfQuery;
    const QString old = picture("old.png", Qt::blue);
    const QStringList images{"/backdrop/screen0/monitorHDMI-1/workspace0/last-image",
                             "/backdrop/screen0/monitorHDMI-1/workspace1/last-image",
                             "/backdrop/screen0/monitoreDP-1/workspace0/last-image"};
    for (const QString& image : images) {
        ASSERT_EQ(query({"-p", image, "-n", "-t", "string", "-s", old}), "");
        ASSERT_EQ(query({"-p", QString(image).replace("last-image", "image-style"), "-n", "-t", "int", "-s", "3"}), "");
    }
    desktop = SystemWallpaper::desktop(
        SystemWallpaper::Kind::Xfce, [this] { return *screens; }, root.filePath("wallpapers"));

    const SystemControls::Change change =
        TestLoop::wait(apply(JSONValue{{"image", picture("new.png", Qt::green)}, {"fit", "center"}}));
    const QString copy = root.filePath("wallpapers/" + stored()[0]);
    for (const QString& image : images) {
        EXPECT_EQ(query({"-p", image}), copy) << image.toStdString();
        EXPECT_EQ(query({"-p", QString(image).replace("last-image", "image-style")}), "1");
    }
    EXPECT_EQ(change.before, JSONValue::array({{{"screen", "Display"}, {"picture", "old.png"}, {"fit", "stretch"}}}));
    ASSERT_TRUE(change.canUndo());
    TestLoop::wait(apply(change.undoValue()));
    for (const QString& image : images) {
        EXPECT_EQ(query({"-p", image}), old);
        EXPECT_EQ(query({"-p", QString(image).replace("last-image", "image-style")}), "3");
    }

    // The locked workspace comes last: every picture and style before it is put back, and the
    // one the desktop never had is unset again.
    const QString lockedImage = QString(locked).replace("image-style", "last-image");
    ASSERT_EQ(query({"-p", QString(images[0]).replace("last-image", "image-style"), "-r"}), "");
    ASSERT_EQ(query({"-p", lockedImage, "-n", "-t", "string", "-s", old}), "");
    EXPECT_EQ(query({"-p", locked, "-n", "-t", "int", "-s", "1"}), ""); // xfconfd says it did
    EXPECT_EQ(query({"-p", locked}), "3");
    EXPECT_EQ(failureOf(apply(JSONValue(picture("newer.png", Qt::red)))),
              "The desktop didn't change the picture on Display");
    for (const QString& image : images + QStringList{lockedImage})
        EXPECT_EQ(query({"-p", image}), old) << image.toStdString();
    EXPECT_EQ(query({"-p", QString(images[0]).replace("last-image", "image-style")}), "(failed)");
    for (const QString& image : images.mid(1))
        EXPECT_EQ(query({"-p", QString(image).replace("last-image", "image-style")}), "3") << image.toStdString();
}

// KDE Plasma's shell, as its evaluateScript call: it keeps the scripts it is given and prints
// what a desktop of the given picture and fill mode prints; `refuse` answers with the error a
// script that fails gives.
struct PlasmaShell : QDBusVirtualObject {
    QStringList scripts;
    QString printed;
    bool refuse = false;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("evaluateScript") || message.arguments().isEmpty())
            return false;
        scripts << message.arguments().constFirst().toString();
        connection.send(refuse ? message.createErrorReply("org.kde.plasmashell.error", "ReferenceError")
                               : message.createReply(printed));
        return true;
    }
};

TEST_F(SystemWallpaperTest, PlasmaSetsEveryDesktopThroughItsShellsScript)
{
    TestBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    QDBusConnection shellSide = bus.connect("plasma-shell");
    PlasmaShell shell;
    ASSERT_TRUE(shellSide.registerVirtualObject("/PlasmaShell", &shell));
    ASSERT_TRUE(shellSide.registerService("org.kde.plasmashell"));
    // A picture whose name a script would read as its own code, were it not quoted.
    const QString old = picture("old'); print('x.png", Qt::blue);
    shell.printed = QUrl::fromLocalFile(old).toString() + "\n1";
    desktop = SystemWallpaper::desktop(
        SystemWallpaper::Kind::Plasma, [this] { return *screens; }, root.filePath("wallpapers"),
        bus.connect("plasma-caller"));

    const SystemControls::Change change =
        TestLoop::wait(apply(JSONValue{{"image", picture("new.png", Qt::green)}, {"fit", "stretch"}}));
    ASSERT_EQ(shell.scripts.size(), 3) << shell.scripts.join("\n").toStdString(); // read, set, read to prune
    EXPECT_TRUE(shell.scripts[0].contains("readConfig('Image')"));
    const QString copy = QUrl::fromLocalFile(root.filePath("wallpapers/" + stored()[0])).toString(QUrl::FullyEncoded);
    EXPECT_TRUE(shell.scripts[1].contains("desktops()"));
    EXPECT_TRUE(shell.scripts[1].contains("d.writeConfig('Image', \"" + copy + "\")"))
        << shell.scripts[1].toStdString();
    EXPECT_TRUE(shell.scripts[1].contains("d.writeConfig('FillMode', 0)"));
    EXPECT_EQ(change.before,
              JSONValue::array({{{"screen", "Display"}, {"picture", QFileInfo(old).fileName()}, {"fit", "fit"}}}));
    ASSERT_TRUE(change.canUndo());

    TestLoop::wait(apply(change.undoValue()));
    EXPECT_TRUE(shell.scripts.last().contains("d.writeConfig('FillMode', 1)"));
    EXPECT_TRUE(shell.scripts.last().contains("\"" + QUrl::fromLocalFile(old).toString(QUrl::FullyEncoded) + "\""))
        << shell.scripts.last().toStdString();

    // A shell that refuses the script: the step fails, naming the screen.
    shell.refuse = true;
    EXPECT_EQ(failureOf(apply(JSONValue(picture("other.png", Qt::red)))),
              "The desktop didn't change the picture on Display");
}

// A bare window manager's desktop is the X root window: the program draws the picture into the
// pixmap _XROOTPMAP_ID names and makes it the root's background. The root keeps no file to put
// back, so the change has no undo.
TEST(SystemWallpaperDesktop, ABareWindowManagerShowsThePictureOnTheRootWindow)
{
    if (qEnvironmentVariable("MERROWBY_DESKTOP_TEST") != QLatin1String("1"))
        GTEST_SKIP() << "runs under tests/scripts/watch-session.sh --windows";
    TestLoop::ensureApp();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    std::vector<std::pair<const char*, QByteArray>> saved;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CURRENT_DESKTOP"})
        saved.emplace_back(name, qgetenv(name));
    const auto restore = qScopeGuard([&] {
        for (const auto& [name, value] : saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    });
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qunsetenv("XDG_CURRENT_DESKTOP");
    const auto picture = [&](const QString& name, QColor colour) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = home.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    };
    // The root's pixmap and the colour at its centre, as another program reads them.
    const auto rootPixel = [] {
        QProcess xprop;
        xprop.start("xprop", {"-root", "_XROOTPMAP_ID"});
        xprop.waitForFinished(10000);
        const QString pixmap = QString::fromUtf8(xprop.readAllStandardOutput()).section("# ", 1).trimmed();
        QProcess grab;
        grab.start("import", {"-window", "root", "-gravity", "center", "-crop", "1x1+0+0", "-depth", "8", "txt:-"});
        grab.waitForFinished(20000);
        return std::make_pair(pixmap, QString::fromUtf8(grab.readAllStandardOutput()));
    };
    LinuxSystem system;

    const SystemControls::Change first = TestLoop::wait(
        system.apply("wallpaper.set", JSONValue{{"image", picture("red.png", Qt::red)}, {"fit", "fit"}}));
    const auto [redPixmap, red] = rootPixel();
    EXPECT_TRUE(redPixmap.startsWith("0x")) << redPixmap.toStdString();
    EXPECT_TRUE(red.contains("#FF0000")) << red.toStdString();
    // Every screen of the display shows it.
    ASSERT_TRUE(first.after.arrayValue() && !first.after.arrayValue()->empty());
    for (const JSONValue& screen : *first.after.arrayValue()) {
        EXPECT_EQ(screen["picture"], "red.png");
        EXPECT_EQ(screen["fit"], "fit");
    }
    EXPECT_FALSE(first.canUndo());

    TestLoop::wait(system.apply("wallpaper.set", JSONValue(picture("blue.png", Qt::blue))));
    const auto [bluePixmap, blue] = rootPixel();
    EXPECT_NE(bluePixmap, redPixmap);
    EXPECT_TRUE(blue.contains("#0000FF")) << blue.toStdString();

    // A desktop that draws its own: the step says it can't, and changes nothing.
    qputenv("XDG_CURRENT_DESKTOP", "LXQt");
    EXPECT_EQ(failureOf(system.apply("wallpaper.set", JSONValue(picture("green.png", Qt::green)))),
              "Setting the wallpaper isn't available on this desktop");
    EXPECT_TRUE(rootPixel().second.contains("#0000FF"));
}

// XFCE is found by what runs, not by XDG_CURRENT_DESKTOP: with the variable unset and a real
// xfconfd holding xfdesktop's pictures, the picture goes into xfconf's xfce4-desktop channel,
// which xfdesktop shows, with an undo; the X root window underneath, which nobody would see, is
// left alone.
TEST(SystemWallpaperDesktop, XfcesPictureIsSetThroughXfconfWithoutTheVariable)
{
    if (qEnvironmentVariable("MERROWBY_DESKTOP_TEST") != QLatin1String("1"))
        GTEST_SKIP() << "runs under tests/scripts/watch-session.sh --windows";
    if (!hasXfconf())
        GTEST_SKIP() << "needs xfconf (scripts/deps installs it)";
    TestLoop::ensureApp();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    TestBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    std::vector<std::pair<const char*, QByteArray>> saved;
    for (const char* name :
         {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CURRENT_DESKTOP", "DBUS_SESSION_BUS_ADDRESS"})
        saved.emplace_back(name, qgetenv(name));
    QProcess xfconfd;
    const auto restore = qScopeGuard([&] {
        xfconfd.kill();
        xfconfd.waitForFinished(5000);
        for (const auto& [name, value] : saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    });
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qunsetenv("XDG_CURRENT_DESKTOP");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toUtf8());
    ASSERT_TRUE(startXfconfd(xfconfd, bus, QProcessEnvironment::systemEnvironment()));

    QImage blue(64, 48, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(home.filePath("old.png"), "PNG"));
    QImage red = blue;
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(home.filePath("red.png"), "PNG"));
    const QString image = "/backdrop/screen0/monitorscreen/workspace0/last-image";
    ASSERT_EQ(xfconfQuery({"-p", image, "-n", "-t", "string", "-s", home.filePath("old.png")}), "");
    const auto rootPixmap = [] {
        QProcess xprop;
        xprop.start("xprop", {"-root", "_XROOTPMAP_ID"});
        xprop.waitForFinished(10000);
        return QString::fromUtf8(xprop.readAllStandardOutput());
    };
    const QString rootBefore = rootPixmap();

    const std::optional<SystemWallpaper::Desktop> found =
        TestLoop::wait(SystemWallpaper::live(bus.connect("wallpaper-live")));
    ASSERT_TRUE(found);
    const SystemControls::Change change =
        TestLoop::wait(SystemWallpaper::apply(*found, JSONValue{{"image", home.filePath("red.png")}}));
    const QString shown = xfconfQuery({"-p", image});
    EXPECT_TRUE(shown.startsWith(home.filePath("data/")) && shown.endsWith(".png")) << shown.toStdString();
    EXPECT_EQ(QImage(shown).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(change.canUndo());
    EXPECT_EQ(rootPixmap(), rootBefore);

    TestLoop::wait(SystemWallpaper::apply(*found, change.undoValue()));
    EXPECT_EQ(xfconfQuery({"-p", image}), home.filePath("old.png"));
}

} // namespace
} // namespace merrowby
