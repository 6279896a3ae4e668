#include "core/sources/Sources.h"

#include "core/async/OffThread.h"
#include "core/catalogue/SourceKinds.h"
#include "core/expr/Bindings.h"
#include "core/grants/Grants.h"
#include "core/process/Commands.h"
#include "core/sources/ProcessSlots.h"
#include "core/system/SystemSteps.h"

#include <QRegularExpression>

#include <exception>

namespace merrowby {

namespace Sources {

namespace {

// The family that runs a declaration: of the kinds it holds, the one whose family comes first
// (SourceFamily's order); a declaration holding none runs as a command.
SourceFamily familyOf(const JSONValue& declaration)
{
    std::optional<SourceFamily> first;
    for (const SourceKind* kind : SourceKinds::held(declaration))
        if (!first || kind->family < *first)
            first = kind->family;
    return first.value_or(SourceFamily::Command);
}

[[noreturn]] void absent(const char* sentence)
{
    throw Fetch::Failure(QString::fromUtf8(sentence));
}

QCoro::Task<JSONValue> devicesValue(const Inputs& inputs)
{
    Grants::checkDevices(inputs.app);
    JSONArray list;
    for (const Relay::Device& device : inputs.devices) {
        if (device.id)
            list.push_back(JSONValue{{"label", device.name}, {"value", *device.id}});
    }
    co_return JSONValue(std::move(list));
}

// Returns none when the copy is private or from an ignored app.
QCoro::Task<std::optional<JSONValue>> clipboardValue(const JSONValue& declaration, const Inputs& inputs)
{
    Grants::check(inputs.app, Permission(Permission::Kind::ClipboardRead));
    const SourceServices::Clipboard& read = inputs.services.clipboard;
    // Without the clipboard library the kind can't run, exactly as without a reader.
    if (!inputs.clipboard || !read.complete())
        absent("Clipboard sources run on the desktop only");
    const QStringList asked = read.asked(declaration["clipboard"]);
    ClipboardSnapshot snapshot = co_await inputs.clipboard->read(asked);
    if (snapshot.hidden)
        co_return std::nullopt;
    if (read.isIgnored(snapshot.fromID, read.ignored(declaration, inputs.scope)))
        co_return std::nullopt;
    snapshot.files = read.screen(snapshot.files, maxClipboardFiles);
    co_return read.value(snapshot, inputs.tmp, inputs.scope.now);
}

QCoro::Task<JSONValue> activityValue(const JSONValue& declaration, const Inputs& inputs)
{
    const JSONValue* member = declaration.member(QStringLiteral("activity"));
    const QStringList asked = Activity::asked(member ? std::optional<JSONValue>(*member) : std::nullopt);
    for (const Permission& permission : Activity::permissions(asked))
        Grants::check(inputs.app, permission);
    if (!inputs.activity)
        absent("Activity sources run on the desktop only");
    const Activity::Snapshot snapshot = co_await inputs.activity(asked);
    co_return Activity::value(snapshot, asked);
}

QCoro::Task<JSONValue> folderValue(const JSONValue& declaration, const Inputs& inputs)
{
    const std::optional<QString> key = folderSetting(declaration.member(QStringLiteral("folder")));
    if (!key)
        absent("A folder source takes a folder setting like $settings.inbox");
    Grants::checkFolder(inputs.app, *key, false);
    const auto folder = inputs.folders.constFind(*key);
    if (folder == inputs.folders.constEnd())
        throw Fetch::Failure(QStringLiteral("Choose a folder for '") + *key
                             + QStringLiteral("' first (⋯ › Settings…)"));
    if (!inputs.services.folderValue)
        absent("Folder listings aren't available here");
    // A folder of many thousand files takes most of a second on the disk: it is read on a thread
    // of its own, never on the event loop.
    const auto read = inputs.services.folderValue;
    const QString path = *folder;
    const std::optional<JSONValue> last = inputs.last;
    std::optional<JSONValue> value;
    std::exception_ptr failure;
    co_await offThread([&] {
        try {
            value = read(path, last, maxFolderEntries);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*value);
}

QCoro::Task<JSONValue> calendarValue(const JSONValue& declaration, const Inputs& inputs)
{
    Grants::check(inputs.app, Permission(Permission::Kind::CalendarRead));
    if (!inputs.services.events)
        absent("Calendars aren't available here");
    const JSONValue query = Bindings::resolveDeep(declaration["calendar"], inputs.scope);
    co_return co_await inputs.services.events(query, inputs.scope.now);
}

QCoro::Task<JSONValue> remindersValue(const JSONValue& declaration, const Inputs& inputs)
{
    Grants::check(inputs.app, Permission(Permission::Kind::RemindersRead));
    if (!inputs.services.reminders)
        absent("Reminders aren't available here");
    const JSONValue query = Bindings::resolveDeep(declaration["reminders"], inputs.scope);
    co_return co_await inputs.services.reminders(query);
}

QCoro::Task<Fetch::Outcome> fetchOutcome(const JSONValue& declaration, const Inputs& inputs)
{
    if (!inputs.services.fetch)
        absent("Fetching isn't available here");
    Fetch::Outcome outcome =
        co_await inputs.services.fetch(declaration, inputs.scope, inputs.app, inputs.etag, inputs.session);
    if (!outcome.isNotModified() && declaration["raw"].boolValue() == true)
        outcome.value = trimRaw(outcome.value, inputs.keepBody);
    co_return outcome;
}

QCoro::Task<JSONValue> commandValue(const JSONValue& declaration, const Inputs& inputs)
{
    ProcessSlots& slots = inputs.slots ? *inputs.slots : ProcessSlots::shared();
    co_await slots.acquire();
    std::exception_ptr failure;
    JSONValue result;
    try {
        // Without a command service of the caller's, the program's own sandboxed runner.
        if (inputs.services.command)
            result = co_await inputs.services.command(declaration, inputs.scope, inputs.app, inputs.scripts);
        else
            result = co_await Commands::run(declaration, inputs.scope, inputs.app, inputs.scripts);
    } catch (...) {
        failure = std::current_exception();
    }
    // The slot goes back whether the command succeeded or not.
    slots.release();
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

bool searchBody(const JSONValue& value, const QRegularExpression& pattern)
{
    switch (value.type()) {
    case JSONValue::Type::String:
        return pattern.match(*value.stringValue()).hasMatch();
    case JSONValue::Type::Array:
        for (const JSONValue& element : *value.arrayValue()) {
            if (searchBody(element, pattern))
                return true;
        }
        return false;
    case JSONValue::Type::Object:
        for (const JSONObject::Member& member : *value.objectValue()) {
            // Scripts are shell text, not bindings.
            if (member.key == QLatin1String("scripts"))
                continue;
            if (searchBody(member.value, pattern))
                return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace

std::optional<QString> folderSetting(const JSONValue* member)
{
    if (!member || !member->isString())
        return std::nullopt;
    const Bindings::ParseResult parsed = Bindings::parse(*member->stringValue());
    if (!parsed)
        return std::nullopt;
    const Binding* binding = parsed.expression->bindingValue();
    if (!binding || binding->root != QLatin1String("settings") || binding->path.size() != 1 || !binding->pipes.empty())
        return std::nullopt;
    return binding->path.first();
}

bool isOff(const JSONValue& declaration, const Scope& scope)
{
    const JSONValue* when = declaration.member(QStringLiteral("when"));
    if (!when)
        return false;
    switch (when->type()) {
    case JSONValue::Type::Bool:
        return !*when->boolValue();
    case JSONValue::Type::String:
        return !Bindings::evaluate(*when->stringValue(), scope).isTruthy();
    case JSONValue::Type::Null:
        return true;
    default:
        return false;
    }
}

QCoro::Task<Fetch::Outcome> run(JSONValue declaration, Inputs inputs)
{
    const SourceFamily family = familyOf(declaration);
    if (family == SourceFamily::Inbox)
        absent("Inbox sources are pushed to, not run");
    if (isOff(declaration, inputs.scope))
        co_return Fetch::Outcome::notModified();

    switch (family) {
    case SourceFamily::Devices:
        co_return Fetch::Outcome::newValue(co_await devicesValue(inputs));
    case SourceFamily::Clipboard: {
        std::optional<JSONValue> value = co_await clipboardValue(declaration, inputs);
        co_return value ? Fetch::Outcome::newValue(std::move(*value)) : Fetch::Outcome::notModified();
    }
    case SourceFamily::Activity:
        co_return Fetch::Outcome::newValue(co_await activityValue(declaration, inputs));
    case SourceFamily::Folder:
        co_return Fetch::Outcome::newValue(co_await folderValue(declaration, inputs));
    case SourceFamily::Calendar:
        co_return Fetch::Outcome::newValue(co_await calendarValue(declaration, inputs));
    case SourceFamily::Reminders:
        co_return Fetch::Outcome::newValue(co_await remindersValue(declaration, inputs));
    case SourceFamily::System:
        if (inputs.services.system)
            co_return Fetch::Outcome::newValue(co_await inputs.services.system(declaration, inputs.app, inputs.system));
        co_return Fetch::Outcome::newValue(co_await SystemControls::runSource(declaration, inputs.app, inputs.system));
    case SourceFamily::Fetch:
        co_return co_await fetchOutcome(declaration, inputs);
    case SourceFamily::Inbox: // refused above, before the "when" switch
    case SourceFamily::Command:
        break;
    }
    co_return Fetch::Outcome::newValue(co_await commandValue(declaration, inputs));
}

JSONValue trimRaw(const JSONValue& value, bool keepBody)
{
    const JSONObject* object = value.objectValue();
    if (!object || !object->contains(QStringLiteral("body")))
        return value;
    JSONObject trimmed = *object;
    if (!keepBody) {
        trimmed.insert(QStringLiteral("body"), JSONValue());
        return trimmed;
    }
    const JSONValue body = object->value(QStringLiteral("body"));
    if (const auto text = body.stringValue()) {
        const QByteArray utf8 = text->toUtf8();
        if (utf8.size() > maxRawBody) {
            // A character cut in half at the end decodes as the replacement character.
            trimmed.insert(QStringLiteral("body"), QString::fromUtf8(utf8.left(maxRawBody)));
            trimmed.insert(QStringLiteral("truncated"), true);
            return trimmed;
        }
    }
    if (body.encoded(false).size() > maxRawBody) {
        trimmed.insert(QStringLiteral("body"), JSONValue());
        trimmed.insert(QStringLiteral("truncated"), true);
        return trimmed;
    }
    return value;
}

bool bindsBody(const QString& source, const JSONValue& document)
{
    const QRegularExpression pattern(QStringLiteral("\\$") + QRegularExpression::escape(source)
                                     + QStringLiteral("\\.body(?![A-Za-z0-9_-])"));
    if (!pattern.isValid())
        return false;
    return searchBody(document, pattern);
}

} // namespace Sources
} // namespace merrowby
