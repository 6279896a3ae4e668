/*
 * Calls the inbox rules directly, with JSON documents, bodies and times given by the tests, and
 * compares the results. It goes from finding declared inboxes, through reading a body and storing
 * it by select or push, to the rate limiter, the rules for ports and the shell line that forwards
 * hooks. No socket is opened, and time is passed in as an argument, so results don't depend on the
 * machine's clock. Only the hook test starts a process, a shell with a temporary home folder.
 */
#include "core/messaging/Inbox.h"
#include "tests/core/TestJson.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

const QString macos = QStringLiteral("macos");
// The 900 milliseconds show the rounding: a time rounded to the nearest second would end in 1
// instead of 0.
const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'900, QTimeZone::utc());

// Receives a body at the fixed time, with the source written as JSON text. Leaving out `current`
// stands for an inbox that holds nothing yet.
JSONValue received(const char* body, const char* source, std::optional<JSONValue> current = std::nullopt)
{
    return Inbox::receive(QByteArray(body), json(source), current, now);
}

TEST(InboxTest, InboxSourcesAreFoundByKeyOnTheirPlatform)
{
    // The keys are out of order on purpose, since the result is sorted by key. A number as inbox,
    // a source without one and a source that isn't an object are passed over without spoiling the
    // others.
    const JSONValue document = json(R"({"sources": {
        "zeta": {"inbox": "z"}, "alpha": {"inbox": "a", "mode": "push"}, "phone": {"inbox": "p", "platforms": ["ios"]},
        "count": {"inbox": 3}, "clock": {"every": "1m"}, "empty": {}, "listed": "inbox"}})");
    // A source without a platform list counts on both platforms asked for here, while "phone"
    // appears only for the one it names.
    EXPECT_EQ(Inbox::inboxes(document, macos), (std::vector<Inbox::Declared>{{"alpha", "a"}, {"zeta", "z"}}));
    EXPECT_EQ(Inbox::inboxes(document, QStringLiteral("ios")),
              (std::vector<Inbox::Declared>{{"alpha", "a"}, {"phone", "p"}, {"zeta", "z"}}));
    EXPECT_TRUE(Inbox::inboxes(json(R"({"sources": []})"), macos).empty());
    EXPECT_EQ(Inbox::name(json(R"({"inbox": "in"})")), QStringLiteral("in"));
    // A null name is no name, the same as a missing one.
    EXPECT_EQ(Inbox::name(json(R"({"inbox": null})")), std::nullopt);
}

TEST(InboxTest, BodiesReadAsJSONElseTrimmedText)
{
    struct Case {
        QByteArray body;
        JSONValue value;
    };
    // Valid JSON keeps its type, so 42 is a number and the quoted word loses its quotes. Anything
    // else becomes text with the space around it removed: "{broken" stays as written, an empty
    // body is an empty text, and a byte that isn't valid UTF-8 becomes the replacement character.
    const Case cases[] = {
        {"{\"a\": [1, 2]}", json(R"({"a": [1, 2]})")},
        {"42", JSONValue(42)},
        {"\"quoted\"", JSONValue("quoted")},
        {"done\n", JSONValue("done")},
        {"  two words \r\n", JSONValue("two words")},
        {"", JSONValue("")},
        {"{broken", JSONValue("{broken")},
        {QByteArray("bad \xff byte"), JSONValue(QStringLiteral("bad \uFFFD byte"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        EXPECT_EQ(Inbox::payload(c.body), c.value);
        // With neither a mode nor a select, the new value takes the place of the old one.
        EXPECT_EQ(Inbox::receive(c.body, json("{\"inbox\": \"in\"}"), JSONValue("old"), now), c.value);
    }
}

TEST(InboxTest, SelectKeepsTheValueAtAPathWithTheTimeItCame)
{
    struct Case {
        const char* select;
        const char* body;
        const char* kept;
    };
    // The last part of the path names the kept value, so "tool.name" is stored under "name". A
    // path that leads nowhere, including the index -1, stores null rather than dropping the event.
    // The selects "" and ".." have no parts to follow and keep the whole body under the select
    // itself.
    const Case cases[] = {
        {"message", R"({"message": "hi", "x": 1})", R"({"message": "hi", "received": 1700000000})"},
        {"tool.name", R"({"tool": {"name": "grep"}})", R"({"name": "grep", "received": 1700000000})"},
        {"items.0", R"({"items": ["first", "second"]})", R"({"0": "first", "received": 1700000000})"},
        {"items.-1", R"({"items": ["first"]})", R"({"-1": null, "received": 1700000000})"},
        {"missing.path", R"({"a": 1})", R"({"path": null, "received": 1700000000})"},
        {"", R"({"a": 1})", R"({"": {"a": 1}, "received": 1700000000})"},
        {"..", R"([1])", R"({"..": [1], "received": 1700000000})"},
        {"text", "plain words", R"({"text": null, "received": 1700000000})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        const JSONValue source{{QStringLiteral("inbox"), "in"}, {QStringLiteral("select"), c.select}};
        EXPECT_EQ(Inbox::receive(QByteArray(c.body), source, std::nullopt, now), json(c.kept));
    }
    // A select that isn't a text is ignored.
    EXPECT_EQ(received(R"({"a": 1})", R"({"inbox": "in", "select": 3})"), json(R"({"a": 1})"));
    // Whole seconds, rounded down also before 1970.
    EXPECT_EQ(Inbox::receive("{}", json(R"({"inbox": "in", "select": "a"})"), std::nullopt,
                             QDateTime::fromMSecsSinceEpoch(-1500, QTimeZone::utc()))[QStringLiteral("received")],
              JSONValue(-2));
}

TEST(InboxTest, PushKeepsTheNewestEventsFirst)
{
    const JSONValue three = json(R"([1, 2, 3])");
    struct Case {
        const char* source;
        std::optional<JSONValue> current;
        const char* result;
    };
    // The new event goes in front and the list is then cut: 9 before [1, 2, 3] with a maximum of 3
    // gives [9, 1, 2]. A stored value that isn't an array is dropped. 0 and -5 keep nothing, while
    // -9e18, a fraction or a text count as no maximum, so all four stay. The mode is matched by
    // case, so "Push" replaces the value like "last" does.
    const Case cases[] = {
        {R"({"inbox": "in", "mode": "push", "max": 3})", three, R"([9, 1, 2])"},
        {R"({"inbox": "in", "mode": "push", "max": 3})", JSONValue("text"), R"([9])"},
        {R"({"inbox": "in", "mode": "push"})", std::nullopt, R"([9])"},
        {R"({"inbox": "in", "mode": "push", "max": 0})", three, R"([])"},
        {R"({"inbox": "in", "mode": "push", "max": -5})", three, R"([])"},
        {R"({"inbox": "in", "mode": "push", "max": -9e18})", three, R"([9, 1, 2, 3])"},
        {R"({"inbox": "in", "mode": "push", "max": 1.5})", three, R"([9, 1, 2, 3])"},
        {R"({"inbox": "in", "mode": "push", "max": "2"})", three, R"([9, 1, 2, 3])"},
        {R"({"inbox": "in", "mode": "Push", "max": 2})", three, R"(9)"},
        {R"({"inbox": "in", "mode": "last"})", three, R"(9)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(received("9", c.source, c.current), json(c.result));
    }

    // 50 by default, never more than 500.
    JSONArray many(600, JSONValue(0));
    // 600 stored values and the new one make 601, more than either limit, so the sizes below come
    // from the cut.
    const JSONValue full(many);
    EXPECT_EQ(received("9", R"({"inbox": "in", "mode": "push"})", full).arrayValue()->size(), 50u);
    EXPECT_EQ(received("9", R"({"inbox": "in", "mode": "push", "max": 1000})", full).arrayValue()->size(), 500u);
    // Unlike -9e18 above, this huge maximum is taken as a number and held to 500.
    EXPECT_EQ(received("9", R"({"inbox": "in", "mode": "push", "max": 8e15})", full).arrayValue()->size(), 500u);
}

// The limiter looks back one second from each call instead of counting by clock seconds, so a
// burst across a second's boundary can't pass twice the limit.
TEST(InboxTest, RateLimitAllowsTenInAnySlidingSecond)
{
    const double start = 1000;
    Inbox::RateLimit limit;
    // Fills the window with events at 1000.00, 1000.01 and so on up to 1000.09.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(limit.allow(start + i * 0.01)) << i;
    EXPECT_FALSE(limit.allow(start + 0.5));
    EXPECT_FALSE(limit.allow(start + 0.999));
    // If refused calls were noted, a steady flood would keep the window full and nothing would get
    // through again.
    EXPECT_EQ(limit.times.size(), 10u) << "refusals are not noted";
    // The first event is exactly a second old: it no longer counts.
    EXPECT_TRUE(limit.allow(start + 1));
    // The event at 1000.01 is only 0.995 seconds old here, so ten still count: nine from the first
    // burst and the one at 1001. At 1001.01 it is a full second old and makes room.
    EXPECT_FALSE(limit.allow(start + 1.005));
    EXPECT_TRUE(limit.allow(start + 1.01));

    // A flood is held to ten a second, however long it lasts.
    Inbox::RateLimit flood;
    int allowed = 0;
    // One call each millisecond: ten pass at 0 to 9 ms, the next ten at 1000 to 1009 ms, and so
    // on, which makes 50 in five seconds.
    for (int ms = 0; ms < 5000; ++ms)
        allowed += flood.allow(start + ms / 1000.0) ? 1 : 0;
    EXPECT_EQ(allowed, 50);
}

TEST(InboxTest, PortsAreWholeNumbersInTheListeningRange)
{
    // Both ends of the range 1024 to 65535 are accepted and the numbers just outside are not.
    // 30000.0 is a whole number and passes, while 30000.5, a text and 1e300 don't. A port on a
    // source without an inbox is ignored.
    const JSONValue document = json(R"({"sources": {
        "a": {"inbox": "a", "port": 40000}, "b": {"inbox": "b", "port": 1024}, "c": {"inbox": "c", "port": 65535},
        "d": {"inbox": "d", "port": 1023}, "e": {"inbox": "e", "port": 65536}, "f": {"inbox": "f", "port": 30000.0},
        "g": {"inbox": "g", "port": 30000.5}, "h": {"inbox": "h", "port": "3000"}, "i": {"port": 5000},
        "j": {"inbox": "j", "port": 1e300}, "k": {"inbox": "k", "port": 2000, "platforms": ["ios"]},
        "l": {"inbox": "l", "port": 40000}}})");
    // Sorted by port, not by key. Two inboxes that ask for the same port are both listed, so the
    // caller has to deal with the clash.
    EXPECT_EQ(Inbox::ports(document, macos),
              (std::vector<Inbox::Port>{{1024, "b"}, {30000, "f"}, {40000, "a"}, {40000, "l"}, {65535, "c"}}));
    // No ports are given for this platform, not even for "k", which names it.
    EXPECT_TRUE(Inbox::ports(document, QStringLiteral("ios")).empty());
}

TEST(InboxTest, PortRequestsComeOnlyFromProgramsOnThisMachine)
{
    // The three refusals in the order they win: a wrong method is reported first, then signs of a
    // web page, then a foreign host.
    const Refusal method{405, QStringLiteral("POST the event as the body")};
    const Refusal page{403, QStringLiteral("Web pages can't post here. Send from a program on this computer")};
    const Refusal host{403, QStringLiteral("Send to 127.0.0.1 or localhost")};
    using Headers = QMap<QString, QString>;
    struct Case {
        const char* method;
        Headers headers;
        std::optional<Refusal> refusal;
    };
    // The presence of a page header decides, not its value, so an empty "sec-fetch-mode" is
    // refused, and as a page even with a foreign host. Host names match whatever their case, with
    // outer space or a final dot ignored. After "[::1]" only a colon and digits may follow, where
    // digits of other scripts count and an emoji doesn't. "host" and "HOST" are two entries, and
    // the local one doesn't make up for the foreign one.
    const Case cases[] = {
        {"POST", {{"Host", "127.0.0.1:40000"}}, std::nullopt},
        {"post", {{"host", "LOCALHOST"}}, std::nullopt},
        {"GET", {{"Host", "localhost"}}, method},
        {"PUT", {}, method},
        {"POST", {}, std::nullopt},
        {"POST", {{"Origin", "null"}, {"Host", "localhost"}}, page},
        {"POST", {{"SEC-FETCH-SITE", "same-origin"}}, page},
        {"POST", {{"sec-fetch-mode", ""}, {"Host", "evil.example"}}, page},
        {"POST", {{"Host", "localhost."}}, std::nullopt},
        {"POST", {{"Host", "  localhost  "}}, std::nullopt},
        {"POST", {{"Host", "[::1]"}}, std::nullopt},
        {"POST", {{"Host", "[::1]:8080"}}, std::nullopt},
        {"POST", {{"Host", "[::1]:"}}, std::nullopt},
        {"POST", {{"Host", "[::1]:\u0663\U0001D7D6"}}, std::nullopt},
        {"POST", {{"Host", "[::1]:8\U0001F600"}}, host},
        {"POST", {{"Host", "127.0.0.1:abc"}}, std::nullopt},
        {"POST", {{"Host", "[::1]x"}}, host},
        {"POST", {{"Host", "[::1"}}, host},
        {"POST", {{"Host", "::1"}}, host},
        {"POST", {{"Host", "0.0.0.0"}}, host},
        {"POST", {{"Host", "[0:0:0:0:0:0:0:1]"}}, host},
        {"POST", {{"Host", "localhost.evil.example"}}, host},
        {"POST", {{"Host", "rebound.example:40000"}}, host},
        {"POST", {{"host", "localhost"}, {"HOST", "evil.example"}}, host},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + QStringList(c.headers.values()).join(u',').toStdString());
        EXPECT_EQ(Inbox::portRefusal(QString::fromLatin1(c.method), c.headers), c.refusal);
    }
    // This check takes no method and looks at the headers alone.
    EXPECT_EQ(Inbox::localOnlyRefusal({{"Origin", "x"}}), page);

    // The method matches in either case, but the path must match exactly, including its case and
    // the missing final slash.
    EXPECT_TRUE(Inbox::isPortProof(QStringLiteral("/proof"), QStringLiteral("get")));
    EXPECT_FALSE(Inbox::isPortProof(QStringLiteral("/proof/"), QStringLiteral("GET")));
    EXPECT_FALSE(Inbox::isPortProof(QStringLiteral("/Proof"), QStringLiteral("GET")));
    EXPECT_FALSE(Inbox::isPortProof(QStringLiteral("/proof"), QStringLiteral("POST")));
}

TEST(InboxTest, HookLineRunsTheForwarderWithOneQuotedArgument)
{
    const QString line = Inbox::hookCommand(QStringLiteral("notes"), QStringLiteral("agent"));
    // The line tries three places in turn and moves on when no executable is there. The closing
    // `|| true` makes it succeed both when no forwarder is found and when the forwarder fails.
    EXPECT_EQ(line, QStringLiteral("h=\"$HOME/.local/bin/merrowby-hook\"; [ -x \"$h\" ] || "
                                   "h=\"/usr/local/bin/merrowby-hook\"; [ -x \"$h\" ] || h=\"/usr/bin/merrowby-hook\"; "
                                   "[ -x \"$h\" ] && \"$h\" 'notes/agent' || true"));
    // A single quote can't stand inside a single-quoted shell word, so each one closes the word,
    // adds an escaped quote and opens it again.
    EXPECT_TRUE(Inbox::hookCommand(QStringLiteral("it's"), QStringLiteral("a'b"))
                    .endsWith(QStringLiteral("\"$h\" 'it'\\''s/a'\\''b' || true")));

    // Run by a shell, it hands the forwarder the target as one argument, and succeeds without one.
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".local/bin")));
    const QString forwarder = home.filePath(QStringLiteral(".local/bin/merrowby-hook"));
    QFile script(forwarder);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$HOME/args\"\nexit 3\n");
    script.close();
    // The line tests for an executable file, so without the execute permission the script would be
    // passed over.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Splits the target at its first slash into the two arguments of hookCommand and returns the
    // shell's exit code. HOME points at the temporary folder, so the first place the line tries is
    // the script written above.
    const auto run = [&](const QString& target) {
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        shell.setProcessEnvironment(environment);
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), Inbox::hookCommand(target.section(u'/', 0, 0), target.section(u'/', 1))});
        EXPECT_TRUE(shell.waitForFinished(10000));
        return shell.exitCode();
    };
    EXPECT_EQ(run(QStringLiteral("it's $(x) \"a\"/in'box")), 0);
    QFile args(home.filePath(QStringLiteral("args")));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The count of 1 shows that spaces and quotes didn't split the target, and the text shows that
    // `$(x)` was passed on rather than run.
    EXPECT_EQ(QString::fromUtf8(args.readAll()), QStringLiteral("1|it's $(x) \"a\"/in'box"));
    QFile::remove(forwarder);
    // With the script gone the first place is empty, and the line must still succeed.
    EXPECT_EQ(run(QStringLiteral("notes/agent")), 0);

    // Each event name gets one group holding one command hook, and the line is put in unchanged.
    const JSONValue config = Inbox::claudeCodeConfig(QStringLiteral("L"), {"Notification", "Stop"});
    EXPECT_EQ(config, json(R"({"hooks": {
        "Notification": [{"hooks": [{"type": "command", "command": "L"}]}],
        "Stop": [{"hooks": [{"type": "command", "command": "L"}]}]}})"));
}

} // namespace
} // namespace merrowby
