/*
 * Lists the card actions that ready apps expose, runs one by its "app/action" id, and tells when
 * the list has changed. The entity queries and refreshParameters all go through allEntities, so
 * one filter decides what is offered. perform awaits result, which resolves the id afresh against
 * the library and throws CardIntentFailure when that or the run fails, then turns the value into
 * text. The list last seen lives in one function-local static shared by refreshParameters,
 * lastParameters and resetParameters.
 */
#include "app/library/CardActionIntent.h"

#include "app/library/Library.h"
#include "app/library/LibraryGrants.h"
#include "app/runtime/RunningApp.h"
#include "core/grants/Origin.h"
#include "core/platform/AppSettings.h"
#include "core/platform/Expose.h"
#include "core/platform/Platforms.h"
#include "core/surfaces/MenubarStatus.h"

#include <QPointer>

#include <algorithm>

namespace merrowby {

namespace {

// Installed, valid, approved, with its settings, connections and sign-ins all there: a run from
// outside would not be refused for the app itself.
bool ready(const RunningApp& app)
{
    return app.store() && app.validation().ok && app.approval().grants()
           && AppSettings::missing(app.document(), app.setup().settings(), Platforms::macos).isEmpty()
           && app.setup().missingConnections().isEmpty() && app.setup().missingSignIns().isEmpty();
}

QString displayName(const RunningApp& app)
{
    return app.document()[QStringLiteral("name")].stringValue().value_or(app.id());
}

QStringList& remembered()
{
    static QStringList last;
    return last;
}

} // namespace

namespace CardActionQuery {

bool offers(const Library& library, const RunningApp& app)
{
    return !library.disabled().contains(app.id()) && ready(app);
}

std::vector<CardActionEntity> allEntities(const Library* library)
{
    std::vector<CardActionEntity> entities;
    if (!library)
        return entities;
    for (const RunningApp* app : library->turnedOnApps()) {
        if (!offers(*library, *app))
            continue;
        for (const Expose::Item& item : Expose::items(app->document(), Platforms::macos))
            entities.push_back({item.id(), item.title});
    }
    return entities;
}

// Answers in the order of ids, not of the library: an unknown or no longer offered id is dropped,
// and an id given twice comes back twice.
std::vector<CardActionEntity> entities(const Library* library, const QStringList& ids)
{
    const std::vector<CardActionEntity> all = allEntities(library);
    std::vector<CardActionEntity> found;
    for (const QString& id : ids) {
        const auto entity =
            std::find_if(all.begin(), all.end(), [&id](const CardActionEntity& one) { return one.id == id; });
        if (entity != all.end())
            found.push_back(*entity);
    }
    return found;
}

std::vector<CardActionEntity> suggestedEntities(const Library* library)
{
    return allEntities(library);
}

} // namespace CardActionQuery

namespace RunCardAction {

QString summary(const CardActionEntity& action)
{
    return QStringLiteral("Run ") + action.title;
}

QCoro::Task<JSONValue> result(Library* given, CardActionEntity action)
{
    // Right after a start the app is found again once its grants are verified: before that it
    // would answer as if the person hadn't approved it.
    const QPointer<Library> held(given);
    // The library may be destroyed during this wait; the QPointer then reads null, and the run
    // ends in the first failure below instead of using a dead pointer.
    co_await LibraryGrants::verified(held);
    Library* library = held.data();
    // One split at the first "/", empty pieces dropped: exactly two must remain.
    QStringList pieces;
    // "mail/send/all" gives "mail" and "send/all", so only the first slash separates. "mail/" and
    // "/send" each leave one piece and fail like an app that is gone.
    const qsizetype slash = action.id.indexOf(u'/');
    for (const QString& piece :
         slash < 0 ? QStringList{action.id} : QStringList{action.id.left(slash), action.id.mid(slash + 1)})
        if (!piece.isEmpty())
            pieces.append(piece);
    RunningApp* app = library && pieces.size() == 2 ? library->app(pieces[0]) : nullptr;
    if (!app || library->disabled().contains(pieces[0]))
        throw CardIntentFailure(QStringLiteral("That card isn't in Merrowby any more"));
    const QString name = pieces[1];
    // Checked again here because the id may come from an older list, whose action the app's
    // document has since dropped.
    const std::vector<Expose::Item> items = Expose::items(app->document(), Platforms::macos);
    if (std::none_of(items.begin(), items.end(), [&name](const Expose::Item& item) { return item.action == name; }))
        // Runs come from the desktop's launchers, D-Bus and the command line here: the sentence
        // names no Shortcuts.
        throw CardIntentFailure(displayName(*app) + QStringLiteral(" doesn't offer that action any more"));

    RunningActions::Request request;
    request.action = name;
    request.via = Origin::intent();
    // Nothing after this wait reads app, which may have left the library by the time the run ends.
    const RunningActions::Outcome outcome = co_await app->actions().runRequest(std::move(request));
    if (!outcome.ok)
        throw CardIntentFailure(outcome.message);
    co_return outcome.value;
}

QString resultText(const JSONValue& value)
{
    if (value.isNull())
        return QStringLiteral("Done");
    return Graphemes::prefix(value.plainText(), maxResult);
}

QCoro::Task<QString> perform(Library* library, CardActionEntity action)
{
    const JSONValue value = co_await result(library, std::move(action));
    co_return resultText(value);
}

// Falls back in steps instead of failing: an unknown app gives the program's name, and a known app
// without that action gives the app's own name. "mail/send/all" is cut into "mail" and "send/all",
// as in result.
QString noticeTitle(const Library* library, const QString& id)
{
    const QString app = id.section(u'/', 0, 0);
    const RunningApp* found = library && !app.isEmpty() ? library->app(app) : nullptr;
    if (!found)
        return QStringLiteral("Merrowby");
    const QString action = id.section(u'/', 1);
    for (const Expose::Item& item : Expose::items(found->document(), Platforms::macos))
        if (item.action == action)
            return item.title;
    return displayName(*found);
}

} // namespace RunCardAction

namespace MerrowbyShortcuts {

QStringList phrases(const QString& action, const QString& applicationName)
{
    return {QStringLiteral("Run ") + action + QStringLiteral(" in ") + applicationName,
            applicationName + u' ' + action};
}

bool refreshParameters(const Library* library, const Update& update)
{
    QStringList list;
    // Id and title both go into the entry, so a renamed title or a changed order counts as a
    // change just as a new action does.
    for (const CardActionEntity& entity : CardActionQuery::allEntities(library))
        list.append(entity.id + u'\n' + entity.title);
    if (list == remembered())
        return false;
    // Stored before update runs, so a callback that reads lastParameters sees the new list.
    remembered() = std::move(list);
    if (update)
        update();
    return true;
}

const QStringList& lastParameters()
{
    return remembered();
}

void resetParameters()
{
    // After this, the next refresh reports a change unless no action is offered, since an empty
    // list equals the cleared one.
    remembered().clear();
}

} // namespace MerrowbyShortcuts

} // namespace merrowby
