/*
 * Checks how a device catches up on relay events, and how devices, stored keys and site addresses
 * are read. A pass takes the events in order, hands over those the map of delivered sequences
 * doesn't already cover, and moves the cursor up to the first one held back. Cursor and map belong
 * together: the next fetch starts at the cursor and so can bring events again, and the map keeps
 * these from being handed over twice. The later tests turn profile JSON, settings and URLs into
 * values.
 */
#include "core/messaging/RelayDevices.h"
#include "tests/core/TestJson.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace merrowby {

namespace {

using TestJson::json;

Relay::Event event(const char* app, const char* inbox, std::int64_t sequence)
{
    Relay::Event one;
    one.appID = QString::fromUtf8(app);
    one.inbox = QString::fromUtf8(inbox);
    one.sequence = sequence;
    return one;
}

TEST(RelayDevicesTest, CatchUpDeliversEachOnceAndHoldsTheCursorAtTheFirstRefusal)
{
    // delivered maps a route, written app/inbox, to the highest sequence that went through; after
    // is the same map once the pass is done. The sequences in refuse are answered with status, and
    // deliveredSequences has them too, since it lists the calls made.
    struct Case {
        const char* name;
        std::vector<Relay::Event> events;
        std::int64_t cursor;
        Relay::Delivered delivered;
        std::set<std::int64_t> refuse;
        int status; // what a refused delivery answers
        std::vector<std::int64_t> deliveredSequences;
        std::int64_t newCursor;
        Relay::Delivered after;
    };
    // In the rate-limited case 7 gets 429, so route a/in is left for this pass and 9 isn't even
    // tried, while 8 goes through on b/in; the cursor stays at 6 so that 7 and 9 come again. With
    // 409 on 4, 5 is still handed over, but the cursor stops at 3. A 500 holds nothing back: the
    // event is marked as delivered and the cursor moves past it.
    const Case cases[] = {
        {"already delivered ones count for the cursor",
         {event("a", "in", 4), event("a", "in", 5), event("a", "in", 6)},
         3,
         {{"a/in", 5}},
         {},
         0,
         {6},
         6,
         {{"a/in", 6}}},
        {"a rate-limited route is skipped for the pass, others go on",
         {event("a", "in", 7), event("b", "in", 8), event("a", "in", 9)},
         6,
         {},
         {7},
         429,
         {7, 8},
         6,
         {{"b/in", 8}}},
        {"an event that must wait holds the cursor for later routes too",
         {event("a", "in", 3), event("b", "in", 4), event("c", "in", 5)},
         2,
         {},
         {4},
         409,
         {3, 4, 5},
         3,
         {{"a/in", 3}, {"c/in", 5}}},
        {"other statuses count as delivered", {event("a", "in", 3)}, 1, {}, {3}, 500, {3}, 3, {{"a/in", 3}}},
        {"routes differ by inbox",
         {event("a", "x", 2), event("a", "y", 2)},
         0,
         {{"a/x", 2}},
         {},
         0,
         {2},
         2,
         {{"a/x", 2}, {"a/y", 2}}},
        {"no events keep the stored cursor", {}, 41, {}, {}, 0, {}, 41, {}},
        {"the cursor never goes back", {event("a", "in", 2)}, 9, {}, {}, 0, {2}, 9, {{"a/in", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Relay::Delivered delivered = c.delivered;
        std::vector<std::int64_t> seen;
        // Noted before the answer, so a refused event shows up in seen. An empty answer means
        // delivered.
        const std::int64_t cursor = Relay::catchUp(c.events, c.cursor, delivered, [&](const Relay::Event& one) {
            seen.push_back(one.sequence);
            return c.refuse.contains(one.sequence) ? std::optional<int>(c.status) : std::nullopt;
        });
        EXPECT_EQ(seen, c.deliveredSequences);
        EXPECT_EQ(cursor, c.newCursor);
        EXPECT_EQ(delivered, c.after);
    }
}

TEST(RelayDevicesTest, ACatchUpAfterARefusalDeliversTheRestWithoutRepeats)
{
    // The refused event and everything after it come back in the next fetch; only the refused
    // one is delivered then.
    const std::vector<Relay::Event> all{event("a", "in", 7), event("b", "in", 8), event("a", "in", 9)};
    Relay::Delivered delivered;
    std::vector<std::int64_t> seen;
    bool limited = true;
    const Relay::Deliver deliver = [&](const Relay::Event& one) {
        seen.push_back(one.sequence);
        return limited && one.sequence == 7 ? std::optional<int>(429) : std::nullopt;
    };
    // 7 is refused, 8 goes through, 9 waits behind 7: the cursor stays at 6 and the map holds b/in
    // at 8.
    std::int64_t cursor = Relay::catchUp(all, 6, delivered, deliver);
    limited = false;
    std::vector<Relay::Event> again;
    for (const Relay::Event& one : all)
        if (one.sequence > cursor)
            again.push_back(one);
    // The fetch past 6 brings 7, 8 and 9. The map from the first pass must be handed in again: it
    // is what skips 8, after which the cursor can reach 9.
    cursor = Relay::catchUp(again, cursor, delivered, deliver);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{7, 8, 7, 9}));
    EXPECT_EQ(cursor, 9);
}

// A pass cut short (the program quits or crashes inside a delivery) resumes from what was kept
// after each event that went through: nothing is delivered twice and nothing is lost, with or
// without an inbox held back by a refusal before the cut.
TEST(RelayDevicesTest, AnInterruptedCatchUpResumesFromWhatWasKeptAfterEachEvent)
{
    struct Cut {};
    struct Case {
        const char* name;
        std::set<std::int64_t> refuseOnce; // answered 429 the first time they come
        std::int64_t cutAt;                // the delivery that never returns
    };
    // Take the third case: 1 and 3 go through, 2 gets 429, and 4 throws. Kept are cursor 1 and
    // a/in at 3, so the next pass fetches from 2 on, delivers 2, skips 3 and goes on with 4, 5 and
    // 6.
    const Case cases[] = {
        {"cut in the middle", {}, 4},
        {"cut at the first", {}, 1},
        {"cut after an inbox was held back", {2}, 4},
        {"cut at the last", {3}, 6},
    };
    const std::vector<Relay::Event> all{event("a", "in", 1), event("b", "in", 2), event("a", "in", 3),
                                        event("a", "in", 4), event("b", "in", 5), event("c", "in", 6)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t keptCursor = 0;
        Relay::Delivered keptMap;
        int writes = 0;
        const Relay::Settled keep = [&](std::int64_t cursor, const Relay::Delivered& delivered) {
            keptCursor = cursor;
            keptMap = delivered;
            ++writes;
        };
        std::map<std::int64_t, int> handed; // deliveries that went through, by sequence
        std::set<std::int64_t> refused;
        bool cut = false;
        const Relay::Deliver deliver = [&](const Relay::Event& one) -> std::optional<int> {
            // Comes before the count, so the cut event isn't taken as delivered, and happens once,
            // so a later pass can hand it over.
            if (!cut && one.sequence == c.cutAt) {
                cut = true;
                throw Cut{};
            }
            // insert() reports true the first time a sequence goes in, so the refusal comes once.
            if (c.refuseOnce.contains(one.sequence) && refused.insert(one.sequence).second)
                return 429;
            ++handed[one.sequence];
            return std::nullopt;
        };
        Relay::Delivered working;
        EXPECT_THROW(Relay::catchUp(all, 0, working, deliver, keep), Cut);
        // One write for each event that went through, and none for a refusal. The working map
        // isn't used after this, as a crash would lose it.
        EXPECT_EQ(writes, int(handed.size()));
        // Each later pass starts from what was kept, as the next launch would.
        for (int pass = 0; pass < 3; ++pass) {
            std::vector<Relay::Event> after;
            for (const Relay::Event& one : all)
                if (one.sequence > keptCursor)
                    after.push_back(one);
            // The pass changes its map in place while keep writes keptMap, so it gets a copy.
            Relay::Delivered map = keptMap;
            keptCursor = Relay::catchUp(after, keptCursor, map, deliver, keep);
            keptMap = map;
        }
        EXPECT_EQ(keptCursor, 6);
        // A lost event would read as 0 here, since operator[] adds a missing entry.
        for (const Relay::Event& one : all)
            EXPECT_EQ(handed[one.sequence], 1) << "event " << one.sequence;
    }
}

TEST(RelayDevicesTest, DevicesReadFromTheProfileWithLabelsSymbolsAndOptions)
{
    // Of five entries three are devices: the one without a name and the bare text are passed over.
    // The id with uppercase letters isn't taken, but its device stays, without an id.
    const JSONValue profile = json(R"({"others": [
        {"name": "Ana's iPhone 15", "public_id": "dev_7k2m9q"},
        {"name": "Studio Mac-Mini", "public_id": "dev_7K2M9Q"},
        {"public_id": "dev_abcdef"},
        "laptop",
        {"name": "MacBook Pro", "public_id": "dev_abcdef", "paired": true}]})");
    const std::vector<Relay::Device> devices = Relay::others(profile);
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0], (Relay::Device{"Ana's iPhone 15", "dev_7k2m9q"}));
    EXPECT_EQ(devices[1], (Relay::Device{"Studio Mac-Mini", std::nullopt}));
    EXPECT_EQ(devices[0].label(), QStringLiteral("Ana's iPhone 15 · dev_7k2m9q"));
    EXPECT_EQ(devices[1].label(), QStringLiteral("Studio Mac-Mini"));
    // A device without an id has no value to offer, so three devices give two options.
    EXPECT_EQ(Relay::options(devices), json(R"([{"label": "Ana's iPhone 15", "value": "dev_7k2m9q"},
                       {"label": "MacBook Pro", "value": "dev_abcdef"}])"));
    EXPECT_TRUE(Relay::others(json(R"({"others": {"name": "x"}})")).empty());
    EXPECT_TRUE(Relay::others(json(R"([])")).empty());
    EXPECT_EQ(Relay::device(std::nullopt), std::nullopt);
    EXPECT_EQ(Relay::device(json(R"({"name": 3})")), std::nullopt);

    // Whole words decide, in either case: "iPhone-case" holds the word iphone, but "iphones" and
    // "macmini" match nothing and get the laptop, as does an empty name.
    const std::pair<const char*, const char*> symbols[] = {
        {"build box (CLI)", "terminal"},   {"Ana's iPhone 15", "iphone"},
        {"iPhone-case laptop", "iphone"},  {"Kitchen iPad", "ipad"},
        {"iMac", "desktopcomputer"},       {"Studio Mac-Mini", "desktopcomputer"},
        {"Mac Pro", "desktopcomputer"},    {"my mac studio!", "desktopcomputer"},
        {"MacBook Pro", "laptopcomputer"}, {"iphones and ipads", "laptopcomputer"},
        {"macmini", "laptopcomputer"},     {"", "laptopcomputer"},
    };
    for (const auto& [name, symbol] : symbols)
        EXPECT_EQ((Relay::Device{QString::fromUtf8(name), std::nullopt}).symbol(), QString::fromUtf8(symbol)) << name;
}

TEST(RelayDevicesTest, TheRememberedDeviceBelongsToItsMachine)
{
    EXPECT_EQ(Relay::lastDeviceKey("relay.example"), QStringLiteral("relayLastDevice.relay.example"));
    EXPECT_EQ(Relay::lastDeviceValue("dev_7k2m9q", QStringLiteral("M1")), QStringLiteral("M1 dev_7k2m9q"));
    EXPECT_EQ(Relay::lastDeviceValue("dev_7k2m9q", std::nullopt), QStringLiteral("dev_7k2m9q"));
    struct Case {
        std::optional<QString> stored;
        std::optional<QString> machine;
        std::optional<QString> id;
    };
    // The stored text splits at its first space into machine and id, and the machine must equal
    // the caller's, none matching none. So " dev_7k2m9q" has an empty machine and reads for a
    // caller without one, and a second space stays in the id.
    const Case cases[] = {
        {"M1 dev_7k2m9q", "M1", "dev_7k2m9q"},
        {"M1 dev_7k2m9q", "M2", std::nullopt},
        {"M1 dev_7k2m9q", std::nullopt, std::nullopt},
        {"dev_7k2m9q", std::nullopt, "dev_7k2m9q"},
        {"dev_7k2m9q", "M1", std::nullopt},
        {"M1 dev_7k2m9q extra", "M1", "dev_7k2m9q extra"},
        {" dev_7k2m9q", std::nullopt, "dev_7k2m9q"},
        {"", std::nullopt, std::nullopt},
        {std::nullopt, "M1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Relay::lastDevice(c.stored, c.machine), c.id)
            << c.stored.value_or("-").toStdString() << " / " << c.machine.value_or("-").toStdString();
}

TEST(RelayDevicesTest, TheLegacyCursorMovesOnceToItsHostWithoutOverwriting)
{
    // Declared before the settings so it outlives them: QSettings writes pending changes to its
    // file as it is destroyed.
    QTemporaryDir dir;
    QSettings defaults(dir.filePath("defaults.ini"), QSettings::IniFormat);
    defaults.setValue("relayCursor", 12);
    defaults.setValue("relayDelivered", QVariantMap{{"a/in", 12}});
    defaults.setValue("relayCursor.site.example", 30);
    // The host's own cursor of 30 stands against the old 12, while the delivered map, which the
    // host lacks, moves over. Both old keys go either way, so the second call, for another host,
    // finds nothing to move.
    Relay::moveLegacyCursor("site.example", defaults);
    EXPECT_EQ(defaults.value("relayCursor.site.example").toLongLong(), 30);
    EXPECT_EQ(defaults.value("relayDelivered.site.example").toMap(), (QVariantMap{{"a/in", 12}}));
    EXPECT_FALSE(defaults.contains("relayCursor"));
    EXPECT_FALSE(defaults.contains("relayDelivered"));
    Relay::moveLegacyCursor("other.example", defaults);
    EXPECT_FALSE(defaults.contains("relayCursor.other.example"));
    EXPECT_EQ(Relay::cursorKey(Relay::cursorName, "h"), QStringLiteral("relayCursor.h"));
}

TEST(RelayDevicesTest, SiteBasesPutTheirPrefixOnNamedHostsOnly)
{
    struct Case {
        const char* site;
        const char* app;
        const char* api;
    };
    // The path goes; port and query stay. An app or api prefix already there is replaced rather
    // than added to, and a host that is an IP address gets none.
    const Case cases[] = {
        {"https://merrowby.example/some/path?q=1", "https://app.merrowby.example/?q=1",
         "https://api.merrowby.example/?q=1"},
        {"https://app.merrowby.example", "https://app.merrowby.example/", "https://api.merrowby.example/"},
        {"https://api.merrowby.example:8443/x", "https://app.merrowby.example:8443/",
         "https://api.merrowby.example:8443/"},
        {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
        {"http://[::1]:8080/x", "http://[::1]:8080/", "http://[::1]:8080/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site);
        EXPECT_EQ(Relay::appBase(QUrl(c.site)).toString(), QString::fromUtf8(c.app));
        EXPECT_EQ(Relay::apiBase(QUrl(c.site)).toString(), QString::fromUtf8(c.api));
    }
    EXPECT_EQ(Relay::accountPage(QUrl("https://merrowby.example")).toString(),
              QStringLiteral("https://app.merrowby.example/settings/profile"));
}

} // namespace
} // namespace merrowby
