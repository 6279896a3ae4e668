#include "core/messaging/AppMessages.h"

#include "core/messaging/Inbox.h"
#include "core/messaging/RelayRecords.h"
#include "core/platform/Platforms.h"
#include "core/text/Unicode.h"

#include <algorithm>

namespace merrowby {

namespace AppMessages {

namespace {

bool leaves(const JSONArray& steps)
{
    for (const JSONValue& step : steps) {
        if (!step.isObject())
            continue;
        if (step.member(QStringLiteral("app")) && step.member(QStringLiteral("to")))
            return true;
        for (const char* key : {"then", "else", "do"})
            if (const JSONValue* nested = step.member(QString::fromLatin1(key)))
                if (const JSONArray* inner = nested->arrayValue(); inner && leaves(*inner))
                    return true;
    }
    return false;
}

// The desktop source of the inbox `inbox`: the first in source-key order.
std::optional<JSONValue> desktopSource(const JSONValue& document, const QString& inbox)
{
    for (const Inbox::Declared& declared : Inbox::inboxes(document, Platforms::macos))
        if (declared.name == inbox) {
            const JSONValue* sources = document.member(QStringLiteral("sources"));
            return Platforms::only(*sources->objectValue(), Platforms::macos).value(declared.key);
        }
    return std::nullopt;
}

} // namespace

const QString& noun()
{
    static const QString word =
        Platforms::current() == Platforms::macos ? QStringLiteral("app") : QStringLiteral("card");
    return word;
}

Route route(const std::optional<JSONValue>& to, const std::optional<QString>& thisDevice)
{
    if (!to || to->isNull() || to->plainText().isEmpty())
        return {true, false, {}};
    if (to->stringValue() == QLatin1StringView(everyDevice))
        return {true, true, {std::nullopt}};
    const QStringList ids = Relay::targets(to).value_or(QStringList());
    Route route;
    for (const QString& id : ids) {
        if (thisDevice && id == *thisDevice)
            route.local = true;
        else
            route.remote.emplace_back(id);
    }
    return route;
}

bool isAppSend(const JSONValue& step)
{
    return step.isObject() && step.member(QStringLiteral("app"));
}

bool sendStep(const JSONValue& step, const QString& target)
{
    return Platforms::sendCovers(step, target);
}

bool leavesDevice(const JSONValue& document)
{
    const JSONValue* actions = document.member(QStringLiteral("actions"));
    const JSONObject* all = actions ? actions->objectValue() : nullptr;
    if (!all)
        return false;
    return std::any_of(all->begin(), all->end(), [](const JSONObject::Member& action) {
        const JSONValue* steps = action.value.isObject() ? action.value.member(QStringLiteral("steps")) : nullptr;
        const JSONArray* list = steps ? steps->arrayValue() : nullptr;
        return list && leaves(*list);
    });
}

bool accepts(const JSONValue* source, const QString& sender)
{
    const JSONValue* apps = source && source->isObject() ? source->member(QStringLiteral("from_apps")) : nullptr;
    if (!apps)
        return false;
    if (apps->stringValue() == QStringLiteral("any"))
        return true;
    const JSONArray* list = apps->arrayValue();
    return list && std::any_of(list->begin(), list->end(), [&](const JSONValue& app) {
               return app.stringValue() == sender;
           });
}

JSONValue accepting(const JSONValue& document)
{
    std::vector<std::pair<QString, JSONValue>> found;
    const std::vector<Inbox::Declared> inboxes = Inbox::inboxes(document, Platforms::macos);
    if (!inboxes.empty()) {
        const JSONObject sources =
            Platforms::only(*document.member(QStringLiteral("sources"))->objectValue(), Platforms::macos);
        for (const Inbox::Declared& declared : inboxes)
            if (const JSONValue* source = sources.find(declared.key))
                if (const JSONValue* apps = source->member(QStringLiteral("from_apps")))
                    found.emplace_back(declared.name, JSONValue{{QStringLiteral("inbox"), declared.name},
                                                                {QStringLiteral("from_apps"), *apps}});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return Unicode::compareCodePoints(a.first, b.first) < 0; });
    JSONArray list;
    list.reserve(found.size());
    for (auto& entry : found)
        list.push_back(std::move(entry.second));
    return JSONValue(std::move(list));
}

std::optional<Refusal> refusal(const JSONValue& document, const QString& inbox, const QString& sender,
                               const QStringList& blocked)
{
    const std::optional<JSONValue> source = desktopSource(document, inbox);
    if (!source)
        return std::nullopt;
    if (accepts(&*source, sender)) {
        if (blocked.contains(sender))
            return Refusal{403, QStringLiteral("You blocked '") + sender + QStringLiteral("' from sending to this ")
                                    + noun() + QStringLiteral(" (blocked)")};
        return std::nullopt;
    }
    return Refusal{403, QStringLiteral("Inbox '") + inbox + QStringLiteral("' doesn't take messages from other ")
                            + noun() + QStringLiteral("s (not_accepting). Its ") + noun()
                            + QStringLiteral(" lists who may send in \"from_apps\"")};
}

} // namespace AppMessages
} // namespace merrowby
