// The calendars module: the user's calendars and task lists in Evolution Data Server.
// GLib's headers first: they use names that Qt's keywords would take over.
#include "app/modules/CalendarsModule.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QTimeZone>
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcCalendars, "merrowby.calendars")

namespace merrowby {

namespace {

using Answer = CalendarsModule::Answer;
using Event = CalendarsModule::Event;
using Reminder = CalendarsModule::Reminder;
using Outcome = CalendarsModule::Outcome;
using Problem = CalendarsModule::Problem;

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

Answer answerOf(ICalProperty* attendee)
{
    Owned<ICalParameter> given(i_cal_property_get_first_parameter(attendee, I_CAL_PARTSTAT_PARAMETER));
    if (!given)
        return Answer::None;
    switch (i_cal_parameter_get_partstat(given.get())) {
    case I_CAL_PARTSTAT_NEEDSACTION:
        return Answer::Pending;
    case I_CAL_PARTSTAT_ACCEPTED:
        return Answer::Accepted;
    case I_CAL_PARTSTAT_DECLINED:
        return Answer::Declined;
    case I_CAL_PARTSTAT_TENTATIVE:
        return Answer::Tentative;
    case I_CAL_PARTSTAT_NONE:
        return Answer::None;
    default:
        return Answer::Other;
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
    std::vector<Event>* events;
};

gboolean takeOccurrence(ICalComponent* component, ICalTime* start, ICalTime* end, gpointer data, GCancellable*,
                        GError**)
{
    auto* into = static_cast<Occurrences*>(data);
    Event event;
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

Reminder reminderOf(ECalClient* client, ICalComponent* task, const QString& list)
{
    Reminder reminder;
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

// The task list a name picks: none for all lists (no name); false, with the lists' titles, when
// no list has the name.
bool listNamed(const std::vector<Owned<ESource>>& lists, const QString& name, std::optional<size_t>& picked,
               QStringList& titles)
{
    if (name.isEmpty())
        return true;
    for (size_t at = 0; at < lists.size(); ++at) {
        if (titleOf(lists[at].get()) == name) {
            picked = at;
            return true;
        }
        titles.append(titleOf(lists[at].get()));
    }
    return false;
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
ICalTime* localMinute(double due)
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

// Whom a change another program made is told of (watch()'s caller), on the watch thread.
std::function<void()>& changeListener()
{
    static auto* const listener = new std::function<void()>; // outlives the watch thread
    return *listener;
}

void postChange()
{
    if (changeListener())
        changeListener()();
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
void watchStore(std::function<void()> changed)
{
    static std::once_flag started;
    std::call_once(started, [&changed] {
        changeListener() = std::move(changed);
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

Outcome refusal(Problem problem, QStringList titles = {}, QString detail = {})
{
    Outcome outcome;
    outcome.problem = problem;
    outcome.titles = std::move(titles);
    outcome.detail = std::move(detail);
    return outcome;
}

class EvolutionStore final : public CalendarsModule {
public:
    bool connected() override { return registry() != nullptr; }

    Outcome names(bool reminderLists, QStringList& found) override
    {
        ESourceRegistry* store = registry();
        if (!store)
            return refusal(Problem::NoStore);
        for (const Owned<ESource>& source :
             sourcesOf(store, reminderLists ? E_SOURCE_EXTENSION_TASK_LIST : E_SOURCE_EXTENSION_CALENDAR))
            if (const QString title = titleOf(source.get()); !found.contains(title))
                found.append(title);
        return {};
    }

    Outcome events(double from, double until, const QStringList& names, std::vector<Event>& found) override
    {
        ESourceRegistry* store = registry();
        if (!store)
            return refusal(Problem::NoStore);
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
                return refusal(Problem::NoSuchCalendar, titles);
            return {};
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
        return {};
    }

    Outcome reminders(const QString& list, std::optional<bool> done, std::vector<Reminder>& found) override
    {
        ESourceRegistry* store = registry();
        if (!store)
            return refusal(Problem::NoStore);
        const std::vector<Owned<ESource>> lists = sourcesOf(store, E_SOURCE_EXTENSION_TASK_LIST);
        std::optional<size_t> named;
        QStringList titles;
        if (!listNamed(lists, list, named, titles))
            return refusal(Problem::NoSuchList, titles);
        for (size_t at = 0; at < lists.size(); ++at) {
            if (named && *named != at)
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
                Reminder reminder = reminderOf(client.get(), task, title);
                if (!done || reminder.done == *done)
                    found.push_back(std::move(reminder));
            }
            g_slist_free_full(tasks, g_object_unref);
        }
        return {};
    }

    Outcome addReminder(const QString& title, const std::optional<QString>& notes, std::optional<double> due,
                        const QString& list, QString& added) override
    {
        ESourceRegistry* store = registry();
        if (!store)
            return refusal(Problem::NoStore);
        const std::vector<Owned<ESource>> lists = sourcesOf(store, E_SOURCE_EXTENSION_TASK_LIST);
        ESource* into = nullptr;
        Owned<ESource> fallback;
        std::optional<size_t> named;
        QStringList titles;
        if (!listNamed(lists, list, named, titles))
            return refusal(Problem::NoSuchList, titles);
        if (named) {
            into = lists[*named].get();
        } else {
            fallback.reset(e_source_registry_ref_default_task_list(store));
            if (fallback && e_source_get_enabled(fallback.get())
                && e_source_has_extension(fallback.get(), E_SOURCE_EXTENSION_TASK_LIST))
                into = fallback.get();
        }
        if (!into)
            return refusal(Problem::NoListToAddTo);
        Owned<ICalComponent> task(i_cal_component_new_vtodo());
        gchar* uid = e_util_generate_uid();
        i_cal_component_set_uid(task.get(), uid);
        g_free(uid);
        i_cal_component_set_summary(task.get(), title.toUtf8().constData());
        if (notes && !notes->isEmpty())
            i_cal_component_set_description(task.get(), notes->toUtf8().constData());
        if (due) {
            Owned<ICalTime> at(localMinute(*due));
            i_cal_component_set_due(task.get(), at.get());
        }
        i_cal_component_set_status(task.get(), I_CAL_STATUS_NEEDSACTION);
        QString failure;
        Owned<ECalClient> client = open(into, E_CAL_CLIENT_SOURCE_TYPE_TASKS, &failure);
        if (!client)
            return refusal(Problem::Failed, {}, failure);
        gchar* made = nullptr;
        GError* error = nullptr;
        markOwn(i_cal_component_get_uid(task.get()));
        if (!e_cal_client_create_object_sync(client.get(), task.get(), E_CAL_OPERATION_FLAG_NONE, &made, nullptr,
                                             &error)) {
            takeOwn(i_cal_component_get_uid(task.get()));
            Outcome refused = refusal(Problem::Failed, {}, text(error ? error->message : nullptr));
            g_clear_error(&error);
            return refused;
        }
        added = made ? text(made) : text(i_cal_component_get_uid(task.get()));
        g_free(made);
        return {};
    }

    Outcome completeReminder(const QString& id, std::optional<bool> done) override
    {
        ESourceRegistry* store = registry();
        if (!store)
            return refusal(Problem::NoStore);
        if (id.isEmpty())
            return refusal(Problem::NotThere);
        Found found = findTask(sourcesOf(store, E_SOURCE_EXTENSION_TASK_LIST), id);
        if (!found.task)
            return refusal(Problem::NotThere);
        Owned<ICalComponent> task(found.task);
        if (!done)
            return refusal(Problem::BadFlag);
        markDone(task.get(), *done);
        GError* error = nullptr;
        markOwn(i_cal_component_get_uid(task.get()));
        if (!e_cal_client_modify_object_sync(found.client.get(), task.get(), E_CAL_OBJ_MOD_ALL,
                                             E_CAL_OPERATION_FLAG_NONE, nullptr, &error)) {
            takeOwn(i_cal_component_get_uid(task.get()));
            Outcome refused = refusal(Problem::Failed, {}, text(error ? error->message : nullptr));
            g_clear_error(&error);
            return refused;
        }
        return {};
    }

    void watch(std::function<void()> changed) override { watchStore(std::move(changed)); }
};

} // namespace
} // namespace merrowby

MERROWBY_MODULE(merrowby::EvolutionStore)
