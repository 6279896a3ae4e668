// GLib's headers first: they use names that Qt's keywords would take over.
#include "app/personal/EvolutionCalendars.h"
#include "core/base/Error.h"
#include "core/services/Calendars.h"
#include "tests/app/TestBus.h"
#include "tests/app/TestGui.h"
#include "tests/core/TestJson.h"
#include "tests/core/async/TestLoop.h"

#include <QDateTime>
#include <QFile>
#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>

#include <optional>

namespace merrowby {

namespace {

using TestJson::json;

// Takes the texts these tests join together with std::to_string; a plain literal goes to
// TestJson's own overload. The text is read up to its first NUL.
JSONValue json(const std::string& text)
{
    return TestJson::json(text.c_str());
}

// Every store call of these tests ends within this time or fails the test.
constexpr int storeMilliseconds = 60000;

// For calls that should succeed: runs the coroutine on the test's event loop and hands back its
// result. Calls expected to fail go through failureOf instead.
template <typename T>
T settle(QCoro::Task<T> task)
{
    return TestLoop::wait(std::move(task), storeMilliseconds);
}

// The sentence a call fails with; empty when it doesn't fail.
template <typename T>
QString failureOf(QCoro::Task<T> task)
{
    return TestLoop::failureOf(std::move(task), storeMilliseconds);
}

// Picks one field out of each object, in order, so that a test can compare a whole column at once:
// [{"id": "a"}, {"id": "b"}] with "id" gives ["a", "b"]. The value has to be an array.
JSONValue field(const JSONValue& values, const char* key)
{
    JSONArray picked;
    for (const JSONValue& value : *values.arrayValue())
        picked.push_back(value[QString::fromLatin1(key)]);
    return JSONValue(std::move(picked));
}

// Unix seconds of an ISO 8601 time, as the double that the JSON values are compared with. The
// trailing Z makes it UTC; without it Qt would read local time. "1970-01-01T00:01:00Z" gives 60.
double at(const char* written)
{
    return double(QDateTime::fromString(QString::fromLatin1(written), Qt::ISODate).toSecsSinceEpoch());
}

} // namespace

// These point the process at another session bus; the tests after them find the run's own again.
class EvolutionCalendarsAbsent : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so the address is put back however the test ends. A
    // variable that was unset is unset again, not left empty.
    void TearDown() override
    {
        if (session)
            qputenv("DBUS_SESSION_BUS_ADDRESS", *session);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    // Read while the fixture is built, before the test body changes the variable. qgetenv alone
    // returns an empty array for an unset variable and for an empty one, so its presence is asked
    // for first.
    const std::optional<QByteArray> session = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")
                                                  ? std::optional(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
                                                  : std::nullopt;
};

// The store's registry and GIO's session connection are the process's, each made once: in a run
// of many tests an earlier one may have found a store on the run's own bus. So each of these runs
// in a process of its own, with the bus it names.

// Without a store on the session bus every call answers its sentence at once.
TEST_F(EvolutionCalendarsAbsent, EachCallAnswersItsSentence)
{
    if (TestGui::elsewhereAlone(true))
        return;
    TestBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    // GIO reads the address when it first connects and then keeps that connection, so the variable
    // has to be set before the store is made.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toUtf8());
    EvolutionCalendars store;
    EXPECT_EQ(failureOf(store.events(json("{}"), QDateTime::currentDateTime())),
              QStringLiteral("Calendars aren't available here"));
    EXPECT_EQ(failureOf(store.reminders(json("{}"))), QStringLiteral("Reminders aren't available here"));
    EXPECT_EQ(failureOf(store.addReminder(json(R"({"title": "Milk"})"))),
              QStringLiteral("Reminders aren't available here"));
    EXPECT_EQ(failureOf(store.completeReminder(json(R"({"id": "milk"})"))),
              QStringLiteral("Reminders aren't available here"));
    EXPECT_EQ(failureOf(store.names(false)), QStringLiteral("Calendars aren't available here"));
    EXPECT_EQ(failureOf(store.names(true)), QStringLiteral("Reminders aren't available here"));
    // The process's session connection would end the process when this bus goes at the end.
    if (GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        // g_bus_get_sync hands out the one connection the process shares, so the setting also
        // holds for whoever else uses it. The reference taken for this is given back.
        g_dbus_connection_set_exit_on_close(session, FALSE);
        g_object_unref(session);
    }
}

// Without any session bus, the same at once.
TEST_F(EvolutionCalendarsAbsent, WithoutABusEachCallAnswersItsSentence)
{
    if (TestGui::elsewhereAlone(true))
        return;
    // A path with no socket behind it. Unsetting the variable wouldn't do, as GIO would then look
    // for the user's own session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/merrowby-test-bus");
    EvolutionCalendars store;
    EXPECT_EQ(failureOf(store.events(json("{}"), QDateTime::currentDateTime())),
              QStringLiteral("Calendars aren't available here"));
    EXPECT_EQ(failureOf(store.addReminder(json(R"({"title": "Milk"})"))),
              QStringLiteral("Reminders aren't available here"));
}

// Against the real store of tests/scripts/eds-session.sh: calendars and task lists of the
// fixtures, made once for the suite.
class EvolutionCalendarsSession : public ::testing::Test {
protected:
    // Makes the data that the tests of this suite share. Without the variable nothing is set up
    // and SetUp skips each test; without a registry the pointer stays null, which SetUp reports
    // test by test.
    static void SetUpTestSuite()
    {
        if (!qEnvironmentVariableIsSet("MERROWBY_EDS_TEST"))
            return;
        GError* error = nullptr;
        registry = e_source_registry_new_sync(nullptr, &error);
        if (!registry) {
            ADD_FAILURE() << "no source registry: " << (error ? error->message : "");
            g_clear_error(&error);
            return;
        }
        fill(add("Work", E_SOURCE_EXTENSION_CALENDAR, "#3465a4"), E_CAL_CLIENT_SOURCE_TYPE_EVENTS, "work.ics");
        fill(add("Home", E_SOURCE_EXTENSION_CALENDAR, "#ff0000"), E_CAL_CLIENT_SOURCE_TYPE_EVENTS, "home.ics");
        fill(add("Errands", E_SOURCE_EXTENSION_TASK_LIST, nullptr), E_CAL_CLIENT_SOURCE_TYPE_TASKS, "errands.ics");
        // Stays empty here: AddedRemindersAreReadBack counts the entries of this list and expects
        // just its own.
        add("Chores", E_SOURCE_EXTENSION_TASK_LIST, nullptr);
    }

    static void TearDownTestSuite() { g_clear_object(&registry); }

    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("MERROWBY_EDS_TEST"))
            GTEST_SKIP() << "runs in tests/scripts/eds-session.sh";
        ASSERT_NE(registry, nullptr);
    }

    // A local calendar or task list named `title`.
    static ESource* add(const char* title, const char* extension, const char* colour)
    {
        GError* error = nullptr;
        // Builds the source in memory first, with a new uid; other programs see it once it's
        // committed to the registry.
        ESource* source = e_source_new(nullptr, nullptr, &error);
        e_source_set_display_name(source, title);
        e_source_set_parent(source, "local-stub");
        // The extension is made on this first request. Calendar and task list extensions both
        // derive from the selectable one, and that from the backend one, so both casts fit.
        auto* backend = E_SOURCE_BACKEND(e_source_get_extension(source, extension));
        e_source_backend_set_backend_name(backend, "local");
        if (colour)
            e_source_selectable_set_color(E_SOURCE_SELECTABLE(backend), colour);
        if (!e_source_registry_commit_source_sync(registry, source, nullptr, &error)) {
            ADD_FAILURE() << "couldn't add " << title << ": " << (error ? error->message : "");
            g_clear_error(&error);
        }
        return source;
    }

    static void fill(ESource* source, ECalClientSourceType type, const char* fixture)
    {
        QFile file(QStringLiteral(MERROWBY_SOURCE_DIR "/tests/app/personal/fixtures/") + QString::fromLatin1(fixture));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << fixture;
        GError* error = nullptr;
        // A source just committed reaches the calendar factory a moment after the registry
        // answers, so the first connections may not find it yet.
        EClient* client = nullptr;
        // At most 50 tries with 100 ms between them, so about 5 s of pauses. The last error is
        // kept for the message below, while earlier ones are cleared, as GLib wants an empty error
        // for each new call.
        for (int attempt = 0; attempt < 50 && !client; ++attempt) {
            if (attempt > 0) {
                g_clear_error(&error);
                QThread::msleep(100);
            }
            client = e_cal_client_connect_sync(source, type, guint32(-1), nullptr, &error);
        }
        ASSERT_NE(client, nullptr) << (error ? error->message : "");
        ICalComponent* calendar = i_cal_component_new_from_string(file.readAll().constData());
        ASSERT_NE(calendar, nullptr) << fixture;
        // The walk below takes one kind of component, so a VTIMEZONE in the same file would be
        // passed over.
        const ICalComponentKind kind =
            type == E_CAL_CLIENT_SOURCE_TYPE_EVENTS ? I_CAL_VEVENT_COMPONENT : I_CAL_VTODO_COMPONENT;
        for (ICalComponent* item = i_cal_component_get_first_component(calendar, kind); item;
             item = i_cal_component_get_next_component(calendar, kind)) {
            if (!e_cal_client_create_object_sync(E_CAL_CLIENT(client), item, E_CAL_OPERATION_FLAG_NONE, nullptr,
                                                 nullptr, &error)) {
                ADD_FAILURE() << fixture << ": " << (error ? error->message : "");
                g_clear_error(&error);
            }
            g_object_unref(item);
        }
        g_object_unref(calendar);
        g_object_unref(client);
    }

    // The store takes the present moment as an argument, which lets a test choose the day and hour
    // it asks about.
    static QDateTime now(const char* written)
    {
        return QDateTime::fromString(QString::fromLatin1(written), Qt::ISODate);
    }

    // Shared by the suite, as is the data behind it: what one test adds and leaves, the later ones
    // find. The store object below is new for each test.
    static ESourceRegistry* registry;
    EvolutionCalendars store;
};

ESourceRegistry* EvolutionCalendarsSession::registry = nullptr;

TEST_F(EvolutionCalendarsSession, EventsOfTodayIncludeAllDayAndOvernightOnes)
{
    // Late in the day: the window still runs from this midnight to the next.
    const JSONValue events =
        settle(store.events(json(R"({"calendars": ["Work", "Home"]})"), now("2026-11-23T23:59:00Z")));
    // Ordered by start. The night shift began the evening before and ended at 06:00, yet it
    // belongs to the day because part of it lies after midnight.
    EXPECT_EQ(field(events, "title"), json(R"(["Night shift", "Mum's birthday", "Stand-up", "Lunch", "Review"])"));
    const JSONArray& list = *events.arrayValue();
    // The id is the event's uid, an @ and the start in unix seconds, here overnight@1795384800.
    // The start is the true one, not cut to midnight. No link in the notes counts as a way to
    // join: the first is http, and xzoom.us only ends like zoom.us. The hue is a colour name for
    // the calendar's #3465a4.
    EXPECT_EQ(list[0], json(R"({"id": "overnight@)" + std::to_string(qint64(at("2026-11-22T22:00:00Z"))) + R"(",
        "title": "Night shift", "start": )"
                            + std::to_string(qint64(at("2026-11-22T22:00:00Z"))) + R"(,
        "end": )" + std::to_string(qint64(at("2026-11-23T06:00:00Z")))
                            + R"(, "all_day": false, "ongoing": false,
        "location": null, "notes": "Bring tea. Dial in on http://acme.zoom.us/j/1 or https://xzoom.us/j/2",
        "calendar": "Work", "hue": "blue", "join": null, "attendees": 0, "status": "accepted"})"));
    EXPECT_EQ(list[1]["all_day"], JSONValue(true));
    EXPECT_EQ(list[1]["hue"], JSONValue("red"));
    // An all-day event starts at local midnight, which is this instant when the run's zone is UTC.
    EXPECT_EQ(list[1]["start"], JSONValue(at("2026-11-23T00:00:00Z")));
    EXPECT_EQ(list[2]["join"], JSONValue("https://acme.zoom.us/j/55"));
    // The URL's link wins over the notes'; two attendees, none of them the user.
    EXPECT_EQ(list[4]["join"], JSONValue("https://meet.google.com/abc-defg-hij"));
    EXPECT_EQ(list[4]["attendees"], JSONValue(2));
    // With the user not among the attendees the answer falls back to accepted; a later test adds
    // the identity that changes it.
    EXPECT_EQ(list[4]["status"], JSONValue("accepted"));
}

// Dates and times without a zone are the user's local ones, whatever the zone.
TEST_F(EvolutionCalendarsSession, FloatingTimesAndDatesAreLocal)
{
    const QDate day(2026, 11, 23);
    const JSONValue events = settle(store.events(json(R"({"calendars": "Home"})"), QDateTime(day, QTime(12, 30))));
    EXPECT_EQ(field(events, "title"), json(R"(["Mum's birthday", "Lunch"])"));
    EXPECT_EQ(field(events, "start"), JSONValue(JSONArray{double(day.startOfDay().toSecsSinceEpoch()),
                                                          double(QDateTime(day, QTime(12, 0)).toSecsSinceEpoch())}));
    // At 12:30 the birthday lasts all day and lunch, begun at 12:00, isn't over.
    EXPECT_EQ(field(events, "ongoing"), json("[true, true]"));
}

TEST_F(EvolutionCalendarsSession, RepeatsAreOneEventPerOccurrence)
{
    // The number of days may come as text. Counted from the 23rd, three days reach to the end of
    // the 25th, which gives three stand-ups.
    const JSONValue events =
        settle(store.events(json(R"({"days": "3", "calendars": "Work"})"), now("2026-11-23T09:05:00Z")));
    EXPECT_EQ(field(events, "title"), json(R"(["Night shift", "Stand-up", "Review", "Stand-up", "Stand-up"])"));
    const JSONArray& list = *events.arrayValue();
    EXPECT_EQ(list[1]["id"], JSONValue("standup@" + QString::number(qint64(at("2026-11-23T09:00:00Z")))));
    EXPECT_EQ(list[3]["id"], JSONValue("standup@" + QString::number(qint64(at("2026-11-24T09:00:00Z")))));
    // At 09:05 the stand-up of 09:00 is running, while the night shift, still listed, ended at
    // 06:00.
    EXPECT_EQ(field(events, "ongoing"), json("[false, true, false, false, false]"));
}

TEST_F(EvolutionCalendarsSession, CalendarNamesPickCalendars)
{
    const QDateTime monday = now("2026-11-24T12:00:00Z");
    // Gym is unknown, but one name that matches is enough: the other is passed over.
    EXPECT_EQ(field(settle(store.events(json(R"({"calendars": ["Home", "Gym"]})"), monday)), "title"),
              json(R"(["Dinner"])"));
    EXPECT_EQ(field(settle(store.events(json(R"({"calendars": "Home"})"), monday)), "title"), json(R"(["Dinner"])"));
    // Every calendar: the fixtures' and the store's own.
    EXPECT_EQ(field(settle(store.events(json(R"({"calendars": []})"), monday)), "title"),
              json(R"(["Stand-up", "Dinner"])"));
    // Names match by exact case, so work isn't Work. With no match at all the call fails, and the
    // sentence gives both the names asked for and the known ones in sorted order.
    EXPECT_EQ(failureOf(store.events(json(R"({"calendars": ["work", "Gym"]})"), monday)),
              QStringLiteral("No calendar is called 'Gym' or 'work'. Calendars: Birthdays & Anniversaries, Home, "
                             "Personal, Work"));
}

// The names a setup sheet offers: calendars and reminder lists apart, each once.
TEST_F(EvolutionCalendarsSession, NamesOfCalendarsAndOfReminderLists)
{
    // The test relies on no order of the names, so both lists are sorted before they are compared.
    // Personal is in both: the store has a calendar and a task list of that name.
    QStringList calendars = settle(store.names(false));
    calendars.sort();
    EXPECT_EQ(calendars, (QStringList{"Birthdays & Anniversaries", "Home", "Personal", "Work"}));
    QStringList lists = settle(store.names(true));
    lists.sort();
    EXPECT_EQ(lists, (QStringList{"Chores", "Errands", "Personal"}));
}

TEST_F(EvolutionCalendarsSession, RemindersListAndFilter)
{
    // The counts here hold because the tests that add to Errands are defined after this one, and
    // GoogleTest runs a suite in that order unless told to shuffle.
    const JSONValue all = settle(store.reminders(json(R"({"list": "Errands"})")));
    // Due ones first, earliest first; the others after them.
    EXPECT_EQ(field(all, "id"), json(R"(["bins", "parcel", "milk", "keys"])"));
    EXPECT_EQ(all.arrayValue()->at(1), json(R"({"id": "parcel", "title": "Post the parcel", "due": )"
                                            + std::to_string(qint64(at("2026-11-25T10:00:00Z"))) + R"(,
        "notes": "At the corner shop", "list": "Errands", "priority": 1, "done": false})"));
    // Text works as a flag as well, whatever its case and with blanks around it: " Yes " counts as
    // true.
    EXPECT_EQ(field(settle(store.reminders(json(R"({"list": "Errands", "done": " Yes "})"))), "id"),
              json(R"(["keys"])"));
    EXPECT_EQ(field(settle(store.reminders(json(R"({"list": "Errands", "done": false})"))), "id"),
              json(R"(["bins", "parcel", "milk"])"));
    // The number 1 is no flag: every reminder.
    EXPECT_EQ(settle(store.reminders(json(R"({"list": "Errands", "done": 1})"))).arrayValue()->size(), 4u);
    EXPECT_EQ(failureOf(store.reminders(json(R"({"list": "errands"})"))),
              QStringLiteral("There's no Reminders list called 'errands'. Lists: Chores, Errands, Personal"));
}

TEST_F(EvolutionCalendarsSession, AddedRemindersAreReadBack)
{
    const qint64 minute = qint64(at("2026-11-23T09:00:00Z"));
    // One moment in five forms: ISO text, the same with a fraction, unix seconds as a number and
    // as text with a blank after it, and 59 s past. All must come back as 09:00:00: the seconds
    // are cut off, not rounded, or the last would be 09:01.
    const std::vector<std::string> dues{R"("2026-11-23T09:00:00Z")", R"("2026-11-23T09:00:00.250Z")",
                                        std::to_string(minute), "\"" + std::to_string(minute) + " \"",
                                        R"("2026-11-23T09:00:59Z")"};
    QStringList added;
    for (const std::string& due : dues) {
        const JSONValue id = settle(store.addReminder(
            json(R"({"title": "  Call the plumber\n", "list": "Chores", "notes": "Leaky tap", "due": )" + due + "}")));
        ASSERT_TRUE(id.isString()) << due;
        added.append(*id.stringValue());
    }
    const JSONValue chores = settle(store.reminders(json(R"({"list": "Chores"})")));
    // Equal sizes show that each call added a reminder of its own, although titles and times are
    // the same.
    ASSERT_EQ(chores.arrayValue()->size(), dues.size());
    for (const JSONValue& reminder : *chores.arrayValue()) {
        EXPECT_TRUE(added.contains(*reminder["id"].stringValue()));
        EXPECT_EQ(reminder["title"], JSONValue("Call the plumber"));
        EXPECT_EQ(reminder["notes"], JSONValue("Leaky tap"));
        EXPECT_EQ(reminder["due"], JSONValue(double(minute)));
        EXPECT_EQ(reminder["done"], JSONValue(false));
    }

    // Without a list it goes to the default list; an empty due is no due time.
    const JSONValue plain = settle(store.addReminder(json(R"({"title": "Water the plants", "due": ""})")));
    const JSONValue personal = settle(store.reminders(json(R"({"list": "Personal"})")));
    ASSERT_EQ(personal.arrayValue()->size(), 1u);
    EXPECT_EQ(personal.arrayValue()->at(0)["id"], plain);
    EXPECT_EQ(personal.arrayValue()->at(0)["due"], JSONValue());
}

TEST_F(EvolutionCalendarsSession, AddingRefusesWhatItCantAdd)
{
    // The first entry is wrong twice, with a blank title and an unknown list; its sentence shows
    // that the title is checked first. The others fail on one point each.
    const std::vector<std::pair<const char*, const char*>> refused{
        {R"({"title": " \n ", "list": "Nowhere"})", "reminders.add needs a title"},
        {R"({"title": "Milk", "due": "soon"})",
         "reminders.add's due takes a time in unix seconds (or ISO 8601 like 2026-11-23T09:00:00Z), not 'soon'"},
        {R"({"title": "Milk", "list": "chores"})", "There's no Reminders list called 'chores'. Lists: Chores, "
                                                   "Errands, Personal"},
    };
    for (const auto& [value, sentence] : refused)
        EXPECT_EQ(failureOf(store.addReminder(json(value))), QString::fromUtf8(sentence)) << value;
}

TEST_F(EvolutionCalendarsSession, DoneTicksOffAndBackOn)
{
    const JSONValue id = settle(store.addReminder(json(R"({"title": "Return the book", "list": "Errands"})")));
    // Asks the store for the list again at each call, so it sees what was saved and not what was
    // sent.
    const auto doneOf = [this, &id] {
        const JSONValue errands = settle(store.reminders(json(R"({"list": "Errands"})")));
        for (const JSONValue& reminder : *errands.arrayValue())
            if (reminder["id"] == id)
                return reminder["done"];
        // Null equals neither true nor false, so a reminder that has vanished fails the checks
        // too.
        return JSONValue();
    };
    // Without a done the call ticks the reminder off; below, the text "no" takes the tick away and
    // a real boolean sets it again.
    settle(store.completeReminder(JSONValue{{"id", id}}));
    EXPECT_EQ(doneOf(), JSONValue(true));
    settle(store.completeReminder(JSONValue{{"id", id}, {"done", "no"}}));
    EXPECT_EQ(doneOf(), JSONValue(false));
    settle(store.completeReminder(JSONValue{{"id", id}, {"done", true}}));
    EXPECT_EQ(doneOf(), JSONValue(true));

    const QString gone = QStringLiteral("That reminder isn't there any more");
    // Only reminders are searched, so the uid of an event counts as missing, as do an unknown id
    // and none at all.
    EXPECT_EQ(failureOf(store.completeReminder(json(R"({"id": "standup"})"))), gone); // an event
    EXPECT_EQ(failureOf(store.completeReminder(json(R"({"id": "nothing"})"))), gone);
    EXPECT_EQ(failureOf(store.completeReminder(json("{}"))), gone);
    // A change is stricter than a reading: the number 1 is refused here, whereas reminders()
    // ignores it as a filter.
    EXPECT_EQ(failureOf(store.completeReminder(JSONValue{{"id", id}, {"done", 1}})),
              QStringLiteral("reminders.done's done is true or false, not '1'"));
}

TEST_F(EvolutionCalendarsSession, ChangesMadeHereAreNoticedAtOnce)
{
    // The app's sources read the store again on the notice, so a new or ticked reminder shows
    // without waiting for the next regular reading. Readings and refused changes post nothing.
    int notices = 0;
    // The callback is registered while the subscription lives; it writes to notices, which is
    // declared first and so outlives it.
    const Subscription watching = Calendars::changes().add([&notices] { ++notices; });
    const JSONValue id = settle(store.addReminder(json(R"({"title": "Post the letter", "list": "Errands"})")));
    EXPECT_EQ(notices, 1);
    failureOf(store.addReminder(json(R"({"title": "Milk", "list": "Nowhere"})")));
    settle(store.reminders(json("{}")));
    settle(store.events(json("{}"), QDateTime::currentDateTimeUtc()));
    EXPECT_EQ(notices, 1);
    settle(store.completeReminder(JSONValue{{"id", id}}));
    EXPECT_EQ(notices, 2);
    failureOf(store.completeReminder(json(R"({"id": "nothing"})")));
    EXPECT_EQ(notices, 2);
}

// Times in a zone of their own, as calendar clients store them (the zone sent along), and dates.
TEST_F(EvolutionCalendarsSession, ZonedTimesAndDueDatesReadAsTheirInstants)
{
    // Added here, on days no other test reads, and taken out again.
    const auto put = [](const char* title, const char* extension, ECalClientSourceType type, const char* item) {
        // Looks the source up by its display name and takes the first match. The list owns a
        // reference to each source, so the match gets one more to outlast it.
        ESource* found = nullptr;
        GList* sources = e_source_registry_list_sources(registry, extension);
        for (GList* source = sources; source; source = source->next)
            if (!found && qstrcmp(e_source_get_display_name(E_SOURCE(source->data)), title) == 0)
                found = E_SOURCE(g_object_ref(source->data));
        g_list_free_full(sources, g_object_unref);
        EXPECT_NE(found, nullptr) << title;
        GError* error = nullptr;
        EClient* client = found ? e_cal_client_connect_sync(found, type, guint32(-1), nullptr, &error) : nullptr;
        g_clear_object(&found);
        EXPECT_NE(client, nullptr);
        // The items name their zones by TZID alone, without a VTIMEZONE, so the store is given the
        // definitions first. The zones belong to libical and aren't freed here.
        for (const char* zone : {"America/New_York", "Asia/Kolkata", "Asia/Tokyo"})
            e_cal_client_add_timezone_sync(E_CAL_CLIENT(client), i_cal_timezone_get_builtin_timezone(zone), nullptr,
                                           nullptr);
        ICalComponent* component = i_cal_component_new_from_string(item);
        EXPECT_TRUE(e_cal_client_create_object_sync(E_CAL_CLIENT(client), component, E_CAL_OPERATION_FLAG_NONE, nullptr,
                                                    nullptr, &error))
            << (error ? error->message : "");
        g_clear_error(&error);
        g_object_unref(component);
        return client;
    };
    // 09:00 in New York in December (UTC-5) is 14:00 UTC; 07:30 the next day in Kolkata (UTC+5:30)
    // is 02:00 UTC. The flight takes 12 hours across two zones.
    EClient* home = put("Home", E_SOURCE_EXTENSION_CALENDAR, E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                        "BEGIN:VEVENT\r\nUID:flight\r\nSUMMARY:Flight\r\n"
                        "DTSTART;TZID=America/New_York:20261201T090000\r\n"
                        "DTEND;TZID=Asia/Kolkata:20261202T073000\r\nEND:VEVENT\r\n");
    // 09:00 in Tokyo (UTC+9) is midnight UTC on the same date.
    EClient* errands = put("Errands", E_SOURCE_EXTENSION_TASK_LIST, E_CAL_CLIENT_SOURCE_TYPE_TASKS,
                           "BEGIN:VTODO\r\nUID:visa\r\nSUMMARY:Visa\r\n"
                           "DUE;TZID=Asia/Tokyo:20261202T090000\r\nEND:VTODO\r\n");
    if (errands) {
        GError* error = nullptr;
        ICalComponent* dated = i_cal_component_new_from_string(
            "BEGIN:VTODO\r\nUID:tickets\r\nSUMMARY:Tickets\r\nDUE;VALUE=DATE:20261203\r\nEND:VTODO\r\n");
        EXPECT_TRUE(e_cal_client_create_object_sync(E_CAL_CLIENT(errands), dated, E_CAL_OPERATION_FLAG_NONE, nullptr,
                                                    nullptr, &error))
            << (error ? error->message : "");
        g_clear_error(&error);
        g_object_unref(dated);
    }

    // 15:00 UTC lies between the start at 14:00 and the end at 02:00, so the flight is ongoing.
    const JSONValue events = settle(store.events(json(R"({"calendars": "Home"})"), now("2026-12-01T15:00:00Z")));
    ASSERT_EQ(field(events, "title"), json(R"(["Flight"])"));
    EXPECT_EQ(events.arrayValue()->at(0)["start"], JSONValue(at("2026-12-01T14:00:00Z")));
    EXPECT_EQ(events.arrayValue()->at(0)["end"], JSONValue(at("2026-12-02T02:00:00Z")));
    EXPECT_EQ(events.arrayValue()->at(0)["ongoing"], JSONValue(true));
    EXPECT_EQ(events.arrayValue()->at(0)["all_day"], JSONValue(false));

    // Keyed by id, since Errands also holds the fixture's reminders and those of earlier tests.
    JSONObject dues;
    const JSONValue errandsNow = settle(store.reminders(json(R"({"list": "Errands"})")));
    for (const JSONValue& reminder : *errandsNow.arrayValue())
        dues.insert(*reminder["id"].stringValue(), reminder["due"]);
    EXPECT_EQ(dues.value(QStringLiteral("visa")), JSONValue(at("2026-12-02T00:00:00Z")));
    EXPECT_EQ(dues.value(QStringLiteral("tickets")),
              JSONValue(double(QDate(2026, 12, 3).startOfDay().toSecsSinceEpoch())));

    // Without this the flight and the two reminders would stay for the later tests of the suite. A
    // missing client is passed over.
    for (const auto& [client, uid] :
         {std::pair{home, "flight"}, std::pair{errands, "visa"}, std::pair{errands, "tickets"}})
        if (client)
            e_cal_client_remove_object_sync(E_CAL_CLIENT(client), uid, nullptr, E_CAL_OBJ_MOD_ALL,
                                            E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr);
    g_clear_object(&home);
    g_clear_object(&errands);
}

// The user answers invitations as one of their mail identities; the calendar itself may know no
// address of theirs (a local one knows none).
TEST_F(EvolutionCalendarsSession, TheUsersAnswerIsTheirMailIdentitysAttendee)
{
    GError* error = nullptr;
    ESource* identity = e_source_new(nullptr, nullptr, &error);
    e_source_set_display_name(identity, "Ann");
    e_source_mail_identity_set_address(
        E_SOURCE_MAIL_IDENTITY(e_source_get_extension(identity, E_SOURCE_EXTENSION_MAIL_IDENTITY)), "Ann@Example.com");
    ASSERT_TRUE(e_source_registry_commit_source_sync(registry, identity, nullptr, &error))
        << (error ? error->message : "");
    // Copied out before the source is released, as the string belongs to it.
    const QString uid = QString::fromUtf8(e_source_get_uid(identity));
    g_object_unref(identity);

    // The registry tells its clients of the new source a moment later.
    QString status;
    // Until the identity is known the status is accepted, so the store is asked up to 100 times,
    // 50 ms apart. The loop ends at the first tentative.
    for (int tries = 0; tries < 100 && status != u"tentative"; ++tries) {
        const JSONValue events = settle(store.events(json(R"({"calendars": "Work"})"), now("2026-11-23T12:00:00Z")));
        for (const JSONValue& event : *events.arrayValue())
            if (event["title"] == JSONValue("Review"))
                status = *event["status"].stringValue();
        if (status != u"tentative")
            QThread::msleep(50);
    }
    EXPECT_EQ(status, QStringLiteral("tentative"));

    // Takes the identity out again, so that it no longer decides the user's answer for other
    // tests. The registry hands out a reference, or null when it doesn't know the source.
    if (ESource* added = e_source_registry_ref_source(registry, uid.toUtf8().constData())) {
        e_source_remove_sync(added, nullptr, nullptr);
        g_object_unref(added);
    }
}

// A change another program makes to the store is one notice on the main thread, once anything
// has read the store.
TEST_F(EvolutionCalendarsSession, AChangeMadeElsewhereIsNoticed)
{
    settle(store.reminders(json(R"({"list": "Chores"})")));
    ESource* chores = nullptr;
    GList* lists = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_TASK_LIST);
    for (GList* item = lists; item; item = item->next)
        if (QString::fromUtf8(e_source_get_display_name(E_SOURCE(item->data))) == "Chores")
            chores = E_SOURCE(g_object_ref(item->data));
    g_list_free_full(lists, g_object_unref);
    ASSERT_NE(chores, nullptr);
    GError* error = nullptr;
    // This client talks to the store directly, past the code under test, and so plays the other
    // program.
    EClient* client = e_cal_client_connect_sync(chores, E_CAL_CLIENT_SOURCE_TYPE_TASKS, guint32(-1), nullptr, &error);
    ASSERT_NE(client, nullptr) << (error ? error->message : "");
    // The watch starts a moment after the first read and reports the changes of the tests
    // before; then what is there already is no change.
    TestLoop::spinUntil([] { return false; }, 1500);
    int notices = 0;
    // Subscribed only after the pause above, so changes left from earlier tests aren't counted;
    // the second of quiet that follows checks this.
    Subscription watching = Calendars::changes().add([&] { ++notices; });
    TestLoop::spinUntil([] { return false; }, 1000);
    EXPECT_EQ(notices, 0);
    ICalComponent* task =
        i_cal_component_new_from_string("BEGIN:VTODO\r\nUID:elsewhere-1\r\nSUMMARY:From elsewhere\r\nEND:VTODO\r\n");
    EXPECT_TRUE(e_cal_client_create_object_sync(E_CAL_CLIENT(client), task, E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr,
                                                &error))
        << (error ? error->message : "");
    // The news comes from the store and not from a call made on the tested object, hence the long
    // limit. One notice or more will do.
    EXPECT_TRUE(TestLoop::spinUntil([&] { return notices > 0; }, 30000));
    g_object_unref(task);
    g_object_unref(client);
    g_object_unref(chores);
}

} // namespace merrowby
