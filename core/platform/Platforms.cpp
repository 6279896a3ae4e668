/*
 * Works out on which platforms a document's steps, actions, sources, settings and permissions
 * work, and words the results as reports and warnings. An action's platforms are the intersection
 * of those of its steps, nested ones included, cut down by its saves to settings and by "runs_on";
 * they are held as bit masks and turned into ordered lists at the edges. Sources, settings and
 * connections decide whether the app as a whole is blocked, which only the phone can be. Analysis
 * computes the action masks once and shares them between its blocker checks and its action lists.
 */
#include "core/platform/Platforms.h"

#include "core/catalogue/Catalogue.h"
#include "core/catalogue/SourceKinds.h"
#include "core/catalogue/StepKinds.h"
#include "core/permissions/Permission.h"
#include "core/platform/DeviceSync.h"
#include "core/platform/LiveCamera.h"
#include "core/platform/SystemControls.h"
#include "core/text/Unicode.h"

#include <algorithm>
#include <functional>

namespace merrowby {

namespace {

using Platforms::ios;
using Platforms::macos;

// A shared empty array, so that arrayMember can return a reference even when there is nothing to
// point at.
const JSONArray& emptyArray()
{
    static const JSONArray value;
    return value;
}

// Returns a reference into the value, so the value must outlive the result. A missing key and a
// key with another type of value both read as an empty list.
const JSONArray& arrayMember(const JSONValue& value, const QString& key)
{
    const JSONValue* member = value.member(key);
    const JSONArray* array = member ? member->arrayValue() : nullptr;
    return array ? *array : emptyArray();
}

const JSONObject& objectMember(const JSONValue& value, const QString& key)
{
    static const JSONObject empty;
    const JSONValue* member = value.member(key);
    const JSONObject* object = member ? member->objectValue() : nullptr;
    return object ? *object : empty;
}

std::optional<QString> stringMember(const JSONValue* value, const QString& key)
{
    const JSONValue* member = value ? value->member(key) : nullptr;
    return member ? member->stringValue() : std::nullopt;
}

bool isNonEmptyObject(const JSONValue& value)
{
    return value.isObject() && !value.objectValue()->isEmpty();
}

QSet<QString> setOf(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

// Platform sets as bits, one per known platform in platform order: step lists are walked
// for every action of a document several times over, and these stay cheap.
using Mask = unsigned;

// Bit i stands for the platform at index i of Catalogue::platforms(). Names that aren't in that
// list add no bit, so a list of unknown names gives 0, which means nowhere.
Mask maskOf(const QStringList& platforms)
{
    Mask mask = 0;
    const QStringList& all = Catalogue::platforms();
    for (qsizetype i = 0; i < all.size(); ++i)
        if (platforms.contains(all[i]))
            mask |= Mask(1) << i;
    return mask;
}

Mask everywhere()
{
    // One low bit set per platform: with two platforms, (1 << 2) - 1 = 3. It is the starting value
    // for intersections, since & with it takes no platform away.
    return (Mask(1) << Catalogue::platforms().size()) - 1;
}

// The list of a mask's platforms, in platform order; made once for every mask, as the
// reports ask for the same few lists over and over.
const QStringList& platformsOf(Mask mask)
{
    static const std::vector<QStringList> lists = [] {
        const QStringList& all = Catalogue::platforms();
        // Indexed by mask, so it needs one more entry than the highest mask: with two platforms,
        // masks 0 to 3 and four lists, from the empty one to the full one.
        std::vector<QStringList> made(size_t(everywhere()) + 1);
        for (Mask m = 0; m <= everywhere(); ++m)
            for (qsizetype i = 0; i < all.size(); ++i)
                if (m & (Mask(1) << i))
                    made[m] << all[i];
        return made;
    }();
    return lists[mask & everywhere()];
}

const QHash<QString, Mask>& stepMasks()
{
    static const QHash<QString, Mask> value = [] {
        QHash<QString, Mask> map;
        const Catalogue::KeyLists& table = Catalogue::stepPlatforms();
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            map.insert(it.key(), maskOf(it.value()));
        return map;
    }();
    return value;
}

Mask stepsMask(const JSONArray& steps, const JSONObject* settings);

// The keys under which a step holds more steps, or saves a file.
const QSet<QString>& holdsOrSaves()
{
    // A step with none of these keys can't have its mask narrowed further, which is what stepMask
    // uses to return early.
    static const QSet<QString> keys = Platforms::nestedStepListsAnd({QStringLiteral("files.save")});
    return keys;
}

// The platforms on which a step's own files.save can set up the setting it saves to: every
// one for a step that saves nowhere or to a path, none for a setting the document lacks.
Mask saveMask(const JSONValue& step, const JSONObject& settings)
{
    const JSONValue* save = step.member(QStringLiteral("files.save"));
    if (!save || !save->isObject())
        return everywhere();
    static const QString prefix = QStringLiteral("$settings.");
    const std::optional<QString> to = stringMember(save, QStringLiteral("to"));
    if (!to || !to->startsWith(prefix))
        return everywhere();
    const JSONValue* setting = settings.find(to->mid(prefix.size()));
    if (!setting)
        return 0;
    Mask mask = 0;
    const QStringList& known = Catalogue::platforms();
    // The setting must both show on the platform and be possible to set up there. A "folder"
    // setting without a "platforms" list shows everywhere but is blocked on ios, so only the ios
    // bit stays clear.
    for (qsizetype i = 0; i < known.size(); ++i)
        if (Platforms::shows(*setting, known[i]) && !Platforms::blocks(*setting, known[i]))
            mask |= Mask(1) << i;
    return mask;
}

// The platforms a step runs on, its nested steps included. Given the document's settings, only
// those on which each of its saves to a setting can set that setting up.
Mask stepMask(const JSONValue& step, const JSONObject* settings = nullptr)
{
    const std::optional<QString> kind = Catalogue::stepKind(step);
    // A step without a kind, or with one missing from the table, runs nowhere; as masks are
    // intersected, it takes its whole action down with it.
    if (!kind)
        return 0;
    const auto found = stepMasks().constFind(*kind);
    if (found == stepMasks().constEnd())
        return 0;
    Mask mask = *found;
    // The kind's own mask can be too wide here: writing an image or files drops the phone, while
    // other clipboard content keeps it.
    if (*kind == u"clipboard.write") {
        static const Mask phone = maskOf({ios});
        const JSONValue* item = step.member(*kind);
        if (item && (item->member(QStringLiteral("image")) || item->member(QStringLiteral("files"))))
            mask &= ~phone;
    }
    if (!Platforms::mayHave(step, holdsOrSaves()))
        return mask;
    // Checked only when the caller passes settings. Without them a save to a setting puts no limit
    // on the step, which is how Platforms::steps judges a bare list.
    if (settings)
        mask &= saveMask(step, *settings);
    // Each branch counts, whether or not it would be taken: a step whose "else" holds a Mac-only
    // step can't run on the phone even if its "then" could.
    for (const QString& key : Platforms::nestedStepLists())
        if (const JSONValue* inner = step.member(key); inner && inner->isArray())
            mask &= stepsMask(*inner->arrayValue(), settings);
    return mask;
}

Mask stepsMask(const JSONArray& steps, const JSONObject* settings = nullptr)
{
    // Starts from every platform, so an empty list runs everywhere, and one step with mask 0
    // empties the whole result.
    Mask mask = everywhere();
    for (const JSONValue& element : steps)
        mask &= stepMask(element, settings);
    return mask;
}

QStringList sortedKeys(const JSONObject& object)
{
    return Unicode::sortedByCodePoints(object.keys());
}

QString displayName(const QString& platform)
{
    return Catalogue::platformNames().value(platform, platform);
}

std::optional<QString> inboxName(const JSONValue& source)
{
    return stringMember(&source, QStringLiteral("inbox"));
}

// The key of a folder value written as one "$settings.<key>" binding, or none.
std::optional<QString> folderSetting(const JSONValue* value)
{
    const std::optional<QString> text = value ? value->stringValue() : std::nullopt;
    static const QString prefix = QStringLiteral("$settings.");
    if (!text || !text->startsWith(prefix))
        return std::nullopt;
    const QString key = text->mid(prefix.size());
    return Permission::isSettingKey(key) ? std::optional<QString>(key) : std::nullopt;
}

// The step and source kinds that use a permission (other than "listen:").
struct Needs {
    QStringList steps;
    QStringList sources;
};

Needs kindsNeeding(const Permission& permission)
{
    Needs needs;
    // A reading permission is used by the system sources that read its word.
    const std::optional<SystemControls::Granted> granted = SystemControls::granted(permission);
    // With a word set, the permission is about a system reading: steps are left out and every
    // system source kind is listed. The caller still has to compare the source's word, since the
    // family alone doesn't tell which reading it is.
    const bool reading = granted && granted->word;
    for (const StepKind& kind : StepKinds::all())
        if (!reading && kind.permissions.contains(permission.kind))
            needs.steps << kind.name;
    for (const SourceKind& kind : SourceKinds::all())
        if (reading ? kind.family == SourceFamily::System : kind.permissions.contains(permission.kind))
            needs.sources << kind.name;
    return needs;
}

// The kind of a source: the first source kind it has as a key.
std::optional<QString> sourceKind(const JSONValue& source)
{
    const JSONObject* object = source.objectValue();
    if (!object)
        return std::nullopt;
    // Follows the catalogue's order and not the source's, so a source with two kind keys gets the
    // same kind however its members are ordered.
    for (const QString& kind : Catalogue::sourceKinds())
        if (object->contains(kind))
            return kind;
    return std::nullopt;
}

// Whether the source kind of that name is of the family.
bool isOf(const QString& kind, SourceFamily family)
{
    const SourceKind* row = SourceKinds::find(kind);
    return row && row->family == family;
}

} // namespace

// ---- What runs where ----------------------------------------------------------------------

bool Platforms::sendCovers(const JSONValue& step, const QString& target)
{
    const JSONValue* send = step.member(QStringLiteral("send"));
    const JSONObject* inboxes = send ? send->objectValue() : nullptr;
    if (!inboxes)
        return false;
    // Only the first slash splits: "notes/add" is the app "notes" and the inbox "add"; a later
    // slash would belong to the inbox.
    const qsizetype slash = target.indexOf(u'/');
    const JSONValue* app = step.member(QStringLiteral("app"));
    if (slash < 0)
        return !app && inboxes->contains(target);
    const QString appPart = target.left(slash);
    const QString inbox = target.mid(slash + 1);
    const std::optional<QString> appText = app ? app->stringValue() : std::nullopt;
    // An app part of "*" accepts whichever app the step names, but the step must still name one as
    // text.
    return appText && inboxes->contains(inbox) && (appPart == u"*" || *appText == appPart);
}

const QString& Platforms::current()
{
    // This program plays the Mac in documents.
    return macos;
}

const QStringList& Platforms::macOnlySettingTypes()
{
    static const QStringList value{"folder", "file", "storage"};
    return value;
}

const QStringList& Platforms::phoneFormSettingTypes()
{
    static const QStringList value{"text", "url", "number", "duration", "toggle", "select"};
    return value;
}

bool Platforms::shows(const JSONValue& value, const QString& platform)
{
    return listsPlatform(value.member(QStringLiteral("platforms")), platform);
}

bool Platforms::listsPlatform(const JSONValue* platforms, const QString& platform)
{
    const JSONArray* list = platforms ? platforms->arrayValue() : nullptr;
    // No list, or a value that is no array, means no restriction, while an empty array shows
    // nowhere.
    if (!list)
        return true;
    for (const JSONValue& element : *list)
        if (element.stringValue() == platform)
            return true;
    return false;
}

JSONObject Platforms::only(const JSONObject& members, const QString& platform)
{
    JSONObject kept;
    for (const JSONObject::Member& member : members)
        if (shows(member.value, platform))
            kept.insert(member.key, member.value);
    return kept;
}

QStringList Platforms::inOrder(const QSet<QString>& platforms)
{
    QStringList ordered;
    for (const QString& platform : Catalogue::platforms())
        if (platforms.contains(platform))
            ordered << platform;
    return ordered;
}

JSONObject Platforms::sources(const JSONValue& document, const QString& platform)
{
    return only(objectMember(document, QStringLiteral("sources")), platform);
}

QStringList Platforms::source(const JSONValue& source)
{
    const std::optional<QString> kind = sourceKind(source);
    if (!kind)
        return {};
    // A system source runs where its reading does.
    if (isOf(*kind, SourceFamily::System)) {
        const std::optional<QString> word = stringMember(&source, *kind);
        return word ? SystemControls::platforms().value(*word) : QStringList();
    }
    return Catalogue::sourcePlatforms().value(*kind);
}

namespace {

// A document's sync answers, asked at most once however many inbox sources it has: the
// inboxes its steps send to take a walk over every step.
class SyncAnswers {
public:
    // Keeps a reference, so the document must live as long as this object. The answers are kept
    // once given and aren't refreshed if the document changes.
    explicit SyncAnswers(const JSONValue& document) : m_document(document) {}

    bool offers()
    {
        if (!m_offers)
            m_offers = m_sync->offers(m_document);
        return *m_offers;
    }

    bool sendsTo(const QString& inbox)
    {
        if (!m_sends)
            m_sends = setOf(m_sync->sendsTo(m_document));
        return m_sends->contains(inbox);
    }

private:
    const JSONValue& m_document;
    const std::shared_ptr<const DeviceSync> m_sync = DeviceSync::current();
    std::optional<bool> m_offers;
    std::optional<QSet<QString>> m_sends;
};

// Starts from the platforms of the kind and only ever removes some, first by the inbox rule and
// then by the source's own "platforms" list. A loop over sources should share one SyncAnswers, or
// each inbox source could walk the document's steps again.
QStringList sourceIn(const JSONValue& source, SyncAnswers& sync)
{
    QStringList platforms = Platforms::source(source);
    if (const std::optional<QString> inbox = inboxName(source); inbox && !source.member(QStringLiteral("from_apps"))) {
        // Asks for the member itself first, because shows() also answers true when there is no
        // list; without that test a plain inbox source would always count as listed for the phone.
        const bool listed = source.member(QStringLiteral("platforms")) && Platforms::shows(source, ios);
        // The phone keeps an inbox only where sync is offered and the document either lists the
        // phone for it or sends to it. The order of the tests puts off the walk over the steps
        // until the cheaper ones leave the answer open.
        const bool keepPhone = sync.offers() && (listed || sync.sendsTo(*inbox));
        if (!keepPhone)
            platforms.removeAll(ios);
    }
    const JSONValue* own = source.member(QStringLiteral("platforms"));
    if (own && own->isArray()) {
        QStringList kept;
        for (const QString& platform : platforms)
            if (Platforms::shows(source, platform))
                kept << platform;
        return kept;
    }
    return platforms;
}

} // namespace

QStringList Platforms::source(const JSONValue& source, const JSONValue& document)
{
    SyncAnswers sync(document);
    return sourceIn(source, sync);
}

QSet<QString> Platforms::steps(const JSONArray& steps)
{
    return setOf(platformsOf(stepsMask(steps)));
}

namespace {

// The platforms on which an action can run: those of its steps, where their saves to settings
// can be set up, that its "runs_on" allows.
Mask actionMask(const JSONValue& action, const JSONObject& settings)
{
    const JSONArray& list = action.isObject() ? arrayMember(action, QStringLiteral("steps")) : emptyArray();
    Mask mask = stepsMask(list, &settings);
    // An array always restricts: names that aren't known platforms add nothing, and an empty one
    // leaves the action nowhere to run. A "runs_on" of another type is ignored.
    if (const JSONValue* runsOn = action.member(QStringLiteral("runs_on")); runsOn && runsOn->isArray()) {
        QStringList allowed;
        for (const JSONValue& element : *runsOn->arrayValue())
            if (const std::optional<QString> text = element.stringValue())
                allowed << *text;
        mask &= maskOf(allowed);
    }
    return mask;
}

// The platforms of each of the document's actions, in document order.
std::vector<Mask> actionMasks(const JSONValue& document)
{
    const JSONObject& settings = objectMember(document, QStringLiteral("settings"));
    // The masks stay in step with the "actions" object: entry i belongs to its i-th member, with
    // an entry even for a member that is no object. Callers count along by index and rely on that.
    std::vector<Mask> masks;
    for (const JSONObject::Member& member : objectMember(document, QStringLiteral("actions")))
        masks.push_back(actionMask(member.value, settings));
    return masks;
}

} // namespace

// Looks at the action alone, not at whether the app is blocked on a platform; Analysis leaves
// blocked platforms out of its action lists.
QStringList Platforms::action(const QString& name, const JSONValue& document)
{
    if (!isNonEmptyObject(document))
        return {};
    const JSONValue* action = objectMember(document, QStringLiteral("actions")).find(name);
    if (!action)
        return {};
    return platformsOf(actionMask(*action, objectMember(document, QStringLiteral("settings"))));
}

bool Platforms::phoneSetsUp(const JSONValue& setting)
{
    if (!setting.isObject() || stringMember(&setting, QStringLiteral("type")) != QStringLiteral("storage"))
        return false;
    const JSONValue* allow = setting.member(QStringLiteral("allow"));
    // Without an "allow" list each storage kind of the catalogue is open, so s3 has only to exist
    // there. An empty list allows none and answers false.
    if (!allow || !allow->isArray())
        return Catalogue::storageKinds().contains(QStringLiteral("s3"));
    for (const JSONValue& kind : *allow->arrayValue())
        if (kind.stringValue() == QStringLiteral("s3"))
            return true;
    return false;
}

// Only ios can be blocked. Of the types listed as Mac-only, a storage setting that accepts s3 is
// let through.
bool Platforms::blocks(const JSONValue& setting, const QString& platform)
{
    if (platform != ios)
        return false;
    const std::optional<QString> type = stringMember(&setting, QStringLiteral("type"));
    return type && macOnlySettingTypes().contains(*type) && !phoneSetsUp(setting);
}

bool Platforms::phoneForm(const JSONValue& setting)
{
    const std::optional<QString> type = stringMember(&setting, QStringLiteral("type"));
    // A setting with "options_from" is left out even when its type is on the list, a "select" for
    // instance.
    return type && phoneFormSettingTypes().contains(*type) && !setting.member(QStringLiteral("options_from"));
}

// ---- The app as a whole ---------------------------------------------------------------------

const QString& Platforms::needsIPhone()
{
    static const QString value = QStringLiteral("Needs iPhone");
    return value;
}

const QStringList& Platforms::nestedStepLists()
{
    static const QStringList keys{QStringLiteral("then"), QStringLiteral("else"), QStringLiteral("do")};
    return keys;
}

QSet<QString> Platforms::nestedStepListsAnd(std::initializer_list<QString> more)
{
    QSet<QString> keys(nestedStepLists().cbegin(), nestedStepLists().cend());
    for (const QString& key : more)
        keys.insert(key);
    return keys;
}

bool Platforms::mayHave(const JSONValue& value, const QSet<QString>& keys)
{
    const JSONObject* object = value.objectValue();
    // Any non-ASCII key answers true as well, so true only means "perhaps" and callers must still
    // look the members up. A false is final and lets them skip the value.
    return object && std::any_of(object->begin(), object->end(), [&](const JSONObject::Member& member) {
               return keys.contains(member.key) || !Unicode::isAscii(member.key);
           });
}

namespace {

// Calls `found` with each connection an object (a source or a step) names: "env" values
// "connection:<name>" and an "auth" name.
template <typename Found>
void connectionsOf(const JSONValue& object, const Found& found)
{
    static const QString prefix = QStringLiteral("connection:");
    // "connection:mail" gives "mail"; "connection:$x" is skipped, as what follows the prefix is
    // then a binding and no fixed name.
    if (const JSONValue* env = object.member(QStringLiteral("env")); env && env->isObject())
        for (const JSONObject::Member& member : *env->objectValue())
            if (const std::optional<QString> text = member.value.stringValue();
                text && text->startsWith(prefix) && !QStringView(*text).mid(prefix.size()).startsWith(u'$'))
                found(text->mid(prefix.size()));
    // An "auth" text is itself the name, with no prefix: "mail" gives "mail", while texts
    // beginning with "oauth:" or "$" name no connection.
    if (const std::optional<QString> auth = stringMember(&object, QStringLiteral("auth"));
        auth && !auth->startsWith(QStringLiteral("oauth:")) && !auth->startsWith(u'$'))
        found(*auth);
}

template <typename Found>
void stepConnections(const JSONArray& steps, const Found& found)
{
    static const QSet<QString> keys = Platforms::nestedStepListsAnd({QStringLiteral("env"), QStringLiteral("auth")});
    for (const JSONValue& element : steps) {
        // Saves the member lookups for steps that name no connection and hold no steps. The nested
        // keys are in the set because a step without "env" or "auth" may hold one that has them.
        if (!Platforms::mayHave(element, keys))
            continue;
        connectionsOf(element, found);
        for (const QString& key : Platforms::nestedStepLists())
            stepConnections(arrayMember(element, key), found);
    }
}

// Calls `found` with each connection the document's sources and steps name, each time one is
// named. With a platform, only those of the sources that show there and of the actions that
// run there, by `runs`, the actions' platforms in document order.
template <typename Found>
void documentConnections(const JSONValue& document, const std::optional<QString>& platform,
                         const std::vector<Mask>& runs, const Found& found)
{
    for (const JSONObject::Member& member : objectMember(document, QStringLiteral("sources")))
        if (member.value.isObject() && (!platform || Platforms::shows(member.value, *platform)))
            connectionsOf(member.value, found);
    const Mask on = platform ? maskOf({*platform}) : everywhere();
    size_t i = 0;
    for (const JSONObject::Member& member : objectMember(document, QStringLiteral("actions"))) {
        // The index moves on before the checks below can skip a member, so runs[i] keeps matching
        // the i-th action. Without a platform the vector isn't read and may be empty.
        const Mask runsOn = platform ? runs[i++] : everywhere();
        if (!(runsOn & on) || !member.value.isObject())
            continue;
        stepConnections(arrayMember(member.value, QStringLiteral("steps")), found);
    }
}

// Why the app can't run on the platform, with `runs` the platforms of its actions.
std::optional<QString> blockerOn(const JSONValue& document, const QString& platform, const std::vector<Mask>& runs)
{
    if (platform != ios)
        return std::nullopt;
    const QString name = displayName(platform);

    const JSONObject shownSources = Platforms::sources(document, platform);
    SyncAnswers sync(document);
    // Sorted, so that with several failing sources the message names the same one whatever order
    // the document has them in.
    for (const QString& key : sortedKeys(shownSources))
        if (!sourceIn(shownSources.value(key), sync).contains(platform))
            return QStringLiteral("source '") + key + QStringLiteral("' doesn't run on ") + name;

    const JSONObject settings = Platforms::only(objectMember(document, QStringLiteral("settings")), platform);
    bool connectionSetting = false;
    for (const QString& key : sortedKeys(settings)) {
        const JSONValue setting = settings.value(key);
        const std::optional<QString> type = stringMember(&setting, QStringLiteral("type"));
        if (type && Platforms::macOnlySettingTypes().contains(*type) && !Platforms::phoneSetsUp(setting))
            return QStringLiteral("setting '") + key + QStringLiteral("' (") + *type
                   + QStringLiteral(") can't be set up on ") + name + QStringLiteral(" yet");
        // The loop goes on after a connection setting, since a later setting that can't be set up
        // takes precedence over the connection message.
        connectionSetting = connectionSetting || type == QStringLiteral("connection");
    }
    bool connection = connectionSetting;
    if (!connection)
        documentConnections(document, platform, runs, [&](const QString&) { connection = true; });
    if (connection)
        return QStringLiteral("Connections (keys) aren't on ") + name + QStringLiteral(" yet");
    return std::nullopt;
}

} // namespace

std::optional<QString> Platforms::appBlocker(const JSONValue& document, const QString& platform)
{
    if (platform != ios)
        return std::nullopt;
    return blockerOn(document, platform, actionMasks(document));
}

QStringList Platforms::app(const JSONValue& document)
{
    QStringList platforms;
    for (const QString& platform : Catalogue::platforms())
        if (!appBlocker(document, platform))
            platforms << platform;
    return platforms;
}

Platforms::Analysis::Analysis(const JSONValue& document) : m_document(document)
{
    // Worked out once and used for each platform and for the action lists below; appBlocker would
    // walk the actions again on each call for ios.
    const std::vector<Mask> runs = actionMasks(document);
    for (const QString& platform : Catalogue::platforms()) {
        m_blockers.push_back(blockerOn(document, platform, runs));
        if (!m_blockers.back())
            m_app << platform;
    }
    const Mask app = maskOf(m_app);
    size_t i = 0;
    m_actions.reserve(qsizetype(runs.size()));
    // Where the app is blocked, its actions are too: an action with mask 3 in an app with mask 1
    // is stored with the list for 3 & 1 = 1.
    for (const JSONObject::Member& member : objectMember(document, QStringLiteral("actions")))
        m_actions.insert(member.key, platformsOf(runs[i++] & app));
}

std::optional<QString> Platforms::Analysis::blocker(const QString& platform) const
{
    const qsizetype i = Catalogue::platforms().indexOf(platform);
    // An unknown platform gives none, the same as one without a blocker, so a caller that needs
    // the difference checks the name first, as targetReport does.
    return i < 0 ? std::nullopt : m_blockers[size_t(i)];
}

QMap<QString, QString> Platforms::macUnavailableActions(const JSONValue& document)
{
    QMap<QString, QString> result;
    const Mask mac = maskOf({macos});
    const Mask phone = maskOf({ios});
    const std::vector<Mask> runs = actionMasks(document);
    size_t i = 0;
    // An action that runs on neither platform is left out, because the phrase would be untrue for
    // it.
    for (const JSONObject::Member& member : objectMember(document, QStringLiteral("actions")))
        if (const Mask mask = runs[i++]; !(mask & mac) && (mask & phone))
            result.insert(member.key, needsIPhone());
    return result;
}

QString Platforms::actionLabel(const JSONValue& document, const QString& action)
{
    const JSONValue* actions = document.member(QStringLiteral("actions"));
    const JSONValue* declared = actions ? actions->member(action) : nullptr;
    if (std::optional<QString> label = stringMember(declared, QStringLiteral("label")))
        return *label;
    // "send-report_now" becomes "Send report now": both separators turn into spaces and only the
    // start of the title is raised.
    QString title = action;
    title.replace(u'_', u' ').replace(u'-', u' ');
    if (!title.isEmpty())
        title = Unicode::toUpper(title.left(1)) + title.mid(1);
    return title;
}

QString Platforms::summary(const QStringList& platforms)
{
    QStringList names;
    for (const QString& platform : platforms)
        if (const auto found = Catalogue::platformNames().constFind(platform);
            found != Catalogue::platformNames().constEnd())
            names << *found;
    if (names.isEmpty())
        return QStringLiteral("Nowhere yet");
    if (names.size() == 1)
        return names.front() + QStringLiteral(" only");
    return names.join(QStringLiteral(" + "));
}

namespace {

JSONValue textArray(const QStringList& texts)
{
    JSONArray array;
    for (const QString& text : texts)
        array.emplace_back(text);
    return JSONValue(std::move(array));
}

} // namespace

JSONValue Platforms::report(const JSONValue& document)
{
    return report(Analysis(document));
}

JSONValue Platforms::report(const Analysis& analysis)
{
    const QStringList& platforms = analysis.app();
    // The actions share a few lists of platforms between them: each list's array is made once.
    std::vector<std::pair<QStringList, JSONValue>> arrays;
    // Returns the array by value, so an answer already given stays valid when the vector grows.
    // The linear search compares whole lists and relies on there being few distinct ones.
    const auto arrayOf = [&](const QStringList& list) {
        for (const auto& [texts, array] : arrays)
            if (texts == list)
                return array;
        return arrays.emplace_back(list, textArray(list)).second;
    };
    const QHash<QString, QStringList>& runs = analysis.actions();
    std::vector<JSONObject::Member> runsOn;
    runsOn.reserve(size_t(runs.size()));
    for (auto it = runs.cbegin(); it != runs.cend(); ++it)
        runsOn.push_back({it.key(), arrayOf(it.value())});
    return JSONValue({{QStringLiteral("platforms"), textArray(platforms)},
                      {QStringLiteral("summary"), summary(platforms)},
                      {QStringLiteral("runs_on"), JSONValue(JSONObject::fromMembers(std::move(runsOn)))}});
}

Platforms::TargetReport Platforms::targetReport(const JSONValue& document, const QStringList& targets)
{
    if (targets.isEmpty())
        return {};
    return targetReport(Analysis(document), targets);
}

Platforms::TargetReport Platforms::targetReport(const Analysis& analysis, const QStringList& targets)
{
    TargetReport report;
    if (targets.isEmpty())
        return report;
    const QStringList& runsOnApp = analysis.app();
    const QHash<QString, QStringList>& runs = analysis.actions();
    const QStringList actionKeys = Unicode::sortedByCodePoints(runs.keys());
    for (const QString& target : targets) {
        if (!Catalogue::platforms().contains(target))
            continue;
        const QString name = displayName(target);
        const QString card = cardID(analysis.document(), target).value_or(QStringLiteral("none"));
        // A blocked app gets one warning with an empty path. The continue below leaves out the
        // warnings per action: Analysis has taken the platform off every action, so each of them
        // would be reported again.
        if (const std::optional<QString> blocker = analysis.blocker(target)) {
            report.warnings.emplace_back(QString(), QStringLiteral("unsupported_on"),
                                         QStringLiteral("This app can't run on ") + name + QStringLiteral(": ")
                                             + *blocker
                                             + QStringLiteral(". It shows there as a preview with sample values, and "
                                                              "its buttons are off. A desktop-only app is fine"),
                                         runsOnApp);
            report.lines << target + QStringLiteral(": card ") + card + QStringLiteral(", preview only (") + *blocker
                                + u')';
            continue;
        }
        const QString view = target == ios ? QStringLiteral("phone") : QStringLiteral("menubar");
        QStringList failing;
        for (const QString& key : actionKeys) {
            // The const operator[] of QHash returns a value; the reference keeps that temporary
            // alive for the rest of the loop body.
            const QStringList& platforms = runs[key];
            if (platforms.contains(target))
                continue;
            failing << key;
            report.warnings.emplace_back(
                QStringLiteral("actions.") + key, QStringLiteral("unsupported_on"),
                QStringLiteral("Action '") + key + QStringLiteral("' can't run on ") + name
                    + QStringLiteral(": its buttons show disabled there. If that's wrong for this app, give ") + name
                    + QStringLiteral(" its own view (views.") + view
                    + QStringLiteral(") or mark the button with \"platforms\""),
                platforms);
        }
        QString verdict;
        // This test has to come first: without actions both counts are 0, and the next one would
        // call the app "view only".
        if (failing.isEmpty())
            verdict = QStringLiteral("every action runs");
        else if (failing.size() == actionKeys.size())
            verdict = QStringLiteral("view only");
        else
            verdict = QStringLiteral("can't run ") + failing.join(QStringLiteral(", "));
        report.lines << target + QStringLiteral(": card ") + card + QStringLiteral(", ") + verdict;
    }
    return report;
}

// A view's own "card" wins; otherwise its first tab decides alone, and a first tab without a card
// gives none even if a later one has it.
std::optional<QString> Platforms::viewCard(const JSONValue* view)
{
    if (!view || !view->isObject())
        return std::nullopt;
    if (const std::optional<QString> card = stringMember(view, QStringLiteral("card")))
        return card;
    const JSONArray& tabList = arrayMember(*view, QStringLiteral("tabs"));
    if (tabList.empty())
        return std::nullopt;
    return stringMember(&tabList.front(), QStringLiteral("card"));
}

std::optional<QString> Platforms::cardID(const JSONValue& document, const QString& platform)
{
    const JSONValue* views = document.member(QStringLiteral("views"));
    const auto view = [&](const char* key) { return views ? views->member(QString::fromLatin1(key)) : nullptr; };
    // The phone view comes first for ios; without a card there it falls through to the same chain
    // as other platforms: menubar, floating, then the document's cards.
    if (platform == ios)
        if (std::optional<QString> card = viewCard(view("phone")))
            return card;
    if (std::optional<QString> card = stringMember(view("menubar"), QStringLiteral("card")))
        return card;
    if (std::optional<QString> card = viewCard(view("floating")))
        return card;
    for (const JSONValue& card : arrayMember(document, QStringLiteral("cards"))) {
        // Cards with "params" are passed over. The first other card settles it, so if that one has
        // no text "id" the answer is none.
        if (card.isObject() && card.member(QStringLiteral("params")))
            continue;
        return stringMember(&card, QStringLiteral("id"));
    }
    return std::nullopt;
}

std::vector<AppTab> Platforms::tabs(const JSONValue& document, const QString& platform)
{
    const JSONValue* views = document.member(QStringLiteral("views"));
    const JSONValue* view =
        views ? views->member(platform == ios ? QStringLiteral("phone") : QStringLiteral("floating")) : nullptr;
    std::vector<AppTab> result;
    if (!view)
        return result;
    for (const JSONValue& tab : arrayMember(*view, QStringLiteral("tabs"))) {
        const std::optional<QString> card = stringMember(&tab, QStringLiteral("card"));
        if (!tab.isObject() || !card)
            continue;
        result.push_back(AppTab{*card, stringMember(&tab, QStringLiteral("label")).value_or(*card),
                                stringMember(&tab, QStringLiteral("icon"))});
    }
    return result;
}

// ---- Permissions --------------------------------------------------------------------------

QStringList Platforms::permission(const QString& text)
{
    const std::optional<Permission> parsed = Permission::parse(text);
    if (!parsed)
        return {};
    if (parsed->kind == Permission::Kind::Listen)
        return {macos};
    // A reading permission is answered from the system word itself, before the search by kinds,
    // which would take in every system source whatever it reads.
    if (const std::optional<SystemControls::Granted> granted = SystemControls::granted(*parsed);
        granted && granted->word)
        return SystemControls::platforms().value(*granted->word);
    const Needs needs = kindsNeeding(*parsed);
    // A union, not an intersection: the permission has a use on a platform as soon as one kind
    // that needs it works there.
    QSet<QString> platforms;
    for (const QString& kind : needs.steps)
        platforms |= setOf(Catalogue::stepPlatforms().value(kind));
    for (const QString& kind : needs.sources)
        platforms |= setOf(Catalogue::sourcePlatforms().value(kind));
    return inOrder(platforms);
}

QStringList Platforms::permission(const QString& text, const JSONValue& document)
{
    using Kind = Permission::Kind;
    const std::optional<Permission> parsed = Permission::parse(text);
    if (!parsed)
        return {};
    if (parsed->kind == Kind::Listen)
        return {macos};
    const Needs needs = kindsNeeding(*parsed);
    QSet<QString> platforms;
    // Tells "used, but on no platform" from "not used at all": the first answers with an empty
    // list, the second falls back to the general answer for the permission.
    bool used = false;

    const JSONObject& settings = objectMember(document, QStringLiteral("settings"));
    for (const JSONObject::Member& member : objectMember(document, QStringLiteral("actions"))) {
        if (!member.value.isObject())
            continue;
        // The whole action's mask, because a step counts only where its action runs: a send step
        // that would work on the phone doesn't count there if a Mac-only step sits beside it.
        const Mask actionPlatforms = actionMask(member.value, settings);
        // A std::function, as a lambda held in auto can't call itself by name. The walk goes into
        // nested lists so that a use inside "then", "else" or "do" is found too.
        const std::function<void(const JSONArray&)> walk = [&](const JSONArray& list) {
            for (const JSONValue& element : list) {
                const std::optional<QString> kind = Catalogue::stepKind(element);
                if (kind && needs.steps.contains(*kind)) {
                    if (parsed->kind == Kind::Send && !Platforms::sendCovers(element, parsed->value))
                        continue;
                    used = true;
                    platforms |= setOf(platformsOf(actionPlatforms & stepMask(element)));
                }
                if (element.isObject())
                    for (const QString& key : Platforms::nestedStepLists())
                        walk(arrayMember(element, key));
            }
        };
        walk(arrayMember(member.value, QStringLiteral("steps")));
    }

    SyncAnswers sync(document);
    for (const JSONObject::Member& member : objectMember(document, QStringLiteral("sources"))) {
        const std::optional<QString> kind = sourceKind(member.value);
        if (!kind || !needs.sources.contains(*kind))
            continue;
        if (parsed->kind == Kind::Inbox && inboxName(member.value) != parsed->value)
            continue;
        if (isOf(*kind, SourceFamily::System)) {
            const std::optional<QString> word = stringMember(&member.value, *kind);
            // Narrows the family found by kindsNeeding to one reading: the permission for the
            // source's word has to equal the one asked about.
            const std::optional<Permission> reads = word ? SystemControls::readPermission(*word) : std::nullopt;
            if (!reads || !(*reads == *parsed))
                continue;
        }
        // A folder source counts only when bound to the very setting the permission names; a fixed
        // path gives no key and never matches.
        if (isOf(*kind, SourceFamily::Folder) && folderSetting(member.value.member(*kind)) != parsed->value)
            continue;
        used = true;
        platforms |= setOf(sourceIn(member.value, sync));
    }

    if (parsed->kind == Kind::Camera && LiveCamera::shown(document)) {
        used = true;
        // A camera shown in a card is no step or source, so the loops above miss it; it adds the
        // Mac alone.
        platforms.insert(macos);
    }

    QStringList answer = used ? inOrder(platforms) : permission(text);
    // For file permissions the value is looked up as a setting's key. Platforms where that setting
    // is hidden or can't be set up are taken out last, so this trims the general answer as well.
    if (parsed->kind == Kind::FilesRead || parsed->kind == Kind::FilesWrite) {
        if (const JSONValue* setting = settings.find(parsed->value))
            answer.removeIf(
                [&](const QString& platform) { return !shows(*setting, platform) || blocks(*setting, platform); });
    }
    return answer;
}

Platforms::PermissionSplit Platforms::permissions(const JSONValue& document, const QString& platform)
{
    PermissionSplit split;
    for (const JSONValue& element : arrayMember(document, QStringLiteral("permissions"))) {
        const std::optional<QString> text = element.stringValue();
        if (!text)
            continue;
        // A text that doesn't parse is listed with those that apply here, whatever the platform,
        // and so never lands under elsewhere.
        if (!Permission::parse(*text) || permission(*text, document).contains(platform))
            split.here << *text;
        else
            split.elsewhere << *text;
    }
    return split;
}

// ---- Connections --------------------------------------------------------------------------

bool Connections::isName(const QString& text)
{
    // Counted in characters; a digit of any script counts as a digit.
    if (text.isEmpty() || text.front() == u'-')
        return false;
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    // The boundaries include both ends of the text, so n characters give n + 1 entries; 40
    // characters pass and 41 don't.
    const size_t count = bounds.size() - 1;
    if (count > 40)
        return false;
    for (size_t i = 0; i < count; ++i) {
        const char32_t first = Unicode::codePointAt(text, bounds[i]);
        // A character of more than one UTF-16 unit fails the letter test, so "e" followed by a
        // combining accent is refused even though its first code point is a letter.
        const bool single = bounds[i + 1] - bounds[i] == 1;
        if (!(single && ((first >= U'a' && first <= U'z') || first == U'-')) && !Unicode::hasNumericType(first))
            return false;
    }
    return true;
}

QStringList Connections::used(const JSONValue& document, const std::optional<QString>& platform)
{
    QSet<QString> names;
    // Names met several times collapse in the set. The empty vector will do without a platform
    // because documentConnections then doesn't read it.
    documentConnections(document, platform, platform ? actionMasks(document) : std::vector<Mask>(),
                        [&](const QString& name) { names.insert(name); });
    return Unicode::sortedByCodePoints(QStringList(names.begin(), names.end()));
}

} // namespace merrowby
