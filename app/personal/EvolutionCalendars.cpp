// GLib's headers first: they use names that Qt's keywords would take over.
#include "app/personal/EvolutionCalendars.h"

#include "core/async/ActionErrors.h"
#include "core/async/OffThread.h"
#include "core/services/Calendars.h"
#include "core/services/Reminders.h"
#include "core/text/Unicode.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QTimeZone>
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcCalendars, "merrowby.calendars")

namespace merrowby {

namespace {

// Calendars open without waiting for their backend to be online: a remote one answers from its
// cache, and a call never waits on the network (the factory's own D-Bus calls are bounded).
constexpr guint32 connectSeconds = guint32(-1);

struct Unref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref>;

struct ErrorFree {
    void operator()(GError* error) const { g_clear_error(&error); }
};

QString text(const gchar* written)
{
    return written ? QString::fromUtf8(written) : QString();
}

std::optional<QString> optionalText(const gchar* written)
{
    if (!written || !*written)
        return std::nullopt;
    return QString::fromUtf8(written);
}

// A failure of the worker thread, carried back to the waiting coroutine.
struct Outcome {
    std::optional<QString> failure;
};

// The session's source registry, made once; a failed attempt is tried again on the next call,
// so a registry that starts later is found.
ESourceRegistry* registry()
{
    static std::mutex guard;
    static ESourceRegistry* made = nullptr;
    const std::lock_guard<std::mutex> lock(guard);
    if (made)
        return made;
    GError* error = nullptr;
    made = e_source_registry_new_sync(nullptr, &error);
    if (!made) {
        qCInfo(lcCalendars) << "No calendar store:" << (error ? error->message : "");
        g_clear_error(&error);
        return nullptr;
    }
    // Without the registry service the object is made all the same, empty; a running one always
    // holds its built-in local calendars.
    if (Owned<ESource> local{e_source_registry_ref_source(made, "local-stub")}; !local) {
        qCInfo(lcCalendars) << "No calendar store on the session bus";
        g_clear_object(&made);
    }
    return made;
}

// The enabled sources of an extension (calendars or task lists), each with a reference.
std::vector<Owned<ESource>> sourcesOf(ESourceRegistry* store, const char* extension)
{
    std::vector<Owned<ESource>> found;
    GList* listed = e_source_registry_list_enabled(store, extension);
    for (GList* item = listed; item; item = item->next)
        found.emplace_back(E_SOURCE(item->data));
    g_list_free(listed);
    return found;
}

QString titleOf(ESource* source)
{
    return text(e_source_get_display_name(source));
}

// The system's time zone from libical's built-in ones (the library keeps it); none when it has
// no zone of that name, and floating times are then read as UTC.
ICalTimezone* localZone()
{
    static ICalTimezone* const zone = [] {
        const QByteArray name = QTimeZone::systemTimeZoneId();
        return name.isEmpty() ? nullptr : i_cal_timezone_get_builtin_timezone(name.constData());
    }();
    return zone;
}

Owned<ECalClient> open(ESource* source, ECalClientSourceType type, QString* failure = nullptr)
{
    GError* error = nullptr;
    EClient* client = e_cal_client_connect_sync(source, type, connectSeconds, nullptr, &error);
    if (!client) {
        qCInfo(lcCalendars) << "Couldn't open" << titleOf(source) << (error ? error->message : "");
        if (failure)
            *failure = error ? text(error->message) : QString();
        g_clear_error(&error);
        return nullptr;
    }
    // Floating times and dates are the user's local ones, as the window is.
    if (ICalTimezone* local = localZone())
        e_cal_client_set_default_timezone(E_CAL_CLIENT(client), local);
    return Owned<ECalClient>(E_CAL_CLIENT(client));
}

// Unix seconds of a calendar time: in its own zone, as UTC, or, for a floating time or a
// date, in the user's local time.
double secondsOf(ICalTime* time)
{
    if (i_cal_time_is_utc(time))
        return double(i_cal_time_as_timet(time));
    if (!i_cal_time_is_date(time)) {
        if (ICalTimezone* zone = i_cal_time_get_timezone(time)) {
            const time_t seconds = i_cal_time_as_timet_with_zone(time, zone);
            g_object_unref(zone);
            return double(seconds);
        }
    }
    const QDate day(i_cal_time_get_year(time), i_cal_time_get_month(time), i_cal_time_get_day(time));
    const QTime clock = i_cal_time_is_date(time) ? QTime(0, 0)
                                                 : QTime(i_cal_time_get_hour(time), i_cal_time_get_minute(time),
                                                         i_cal_time_get_second(time));
    return double(QDateTime(day, clock).toSecsSinceEpoch());
}

std::optional<QString> propertyText(ICalComponent* component, ICalPropertyKind kind)
{
    Owned<ICalProperty> property(i_cal_component_get_first_property(component, kind));
    if (!property)
        return std::nullopt;
    return optionalText(i_cal_property_get_value_as_string(property.get()));
}

Calendars::Answer answerOf(ICalProperty* attendee)
{
    Owned<ICalParameter> given(i_cal_property_get_first_parameter(attendee, I_CAL_PARTSTAT_PARAMETER));
    if (!given)
        return Calendars::Answer::None;
    switch (i_cal_parameter_get_partstat(given.get())) {
    case I_CAL_PARTSTAT_NEEDSACTION:
        return Calendars::Answer::Pending;
    case I_CAL_PARTSTAT_ACCEPTED:
        return Calendars::Answer::Accepted;
    case I_CAL_PARTSTAT_DECLINED:
        return Calendars::Answer::Declined;
    case I_CAL_PARTSTAT_TENTATIVE:
        return Calendars::Answer::Tentative;
    case I_CAL_PARTSTAT_NONE:
        return Calendars::Answer::None;
    default:
        return Calendars::Answer::Other;
    }
}

QString address(const QString& written)
{
    QString plain = written.trimmed().toLower();
    if (plain.startsWith(QLatin1String("mailto:")))
        plain.remove(0, 7);
    return plain;
}

// The addresses of the user's mail identities: an invitation in any calendar names the user by
// one of them.
QStringList identityAddresses(ESourceRegistry* store)
{
    QStringList own;
    for (const Owned<ESource>& identity : sourcesOf(store, E_SOURCE_EXTENSION_MAIL_IDENTITY)) {
        auto* mail = E_SOURCE_MAIL_IDENTITY(e_source_get_extension(identity.get(), E_SOURCE_EXTENSION_MAIL_IDENTITY));
        gchar* written = e_source_mail_identity_dup_address(mail);
        if (written && *written)
            own.append(address(QString::fromUtf8(written)));
        g_free(written);
    }
    return own;
}

// The addresses the calendar knows as the user's own, and the user's mail identities'.
QStringList ownAddresses(ECalClient* client, const QStringList& identities)
{
    gchar* written = nullptr;
    QStringList own = identities;
    if (e_client_get_backend_property_sync(E_CLIENT(client), E_CAL_BACKEND_PROPERTY_CAL_EMAIL_ADDRESS, &written,
                                           nullptr, nullptr)
        && written)
        for (const QString& one : QString::fromUtf8(written).split(u',', Qt::SkipEmptyParts))
            own.append(address(one));
    g_free(written);
    return own;
}

struct Occurrences {
    const QString* calendar;
    const std::optional<QString>* colour;
    const QStringList* own;
    std::vector<Calendars::Event>* events;
};

gboolean takeOccurrence(ICalComponent* component, ICalTime* start, ICalTime* end, gpointer data, GCancellable*,
                        GError**)
{
    auto* into = static_cast<Occurrences*>(data);
    Calendars::Event event;
    event.id = text(i_cal_component_get_uid(component));
    event.title = text(i_cal_component_get_summary(component));
    event.start = secondsOf(start);
    event.end = end ? secondsOf(end) : event.start;
    event.allDay = i_cal_time_is_date(start);
    event.location = optionalText(i_cal_component_get_location(component));
    event.notes = optionalText(i_cal_component_get_description(component));
    event.url = propertyText(component, I_CAL_URL_PROPERTY);
    event.calendar = *into->calendar;
    event.colour = *into->colour;
    for (Owned<ICalProperty> attendee(i_cal_component_get_first_property(component, I_CAL_ATTENDEE_PROPERTY)); attendee;
         attendee.reset(i_cal_component_get_next_property(component, I_CAL_ATTENDEE_PROPERTY))) {
        ++event.attendees;
        if (!event.own && into->own->contains(address(text(i_cal_property_get_attendee(attendee.get())))))
            event.own = answerOf(attendee.get());
    }
    into->events->push_back(std::move(event));
    return TRUE;
}

std::optional<QString> colourOf(ESource* source, const char* extension)
{
    if (!e_source_has_extension(source, extension))
        return std::nullopt;
    auto* selectable = E_SOURCE_SELECTABLE(e_source_get_extension(source, extension));
    gchar* colour = e_source_selectable_dup_color(selectable);
    std::optional<QString> written = optionalText(colour);
    g_free(colour);
    return written;
}

bool isDone(ICalComponent* task)
{
    if (i_cal_component_get_status(task) == I_CAL_STATUS_COMPLETED)
        return true;
    Owned<ICalProperty> completed(i_cal_component_get_first_property(task, I_CAL_COMPLETED_PROPERTY));
    return completed != nullptr;
}

// A time property's zone as its TZID names it among the calendar's zones (which the client keeps):
// a property read alone carries only the zone's name. Times in UTC, floating times and dates
// are left as they are.
void placeInZone(ECalClient* client, ICalProperty* property, ICalTime* time)
{
    if (i_cal_time_is_utc(time) || i_cal_time_is_date(time))
        return;
    Owned<ICalParameter> named(i_cal_property_get_first_parameter(property, I_CAL_TZID_PARAMETER));
    const char* tzid = named ? i_cal_parameter_get_tzid(named.get()) : nullptr;
    if (!tzid || !*tzid)
        return;
    ICalTimezone* zone = nullptr;
    if (!e_cal_client_get_timezone_sync(client, tzid, &zone, nullptr, nullptr) || !zone)
        zone = i_cal_timezone_get_builtin_timezone(tzid);
    if (zone)
        i_cal_time_set_timezone(time, zone);
}

Calendars::Reminder reminderOf(ECalClient* client, ICalComponent* task, const QString& list)
{
    Calendars::Reminder reminder;
    reminder.id = text(i_cal_component_get_uid(task));
    reminder.title = text(i_cal_component_get_summary(task));
    reminder.notes = optionalText(i_cal_component_get_description(task));
    reminder.list = list;
    reminder.done = isDone(task);
    if (Owned<ICalProperty> due{i_cal_component_get_first_property(task, I_CAL_DUE_PROPERTY)}) {
        Owned<ICalTime> at(i_cal_property_get_due(due.get()));
        if (at && !i_cal_time_is_null_time(at.get()) && i_cal_time_is_valid_time(at.get())) {
            placeInZone(client, due.get(), at.get());
            reminder.due = secondsOf(at.get());
        }
    }
    if (Owned<ICalProperty> priority{i_cal_component_get_first_property(task, I_CAL_PRIORITY_PROPERTY)})
        reminder.priority = std::clamp(i_cal_property_get_priority(priority.get()), 0, 9);
    return reminder;
}

// The task list a name picks: none for all lists (no name), or the failure listing the lists.
Result<std::optional<size_t>> listNamed(const std::vector<Owned<ESource>>& lists, const QString& name)
{
    if (name.isEmpty())
        return std::optional<size_t>();
    QStringList titles;
    for (size_t at = 0; at < lists.size(); ++at) {
        if (titleOf(lists[at].get()) == name)
            return std::optional<size_t>(at);
        titles.append(titleOf(lists[at].get()));
    }
    return failed(Calendars::noList(name, titles));
}

// The task with an id in any task list, with the client of its list.
struct Found {
    Owned<ECalClient> client;
    ICalComponent* task = nullptr;
};

Found findTask(const std::vector<Owned<ESource>>& lists, const QString& id)
{
    const QByteArray uid = id.toUtf8();
    for (const Owned<ESource>& list : lists) {
        Owned<ECalClient> client = open(list.get(), E_CAL_CLIENT_SOURCE_TYPE_TASKS);
        if (!client)
            continue;
        ICalComponent* task = nullptr;
        if (e_cal_client_get_object_sync(client.get(), uid.constData(), nullptr, &task, nullptr, nullptr) && task) {
            if (i_cal_component_isa(task) == I_CAL_VTODO_COMPONENT)
                return Found{std::move(client), task};
            g_object_unref(task);
        }
    }
    return {};
}

// A due time as the local calendar's minute, seconds dropped: the time a reminder shows.
ICalTime* localMinute(Instant due)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(qint64(std::floor(due))).toLocalTime();
    ICalTime* time = i_cal_time_new_null_time();
    i_cal_time_set_date(time, local.date().year(), local.date().month(), local.date().day());
    i_cal_time_set_time(time, local.time().hour(), local.time().minute(), 0);
    i_cal_time_set_is_date(time, FALSE);
    return time;
}

void markDone(ICalComponent* task, bool done)
{
    for (const ICalPropertyKind kind : {I_CAL_COMPLETED_PROPERTY, I_CAL_PERCENTCOMPLETE_PROPERTY})
        while (Owned<ICalProperty> old{i_cal_component_get_first_property(task, kind)})
            i_cal_component_remove_property(task, old.get());
    if (done) {
        Owned<ICalTime> now(i_cal_time_new_current_with_zone(i_cal_timezone_get_utc_timezone()));
        i_cal_component_take_property(task, i_cal_property_new_completed(now.get()));
        i_cal_component_take_property(task, i_cal_property_new_percentcomplete(100));
    }
    i_cal_component_set_status(task, done ? I_CAL_STATUS_COMPLETED : I_CAL_STATUS_NEEDSACTION);
}

} // namespace

namespace {

// A change another program made to the store reaches the sources as the store's change notice,
// on the main thread; a burst arriving before the main thread looks is one notice.
void postChange()
{
    static std::atomic<bool> pending{false};
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || pending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        application,
        [] {
            pending = false;
            Calendars::changes().notify();
        },
        Qt::QueuedConnection);
}

// The items this program is writing: their own notice goes out when the write ends, so the
// store's report of the same write is no second change.
std::mutex ownGuard;
std::atomic<bool> watching{false}; // marks are kept only while views report them
std::multiset<std::string>& ownWrites()
{
    static auto* const writes = new std::multiset<std::string>; // outlives the watch thread
    return *writes;
}

void markOwn(const char* uid)
{
    if (!watching)
        return;
    const std::lock_guard<std::mutex> lock(ownGuard);
    ownWrites().insert(uid ? uid : "");
}

// True, and forgotten, when the item was written here.
bool takeOwn(const char* uid)
{
    const std::lock_guard<std::mutex> lock(ownGuard);
    const auto found = ownWrites().find(uid ? uid : "");
    if (found == ownWrites().end())
        return false;
    ownWrites().erase(found);
    return true;
}

void objectsChanged(ECalClientView*, GSList* objects, gpointer)
{
    bool elsewhere = false;
    for (GSList* item = objects; item; item = item->next)
        if (!takeOwn(i_cal_component_get_uid(I_CAL_COMPONENT(item->data))))
            elsewhere = true;
    if (elsewhere)
        postChange();
}

void objectsRemoved(ECalClientView*, GSList*, gpointer)
{
    postChange();
}

// Watches every calendar and task list the store holds now through a client view each, in a
// thread of its own that runs the views' main context for the life of the process. Started by
// the first read, so nothing connects to the store before an app reads it; lists added later
// are watched from the next launch.
void watchStore()
{
    static std::once_flag started;
    std::call_once(started, [] {
        std::thread([] {
            GMainContext* context = g_main_context_new();
            // Clients made here deliver their views' signals to this context.
            g_main_context_push_thread_default(context);
            ESourceRegistry* store = registry();
            if (!store)
                return;
            const std::pair<const char*, ECalClientSourceType> kinds[] = {
                {E_SOURCE_EXTENSION_CALENDAR, E_CAL_CLIENT_SOURCE_TYPE_EVENTS},
                {E_SOURCE_EXTENSION_TASK_LIST, E_CAL_CLIENT_SOURCE_TYPE_TASKS}};
            int watched = 0;
            for (const auto& kind : kinds) {
                for (const Owned<ESource>& source : sourcesOf(store, kind.first)) {
                    // Kept for the life of the process, like the thread.
                    ECalClient* client = open(source.get(), kind.second).release();
                    if (!client)
                        continue;
                    ECalClientView* view = nullptr;
                    GError* error = nullptr;
                    if (!e_cal_client_get_view_sync(client, "#t", &view, nullptr, &error)) {
                        qCInfo(lcCalendars)
                            << "Couldn't watch" << titleOf(source.get()) << (error ? error->message : "");
                        g_clear_error(&error);
                        continue;
                    }
                    // What is there already is no change.
                    e_cal_client_view_set_flags(view, E_CAL_CLIENT_VIEW_FLAGS_NONE, nullptr);
                    g_signal_connect(view, "objects-added", G_CALLBACK(objectsChanged), nullptr);
                    g_signal_connect(view, "objects-modified", G_CALLBACK(objectsChanged), nullptr);
                    g_signal_connect(view, "objects-removed", G_CALLBACK(objectsRemoved), nullptr);
                    e_cal_client_view_start(view, &error);
                    if (error) {
                        qCInfo(lcCalendars) << "Couldn't watch" << titleOf(source.get()) << error->message;
                        g_clear_error(&error);
                        continue;
                    }
                    ++watched;
                }
            }
            qCInfo(lcCalendars) << "Watching" << watched << "calendars and lists for changes";
            watching = watched > 0;
            GMainLoop* loop = g_main_loop_new(context, FALSE);
            g_main_loop_run(loop);
        }).detach();
    });
}

} // namespace

std::shared_ptr<EvolutionCalendars> EvolutionCalendars::shared()
{
    static const std::shared_ptr<EvolutionCalendars> one = std::make_shared<EvolutionCalendars>();
    return one;
}

QCoro::Task<QStringList> EvolutionCalendars::names(bool reminderLists)
{
    Outcome outcome;
    QStringList found;
    co_await offThread([&] {
        ESourceRegistry* store = registry();
        if (!store) {
            outcome.failure = reminderLists ? Calendars::noReminders() : Calendars::noEvents();
            return;
        }
        for (const Owned<ESource>& source :
             sourcesOf(store, reminderLists ? E_SOURCE_EXTENSION_TASK_LIST : E_SOURCE_EXTENSION_CALENDAR))
            if (const QString title = titleOf(source.get()); !found.contains(title))
                found.append(title);
    });
    if (outcome.failure)
        throw ActionFailure(*outcome.failure);
    co_return found;
}

QCoro::Task<JSONValue> EvolutionCalendars::events(JSONValue query, QDateTime now)
{
    const int days = Calendars::days(query);
    const QStringList names = Calendars::calendarNames(query);
    const double at = double(now.toMSecsSinceEpoch()) / 1000;
    // Named, not bound, so the lambdas below may capture them.
    const std::pair<double, double> span = Calendars::window(at, days);
    const double from = span.first;
    const double until = span.second;
    Outcome outcome;
    std::vector<Calendars::Event> found;
    watchStore();
    co_await offThread([&] {
        ESourceRegistry* store = registry();
        if (!store) {
            outcome.failure = Calendars::noEvents();
            return;
        }
        const std::vector<Owned<ESource>> calendars = sourcesOf(store, E_SOURCE_EXTENSION_CALENDAR);
        QStringList titles;
        std::vector<ESource*> picked;
        for (const Owned<ESource>& calendar : calendars) {
            titles.append(titleOf(calendar.get()));
            if (names.isEmpty() || names.contains(titles.last()))
                picked.push_back(calendar.get());
        }
        if (picked.empty()) {
            if (!calendars.empty())
                outcome.failure = Calendars::noCalendar(names, titles);
            return;
        }
        const QStringList identities = identityAddresses(store);
        for (ESource* calendar : picked) {
            Owned<ECalClient> client = open(calendar, E_CAL_CLIENT_SOURCE_TYPE_EVENTS);
            if (!client)
                continue;
            const QString title = titleOf(calendar);
            const std::optional<QString> colour = colourOf(calendar, E_SOURCE_EXTENSION_CALENDAR);
            const QStringList own = ownAddresses(client.get(), identities);
            Occurrences into{&title, &colour, &own, &found};
            // The window's end is exclusive: an event that starts at the next midnight is not in it.
            e_cal_client_generate_instances_sync(client.get(), time_t(from), time_t(until), nullptr, &takeOccurrence,
                                                 &into);
        }
    });
    if (outcome.failure)
        throw ActionFailure(*outcome.failure);
    // The store's instances touch the window's edges; keep those that overlap it.
    std::erase_if(found, [from, until](const Calendars::Event& event) {
        return !(event.start < until && (event.end > from || (event.end == event.start && event.start >= from)));
    });
    co_return Calendars::eventsValue(std::move(found), at);
}

QCoro::Task<JSONValue> EvolutionCalendars::reminders(JSONValue query)
{
    const std::optional<QString> list = query["list"].stringValue();
    const std::optional<bool> done = Calendars::flag(query["done"]);
    Outcome outcome;
    std::vector<Calendars::Reminder> found;
    watchStore();
    co_await offThread([&] {
        ESourceRegistry* store = registry();
        if (!store) {
            outcome.failure = Calendars::noReminders();
            return;
        }
        const std::vector<Owned<ESource>> lists = sourcesOf(store, E_SOURCE_EXTENSION_TASK_LIST);
        const Result<std::optional<size_t>> named = listNamed(lists, list.value_or(QString()));
        if (!named) {
            outcome.failure = named.error();
            return;
        }
        for (size_t at = 0; at < lists.size(); ++at) {
            if (*named && **named != at)
                continue;
            Owned<ECalClient> client = open(lists[at].get(), E_CAL_CLIENT_SOURCE_TYPE_TASKS);
            if (!client)
                continue;
            GSList* tasks = nullptr;
            if (!e_cal_client_get_object_list_sync(client.get(), "#t", &tasks, nullptr, nullptr))
                continue;
            const QString title = titleOf(lists[at].get());
            for (GSList* item = tasks; item; item = item->next) {
                auto* task = static_cast<ICalComponent*>(item->data);
                if (i_cal_component_isa(task) != I_CAL_VTODO_COMPONENT)
                    continue;
                Calendars::Reminder reminder = reminderOf(client.get(), task, title);
                if (!done || reminder.done == *done)
                    found.push_back(std::move(reminder));
            }
            g_slist_free_full(tasks, g_object_unref);
        }
    });
    if (outcome.failure)
        throw ActionFailure(*outcome.failure);
    co_return Calendars::remindersValue(std::move(found));
}

QCoro::Task<JSONValue> EvolutionCalendars::addReminder(JSONValue reminder)
{
    Outcome outcome;
    QString added;
    co_await offThread([&] {
        ESourceRegistry* store = registry();
        if (!store) {
            outcome.failure = Calendars::noReminders();
            return;
        }
        const QString title =
            Unicode::trimmedWithLineBreaks(reminder["title"].isNull() ? QString() : reminder["title"].plainText());
        if (title.isEmpty()) {
            outcome.failure = QStringLiteral("reminders.add needs a title");
            return;
        }
        const Result<std::optional<Instant>> due = Calendars::due(reminder["due"]);
        if (!due) {
            outcome.failure = due.error();
            return;
        }
        const std::vector<Owned<ESource>> lists = sourcesOf(store, E_SOURCE_EXTENSION_TASK_LIST);
        ESource* into = nullptr;
        Owned<ESource> fallback;
        const std::optional<QString> name = reminder["list"].stringValue();
        const Result<std::optional<size_t>> named = listNamed(lists, name.value_or(QString()));
        if (!named) {
            outcome.failure = named.error();
            return;
        }
        if (*named) {
            into = lists[**named].get();
        } else {
            fallback.reset(e_source_registry_ref_default_task_list(store));
            if (fallback && e_source_get_enabled(fallback.get())
                && e_source_has_extension(fallback.get(), E_SOURCE_EXTENSION_TASK_LIST))
                into = fallback.get();
        }
        if (!into) {
            outcome.failure = QStringLiteral("There's no Reminders list to add to");
            return;
        }
        Owned<ICalComponent> task(i_cal_component_new_vtodo());
        gchar* uid = e_util_generate_uid();
        i_cal_component_set_uid(task.get(), uid);
        g_free(uid);
        i_cal_component_set_summary(task.get(), Calendars::cut(title, Calendars::maxTitle).toUtf8().constData());
        if (const std::optional<QString> notes = reminder["notes"].stringValue(); notes && !notes->isEmpty())
            i_cal_component_set_description(task.get(),
                                            Calendars::cut(*notes, Calendars::maxNewNotes).toUtf8().constData());
        if (*due) {
            Owned<ICalTime> at(localMinute(**due));
            i_cal_component_set_due(task.get(), at.get());
        }
        i_cal_component_set_status(task.get(), I_CAL_STATUS_NEEDSACTION);
        QString failure;
        Owned<ECalClient> client = open(into, E_CAL_CLIENT_SOURCE_TYPE_TASKS, &failure);
        if (!client) {
            outcome.failure = QStringLiteral("Couldn't add the reminder: ") + failure;
            return;
        }
        gchar* made = nullptr;
        GError* error = nullptr;
        markOwn(i_cal_component_get_uid(task.get()));
        if (!e_cal_client_create_object_sync(client.get(), task.get(), E_CAL_OPERATION_FLAG_NONE, &made, nullptr,
                                             &error)) {
            takeOwn(i_cal_component_get_uid(task.get()));
            outcome.failure = QStringLiteral("Couldn't add the reminder: ") + text(error ? error->message : nullptr);
            g_clear_error(&error);
            return;
        }
        added = made ? text(made) : text(i_cal_component_get_uid(task.get()));
        g_free(made);
    });
    if (outcome.failure)
        throw ActionFailure(*outcome.failure);
    Calendars::changes().notify();
    co_return JSONValue(added);
}

QCoro::Task<void> EvolutionCalendars::completeReminder(JSONValue reminder)
{
    Outcome outcome;
    co_await offThread([&] {
        ESourceRegistry* store = registry();
        if (!store) {
            outcome.failure = Calendars::noReminders();
            return;
        }
        const QString gone = QStringLiteral("That reminder isn't there any more");
        const QString id = reminder["id"].isNull() ? QString() : reminder["id"].plainText();
        if (id.isEmpty()) {
            outcome.failure = gone;
            return;
        }
        Found found = findTask(sourcesOf(store, E_SOURCE_EXTENSION_TASK_LIST), id);
        if (!found.task) {
            outcome.failure = gone;
            return;
        }
        Owned<ICalComponent> task(found.task);
        const Result<bool> done = Calendars::doneFlag(reminder["done"]);
        if (!done) {
            outcome.failure = done.error();
            return;
        }
        markDone(task.get(), *done);
        GError* error = nullptr;
        markOwn(i_cal_component_get_uid(task.get()));
        if (!e_cal_client_modify_object_sync(found.client.get(), task.get(), E_CAL_OBJ_MOD_ALL,
                                             E_CAL_OPERATION_FLAG_NONE, nullptr, &error)) {
            takeOwn(i_cal_component_get_uid(task.get()));
            outcome.failure = QStringLiteral("Couldn't change the reminder: ") + text(error ? error->message : nullptr);
            g_clear_error(&error);
        }
    });
    if (outcome.failure)
        throw ActionFailure(*outcome.failure);
    Calendars::changes().notify();
}

} // namespace merrowby
