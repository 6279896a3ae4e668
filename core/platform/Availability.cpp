#include "core/platform/Availability.h"

#include "core/catalogue/Catalogue.h"
#include "core/catalogue/PartKinds.h"
#include "core/catalogue/SourceKinds.h"
#include "core/catalogue/StepKinds.h"
#include "core/platform/AppSettings.h"
#include "core/platform/Platforms.h"
#include "core/text/Unicode.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <iterator>

namespace merrowby {

namespace {

// ---- What this build lacks: the rows' flags ---------------------------------------------

const QSet<QString>& partsNotBuilt()
{
    static const QSet<QString> value = [] {
        const QStringList kinds = Availability::unavailableParts();
        return QSet<QString>(kinds.begin(), kinds.end());
    }();
    return value;
}

// What this build lacks below a kind, beside the rows' flags: a key of the document, of a state
// declaration or of a part kind, or one value a part kind's option takes. Each validates and
// would do nothing when run. Building one takes its row out.
struct LackingKey {
    QString holder; // "app", "state" or a part kind
    QString key;
    QString value = {}; // empty: any use of the key
};

const QString appHolder = QStringLiteral("app"), stateHolder = QStringLiteral("state");

const std::vector<LackingKey>& lackingKeys()
{
    // Every key and option value of the vocabulary runs in this build; a row goes here when one
    // can't yet.
    static const std::vector<LackingKey> rows;
    return rows;
}

// The keys of part kinds that some row names: the part walk looks closer only at these.
const QSet<QString>& partKeysLacking()
{
    static const QSet<QString> keys = [] {
        QSet<QString> out;
        for (const LackingKey& row : lackingKeys())
            if (row.holder != appHolder && row.holder != stateHolder)
                out.insert(row.key);
        return out;
    }();
    return keys;
}

// The values of a lacking value's option that this build does take: a finding's allowed list.
QStringList valuesBuilt(const LackingKey& lacking)
{
    QStringList values = lacking.holder == QLatin1String("field") && lacking.key == QLatin1String("type")
                             ? Catalogue::fieldTypes()
                             : QStringList();
    for (const LackingKey& row : lackingKeys())
        if (row.holder == lacking.holder && row.key == lacking.key)
            values.removeAll(row.value);
    return values;
}

// A value written as the lacking one, or as it with a name after a colon ("camera:Front").
bool namesValue(const JSONValue& value, const QString& lacking)
{
    const std::optional<QString> text = value.stringValue();
    return text && (*text == lacking || text->startsWith(lacking + u':'));
}

Issue keyLacking(const QString& path, const LackingKey& row)
{
    static const QString code = QStringLiteral("not_available");
    if (!row.value.isEmpty()) {
        // An option whose other values are open text names no list of them.
        const QStringList built = valuesBuilt(row);
        return Issue(path, code,
                     QStringLiteral("A ") + row.holder + QStringLiteral(" of ") + row.key + QStringLiteral(" '")
                         + row.value + QStringLiteral("' isn't in this build yet"),
                     built.isEmpty() ? std::nullopt : std::optional(built));
    }
    if (row.holder == appHolder || row.holder == stateHolder)
        return Issue(path, code, u'\'' + row.key + QStringLiteral("' isn't in this build yet; leave it out"));
    return Issue(path, code,
                 QStringLiteral("A ") + row.holder + QStringLiteral("'s '") + row.key
                     + QStringLiteral("' isn't in this build yet; leave it out"));
}

// The lacking keys of one holder that an object uses, under `above` (none: at the top).
void keysLacking(const JSONObject& object, const QString& holder, const IssuePlace* above, std::vector<Issue>& issues)
{
    for (const LackingKey& row : lackingKeys()) {
        if (row.holder != holder)
            continue;
        const JSONValue* value = object.find(row.key);
        if (value && (row.value.isEmpty() || namesValue(*value, row.value)))
            issues.push_back(keyLacking(above ? IssuePlace(*above, row.key).text() : row.key, row));
    }
}

// ---- Derived lists -----------------------------------------------------------------------

QStringList missingFrom(const QStringList& all, const QStringList& present)
{
    QStringList missing;
    for (const QString& item : all)
        if (!present.contains(item))
            missing << item;
    return missing;
}

JSONValue textArray(const QStringList& texts)
{
    JSONArray array;
    for (const QString& text : texts)
        array.emplace_back(text);
    return JSONValue(std::move(array));
}

const JSONArray& arrayMember(const JSONValue& value, const QString& key)
{
    static const JSONArray empty;
    const JSONValue* member = value.member(key);
    const JSONArray* array = member ? member->arrayValue() : nullptr;
    return array ? *array : empty;
}

const JSONObject& objectMember(const JSONValue& value, const QString& key)
{
    static const JSONObject empty;
    const JSONValue* member = value.member(key);
    const JSONObject* object = member ? member->objectValue() : nullptr;
    return object ? *object : empty;
}

// The steps of the list under `key`, each at "<key>[i]".
void walkSteps(const JSONArray& steps, const IssuePlace& above, const QString& key, std::vector<Issue>& issues)
{
    for (qsizetype i = 0; i < qsizetype(steps.size()); ++i) {
        const JSONValue& step = steps[size_t(i)];
        const std::optional<QString> kind = Catalogue::stepKind(step);
        if (!kind)
            continue;
        const IssuePlace here(above, key, i);
        if (const StepKind* row = StepKinds::find(*kind); row && !row->built)
            issues.emplace_back(IssuePlace(here, *kind).text(), QStringLiteral("not_available"),
                                QStringLiteral("The '") + *kind
                                    + (row->lacking ? QStringLiteral("' step doesn't run in this build: ")
                                                          + QString::fromUtf8(row->lacking)
                                                    : QStringLiteral("' step doesn't run in this build yet")),
                                Availability::steps());
        static const QSet<QString> nested(Platforms::nestedStepLists().begin(), Platforms::nestedStepLists().end());
        if (Platforms::mayHave(step, nested))
            for (const QString& inner : Platforms::nestedStepLists())
                walkSteps(arrayMember(step, inner), here, inner, issues);
    }
}

void walkPart(const JSONValue& part, const IssuePlace& place, std::vector<Issue>& issues);

// The parts of the list under `key`, each at "<key>[j]".
void walkParts(const JSONArray& parts, const IssuePlace& above, const QString& key, std::vector<Issue>& issues)
{
    for (qsizetype j = 0; j < qsizetype(parts.size()); ++j)
        walkPart(parts[size_t(j)], IssuePlace(above, key, j), issues);
}

void walkPart(const JSONValue& part, const IssuePlace& place, std::vector<Issue>& issues)
{
    const JSONObject* object = part.objectValue();
    if (!object)
        return;
    static const QString item = QStringLiteral("item"), children = QStringLiteral("children"),
                         tabs = QStringLiteral("tabs"), leading = QStringLiteral("leading"),
                         trailing = QStringLiteral("trailing");
    // The keys that hold parts, in the order the walk takes them: the containers, then the row
    // template, children, tabs, and the leading and trailing parts.
    static const QStringList holderKeys =
        Catalogue::containers() + QStringList{item, children, tabs, leading, trailing};
    // What a member key tells: the slot of a key that holds parts, and whether it names a kind
    // the build lacks. Most keys are neither, and one lookup tells both.
    struct KeyUse {
        qsizetype slot = -1;
        bool lacking = false;
        bool lackingOption = false; // a key some part kind's use of lacks
    };
    static const QHash<QString, KeyUse> keyUses = [] {
        QHash<QString, KeyUse> uses;
        for (qsizetype k = 0; k < holderKeys.size(); ++k)
            uses[holderKeys[k]].slot = k;
        for (const QString& kind : partsNotBuilt())
            uses[kind].lacking = true;
        for (const QString& key : partKeysLacking())
            uses[key].lackingOption = true;
        return uses;
    }();
    const qsizetype containers = Catalogue::containers().size();
    const qsizetype itemSlot = containers, childrenSlot = containers + 1, tabsSlot = containers + 2,
                    leadingSlot = containers + 3, trailingSlot = containers + 4;
    // The member keys are few; the kinds the build lacks are many. A key that is an option of
    // the part's own kind (an icon on a button, markdown on a text) names no part. The members
    // that hold parts are found in the same pass; a key outside ASCII may be another form of one,
    // which only the object's lookups tell.
    QVarLengthArray<const JSONValue*, 16> held(holderKeys.size(), nullptr);
    bool lacking = false;
    bool lackingOption = false;
    bool holds = false;
    bool otherForms = false;
    for (const JSONObject::Member& member : *object) {
        const auto use = keyUses.constFind(member.key);
        if (use == keyUses.constEnd()) {
            otherForms = otherForms || !Unicode::isAscii(member.key);
            continue;
        }
        lacking = lacking || use->lacking;
        lackingOption = lackingOption || use->lackingOption;
        if (use->slot >= 0) {
            held[use->slot] = &member.value;
            holds = true;
        }
    }
    if (lacking)
        for (const QString& kind : Catalogue::kinds(*object))
            if (partsNotBuilt().contains(kind))
                issues.emplace_back(IssuePlace(place, kind).text(), QStringLiteral("not_available"),
                                    u'\'' + kind
                                        + QStringLiteral("' parts don't work in this build yet; leave it out"));
    if (lackingOption || otherForms)
        for (const QString& kind : Catalogue::kinds(*object))
            keysLacking(*object, kind, &place, issues);
    if (otherForms) {
        for (qsizetype k = 0; k < holderKeys.size(); ++k)
            held[k] = object->find(holderKeys[k]);
        holds = true;
    }
    if (!holds)
        return;
    static const JSONArray none;
    const auto listAt = [&](qsizetype k) -> const JSONArray& {
        const JSONArray* list = held[k] ? held[k]->arrayValue() : nullptr;
        return list ? *list : none;
    };
    for (qsizetype k = 0; k < containers; ++k)
        walkParts(listAt(k), place, holderKeys[k], issues);
    if (const JSONValue* inner = held[itemSlot])
        walkPart(*inner, IssuePlace(place, item), issues);
    walkParts(listAt(childrenSlot), place, children, issues);
    const JSONArray& tabList = listAt(tabsSlot);
    for (qsizetype k = 0; k < qsizetype(tabList.size()); ++k) {
        const IssuePlace tab(place, tabs, k);
        walkParts(arrayMember(tabList[size_t(k)], children), tab, children, issues);
    }
    if (const JSONValue* inner = held[leadingSlot])
        walkPart(*inner, IssuePlace(place, leading), issues);
    if (const JSONValue* inner = held[trailingSlot])
        walkPart(*inner, IssuePlace(place, trailing), issues);
}

// {holder: [key, …]} of the lacking keys any use of which is refused, in table order.
JSONValue keysSummary()
{
    std::vector<std::pair<QString, QStringList>> holders;
    for (const LackingKey& row : lackingKeys()) {
        if (!row.value.isEmpty())
            continue;
        if (holders.empty() || holders.back().first != row.holder)
            holders.emplace_back(row.holder, QStringList());
        holders.back().second << row.key;
    }
    JSONObject out;
    for (const auto& [holder, keys] : holders)
        out.insert(holder, textArray(keys));
    return JSONValue(std::move(out));
}

// {part kind: {option: [value, …]}} of the lacking values, in table order.
JSONValue valuesSummary()
{
    std::vector<std::pair<QString, std::vector<std::pair<QString, QStringList>>>> holders;
    for (const LackingKey& row : lackingKeys()) {
        if (row.value.isEmpty())
            continue;
        if (holders.empty() || holders.back().first != row.holder)
            holders.push_back({row.holder, {}});
        auto& options = holders.back().second;
        if (options.empty() || options.back().first != row.key)
            options.emplace_back(row.key, QStringList());
        options.back().second << row.value;
    }
    JSONObject out;
    for (const auto& [holder, options] : holders) {
        JSONObject values;
        for (const auto& [key, list] : options)
            values.insert(key, textArray(list));
        out.insert(holder, JSONValue(std::move(values)));
    }
    return JSONValue(std::move(out));
}

} // namespace

const QStringList& Availability::sourceKinds()
{
    static const QStringList value = SourceKinds::names([](const SourceKind& kind) { return kind.built; });
    return value;
}

const QStringList& Availability::steps()
{
    static const QStringList value = StepKinds::names([](const StepKind& kind) { return kind.built; });
    return value;
}

const QStringList& Availability::unavailableParts()
{
    static const QStringList value = PartKinds::names([](const PartKind& kind) { return !kind.built(); });
    return value;
}

bool Availability::runsStep(const QString& kind)
{
    const StepKind* row = StepKinds::find(kind);
    return !row || row->built;
}

bool Availability::drawsPart(const QString& kind)
{
    const PartKind* row = PartKinds::find(kind);
    return !row || row->built();
}

JSONValue Availability::summary()
{
    return JSONValue(
        {{QStringLiteral("sources"), textArray(missingFrom(Catalogue::sourceKinds(), sourceKinds()))},
         {QStringLiteral("steps"), textArray(missingFrom(Catalogue::stepOrder(), steps()))},
         {QStringLiteral("components"), textArray(unavailableParts())},
         {QStringLiteral("settings"), textArray(missingFrom(Catalogue::settingTypes(), AppSettings::sheetTypes()))},
         {QStringLiteral("keys"), keysSummary()},
         {QStringLiteral("values"), valuesSummary()},
         {QStringLiteral("hint"),
          QStringLiteral("Not in this build yet: apps using these are rejected. To check a website, use a 'fetch' "
                         "source with \"raw\": true: it writes { status, ms } (status 0 on network errors), no curl "
                         "script needed.")}});
}

std::vector<Issue> Availability::issues(const JSONValue& document)
{
    std::vector<Issue> issues;
    const std::vector<const JSONObject::Member*> sources =
        objectMember(document, QStringLiteral("sources")).byCodePoints();
    for (const JSONObject::Member* source : sources) {
        const QString& key = source->key;
        const JSONObject* object = source->value.objectValue();
        if (!object)
            continue;
        for (const QString& kind : Catalogue::sourceKinds())
            if (object->contains(kind) && !sourceKinds().contains(kind))
                issues.emplace_back(QStringLiteral("sources.") + key + u'.' + kind, QStringLiteral("not_available"),
                                    u'\'' + kind
                                        + QStringLiteral("' sources don't run in this build yet. Use a 'fetch' source; "
                                                         "for an uptime check, \"raw\": true gives { status, ms }"),
                                    sourceKinds());
    }
    for (const JSONObject::Member* source : sources) {
        if (source->value.isObject() && source->value.member(QStringLiteral("verify")))
            issues.emplace_back(QStringLiteral("sources.") + source->key + QStringLiteral(".verify"),
                                QStringLiteral("not_available"),
                                QStringLiteral("'verify' (webhooks from the internet) isn't in this build yet. Local "
                                               "inboxes work without it"));
    }

    static const QString actionsKey = QStringLiteral("actions"), stepsKey = QStringLiteral("steps");
    const JSONObject& actions = objectMember(document, actionsKey);
    const IssuePlace actionList(actionsKey);
    // Walked in document order; only the actions with findings are put in key order.
    std::vector<std::pair<const JSONObject::Member*, std::vector<Issue>>> found;
    for (const JSONObject::Member& action : actions) {
        const IssuePlace named(actionList, action.key);
        std::vector<Issue> own;
        walkSteps(arrayMember(action.value, stepsKey), named, stepsKey, own);
        if (!own.empty())
            found.emplace_back(&action, std::move(own));
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return Unicode::compareCodePoints(a.first->key, b.first->key) < 0; });
    for (auto& [action, own] : found)
        std::move(own.begin(), own.end(), std::back_inserter(issues));

    for (const JSONObject::Member* setting : objectMember(document, QStringLiteral("settings")).byCodePoints()) {
        const JSONValue* type = setting->value.member(QStringLiteral("type"));
        const std::optional<QString> text = type ? type->stringValue() : std::nullopt;
        if (setting->value.isObject() && text && !AppSettings::sheetTypes().contains(*text))
            issues.emplace_back(QStringLiteral("settings.") + setting->key + QStringLiteral(".type"),
                                QStringLiteral("not_available"),
                                u'\'' + *text + QStringLiteral("' settings can't be set up in this build yet"),
                                AppSettings::sheetTypes());
    }

    if (const JSONObject* top = document.objectValue())
        keysLacking(*top, appHolder, nullptr, issues);
    const IssuePlace stateList(stateHolder);
    for (const JSONObject::Member* declaration : objectMember(document, stateHolder).byCodePoints())
        if (const JSONObject* object = declaration->value.objectValue()) {
            const IssuePlace named(stateList, declaration->key);
            keysLacking(*object, stateHolder, &named, issues);
        }

    static const QString cardsKey = QStringLiteral("cards"), layoutKey = QStringLiteral("layout"),
                         footerKey = QStringLiteral("footer");
    const JSONArray& cards = arrayMember(document, cardsKey);
    for (qsizetype i = 0; i < qsizetype(cards.size()); ++i) {
        const JSONValue& card = cards[size_t(i)];
        const IssuePlace place(cardsKey, i);
        for (const QString* key : {&layoutKey, &footerKey})
            if (const JSONValue* part = card.member(*key))
                walkPart(*part, IssuePlace(place, *key), issues);
    }
    return issues;
}

} // namespace merrowby
