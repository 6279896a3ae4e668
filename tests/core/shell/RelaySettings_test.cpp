/*
 * Draws the relay pane and the device list from a hand-filled RelayAccount and compares the texts,
 * symbols and tooltips that come out. Both views are plain structs, so a test reaches the next
 * state by changing the account and calling body() again. Presses end in callbacks that count or
 * record, which shows what a button would have done without any network. Disconnecting can go
 * through a coroutine that asks a question, so that test also needs an application and a spinning
 * event loop.
 */
#include "core/shell/RelaySettings.h"
#include "core/view/Inspect.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

using view::Inspector;

const QUrl site(QStringLiteral("https://relay.example.org"));

RelayAccount connected()
{
    RelayAccount account;
    account.isConnected = true;
    account.site = site;
    return account;
}

// One flag sets both on and paired, so me(true) is a paired profile, with an empty set of paired
// others unless one is given.
E2ESync::Me me(bool on, QSet<QString> pairedOthers = {})
{
    E2ESync::Me state;
    state.publicID = QStringLiteral("dev_se2f3z");
    state.name = QStringLiteral("Desk");
    state.on = on;
    state.paired = on;
    state.pairedOthers = std::move(pairedOthers);
    return state;
}

// The tooltips of the views under the root, in order.
QStringList helps(const view::Element& root)
{
    QStringList found;
    // modifier() can be null, so it is tested before the variant is looked at; the std::get below
    // then only sees elements that hold a Help.
    for (const view::Element* element : view::findAll(root, [](const view::Element& e) {
             return e.modifier() && std::holds_alternative<view::mod::Help>(*e.modifier());
         }))
        found << std::get<view::mod::Help>(*element->modifier()).text;
    return found;
}

TEST(RelaySettingsTest, NotConnectedNamesTheSiteShowsTheProblemAndConnects)
{
    int connects = 0;
    RelayAccount account;
    account.site = site;
    // The relay's sentence is shown as it came, even one holding backticks.
    account.problem = QStringLiteral("The site can't be reached: run `ping relay.example.org`.");
    // The four callbacks are, in order: connect, disconnect, open a page, ask a question. Those
    // left empty belong to buttons this test doesn't press.
    RelaySettings settings{account, [&] { ++connects; }, {}, {}, {}};
    Inspector named(settings.body());
    EXPECT_EQ(named.texts(),
              QStringList({"Connect this computer to relay.example.org to give apps' inboxes public URLs: "
                           "your server or shop pushes data to them from anywhere.",
                           "The site can't be reached: run `ping relay.example.org`.", "Connect to Merrowby…"}));
    EXPECT_TRUE(named.press("Connect to Merrowby…"));
    EXPECT_EQ(connects, 1);

    // A site address without a host names "the site", and the connected value is empty.
    settings.relay = RelayAccount{};
    settings.relay.site = QUrl(QStringLiteral("file:///nowhere"));
    EXPECT_TRUE(Inspector(settings.body()).texts().first().startsWith("Connect this computer to the site to give"));
    settings.relay.isConnected = true;
    EXPECT_EQ(Inspector(settings.body()).texts().mid(0, 2), QStringList({"Connected", ""}));
}

TEST(RelaySettingsTest, ConnectedShowsHostPlanPushesAndOpensTheDevicePage)
{
    const QDateTime ends(QDate(2027, 3, 4), QTime(12, 0), QTimeZone::utc());
    struct Case {
        const char* name;
        std::optional<Plan> plan;
        bool realtime;
        QStringList rows;
    };
    // The end date shows up in no row: a lifetime plan gives its title alone and a beta plan adds
    // "free during the beta". Without a plan the whole Plan row is missing. The realtime flag
    // alone decides between "Live (WebSocket)" and polling.
    const Case cases[] = {
        {"no plan yet",
         std::nullopt,
         false,
         {"Connected", "relay.example.org", "Pushes arrive", "Within a minute (polling)"}},
        {"lifetime with an end date",
         Plan{"life", "Lifetime", true, ends, false, false, 0, std::nullopt},
         true,
         {"Connected", "relay.example.org", "Plan", "Lifetime", "Pushes arrive", "Live (WebSocket)"}},
        {"beta, whatever its end",
         Plan{"beta", "Beta", false, ends, true, false, 0, std::nullopt},
         false,
         {"Connected", "relay.example.org", "Plan", "Beta, free during the beta", "Pushes arrive",
          "Within a minute (polling)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RelayAccount account = connected();
        account.plan = c.plan;
        account.realtime = c.realtime;
        // Locale and time zone are given, so the settings of the machine running the test can't
        // change the rows.
        RelaySettings settings{account, {}, {}, {}, {}, QLocale(QLocale::English), QTimeZone::utc()};
        QStringList expected = c.rows;
        expected << "Devices & Inboxes on the Site"
                 << "Disconnect";
        EXPECT_EQ(Inspector(settings.body()).texts(), expected);
    }

    std::vector<QUrl> opened;
    RelaySettings settings{connected(), {}, {}, [&](const QUrl& url) { opened.push_back(url); }, {}};
    Inspector(settings.body()).press("Devices & Inboxes on the Site");
    // A named host gets "app." in front and the path becomes /devices, so relay.example.org opens
    // app.relay.example.org/devices.
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl(QStringLiteral("https://app.relay.example.org/devices"))});
    // An address as the site keeps its host and port.
    EXPECT_EQ(RelaySettings::devicesPage(QUrl(QStringLiteral("http://127.0.0.1:8123"))),
              QUrl(QStringLiteral("http://127.0.0.1:8123/devices")));
}

TEST(RelaySettingsTest, DisconnectAsksFirstOnlyWhileThisComputerIsEncrypted)
{
    struct Case {
        const char* name;
        bool encrypted;
        // An index into the alert's buttons: 0 is "Disconnect", 1 is "Cancel", and empty means the
        // alert was closed without a choice. Only 0 may disconnect.
        std::optional<int> answer;
        int questions;
        int disconnects;
    };
    const Case cases[] = {
        {"not encrypted: at once", false, std::nullopt, 0, 1},
        {"encrypted, confirmed", true, 0, 1, 1},
        {"encrypted, cancelled", true, 1, 1, 0},
        {"encrypted, closed unanswered", true, std::nullopt, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int questions = 0, disconnects = 0;
        std::optional<ConnectionsAlert> asked;
        RelayAccount account = connected();
        account.encrypted = c.encrypted;
        // A problem sentence doesn't stand in the way.
        account.problem = QStringLiteral("Reconnecting");
        const std::optional<int> answer = c.answer;
        RelaySettings settings{account,
                               {},
                               [&] { ++disconnects; },
                               {},
                               [&, answer](ConnectionsAlert alert, CancelToken) -> QCoro::Task<std::optional<int>> {
                                   // Captures of a coroutine lambda live in the closure, not in
                                   // the coroutine frame, so the closure would have to outlast any
                                   // suspension. With no co_await in it, this body runs straight
                                   // through to co_return.
                                   ++questions;
                                   asked = alert;
                                   co_return answer;
                               }};
        // The application has to be there before the press, because the wait after it spins an
        // event loop.
        TestLoop::ensureApp();
        Inspector(settings.body()).press("Disconnect");
        // Where no question is expected the condition holds from the start, so the unencrypted
        // case relies on the press itself having disconnected.
        ASSERT_TRUE(TestLoop::spinUntil([&] { return questions == c.questions; }, 30000));
        EXPECT_EQ(disconnects, c.disconnects);
        // Stays empty in the unencrypted case, where no alert is ever built.
        if (asked) {
            EXPECT_EQ(asked->buttons, QStringList({"Disconnect", "Cancel"}));
            EXPECT_TRUE(asked->destructive);
        }
    }
}

TEST(DeviceListSettingsTest, ThisComputerComesFirstAndOthersCarryBadgesOnlyOnAPairedComputer)
{
    const Relay::Device phone{QStringLiteral("Anna's iPhone"), QStringLiteral("dev_ph2n3x")};
    const Relay::Device cli{QStringLiteral("build box (CLI)"), QStringLiteral("dev_c2x9bz")};
    // Without an id a device gets no second line, a tooltip of its name alone, and no badge even
    // on a paired computer, as there is nothing to look up among the paired ids.
    const Relay::Device nameless{QStringLiteral("Old tablet"), std::nullopt};

    RelayAccount account = connected();
    account.otherDevices = {phone, cli, nameless};
    int addRows = 0;
    DeviceListSettings list{account, [&] {
                                ++addRows;
                                return view::text(QStringLiteral("[add]"));
                            }};
    // This computer's name unknown while others are known: straight to the others.
    Inspector first(list.body());
    EXPECT_EQ(first.texts(),
              QStringList({"Anna's iPhone", "dev_ph2n3x", "build box (CLI)", "dev_c2x9bz", "Old tablet", "[add]"}));
    // The symbol follows from the little a device carries, its name and id: the phone and the CLI
    // get their own, and the tablet falls back to the laptop.
    EXPECT_EQ(first.symbols(), QStringList({"iphone", "terminal", "laptopcomputer"}));
    // The tooltip is the label: a device without an id is its name alone.
    EXPECT_EQ(helps(first.root()),
              QStringList({"Anna's iPhone · dev_ph2n3x", "build box (CLI) · dev_c2x9bz", "Old tablet"}));
    // Texts, symbols and tooltips were all read from one drawing, so one body() call must build
    // the add row exactly once.
    EXPECT_EQ(addRows, 1);

    // Nothing known yet: the reading line, then the add row.
    list.relay.otherDevices.clear();
    EXPECT_EQ(Inspector(list.body()).texts(), QStringList({"Reading your devices from the site…", "[add]"}));

    struct Case {
        const char* name;
        std::optional<E2ESync::Me> e2e;
        bool encrypted;
        QStringList badges; // of this computer, the phone, the CLI, the tablet without id
    };
    // The other devices get badges only when there is a profile and the account counts as
    // encrypted. me(true) without the flag shows none, and neither does the flag without a
    // profile. In the last case the phone is in the paired set, the CLI isn't, and the tablet has
    // no id.
    const Case cases[] = {
        {"encryption off", me(false), false, {"This computer"}},
        {"on, this computer not paired", me(true), false, {"This computer"}},
        {"profile unknown", std::nullopt, true, {"This computer"}},
        {"on and paired", me(true, {QStringLiteral("dev_ph2n3x")}), true, {"This computer", "Paired", "Not paired"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every field is set anew in each round, since all cases share one list and the step above
        // emptied the other devices. With its name known, this computer now has a row, and it
        // comes first.
        list.relay.deviceName = QStringLiteral("Desk");
        list.relay.deviceID = QStringLiteral("dev_se2f3z");
        list.relay.otherDevices = {phone, cli, nameless};
        list.relay.e2e = c.e2e;
        list.relay.encrypted = c.encrypted;
        QStringList shown = Inspector(list.body()).texts();
        QStringList badges;
        for (const QString& text : shown)
            if (text == "This computer" || text == "Paired" || text == "Not paired")
                badges << text;
        EXPECT_EQ(badges, c.badges);
        EXPECT_EQ(shown.first(), "Desk");
    }
}

} // namespace
} // namespace merrowby
