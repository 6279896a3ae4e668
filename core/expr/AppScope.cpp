/*
 * Builds the JSON objects that bindings are looked up in, from an app's declaration and the
 * runtime values the caller passes. One function gives the starting values of sources and state
 * keys; the other takes a state object and adds the fixed roots beside it. The state passed in is
 * used as it is, so starting values appear only if the caller has put them there. Nothing is kept
 * between calls.
 */
#include "core/expr/AppScope.h"

#include "core/expr/JobDeclarations.h"
#include "core/text/Unicode.h"

namespace merrowby {

namespace AppScope {

namespace {

// Null both for an absent section and for one that is not an object, so callers treat a malformed
// section as empty. The result points into `app` and must not outlive it.
const JSONObject* section(const JSONValue& app, const char* key)
{
    const JSONValue* member = app.member(QString::fromLatin1(key));
    return member ? member->objectValue() : nullptr;
}

JSONValue sourceDefault(const JSONValue& declaration)
{
    const JSONObject* source = declaration.objectValue();
    if (!source)
        return JSONValue();
    // A push inbox keeps a list of its events; a devices source lists the user's devices.
    if (source->contains(QStringLiteral("inbox")) && source->value(QStringLiteral("mode")) == JSONValue("push"))
        return JSONArray();
    if (source->contains(QStringLiteral("devices")))
        return JSONArray();
    return JSONValue();
}

JSONValue stateDefault(const JSONValue& declaration)
{
    const JSONObject* key = declaration.objectValue();
    if (!key)
        return JSONValue();
    // A declared default wins without being checked against the type: {"type": "number",
    // "default": null} starts as null, not 0.
    if (const JSONValue* value = key->find(QStringLiteral("default")))
        return *value;
    const std::optional<QString> type = key->value(QStringLiteral("type")).stringValue();
    if (!type)
        return JSONValue();
    if (*type == u"text")
        return QString();
    if (*type == u"number")
        return 0;
    if (*type == u"bool")
        return false;
    if (*type == u"list")
        return JSONArray();
    if (*type == u"object")
        return JSONObject();
    return JSONValue();
}

} // namespace

JSONObject defaults(const JSONValue& app)
{
    JSONObject result;
    if (const JSONObject* sources = section(app, "sources")) {
        for (const JSONObject::Member& source : *sources)
            result.insert(source.key, sourceDefault(source.value));
    }
    if (const JSONObject* state = section(app, "state")) {
        for (const JSONObject::Member& key : *state)
            result.insert(key.key, stateDefault(key.value));
    }
    return result;
}

JSONObject roots(const JSONValue& app, const JSONObject& state, const JSONObject& settings, const JSONObject& meta,
                 const QSet<QString>& running, const std::optional<JSONValue>& jobs)
{
    JSONObject result = state;
    result.insert(QStringLiteral("settings"), settings);

    JSONObject sourceMeta = meta;
    if (const JSONObject* sources = section(app, "sources")) {
        for (const JSONObject::Member& source : *sources) {
            // Only a missing record is filled in; one already in `meta` stays as given, even if it
            // lacks some of these fields.
            if (!sourceMeta.contains(source.key))
                sourceMeta.insert(source.key, JSONValue{{"updated", nullptr}, {"error", nullptr}, {"status", "idle"}});
        }
    }
    result.insert(QStringLiteral("meta"), sourceMeta);

    // Action names are object keys, which match by canonical equivalence.
    QSet<QString> runningNames;
    for (const QString& name : running)
        runningNames.insert(Unicode::nfc(name));
    // Built from the declared actions, so a running name that the app doesn't declare adds no
    // entry. With both sides normalized, an "é" stored as one code point matches an "e" followed
    // by a combining accent.
    JSONObject runningRoot;
    if (const JSONObject* actions = section(app, "actions")) {
        for (const JSONObject::Member& action : *actions)
            runningRoot.insert(action.key, runningNames.contains(Unicode::nfc(action.key)));
    }
    result.insert(QStringLiteral("running"), runningRoot);

    const QStringList jobNames = JobDeclarations::names(app);
    if (!jobNames.isEmpty()) {
        // Given states go in whole, with no idle records added for jobs they leave out. For an app
        // without job names they are ignored.
        if (jobs) {
            result.insert(QStringLiteral("job"), *jobs);
        } else {
            JSONObject idle;
            for (const QString& name : jobNames)
                idle.insert(name, JobDeclarations::idle());
            result.insert(QStringLiteral("job"), idle);
        }
    }
    return result;
}

} // namespace AppScope
} // namespace merrowby
