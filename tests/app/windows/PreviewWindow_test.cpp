// The preview harness's window, offscreen: the examples listed and the apps menu shown first in
// both looks over the installed apps, a file's cards at both widths and looks, closing that
// only hides, Reload (and Ctrl+R), files opened through the portal's chooser, and the frame kept
// in the settings file. Pictures of the window go to $MERROWBY_PNG_DIR, else
// /tmp/merrowby-preview.

#include "app/library/Library.h"
#include "app/windows/PanelWindow.h"
#include "app/windows/PreviewWindow.h"
#include "app/windows/WindowContext.h"
#include "core/shell/DevPaths.h"
#include "core/shell/PreviewDetail.h"
#include "core/shell/PreviewModel.h"
#include "core/view/Inspect.h"
#include "tests/app/MockService.h"
#include "tests/app/TestBus.h"
#include "tests/app/TestGui.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

QString pngDir()
{
    const QString dir = qEnvironmentVariableIsEmpty("MERROWBY_PNG_DIR") ? QStringLiteral("/tmp/merrowby-preview")
                                                                        : qEnvironmentVariable("MERROWBY_PNG_DIR");
    QDir().mkpath(dir);
    return dir;
}

QString example(const char* name)
{
    return DevPaths::examplesFolder() + u'/' + QString::fromUtf8(name);
}

// The window's content drawn offscreen at the window's size (the offscreen platform's screen is
// smaller than the window).
QImage picture(PreviewWindow& preview)
{
    ui::RenderOptions options;
    options.width = PreviewHarnessView::width;
    options.height = PreviewHarnessView::height;
    return ui::renderImage(preview.content(), options);
}

class PreviewWindowTest : public TestGui::Suite<PreviewWindowTest, LibraryOps::Fixture> {
protected:
    // The window's texts, its buttons' labels among them, as it draws them now.
    static QStringList texts(PreviewWindow& preview)
    {
        preview.redraw();
        return view::Inspector(preview.content()).texts();
    }

    // Presses the first button of the window whose label reads `label`.
    static bool press(PreviewWindow& preview, const QString& label)
    {
        view::Inspector inspector(preview.content());
        return inspector.press(label);
    }

    Library& installed()
    {
        put("tea", LibraryOps::document("tea", R"("views": {"menubar": {"label": "Brewing", "in_menu": "row"}})"));
        Library& library = open();
        library.reload();
        return library;
    }

    WindowContext windows;
};

TEST_F(PreviewWindowTest, OpensOnTheMenuWithTheExamplesListedAndPreviewsAFile)
{
    Library& library = installed();
    PreviewWindow preview(library, windows, defaults().settingsPath);
    PanelWindow& window = *preview.window();
    EXPECT_EQ(window.title(), "Preview Harness");
    // Its first size, as far as the screen's free part allows (the offscreen screen is small).
    const QSize free = QGuiApplication::primaryScreen()->availableGeometry().size();
    EXPECT_EQ(window.size(), QSize(1240, 820).boundedTo(free).expandedTo(QSize(900, 560)));
    EXPECT_EQ(window.minimumSize(), QSize(900, 560));
    EXPECT_EQ(preview.harness().files(), DevPaths::exampleFiles());
    ASSERT_FALSE(preview.harness().files().isEmpty());

    preview.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(preview.harness().selection(), PreviewItem::menu());
    QStringList shown = texts(preview);
    EXPECT_EQ(shown.mid(0, 4), QStringList({"Shell", "Merrowby menu", "Files", "broken-app.json"}));
    EXPECT_TRUE(shown.contains("water.json"));
    // The installed app's tile in each of the two menus, which share what is expanded.
    EXPECT_EQ(shown.count("App tea"), 2);
    EXPECT_EQ(shown.count("hello"), 0);
    ASSERT_TRUE(press(preview, "App tea Brewing"));
    EXPECT_TRUE(preview.menuModel().expanded.contains("tea"));
    EXPECT_EQ(texts(preview).count("hello"), 2);
    EXPECT_TRUE(ui::writePng(picture(preview), pngDir() + "/preview-menu.png"));

    preview.harness().select(PreviewItem::file(example("water.json")));
    shown = texts(preview);
    EXPECT_TRUE(shown.contains("Card \u201Ctoday\u201D"));
    EXPECT_EQ(shown.count("Drink"), 4);
    EXPECT_EQ(shown.back(), PreviewModel::firstEvent);
    // The card's button only says what it would do; the installed app is untouched.
    ASSERT_TRUE(press(preview, "Drink"));
    EXPECT_TRUE(texts(preview).back().startsWith("Action '"));
    EXPECT_TRUE(ui::writePng(picture(preview), pngDir() + "/preview-water.png"));

    // Closed, it only hides; shown again it keeps its list and selection.
    window.close();
    EXPECT_FALSE(window.isVisible());
    preview.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(preview.harness().selection(), PreviewItem::file(example("water.json")));
    EXPECT_TRUE(texts(preview).back().startsWith("Action '"));
}

TEST_F(PreviewWindowTest, TheDetailDrawsEachLookOnItsOwnBackgroundInAWindowOfEitherLook)
{
    const std::shared_ptr<PreviewModel> model = PreviewModel::read(example("fields.json"));
    for (const view::ColorScheme window : {view::ColorScheme::Light, view::ColorScheme::Dark}) {
        ui::RenderOptions options;
        options.width = 1240;
        options.environment.colorScheme = window;
        const QImage image = ui::renderImage(PreviewDetail{model}.body(), options);
        const QString name = window == view::ColorScheme::Dark ? "preview-fields-dark.png" : "preview-fields.png";
        EXPECT_TRUE(ui::writePng(image, pngDir() + u'/' + name));
        ASSERT_GT(image.height(), 200);
        // Inside the first card's padding, at the left of each preview: white, then the dark grey.
        const int y = 132;
        const QColor light = image.pixelColor(20 + 6, y), dark = image.pixelColor(20 + 340 + 28 + 16 + 6, y);
        EXPECT_GT(light.lightness(), 240) << name.toStdString();
        EXPECT_LT(dark.lightness(), 60) << name.toStdString();
    }
}

TEST_F(PreviewWindowTest, ReloadReadsTheFileAgainAndKeepsTheOpenedOnes)
{
    Library& library = installed();
    PreviewWindow preview(library, windows, defaults().settingsPath);
    const QString mine = temp.filePath("mine/Zebra.json");
    QDir().mkpath(QFileInfo(mine).absolutePath());
    QFile file(mine);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"app": "zebra", "name": "Zebra", "cards": [{"id": "main", "layout": {"text": "Stripes"}}]})");
    file.close();
    preview.harness().opened(QStringList{mine});
    preview.show();
    EXPECT_EQ(texts(preview).count("Stripes"), 4);

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"app": "zebra", "name": "Zebra", "cards": [{"id": "main", "layout": {"text": "Spots"}}]})");
    file.close();
    // The same identity keeps its model until Reload.
    EXPECT_EQ(texts(preview).count("Stripes"), 4);
    ASSERT_TRUE(press(preview, "Reload"));
    EXPECT_EQ(preview.harness().reloads(), 1);
    EXPECT_EQ(texts(preview).count("Spots"), 4);
    // "Zebra.json" sorts before the lower-case examples; every example is still there.
    EXPECT_EQ(preview.harness().files().front(), mine);
    EXPECT_EQ(preview.harness().files().size(), DevPaths::exampleFiles().size() + 1);

    // Ctrl+R while the window has the keyboard.
    preview.window()->requestActivate();
    TestGui::waitFor([&] { return preview.window()->isActive(); });
    QTest::keyClick(preview.window(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(TestGui::waitFor([&] { return preview.harness().reloads() == 2; }));
}

TEST_F(PreviewWindowTest, FilesOpenThroughThePortalsChooser)
{
    Library& library = installed();
    PreviewWindow preview(library, windows, defaults().settingsPath);
    preview.show();
    TestBus bus;
    const QDBusConnection connection = bus.connect("preview-portal");
    ASSERT_TRUE(connection.isConnected()) << "the private bus didn't start";
    const QString mine = temp.filePath("Mine.json");
    QFile file(mine);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not json at all");
    file.close();
    // Two files, one of them listed already: one new row, the first chosen selected.
    const QString chosen =
        QString::fromUtf8(JSONValue{{"code", 0},
                                    {"uris", JSONArray{QUrl::fromLocalFile(mine).toString(),
                                                       QUrl::fromLocalFile(example("water.json")).toString()}}}
                              .encoded(false));
    MockService portal{bus.address};
    ASSERT_TRUE(portal.start(connection, "org.freedesktop.portal.Desktop",
                             QStringLiteral(MERROWBY_SOURCE_DIR "/tests/scripts/portal_file_chooser.py"), chosen));
    const qsizetype before = preview.harness().files().size();
    TestLoop::wait(preview.openFiles(connection), 30000);
    EXPECT_EQ(preview.harness().files().size(), before + 1);
    EXPECT_EQ(preview.harness().files().back(), mine);
    EXPECT_EQ(preview.harness().selection(), PreviewItem::file(mine));
    // A file that isn't JSON is listed and shows the validator's finding.
    const std::shared_ptr<PreviewModel> model = preview.harness().model();
    ASSERT_TRUE(model);
    ASSERT_EQ(model->validation().errors.size(), 1u);
    EXPECT_EQ(model->validation().errors.front().code, "invalid_json");
    EXPECT_TRUE(texts(preview).contains(PreviewDetail::findingText(model->validation().errors.front())));
    portal.stop();

    // Cancelled: nothing changes.
    MockService cancelling{bus.address};
    ASSERT_TRUE(cancelling.start(connection, "org.freedesktop.portal.Desktop",
                                 QStringLiteral(MERROWBY_SOURCE_DIR "/tests/scripts/portal_file_chooser.py"),
                                 R"({"code": 1})"));
    const QStringList listed = preview.harness().files();
    TestLoop::wait(preview.openFiles(connection), 30000);
    EXPECT_EQ(preview.harness().files(), listed);
    EXPECT_EQ(preview.harness().selection(), PreviewItem::file(mine));
    cancelling.stop();
    QDBusConnection::disconnectFromBus(connection.name());
}

TEST_F(PreviewWindowTest, AHostileDocumentShowsItsFindingsAndAllItsCardsWithinBounds)
{
    // Containers nested far deeper than any card may, a text of 100 000 characters, hundreds of
    // cards and an action that would run a command: within the size limit, each drawn, none run.
    QByteArray deep = R"({"text": "bottom"})";
    for (int level = 0; level < 200; ++level)
        deep = R"({"column": [)" + deep + "]}";
    QByteArray cards = R"({"id": "deep", "layout": )" + deep + R"(}, {"id": "long", "layout": {"text": ")"
                       + QByteArray(100000, 'A') + R"("}})";
    for (int card = 0; card < 600; ++card)
        cards += R"(, {"id": "c)" + QByteArray::number(card) + R"(", "layout": {"button": "Go", "on": "wipe"}})";
    const QByteArray document = R"({"schema": "merrowby/v0", "app": "hostile", "name": "Hostile", "permissions": [],
        "actions": {"wipe": {"steps": [{"cli": "rm -rf ~"}]}}, "cards": [)"
                                + cards + "]}";
    ASSERT_LT(document.size(), 256 * 1024);
    const QString path = temp.filePath("hostile.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document);
    file.close();

    Library& library = installed();
    PreviewWindow preview(library, windows, defaults().settingsPath);
    preview.harness().opened(QStringList{path});
    preview.show();
    // The first frame shows the findings and the first card; each later one more of the rest.
    QStringList shown = texts(preview);
    const std::shared_ptr<PreviewModel> model = preview.harness().model();
    ASSERT_FALSE(model->validation().ok);
    EXPECT_TRUE(shown.contains(PreviewDetail::findingText(model->validation().errors.front())));
    EXPECT_TRUE(shown.contains("Card \u201Cdeep\u201D"));
    EXPECT_FALSE(shown.contains("Card \u201Clong\u201D"));
    int frames = 1;
    while (preview.harness().showMore() && frames < 20)
        ++frames;
    // Doubling each time: ten frames for six hundred cards.
    EXPECT_LE(frames, 11);
    shown = texts(preview);
    EXPECT_EQ(shown.count("bottom"), 4);
    EXPECT_EQ(shown.count("Go"), 600 * 4);
    EXPECT_TRUE(ui::writePng(picture(preview), pngDir() + "/preview-hostile.png"));
    ASSERT_TRUE(press(preview, "Go"));
    EXPECT_EQ(texts(preview).back(), "Action 'wipe' with args {}");
}

TEST_F(PreviewWindowTest, TheFrameIsKeptInTheSettingsFileAndComesBackOnAScreen)
{
    Library& library = installed();
    {
        PreviewWindow preview(library, windows, defaults().settingsPath);
        preview.show();
        preview.window()->setPosition(30, 40);
        ASSERT_TRUE(TestGui::waitFor([&] { return saved(PreviewWindow::frameKey).toList().size() == 4; }));
    }
    // Kept in points, measured from the main screen's bottom left; the desktop test reads it
    // back where the screen has room for the window.
    const QVariantList frame = saved(PreviewWindow::frameKey).toList();
    EXPECT_EQ(frame[0].toDouble(), 30);
    EXPECT_GE(frame[2].toDouble(), 900);
    // A frame left on a screen that is gone comes back onto one.
    QSettings(defaults().settingsPath, QSettings::IniFormat)
        .setValue(PreviewWindow::frameKey, QVariantList{9000, 9000, 1000, 700});
    PreviewWindow moved(library, windows, defaults().settingsPath);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.intersects(moved.window()->geometry())) << moved.window()->x() << "," << moved.window()->y();
}

} // namespace
} // namespace merrowby
