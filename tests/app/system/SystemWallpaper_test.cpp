// The wallpaper step: its rules for screens, stored names and pruning, and setting, rolling back
// and undoing against GNOME's background settings in a keyfile of the test's own (gsettings with
// GSETTINGS_BACKEND=keyfile).

#include "app/system/SystemWallpaper.h"

#include "app/system/LinuxSystem.h"

#include "core/base/Error.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

#include <sys/time.h>

namespace merrowby {
namespace {

using SystemWallpaper::Screen;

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
        desktop = SystemWallpaper::gnome([this] { return *screens; }, root.filePath("wallpapers"));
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
    const QString old = picture("old.png", Qt::blue);
    setSetting("picture-uri", "'" + QUrl::fromLocalFile(old).toString() + "'");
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
    desktop.show = [gnomeShow, shows](Screen screen, QString path, QString fit) -> QCoro::Task<bool> {
        ++*shows;
        if (screen.id == 6)
            co_return false;
        co_return co_await gnomeShow(screen, path, fit);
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
    desktop.show = [gnomeShow](Screen screen, QString path, QString fit) -> QCoro::Task<bool> {
        if (screen.id == 7)
            co_return false;
        co_return co_await gnomeShow(screen, path, fit);
    };
    EXPECT_EQ(failureOf(apply(JSONValue(picture("newer.png", Qt::green)))),
              "The desktop didn't change the picture on Display 3");
    EXPECT_EQ(setting("picture-uri"), oldUri);
    EXPECT_EQ(setting("picture-options"), "'scaled'");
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

// Outside GNOME the picture goes on the X root window through feh, which keeps what it drew in
// ~/.fehbg: the step reads the previous picture back from there.
TEST(SystemWallpaperDesktop, FehShowsThePictureAndUndoPutsThePreviousBack)
{
    if (qEnvironmentVariable("MERROWBY_DESKTOP_TEST") != QLatin1String("1"))
        GTEST_SKIP() << "runs under tests/scripts/watch-session.sh --windows";
    TestLoop::ensureApp();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    std::vector<std::pair<const char*, QByteArray>> saved;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CURRENT_DESKTOP"})
        saved.emplace_back(name, qgetenv(name));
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
    const auto fehbg = [&] {
        QFile file(home.filePath(".fehbg"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    LinuxSystem system;

    // Nothing drawn before: no previous picture, so nothing to undo.
    const SystemControls::Change first = TestLoop::wait(
        system.apply("wallpaper.set", JSONValue{{"image", picture("first.png", Qt::red)}, {"fit", "fit"}}));
    const QStringList stored = QDir(home.filePath("data/Merrowby/wallpapers")).entryList(QDir::Files);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(fehbg().contains("--bg-max")) << fehbg().toStdString();
    EXPECT_TRUE(fehbg().contains(stored[0])) << fehbg().toStdString();
    EXPECT_EQ(first.before, JSONValue::array({{{"screen", "Display"}, {"picture", nullptr}, {"fit", "fill"}}}));
    EXPECT_FALSE(first.canUndo());

    const SystemControls::Change second =
        TestLoop::wait(system.apply("wallpaper.set", JSONValue(picture("second.png", Qt::blue))));
    EXPECT_EQ(second.before, JSONValue::array({{{"screen", "Display"}, {"picture", stored[0]}, {"fit", "fit"}}}));
    ASSERT_TRUE(second.canUndo());
    EXPECT_FALSE(fehbg().contains(stored[0]));
    TestLoop::wait(system.apply("wallpaper.set", second.undoValue()));
    EXPECT_TRUE(fehbg().contains(stored[0])) << fehbg().toStdString();
    EXPECT_TRUE(fehbg().contains("--bg-max"));

    for (const auto& [name, value] : saved)
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
}

} // namespace
} // namespace merrowby
