// An installed app's card view over a real store, drawn offscreen: what the view reads of the
// running app, presses reaching the app, redraws after its state changes, the ⋯ menu's items
// from the app, and pictures in light and dark (kept under $MERROWBY_PNG_DIR, else
// /tmp/merrowby-cardview).

#include "app/runtime/RunningActions.h"
#include "app/runtime/RunningApp.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/WindowContext.h"
#include "core/actions/ActionRunner.h"
#include "core/fetch/RemoteImageLoads.h"
#include "core/network/HTTPSession.h"
#include "core/shell/AppCardContent.h"
#include "core/shell/AppHeader.h"
#include "core/shell/CardStacks.h"
#include "core/shell/ThemeStore.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/fetch/Peer.h"
#include "tests/core/pictures/TestPictures.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

namespace {

using RuntimeFixture::json;

QString pngDir()
{
    const QString dir = qEnvironmentVariableIsEmpty("MERROWBY_PNG_DIR") ? QStringLiteral("/tmp/merrowby-cardview")
                                                                        : qEnvironmentVariable("MERROWBY_PNG_DIR");
    QDir().mkpath(dir);
    return dir;
}

JSONValue water()
{
    QFile file(QStringLiteral(MERROWBY_SOURCE_DIR "/examples/water.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return *JSONValue::parse(file.readAll());
}

class AppCardHostTest : public TestGui::Suite<AppCardHostTest, RuntimeFixture::StoreFixture> {
protected:
    WindowContext windows;
};

TEST_F(AppCardHostTest, TheFaceIsWhatTheRunningAppShows)
{
    JSONValue document = water();
    install(document, true, true);
    std::unique_ptr<RunningApp> running = load(QStringLiteral("water"));
    ASSERT_TRUE(running);
    const AppFace face = AppCards::faceOf(*running, windows.cards);
    EXPECT_EQ(face.name(), QStringLiteral("Water"));
    EXPECT_TRUE(face.valid);
    EXPECT_TRUE(face.hasStore);
    EXPECT_TRUE(face.isScratch);
    EXPECT_TRUE(face.canRun);
    EXPECT_TRUE(face.grants);
    EXPECT_EQ(face.appFolder, running->environment().appFolder());
    EXPECT_EQ(face.keptFolder, store.keptFolder(QStringLiteral("water")));
    // No library: nothing the library knows.
    EXPECT_FALSE(AppCards::libraryFaceOf(*running, nullptr, windows.cards));

    // The menu of a card in a pop-out of an installed app without a library.
    AppHeader header;
    header.app = face;
    header.handlers = AppCards::handlersFor(*running, nullptr, windows.cards);
    header.onClose = [] {};
    QStringList titles;
    for (const AppMenuItem& item : AppMenu::items(header))
        titles.append(item.title);
    EXPECT_EQ(titles, QStringList({"Close Window", "", "Show in File Manager", "Settings…"}));
}

TEST_F(AppCardHostTest, PressesReachTheAppAndItsChangesRedrawTheCard)
{
    install(water());
    std::unique_ptr<RunningApp> running = load(QStringLiteral("water"));
    ASSERT_TRUE(running);

    ui::OffscreenView offscreen({.width = 420});
    auto closed = std::make_shared<int>(0);
    AppCardView window;
    window.onClose = [closed] { ++*closed; };
    window.showsClose = true;
    AppCardHost host(offscreen.host(), *running, nullptr, windows, window);
    offscreen.grab();
    QStringList texts = view::texts(offscreen.host().element());
    EXPECT_EQ(texts.mid(0, 3), QStringList({"Water", "Today", "12 day streak"}));
    EXPECT_TRUE(texts.contains(QStringLiteral("5")));

    // The card's button runs the app's action; the state change draws the card again.
    view::Inspector card(AppCards::cardView(*running, nullptr, windows.cards, window));
    ASSERT_TRUE(card.press(QStringLiteral("Drink")));
    RuntimeFixture::spinUntil(
        [&] { return running->state().values().value(QStringLiteral("glasses")) == JSONValue(6); });
    RuntimeFixture::spinUntil([&] { return view::texts(offscreen.host().element()).contains(QStringLiteral("6")); });
    EXPECT_TRUE(view::texts(offscreen.host().element()).contains(QStringLiteral("6")));
    EXPECT_TRUE(card.press(QStringLiteral("Close Window")));
    EXPECT_EQ(*closed, 1);

    const QImage light = offscreen.grab();
    EXPECT_TRUE(ui::writePng(light, pngDir() + QStringLiteral("/water-card.png")));
    EXPECT_GT(light.width(), 400);
}

// A change of the app's values draws the card again only where a binding of the last drawing read
// it: a key no part shows, the same value again or a status the card doesn't show leaves it; any
// other change draws as before.
TEST_F(AppCardHostTest, OnlyAValueTheDrawingReadDrawsTheCardAgain)
{
    install(json(R"({"schema": "merrowby/v0", "app": "reads", "name": "Reads", "permissions": ["net:example.com"],
        "state": {"shown": {"type": "number", "default": 1}, "hidden": {"type": "number", "default": 1},
                  "feed": {"type": "object"}},
        "sources": {"feed": {"fetch": "https://example.com/feed", "every": 60}},
        "cards": [{"id": "main", "layout": {"column": [{"text": "Shown {$shown}"},
                                                        {"text": "Count {$feed.n}"},
                                                        {"text": "Feed {$meta.feed.error}"}]}}]})"));
    std::unique_ptr<RunningApp> running = load(QStringLiteral("reads"));
    ASSERT_TRUE(running);
    ui::OffscreenView offscreen({.width = 420});
    AppCardHost host(offscreen.host(), *running, nullptr, windows, AppCardView{});
    offscreen.grab();
    const auto drawing = [&] { return &offscreen.host().element().node(); };
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    const view::Node* first = drawing();

    running->state().set(QStringLiteral("hidden"), 2);
    running->state().set(QStringLiteral("shown"), 1);
    running->state().set(QStringLiteral("feed"), JSONValue{{"n", JSONValue()}, {"other", 3}});
    running->sources().note(QStringLiteral("feed"), QStringLiteral("running"));
    settle();
    EXPECT_EQ(drawing(), first);

    running->state().set(QStringLiteral("shown"), 7);
    settle();
    EXPECT_NE(drawing(), first);
    EXPECT_TRUE(view::texts(offscreen.host().element()).contains(QStringLiteral("Shown 7")));

    const view::Node* second = drawing();
    running->state().set(QStringLiteral("feed"), JSONValue{{"n", 4}});
    settle();
    EXPECT_TRUE(view::texts(offscreen.host().element()).contains(QStringLiteral("Count 4")));
    const view::Node* third = drawing();
    EXPECT_NE(third, second);

    running->sources().note(QStringLiteral("feed"), QStringLiteral("error"), failed(QStringLiteral("Offline")));
    settle();
    EXPECT_TRUE(view::texts(offscreen.host().element()).contains(QStringLiteral("Feed Offline")));
    const view::Node* fourth = drawing();
    EXPECT_NE(fourth, third);

    // A change of the window draws whatever the values.
    host.setWindow(AppCardView{});
    settle();
    EXPECT_NE(drawing(), fourth);
}

// A card showing a source's status draws "running" only for a run that lasts: a quick one is never
// drawn running, one held open is once it has lasted a while, and its end is drawn at once.
TEST_F(AppCardHostTest, ARunIsDrawnRunningOnlyOnceItHasLasted)
{
    install(json(R"({"schema": "merrowby/v0", "app": "status", "name": "Status", "permissions": ["net:example.com"],
        "sources": {"feed": {"fetch": "https://example.com/feed", "every": 60}},
        "cards": [{"id": "main", "layout": {"column": [{"text": "Feed {$meta.feed.status}"}]}}]})"));
    std::unique_ptr<RunningApp> running = load(QStringLiteral("status"));
    ASSERT_TRUE(running);
    ui::OffscreenView offscreen({.width = 420});
    AppCardHost host(offscreen.host(), *running, nullptr, windows, AppCardView{});
    const auto drawing = [&] { return &offscreen.host().element().node(); };
    const auto shows = [&](const char* text) {
        return view::texts(offscreen.host().element()).contains(QLatin1String(text));
    };
    running->sources().note(QStringLiteral("feed"), QStringLiteral("ok"));
    ASSERT_TRUE(RuntimeFixture::spinUntil([&] { return shows("Feed ok"); }, 30000));
    const view::Node* first = drawing();

    // Begun and ended in one turn, twice over, and past the wait: nothing to draw.
    for (int i = 0; i < 2; ++i) {
        running->sources().note(QStringLiteral("feed"), QStringLiteral("running"));
        running->sources().note(QStringLiteral("feed"), QStringLiteral("ok"));
    }
    RuntimeFixture::spinUntil([] { return false; }, int(2 * SourceRunWait::after.count()));
    EXPECT_EQ(drawing(), first);
    // The status itself is kept at once; only its drawing waits.
    running->sources().note(QStringLiteral("feed"), QStringLiteral("running"));
    EXPECT_EQ(running->sources().meta().value(QStringLiteral("feed"))["status"], JSONValue("running"));
    QCoreApplication::processEvents();
    EXPECT_EQ(drawing(), first);
    ASSERT_TRUE(RuntimeFixture::spinUntil([&] { return shows("Feed running"); }, 30000));
    running->sources().note(QStringLiteral("feed"), QStringLiteral("error"), failed(QStringLiteral("Offline")));
    ASSERT_TRUE(RuntimeFixture::spinUntil([&] { return shows("Feed error"); }, 30000));
}

TEST_F(AppCardHostTest, AnOpenedCardIsDrawnInPlaceOfTheAppsOwnUntilItIsClosed)
{
    install(json(R"({"schema": "merrowby/v0", "app": "shelf", "name": "Shelf", "permissions": [],
        "state": {"title": {"type": "text", "default": "Dune"}},
        "actions": {
            "show": {"steps": [{"open_card": "detail", "args": {"title": "$title"}}]},
            "back": {"steps": [{"close_card": true}]}},
        "cards": [
            {"id": "home", "layout": {"column": [{"text": "On the shelf"}, {"button": "Show", "on": "show"}]}},
            {"id": "detail", "params": {"title": "text"},
             "layout": {"column": [{"text": "Reading {$params.title}"}, {"button": "Done", "on": "back"}]}}]})"));
    std::unique_ptr<RunningApp> running = load(QStringLiteral("shelf"));
    ASSERT_TRUE(running);
    const QScopeGuard forget([] { CardStacks::shared().reset(QStringLiteral("shelf")); });

    ui::OffscreenView offscreen({.width = 420});
    AppCardView window;
    AppCardHost host(offscreen.host(), *running, nullptr, windows, window);
    offscreen.grab();
    const auto shows = [&](const QString& text) { return view::texts(offscreen.host().element()).contains(text); };
    EXPECT_TRUE(shows(QStringLiteral("On the shelf")))
        << view::texts(offscreen.host().element()).join(u'|').toStdString();

    // The person's press runs open_card: the detail card is drawn with the value it was handed.
    view::Inspector home(AppCards::cardView(*running, nullptr, windows.cards, window));
    ASSERT_TRUE(home.press(QStringLiteral("Show")));
    RuntimeFixture::spinUntil([&] { return shows(QStringLiteral("Reading Dune")); });
    EXPECT_TRUE(shows(QStringLiteral("Reading Dune")));
    EXPECT_FALSE(shows(QStringLiteral("On the shelf")));
    EXPECT_EQ(CardStacks::shared().depth(QStringLiteral("shelf")), 1);
    EXPECT_TRUE(ui::writePng(offscreen.grab(), pngDir() + QStringLiteral("/shelf-detail.png")));

    // close_card from the opened card's own button goes back to the app's card.
    view::Inspector detail(AppCards::cardView(*running, nullptr, windows.cards, window));
    ASSERT_TRUE(detail.press(QStringLiteral("Done")));
    RuntimeFixture::spinUntil([&] { return shows(QStringLiteral("On the shelf")); });
    EXPECT_TRUE(shows(QStringLiteral("On the shelf")));
    EXPECT_EQ(CardStacks::shared().depth(QStringLiteral("shelf")), 0);

    // A run nobody clicked opens nothing.
    TestLoop::run([&] {
        return ActionRunner::run(QStringLiteral("show"), {}, *running->actions().host(Origin::timer(), false, 0, false),
                                 true);
    });
    EXPECT_EQ(CardStacks::shared().depth(QStringLiteral("shelf")), 0);
}

TEST_F(AppCardHostTest, NoticesAndTilesDrawnToPictures)
{
    // An app whose document fails validation shows its errors in place of the card.
    JSONValue broken = json(R"({"schema": "merrowby/v0", "app": "broken", "name": "Broken", "cards": [
        {"id": "main", "layout": {"column": [{"text": "Hi", "size": "enormous"}, {"button": "Go", "on": "nothing"}]}}]})");
    install(broken);
    std::unique_ptr<RunningApp> invalid = load(QStringLiteral("broken"));
    ASSERT_TRUE(invalid);
    ASSERT_FALSE(invalid->validation().ok);

    ui::OffscreenView offscreen({.width = 420});
    AppCardHost host(offscreen.host(), *invalid, nullptr, windows, AppCardView{});
    offscreen.grab();
    const QStringList texts = view::texts(offscreen.host().element());
    EXPECT_EQ(texts.mid(0, 2), QStringList({"Broken", "Needs update"}));
    ASSERT_GE(texts.size(), 3);
    EXPECT_TRUE(texts[2].contains(QStringLiteral(": ")));
    EXPECT_TRUE(ui::writePng(offscreen.grab(), pngDir() + QStringLiteral("/invalid-card.png")));

    // The same card view in dark, as a pop-out fills its window.
    install(water());
    std::unique_ptr<RunningApp> running = load(QStringLiteral("water"));
    ui::RenderOptions dark{.width = 480, .height = 420};
    dark.environment.colorScheme = view::ColorScheme::Dark;
    AppCardView popOut;
    popOut.fillsWindow = true;
    popOut.pinned = true;
    popOut.onTogglePin = [] {};
    popOut.onClose = [] {};
    EXPECT_TRUE(ui::writePng(ui::renderImage(AppCards::cardView(*running, nullptr, windows.cards, popOut), dark),
                             pngDir() + QStringLiteral("/water-popout-dark.png")));
}

TEST_F(AppCardHostTest, OutsideTextsAndFiftyTabsStayInsideTheCard)
{
    // A name with markup, a control character and 1,000 characters; fifty tabs.
    QString name = QStringLiteral("<b>Tea</b> & \u0007") + QString(1000, QLatin1Char('x'));
    JSONObject document{{QStringLiteral("name"), name}};
    JSONArray cards;
    AppCardView card;
    for (int i = 0; i < 50; ++i) {
        const QString id = QStringLiteral("c%1").arg(i);
        cards.push_back(
            JSONValue(JSONObject{{QStringLiteral("id"), id},
                                 {QStringLiteral("layout"), JSONValue(JSONObject{{QStringLiteral("text"), id}})}}));
        card.tabs.push_back({id, QStringLiteral("Tab %1").arg(i), std::nullopt});
    }
    document.insert(QStringLiteral("cards"), JSONValue(cards));
    card.app.id = QStringLiteral("many");
    card.app.valid = true;
    card.app.document = JSONValue(document);
    card.app.scope = Scope({}, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
    card.tabSelection = view::Binding<QString>::constant(QStringLiteral("c3"));
    card.cardID = QStringLiteral("c3");
    card.onClose = [] {};
    card.showsClose = true;

    ui::OffscreenView offscreen({.width = 420});
    offscreen.setView(card.body());
    const QImage image = offscreen.grab();
    EXPECT_TRUE(ui::writePng(image, pngDir() + QStringLiteral("/outside-texts.png")));
    EXPECT_LE(image.width(), 420 * image.devicePixelRatio() + 1);
    const QStringList texts = view::texts(offscreen.host().element());
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.front().startsWith(QStringLiteral("<b>Tea</b> & \uFFFD")));
    EXPECT_TRUE(texts.contains(QStringLiteral("c3")));
}

TEST_F(AppCardHostTest, LinksLeaveOnlyThroughTheAppsOpener)
{
    install(json(R"({"schema": "merrowby/v0", "app": "links", "name": "Links", "permissions": ["open:url"],
        "cards": [{"id": "main", "layout": {"text": "See https://example.com"}}]})"));
    auto opened = std::make_shared<QList<QUrl>>();
    services.openURL = [opened](QUrl url, std::function<void(bool)>) { opened->append(url); };
    std::unique_ptr<RunningApp> running = load(QStringLiteral("links"));
    ASSERT_TRUE(running);
    ASSERT_TRUE(running->actions().canRun());
    const AppHandlers handlers = AppCards::handlersFor(*running, nullptr, windows.cards);
    handlers.openURL(QUrl(QStringLiteral("https://example.com/a")));
    handlers.openURL(QUrl(QStringLiteral("file:///etc/passwd")));
    handlers.openURL(QUrl(QStringLiteral("javascript:alert(1)")));
    handlers.openURL(QUrl(QStringLiteral("https://user:secret@example.com/")));
    EXPECT_EQ(*opened, QList<QUrl>({QUrl(QStringLiteral("https://example.com/a"))}));
    EXPECT_TRUE(running->actions().errors().contains(QStringLiteral("open")));
    // The card detects links only for an app granted to open them.
    EXPECT_TRUE(AppCards::faceOf(*running, windows.cards).grants->granted.contains(QStringLiteral("open:url")));
}

TEST_F(AppCardHostTest, RemotePicturesLoadThroughTheRunningAppWhileItMayRun)
{
    Peer peer;
    ASSERT_TRUE(peer.ready());
    // The process's picture session trusts the peer's authority, as it trusts the system's.
    RemoteImages::session()->addCertificateAuthorities(peer.authority());
    peer.put(QStringLiteral("logo.png"), TestPictures::png(120, 60, Qt::green));
    const QString address = peer.url(QStringLiteral("/file/logo.png"));
    const QString document = QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "Gallery",
        "permissions": ["net:127.0.0.1"], "cards": [{"id": "main", "layout": {"column": [{"image": "%2"}]}}]})");
    install(json(document.arg(QStringLiteral("gallery"), address).toUtf8().constData()));
    std::unique_ptr<RunningApp> running = load(QStringLiteral("gallery"));
    ASSERT_TRUE(running && running->actions().canRun()) << running->validation().errors.size();

    const auto contextOf = [this](RunningApp& app) {
        AppCardContent content;
        content.app = AppCards::faceOf(app, windows.cards);
        content.handlers = AppCards::handlersFor(app, nullptr, windows.cards);
        return content.context(content.card(CardStacks::shared()));
    };
    const CardContext context = contextOf(*running);
    ASSERT_TRUE(context.remoteImage);
    const std::optional<RemoteImages::Picture> picture =
        TestLoop::run([&] { return context.remoteImage(address, 40); });
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image().size(), QSize(40, 20));
    EXPECT_EQ(QColor(picture->image().pixel(0, 0)), QColor(Qt::green));
    const QString cache = *store.tmpFolder(QStringLiteral("gallery")) + QStringLiteral("/images");
    EXPECT_TRUE(QFile::exists(RemoteImages::cacheFile(cache, address)));

    // A host it has no permission for: no picture, and the refusal is in the log with its origin.
    const QString elsewhere = peer.url(QStringLiteral("/file/logo.png"), false, QStringLiteral("localhost"));
    EXPECT_FALSE(TestLoop::run([&] { return context.remoteImage(elsewhere, 40); }));
    std::vector<JSONValue> denied;
    for (const JSONValue& record : store.events().read(QDateTime::currentDateTime()))
        if (record["type"] == JSONValue("permission.denied"))
            denied.push_back(record);
    ASSERT_EQ(denied.size(), 1u);
    EXPECT_EQ(denied[0]["app"], JSONValue("gallery"));
    EXPECT_EQ(denied[0]["via"], JSONValue("image"));

    // An app waiting for approval gets no loader in its card; an app without a store (a
    // preview) loads nothing.
    install(json(document.arg(QStringLiteral("waiting"), address).toUtf8().constData()), false);
    std::unique_ptr<RunningApp> waiting = load(QStringLiteral("waiting"));
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(waiting->actions().canRun());
    EXPECT_FALSE(contextOf(*waiting).remoteImage);
    RunningApp preview(running->document(), running->validation(), JSONObject(), std::nullopt, services);
    EXPECT_FALSE(TestLoop::run([&] { return preview.environment().loadImage(address, 40); }));
}

TEST_F(AppCardHostTest, MapTilesComeFromTheServerTheSettingsChoose)
{
    Peer peer;
    ASSERT_TRUE(peer.ready());
    RemoteImages::session()->addCertificateAuthorities(peer.authority());
    peer.put(QStringLiteral("tile-3-4-2.png"), TestPictures::png(256, 256, Qt::blue));
    // The user settings file of the test's own.
    QTemporaryDir config;
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // And its own cache folder, where fetched tiles are kept.
    const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(config.filePath(QStringLiteral("cache"))));
    const auto restore = qScopeGuard([&before, &cacheBefore] {
        for (const auto& [name, value] :
             {std::pair("XDG_CONFIG_HOME", before), std::pair("XDG_CACHE_HOME", cacheBefore)})
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
    });
    install(json(R"({"schema": "merrowby/v0", "app": "trips", "name": "Trips", "permissions": [],
        "state": {"secret_places": {"type": "list", "default": [{"lat": 52.2, "lng": 21.0, "label": "Home"}]}},
        "cards": [{"id": "main", "layout": {"map": "$secret_places"}}]})"));
    std::unique_ptr<RunningApp> running = load(QStringLiteral("trips"));
    ASSERT_TRUE(running);
    const auto contextOf = [this](RunningApp& app) {
        AppCardContent content;
        content.app = AppCards::faceOf(app, windows.cards);
        content.handlers = AppCards::handlersFor(app, nullptr, windows.cards);
        return content.context(content.card(CardStacks::shared()));
    };
    // Nothing chosen: OpenStreetMap's tiles; an empty address turns them off.
    EXPECT_TRUE(contextOf(*running).mapTile);
    QSettings(userSettingsPath(), QSettings::IniFormat).setValue(QStringLiteral("mapTiles"), QString());
    EXPECT_FALSE(contextOf(*running).mapTile);
    // A server that isn't https with the three numbers counts as none.
    QSettings(userSettingsPath(), QSettings::IniFormat)
        .setValue(QStringLiteral("mapTiles"), QStringLiteral("http://127.0.0.1/{z}/{x}/{y}.png"));
    EXPECT_FALSE(contextOf(*running).mapTile);

    QSettings(userSettingsPath(), QSettings::IniFormat)
        .setValue(QStringLiteral("mapTiles"), peer.url(QStringLiteral("/tile/{z}/{x}/{y}.png")));
    const CardContext context = contextOf(*running);
    ASSERT_TRUE(context.mapTile);
    const std::optional<QByteArray> tile = TestLoop::run([&] { return context.mapTile(3, 4, 2, CancelToken()); });
    EXPECT_EQ(tile, TestPictures::png(256, 256, Qt::blue));
    // The request held the tile's numbers and nothing of the app.
    const QList<QByteArray> requests = peer.tileRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].contains(R"("path": "/tile/3/4/2.png")")) << requests[0].constData();
    for (const char* word : {"trips", "Trips", "secret", "Home", "cookie", "referer"})
        EXPECT_FALSE(requests[0].toLower().contains(QByteArray(word).toLower())) << word;
}

TEST_F(AppCardHostTest, AMapCardDrawsTheChosenServersTilesUnderItsPlacesWithTheCredit)
{
    Peer peer;
    ASSERT_TRUE(peer.ready());
    RemoteImages::session()->addCertificateAuthorities(peer.authority());
    QTemporaryDir home;
    const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
    const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    const auto restore = qScopeGuard([&] {
        for (const auto& [name, value] :
             {std::pair("XDG_CONFIG_HOME", configBefore), std::pair("XDG_CACHE_HOME", cacheBefore)})
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
    });
    QSettings(userSettingsPath(), QSettings::IniFormat)
        .setValue(QStringLiteral("mapTiles"), peer.url(QStringLiteral("/tile/{z}/{x}/{y}.png")));
    install(json(R"({"schema": "merrowby/v0", "app": "walk", "name": "Walk", "permissions": [],
        "state": {"stops": {"type": "list", "default": [
            {"lat": 52.2297, "lng": 21.0122, "label": "Start"}, {"lat": 52.2400, "lng": 21.0300, "label": "Café"}]}},
        "cards": [{"id": "main", "layout": {"map": "$stops", "route": "$stops", "height": "xl"}}]})"));
    std::unique_ptr<RunningApp> running = load(QStringLiteral("walk"));
    ASSERT_TRUE(running);
    AppCardContent content;
    content.app = AppCards::faceOf(*running, windows.cards);
    content.handlers = AppCards::handlersFor(*running, nullptr, windows.cards);
    ui::OffscreenView offscreen({.width = 340, .background = QColor(Qt::white), .scale = 1});
    offscreen.setView(content.body());
    offscreen.grab();

    // The map asks for the tiles it shows; the server gets each a tile drawn with its numbers,
    // which answers the map the next time it asks.
    QStringList served;
    const auto serveAsked = [&] {
        for (const QByteArray& line : peer.tileRequests()) {
            const QString path = JSONValue::parse(line).value_or(JSONValue())["path"].plainText();
            const QStringList numbers = path.mid(QStringLiteral("/tile/").size()).chopped(4).split(u'/');
            if (numbers.size() != 3 || served.contains(path))
                continue;
            served << path;
            QImage tile(256, 256, QImage::Format_RGB32);
            tile.fill(QColor(0xcf, 0xe3, 0xc4));
            QPainter painter(&tile);
            painter.setPen(QPen(QColor(0x9a, 0xb0, 0x8e), 2));
            painter.drawRect(tile.rect());
            painter.drawLine(0, 128, 256, 128);
            painter.drawLine(128, 0, 128, 256);
            painter.drawText(tile.rect().adjusted(6, 6, 0, 0), Qt::AlignLeft | Qt::AlignTop, numbers.join(u'/'));
            painter.end();
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            tile.save(&buffer, "PNG");
            peer.put(QStringLiteral("tile-") + numbers.join(u'-') + QStringLiteral(".png"), bytes);
        }
    };
    QImage drawn;
    const QColor ground(0xcf, 0xe3, 0xc4);
    EXPECT_TRUE(TestLoop::spinUntil(
        [&] {
            serveAsked();
            drawn = offscreen.grab();
            const int middle = drawn.height() / 2;
            return drawn.pixelColor(30, middle) == ground && drawn.pixelColor(drawn.width() - 30, middle) == ground;
        },
        20000));
    EXPECT_FALSE(served.isEmpty());
    // Only the server the settings chose was asked, with the tiles' numbers alone.
    for (const QByteArray& line : peer.tileRequests())
        EXPECT_FALSE(line.contains("walk") || line.contains("Start")) << line.constData();
    if (!qEnvironmentVariableIsEmpty("MERROWBY_PNG_DIR")) // to look at
        drawn.save(qEnvironmentVariable("MERROWBY_PNG_DIR") + QStringLiteral("/map-card-tiles.png"));
}

TEST_F(AppCardHostTest, AScrollingCardIsFramedAtItsMeasuredHeightUpTo600Points)
{
    // A card of `lines` texts as the status menu's popover shows it: scrolling in its own height.
    const auto drawnHeight = [](int lines) {
        JSONArray texts;
        for (int i = 0; i < lines; ++i)
            texts.push_back(JSONValue(JSONObject{{QStringLiteral("text"), QStringLiteral("Line %1").arg(i)}}));
        AppFace app;
        app.id = QStringLiteral("tall");
        app.valid = true;
        app.hasStore = false;
        app.document = JSONValue(JSONObject{
            {QStringLiteral("cards"),
             JSONValue(JSONArray{JSONValue(JSONObject{
                 {QStringLiteral("layout"), JSONValue(JSONObject{{QStringLiteral("column"), JSONValue(texts)}})}})})}});
        app.scope = Scope({}, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
        AppCardContent content{app, {}};
        content.scrolls = true;
        ui::OffscreenView offscreen({.width = 340});
        offscreen.setView(content.body());
        offscreen.grab(); // measures the card, which frames it again on the next draw
        const QImage image = offscreen.grab();
        return image.height() / image.devicePixelRatio();
    };
    EXPECT_DOUBLE_EQ(drawnHeight(80), AppCardContent::maxScrollHeight);
    const double shortCard = drawnHeight(3);
    EXPECT_GT(shortCard, 20);
    EXPECT_LT(shortCard, AppCardContent::unmeasuredHeight);
}

TEST_F(AppCardHostTest, AnAccentStatusGlowsBehindTheCard)
{
    AppCardView card;
    card.app.id = QStringLiteral("glow");
    card.app.valid = true;
    card.app.document = json(R"({"name": "Brew", "style": {"accent": "#7A3FF2"},
        "views": {"menubar": {"label": "Brewing", "label_tone": "accent"}},
        "cards": [{"id": "main", "layout": {"column": [{"text": "Steeping"}, {"stat": "3:20", "label": "left"}]}}]})");
    card.app.scope = Scope({}, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
    for (const view::ColorScheme scheme : {view::ColorScheme::Light, view::ColorScheme::Dark}) {
        ui::RenderOptions options{.width = 420};
        options.environment.colorScheme = scheme;
        const QImage image = ui::renderImage(card.body(), options);
        const bool dark = scheme == view::ColorScheme::Dark;
        EXPECT_TRUE(
            ui::writePng(image, pngDir() + (dark ? QStringLiteral("/glow-dark.png") : QStringLiteral("/glow.png"))));
        // Purple near the top left, where the glow is strongest; plain window colour at the far corner.
        const QColor nearTop = image.pixelColor(int(0.3 * image.width()), 2);
        const QColor corner = image.pixelColor(image.width() - 2, image.height() - 2);
        EXPECT_GT(nearTop.blue() - nearTop.green(), corner.blue() - corner.green() + 5) << (dark ? "dark" : "light");
    }
}

} // namespace
} // namespace merrowby
