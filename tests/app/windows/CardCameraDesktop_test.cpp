// A card's live camera as the program draws it: the card's player part asks the card services
// for the camera, which is refused unless the app may use the camera; in windows on the screen
// (CardCameraDesktop, under tests/scripts/watch-session.sh as card_camera_desktop, with the tests'
// two GStreamer cameras) the picture runs while its window is on screen, cards showing one camera
// share its one session, and a card's name picks the camera. Pictures of the windows go under
// $MERROWBY_PNG_DIR, else the test's own folder.

#include "app/runtime/RunningApp.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/WindowContext.h"
#include "core/grants/GrantRecord.h"
#include "core/review/AppDiff.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/capture/TestCameras.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "ui/view/LiveCameras.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QDir>
#include <QMediaDevices>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace merrowby {

namespace {

using RuntimeFixture::json;

// An app "booth<n>" whose card shows a text and the player part given.
JSONValue booth(int n, const QString& player, bool mayUseCamera)
{
    const QString permissions = mayUseCamera ? QStringLiteral("[\"camera\"]") : QStringLiteral("[]");
    return json(("{\"schema\": \"merrowby/v0\", \"app\": \"booth" + QString::number(n)
                 + "\", \"name\": \"Booth\", \"permissions\": " + permissions
                 + ", \"cards\": [{\"id\": \"main\", \"layout\": {\"column\": [{\"text\": \"Booth\"}, "
                   "{\"player\": \""
                 + player + "\", \"height\": \"l\"}]}}]}")
                    .toUtf8()
                    .constData());
}

QString boothID(int n)
{
    return QStringLiteral("booth") + QString::number(n);
}

// What the person granted the app: nothing, though it asks for the camera.
void grantNothing(StoreFiles& store, const JSONValue& document)
{
    store.saveGrants(*document["app"].stringValue(),
                     GrantRecord({}, double(QDateTime::currentSecsSinceEpoch()), QStringLiteral("user"), {}, {}, {},
                                 false, AppDiff::fingerprint(document)));
}

// The camera view the card services give for the app, as the card draws it.
const view::Camera* cameraIn(const view::View& drawn)
{
    return drawn.node().as<view::Camera>();
}

class CardCameraTest : public TestGui::Suite<CardCameraTest, RuntimeFixture::StoreFixture> {
protected:
    WindowContext windows;
};

class CardCameraDesktop : public RuntimeFixture::StoreFixture {
protected:
    static void SetUpTestSuite()
    {
        if (!TestCameras::given())
            return;
        // The session's home is new: GStreamer's registry is built here, with the tests' cameras.
        QProcess::execute(QStringLiteral("gst-inspect-1.0"), {QStringLiteral("testcamera")});
    }

    void SetUp() override
    {
        if (!TestCameras::given())
            GTEST_SKIP() << TestCameras::needed;
        ASSERT_TRUE(TestGui::waitFor([] { return QMediaDevices::videoInputs().size() == 2; }, 30000))
            << "the tests' two cameras aren't listed: " << listed().toStdString();
    }

    static QString listed()
    {
        QStringList out;
        for (const QCameraDevice& camera : QMediaDevices::videoInputs())
            out << camera.description() + " (" + QString::fromUtf8(camera.id()) + ")";
        return out.join(", ");
    }

    // One window showing the app's card.
    struct Shown {
        QQuickWindow window;
        std::unique_ptr<ui::ViewHost> host;
        std::unique_ptr<AppCardHost> card;
    };
    std::unique_ptr<Shown> show(RunningApp& app, QPoint at)
    {
        auto shown = std::make_unique<Shown>();
        shown->window.resize(460, 320);
        shown->window.setPosition(at);
        shown->host = std::make_unique<ui::ViewHost>(shown->window.contentItem());
        shown->card = std::make_unique<AppCardHost>(*shown->host, app, nullptr, windows, AppCardView{});
        shown->window.show();
        EXPECT_TRUE(TestGui::waitFor([&] { return shown->window.isExposed(); }, 30000));
        return shown;
    }

    static QString pngPath(const QString& name)
    {
        const QString dir = qEnvironmentVariableIsEmpty("MERROWBY_PNG_DIR") ? QDir::tempPath()
                                                                            : qEnvironmentVariable("MERROWBY_PNG_DIR");
        return QDir(dir).filePath(name);
    }

    // The camera's picture in the window: the middle of the card's player, drawn on screen.
    static QImage picture(Shown& shown)
    {
        const QImage grabbed = shown.window.grabWindow();
        return grabbed.copy(grabbed.width() / 4, grabbed.height() / 2, grabbed.width() / 2, grabbed.height() / 4);
    }

    static bool red(const QImage& image)
    {
        const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
        return middle.red() > 200 && middle.green() < 60 && middle.blue() < 60;
    }

    // The test pattern's bars: many colours across a row.
    static bool bars(const QImage& image)
    {
        QList<QRgb> seen;
        const int row = image.height() / 2;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, row);
            if (std::none_of(seen.begin(), seen.end(), [&](QRgb o) {
                    return std::abs(qRed(o) - c.red()) + std::abs(qGreen(o) - c.green()) + std::abs(qBlue(o) - c.blue())
                           < 60;
                }))
                seen.append(c.rgb());
        }
        return seen.size() >= 5;
    }

    static QString id(const QString& name) { return QString::fromUtf8(ui::LiveCameras::device(name)->id()); }

    // The card's camera item in the window.
    static QQuickItem* cameraItem(Shown& shown)
    {
        QList<QQuickItem*> found;
        for (QQuickItem* item : shown.window.contentItem()->findChildren<QQuickItem*>())
            if (item->inherits("merrowby::ui::CameraItem"))
                found << item;
        return found.size() == 1 ? found.front() : nullptr;
    }
    static QString problem(Shown& shown) { return cameraItem(shown)->property("problem").toString(); }

    WindowContext windows;
};

} // namespace

// The app's camera permission is asked each time the picture would start.
TEST_F(CardCameraTest, TheCameraIsRefusedUnlessTheAppMayUseIt)
{
    const struct {
        bool asks;
        bool granted;
        std::optional<QString> refusal;
    } cases[] = {
        {true, true, std::nullopt},
        {true, false, QStringLiteral("Camera isn't allowed")},
        {false, false, QStringLiteral("Camera isn't allowed")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const JSONValue document = booth(++n, "camera:Desk", c.asks);
        install(document);
        if (!c.granted)
            grantNothing(store, document);
        std::unique_ptr<RunningApp> running = load(boothID(n));
        ASSERT_TRUE(running);
        const view::View drawn = windows.cards.cameraPreview(*running, QStringLiteral("Desk"));
        const view::Camera* camera = cameraIn(drawn);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->name, "Desk");
        ASSERT_TRUE(camera->refused);
        EXPECT_EQ(camera->refused(), c.refusal);
        // Once the app is gone nothing may start.
        const std::function<std::optional<QString>()> refused = camera->refused;
        running.reset();
        EXPECT_EQ(refused(), QStringLiteral("Camera isn't allowed"));
    }
    // The card's player part draws it, cut to its rounded outline.
    install(booth(++n, "camera", true));
    std::unique_ptr<RunningApp> running = load(boothID(n));
    ASSERT_TRUE(running);
    view::Inspector card(AppCards::content(*running, nullptr, windows.cards, std::nullopt, CardWidth::Default, 0));
    const auto found =
        view::findAll(card.root(), [](const view::Element& e) { return e.as<view::Camera>() != nullptr; });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front()->as<view::Camera>()->name, "");
    EXPECT_EQ(found.front()->as<view::Camera>()->clip, view::ShapeGeometry::rounded(10));
}

// Two cards on the default camera hold one session; it runs while either is on screen and stops
// when neither is; a minimised window lets go and takes it up again when restored.
TEST_F(CardCameraDesktop, CardsOnOneCameraShareItsSessionWhileOnScreen)
{
    install(booth(1, "camera", true));
    std::unique_ptr<RunningApp> running = load(boothID(1));
    ASSERT_TRUE(running);
    const QString camera = id(QString());
    std::unique_ptr<Shown> first = show(*running, {40, 40});
    std::unique_ptr<Shown> second = show(*running, {520, 40});
    ASSERT_TRUE(TestGui::waitFor([&] { return ui::LiveCameras::users(camera) == 2; }, 30000));
    EXPECT_EQ(ui::LiveCameras::sessions(), 1);
    ASSERT_TRUE(TestGui::waitFor([&] { return bars(picture(*first)) && bars(picture(*second)); }, 30000));
    EXPECT_TRUE(ui::writePng(first->window.grabWindow(), pngPath("card-camera.png")));

    first->window.hide();
    ASSERT_TRUE(TestGui::waitFor([&] { return ui::LiveCameras::users(camera) == 1; }, 30000));
    EXPECT_EQ(ui::LiveCameras::sessions(), 1);
    second->window.hide();
    ASSERT_TRUE(TestGui::waitFor([&] { return ui::LiveCameras::sessions() == 0; }, 30000));

    // Shown again: a new session.
    first->window.show();
    ASSERT_TRUE(TestGui::waitFor([&] { return ui::LiveCameras::users(camera) == 1; }, 30000));
    first->window.showMinimized();
    ASSERT_TRUE(TestGui::waitFor([&] { return ui::LiveCameras::sessions() == 0; }, 30000));
    first->window.showNormal();
    ASSERT_TRUE(TestGui::waitFor([&] { return ui::LiveCameras::users(camera) == 1; }, 30000));
    ASSERT_TRUE(TestGui::waitFor([&] { return bars(picture(*first)); }, 30000));

    // A closed card lets go too.
    first.reset();
    EXPECT_TRUE(TestGui::waitFor([&] { return ui::LiveCameras::sessions() == 0; }, 30000));
}

// The card's name picks the camera by the desktop's names; a name that fits none, or an app that
// may not use the camera, opens none.
TEST_F(CardCameraDesktop, TheCardsNamePicksTheCamera)
{
    const struct {
        const char* player;
        bool may;
        const char* camera; // none: no session
        bool red;
    } cases[] = {
        {"camera:desk", true, "Desk Camera", true},
        {"camera: TEST CAMERA ", true, "Test Camera", false},
        {"camera:front", true, "Test Camera", false},
        {"camera:Studio", true, nullptr, false},
        {"camera", false, nullptr, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.player);
        // An app that asks for the camera but wasn't granted it.
        const JSONValue document = booth(++n, c.player, true);
        install(document);
        if (!c.may)
            grantNothing(store, document);
        std::unique_ptr<RunningApp> running = load(boothID(n));
        ASSERT_TRUE(running);
        std::unique_ptr<Shown> shown = show(*running, {40, 40});
        if (!c.camera) {
            TestGui::wait(1000);
            EXPECT_EQ(ui::LiveCameras::sessions(), 0);
            EXPECT_FALSE(bars(picture(*shown)) || red(picture(*shown)));
            EXPECT_TRUE(ui::writePng(shown->window.grabWindow(),
                                     pngPath(QStringLiteral("card-camera-none-%1.png").arg(c.may))));
            continue;
        }
        ASSERT_TRUE(TestGui::waitFor([&] { return ui::LiveCameras::users(id(c.camera)) == 1; }, 30000));
        EXPECT_TRUE(TestGui::waitFor([&] { return c.red ? red(picture(*shown)) : bars(picture(*shown)); }, 30000));
        shown.reset();
        ASSERT_TRUE(TestGui::waitFor([&] { return ui::LiveCameras::sessions() == 0; }, 30000));
    }
}

// A camera that won't open (another program holds it) says so in every card showing it; its
// session is dropped, so the card tries afresh when it is shown again.
TEST_F(CardCameraDesktop, ACameraThatWontOpenSaysSoAndIsTriedAgainWhenShown)
{
    install(booth(1, "camera:desk", true));
    std::unique_ptr<RunningApp> running = load(boothID(1));
    ASSERT_TRUE(running);
    // The tests' cameras fail to open while this is set, whichever way the test ends.
    struct Busy {
        Busy() { qputenv("MERROWBY_TEST_CAMERA_BUSY", "1"); }
        ~Busy() { qunsetenv("MERROWBY_TEST_CAMERA_BUSY"); }
    };
    std::optional<Busy> busy(std::in_place);
    std::unique_ptr<Shown> first = show(*running, {40, 40});
    std::unique_ptr<Shown> second = show(*running, {520, 40});
    const QString sentence = QStringLiteral("Desk Camera isn't available. Another app may be using it");
    for (Shown* shown : {first.get(), second.get()}) {
        ASSERT_TRUE(TestGui::waitFor([&] { return cameraItem(*shown) != nullptr; }, 30000));
        // A camera that gives no picture in time didn't start.
        EXPECT_TRUE(TestGui::waitFor([&] { return problem(*shown) == sentence; }, ui::LiveCamera::firstFrameMs + 20000))
            << problem(*shown).toStdString();
    }
    EXPECT_TRUE(TestGui::waitFor([&] { return ui::LiveCameras::sessions() == 0; }, 30000));
    EXPECT_TRUE(ui::writePng(first->window.grabWindow(), pngPath("card-camera-busy.png")));

    // Free again: shown anew, the card opens it.
    busy.reset();
    first->window.hide();
    ASSERT_TRUE(TestGui::waitFor([&] { return !cameraItem(*first)->property("onScreen").toBool(); }, 30000));
    first->window.show();
    ASSERT_TRUE(TestGui::waitFor([&] { return ui::LiveCameras::users(id("desk")) == 1; }, 30000));
    EXPECT_TRUE(TestGui::waitFor([&] { return red(picture(*first)); }, 30000));
}

} // namespace merrowby
