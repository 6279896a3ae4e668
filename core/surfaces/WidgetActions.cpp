/*
 * Carries a widget's click to the program as a small file and decides which button, if any, the
 * click stands for. One side calls `post` and then looks for the mark with `takeDone`; the other
 * empties the folder with `take`, matches each request through `args` and answers with `markDone`.
 * A request only counts when a button in the snapshot would send the very same arguments. Ages are
 * measured from the `now` a caller hands in, against the time in a request or a file's
 * modification time.
 */
#include "core/surfaces/WidgetActions.h"

#include "core/expr/Bindings.h"
#include "core/expr/Scope.h"
#include "core/permissions/Permission.h"
#include "core/platform/Platforms.h"
#include "core/store/TempFiles.h"
#include "core/time/TimeZones.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTimeZone>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace WidgetActions {

namespace {

const QString folderName = QStringLiteral("widget-actions");
// `take` decides by these two endings what to read and what to clear by age. Names with neither
// ending stay where they are.
const QString requestSuffix = QStringLiteral(".json");
const QString doneSuffix = QStringLiteral(".done");
const QString clickPrefix = QStringLiteral("last-click-");

// Keeps the milliseconds as a fraction, so 1500 ms gives 1.5. The count runs from the epoch, so
// the time zone of the moment makes no difference.
double seconds(const QDateTime& moment)
{
    return double(moment.toMSecsSinceEpoch()) / 1000.0;
}

double secondsOf(std::chrono::milliseconds span)
{
    return double(span.count()) / 1000.0;
}

QString pathOf(const QString& folder, const QString& name)
{
    return folder + u'/' + name;
}

// The time the entry itself was last changed, never what a link points to.
std::optional<QDateTime> modified(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    // Nanoseconds are cut to whole milliseconds: 1 s and 999999999 ns give 1999 ms, so the result
    // never lies after the real time.
    return QDateTime::fromMSecsSinceEpoch(qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000);
}

// A value's truth as a part's "when" or "disabled" gives it: a text is a binding or template
// evaluated in the scope (null when it doesn't parse), anything else counts as it is.
bool holds(const JSONValue* value, const Scope& scope)
{
    // A missing member counts as false, which leaves a button without "disabled" enabled. For
    // "when" the caller asks only if the member is there, since a part without one is shown.
    if (!value)
        return false;
    if (const std::optional<QString> text = value->stringValue())
        return Bindings::evaluate(*text, scope).isTruthy();
    return value->isTruthy();
}

// The arguments of the first button in the value, depth first, that the request stands for.
std::optional<JSONObject> search(const JSONValue& value, const Request& request, const Scope& scope)
{
    // None from one element means only that nothing in it matched, so the next is tried. Two
    // buttons with the same action are told apart by their args this way.
    if (const JSONArray* elements = value.arrayValue()) {
        for (const JSONValue& element : *elements)
            if (std::optional<JSONObject> found = search(element, request, scope))
                return found;
        return std::nullopt;
    }
    const JSONObject* part = value.objectValue();
    if (!part)
        return std::nullopt;
    // A part kept to other platforms, or hidden now, takes what it holds with it.
    if (const JSONValue* platforms = part->find(QStringLiteral("platforms")); platforms && platforms->isArray()) {
        const JSONArray& listed = *platforms->arrayValue();
        // An empty list lets nothing through, since no entry in it can match. A "platforms" that
        // isn't an array is ignored, as if it were absent.
        if (std::none_of(listed.begin(), listed.end(),
                         [](const JSONValue& each) { return each.stringValue() == Platforms::macos; }))
            return std::nullopt;
    }
    if (const JSONValue* when = part->find(QStringLiteral("when")); when && !holds(when, scope))
        return std::nullopt;
    // A row's button sends the row's values, which no request can be checked against.
    if (part->contains(QStringLiteral("list")) || part->contains(QStringLiteral("table")))
        return std::nullopt;
    // Only a part without "button" is searched further; a button is a leaf, and a mismatch below
    // ends its branch. Going by code points makes the first match independent of the order in
    // which the object holds its members.
    if (!part->contains(QStringLiteral("button"))) {
        for (const JSONObject::Member* member : part->byCodePoints())
            if (std::optional<JSONObject> found = search(member->value, request, scope))
                return found;
        return std::nullopt;
    }
    const JSONValue* on = part->find(QStringLiteral("on"));
    // An "on" that isn't text gives none here, which differs from every action and so is refused
    // as well.
    if (!on || on->stringValue() != request.action)
        return std::nullopt;
    // A request has no place for a form's values or for the answer to a question, so such a button
    // can't be stood for.
    if (part->contains(QStringLiteral("submit")) || part->contains(QStringLiteral("confirm")))
        return std::nullopt;
    if (holds(part->find(QStringLiteral("disabled")), scope))
        return std::nullopt;
    const JSONValue* declared = part->find(QStringLiteral("args"));
    // The button's args are resolved anew from the snapshot and compared whole with the request's.
    // A button without args stands for an empty object and matches only a request whose args are
    // empty too.
    const JSONValue resolved = declared ? Bindings::resolveDeep(*declared, scope) : JSONValue(JSONObject());
    const JSONObject sent = resolved.objectValue() ? *resolved.objectValue() : JSONObject();
    if (sent != request.args)
        return std::nullopt;
    return sent;
}

} // namespace

// Within the initialisers `at` means the parameter, so `seconds` gets the QDateTime and the member
// its result. The id's form isn't checked here; `post` does that.
Request::Request(QString id, QString app, QString action, JSONObject args, const QDateTime& at)
    : id(std::move(id)),
      app(std::move(app)),
      action(std::move(action)),
      args(std::move(args)),
      at(seconds(at))
{}

JSONValue Request::toJSON() const
{
    return JSONObject{{QStringLiteral("id"), id},
                      {QStringLiteral("app"), app},
                      {QStringLiteral("action"), action},
                      {QStringLiteral("args"), args},
                      {QStringLiteral("at"), at}};
}

// Checks the shape alone and ignores further keys. The id's form and the request's age are left to
// `take`.
std::optional<Request> Request::fromJSON(const JSONValue& value)
{
    const JSONObject* object = value.objectValue();
    if (!object)
        return std::nullopt;
    const JSONValue* id = object->find(QStringLiteral("id"));
    const JSONValue* app = object->find(QStringLiteral("app"));
    const JSONValue* action = object->find(QStringLiteral("action"));
    const JSONValue* args = object->find(QStringLiteral("args"));
    const JSONValue* at = object->find(QStringLiteral("at"));
    // A time must be finite because a comparison with NaN is false: it would pass the age test in
    // `take` and break the ordering of the sort there.
    if (!id || !id->isString() || !app || !app->isString() || !action || !action->isString() || !args
        || !args->isObject() || !at || !at->numberValue() || !std::isfinite(*at->numberValue()))
        return std::nullopt;
    Request request;
    request.id = *id->stringValue();
    request.app = *app->stringValue();
    request.action = *action->stringValue();
    request.args = *args->objectValue();
    request.at = *at->numberValue();
    return request;
}

std::optional<QString> folder(const QString& group)
{
    const std::optional<QString> container = WidgetSnapshots::container(group);
    if (!container)
        return std::nullopt;
    return pathOf(*container, folderName);
}

// Letters of both cases pass and nothing is folded, so an id has to be handed on exactly as it was
// made to find its files.
bool isRequestID(const QString& text)
{
    // 32 digits and 4 hyphens make 36. With groups of 8-4-4-4-12 the hyphens fall at 8, 13, 18 and
    // 23.
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

Result<void> post(const Request& request, const QString& folder)
{
    if (!isRequestID(request.id))
        return failed(QStringLiteral("'%1' isn't a request id").arg(request.id));
    // The container has to be there first, because the writer makes only the folder itself.
    if (const Result<void> made = WidgetSnapshots::makeContainerOf(folder); !made)
        return made;
    const Result<QString> written =
        TempFiles::writePrivate(folder, request.id + requestSuffix, request.toJSON().encoded());
    if (!written)
        return failed(written.error());
    return {};
}

std::vector<Request> take(const QString& folder, const QDateTime& now)
{
    std::vector<Request> kept;
    // A link in the folder's place would have the take remove files elsewhere.
    struct stat status {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return kept;
    const QDir dir(folder);
    // QDir::System brings in dangling links as well, so an entry with a request's name is cleared
    // even when it leads nowhere. The listing needs no order, as the sort below sets one.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    const double present = seconds(now);
    for (const QString& name : names) {
        const QString path = pathOf(folder, name);
        if (name.endsWith(requestSuffix)) {
            // Taken once, whatever follows: a file that can't be used is gone all the same.
            const std::optional<TempFiles::Kept> file = TempFiles::read(folder, name, maxRequestBytes);
            QFile::remove(path);
            const std::optional<JSONValue> value = file ? JSONValue::parse(file->bytes) : std::nullopt;
            std::optional<Request> request = value ? Request::fromJSON(*value) : std::nullopt;
            // The id in the text must repeat the file's name letter for letter: `markDone` names
            // its mark after that id, and the widget looks for one named after the request it
            // posted.
            if (!request || !isRequestID(request->id) || name != request->id + requestSuffix)
                continue;
            // The distance counts both ways, so a clock that was set back matters as well. With
            // maxAge at 30 a request 31 seconds ahead is dropped, and one exactly 30 seconds old
            // stays.
            if (std::abs(present - request->at) > double(maxAge.count()))
                continue;
            kept.push_back(std::move(*request));
        } else if (name.endsWith(doneSuffix)) {
            // `takeDone` removes a mark when it is collected; this clears those that nobody came
            // for. Here the difference keeps its sign, so a mark dated in the future stays.
            if (const std::optional<QDateTime> changed = modified(path);
                changed && present - seconds(*changed) > double(maxAge.count()))
                QFile::remove(path);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Request& a, const Request& b) { return a.at < b.at; });
    return kept;
}

void markDone(const QString& id, const QString& folder)
{
    // Nobody is told of a failure here. The widget then finds no mark and its wait runs out.
    if (!isRequestID(id) || !WidgetSnapshots::makeContainerOf(folder))
        return;
    (void)TempFiles::writePrivate(folder, id + doneSuffix, QByteArray());
}

// Finding the mark uses it up, so a later call for the same id normally gives false.
bool takeDone(const QString& id, const QString& folder)
{
    if (!isRequestID(id))
        return false;
    const QString path = pathOf(folder, id + doneSuffix);
    if (!modified(path))
        return false;
    QFile::remove(path);
    return true;
}

// waitedOut is shorter than the widget's full `wait`: at 2.6 seconds a request already counts as
// given up, though the widget may go on looking until 3.
bool stoppedWaiting(const Request& request, const QDateTime& now)
{
    return seconds(now) - request.at > secondsOf(waitedOut);
}

void noteClick(const QString& app, const QString& folder)
{
    if (!Permission::isAppID(app) || !WidgetSnapshots::makeContainerOf(folder))
        return;
    // Written afresh through a new file, so its modification time is this click's.
    (void)TempFiles::writePrivate(folder, clickPrefix + app, QByteArray());
}

bool clickedRecently(const QString& app, const QString& folder, const QDateTime& now)
{
    if (!Permission::isAppID(app))
        return false;
    const std::optional<QDateTime> clicked = modified(pathOf(folder, clickPrefix + app));
    // With recentClick at 10 a click 9.9 seconds away counts and one exactly 10 seconds away
    // doesn't. Without a mark there was no click to count.
    return clicked && std::abs(seconds(now) - seconds(*clicked)) < double(recentClick.count());
}

std::optional<JSONObject> args(const Request& request, const WidgetSnapshot& snapshot, const QDateTime& now)
{
    // Bindings are resolved against the roots saved in the snapshot, not the app's present state,
    // so they give what the widget had. The time is the present one, so args that depend on it may
    // no longer match.
    const Scope scope(snapshot.roots, QLocale(), TimeZones::system(), now);
    if (std::optional<JSONObject> found = search(snapshot.layout, request, scope))
        return found;
    return search(snapshot.footer.value_or(JSONValue()), request, scope);
}

} // namespace WidgetActions
} // namespace merrowby
