#include "core/platform/Availability.h"

#include "core/catalogue/Catalogue.h"
#include "core/platform/AppSettings.h"
#include "core/text/Unicode.h"

#include <QSet>

namespace merrowby {

namespace {

// ---- The table: what this build lacks ----------------------------------------------------

// Step kinds whose family the action engine has not built yet.
const QSet<QString>& stepsNotBuilt()
{
    static const QSet<QString> value{
        // cards and windows
        "toast", "open_card", "close_card", "canvas.clear", "pop_out", "notch",
        // asking, notices, the network, links and messages
        "ask", "notify", "fetch", "open", "send",
        // pickers, keep-awake, feedback
        "files.pick", "photos.pick", "awake.start", "awake.stop", "haptic", "sound", "speak",
        // recording and capture
        "mic.record.start", "mic.record.stop", "screen.record.start", "screen.record.stop", "speech.transcribe",
        "vision.ocr", "vision.codes", "screen.capture", "scan.code", "camera.take", "image.compose",
        // clipboard and files
        "clipboard.write", "clipboard.read", "files.list", "files.info", "files.keep", "files.rename", "files.move",
        "files.save",
        // personal data and system services
        "location.get", "reminders.add", "reminders.done", "ai.generate", "translate", "shortcuts.run", "share",
        // system controls whose operation the desktop's system backend doesn't have yet
        "audio.volume.set", "audio.mute", "audio.input.mute", "audio.output.set", "audio.input.set", "wifi.power",
        "bluetooth.connect", "bluetooth.disconnect", "wallpaper.set", "media.play", "media.pause", "media.toggle",
        "media.next", "media.previous", "media.seek"};
    return value;
}

// Part kinds the card renderer has no view for yet.
const QSet<QString>& partsNotBuilt()
{
    static const QSet<QString> value{
        "image", "gallery", "avatar", "message", "icon",  "gauge", "timer",  "heatmap",   "calendar", "steps",  "map",
        "code",  "tree",    "qr",     "section", "table", "chart", "player", "checklist", "tabs",     "canvas", "grid"};
    return value;
}

// Source kinds and setting types this build lacks: none.
const QSet<QString>& sourcesNotBuilt()
{
    static const QSet<QString> value;
    return value;
}

// ---- Derived lists -----------------------------------------------------------------------

QStringList without(const QStringList& all, const QSet<QString>& missing)
{
    QStringList kept;
    for (const QString& item : all)
        if (!missing.contains(item))
            kept << item;
    return kept;
}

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

QString index(qsizetype i)
{
    return u'[' + QString::number(i) + u']';
}

void walkSteps(const JSONArray& steps, const QString& base, std::vector<Issue>& issues)
{
    for (qsizetype i = 0; i < qsizetype(steps.size()); ++i) {
        const JSONValue& step = steps[size_t(i)];
        const QString path = base + index(i);
        const std::optional<QString> kind = Catalogue::stepKind(step);
        if (!kind)
            continue;
        if (!Availability::runsStep(*kind))
            issues.emplace_back(path + u'.' + *kind, QStringLiteral("not_available"),
                                QStringLiteral("The '") + *kind
                                    + QStringLiteral("' step doesn't run in this build yet"),
                                Availability::steps());
        for (const char* key : {"then", "else", "do"})
            walkSteps(arrayMember(step, QString::fromLatin1(key)), path + u'.' + QString::fromLatin1(key), issues);
    }
}

void walkPart(const JSONValue& part, const QString& path, std::vector<Issue>& issues)
{
    const JSONObject* object = part.objectValue();
    if (!object)
        return;
    // The member keys are few; the kinds the build lacks are many. A key that is an option of
    // the part's own kind (an icon on a button, markdown on a text) names no part.
    bool lacking = false;
    for (const JSONObject::Member& member : *object)
        lacking = lacking || partsNotBuilt().contains(member.key);
    if (lacking)
        for (const QString& kind : Catalogue::kinds(*object))
            if (partsNotBuilt().contains(kind))
                issues.emplace_back(path + u'.' + kind, QStringLiteral("not_available"),
                                    u'\'' + kind
                                        + QStringLiteral("' parts don't work in this build yet; leave it out (show the "
                                                         "URL as text if needed)"));
    for (const QString& key : Catalogue::containers()) {
        const JSONArray& children = arrayMember(part, key);
        for (qsizetype j = 0; j < qsizetype(children.size()); ++j)
            walkPart(children[size_t(j)], path + u'.' + key + index(j), issues);
    }
    if (const JSONValue* item = object->find(QStringLiteral("item")))
        walkPart(*item, path + QStringLiteral(".item"), issues);
    const JSONArray& children = arrayMember(part, QStringLiteral("children"));
    for (qsizetype j = 0; j < qsizetype(children.size()); ++j)
        walkPart(children[size_t(j)], path + QStringLiteral(".children") + index(j), issues);
    const JSONArray& tabs = arrayMember(part, QStringLiteral("tabs"));
    for (qsizetype k = 0; k < qsizetype(tabs.size()); ++k) {
        const JSONArray& tabChildren = arrayMember(tabs[size_t(k)], QStringLiteral("children"));
        for (qsizetype j = 0; j < qsizetype(tabChildren.size()); ++j)
            walkPart(tabChildren[size_t(j)],
                     path + QStringLiteral(".tabs") + index(k) + QStringLiteral(".children") + index(j), issues);
    }
    for (const char* key : {"leading", "trailing"})
        if (const JSONValue* side = object->find(QString::fromLatin1(key)))
            walkPart(*side, path + u'.' + QString::fromLatin1(key), issues);
}

} // namespace

const QStringList& Availability::sourceKinds()
{
    static const QStringList value = without(Catalogue::sourceKinds(), sourcesNotBuilt());
    return value;
}

const QStringList& Availability::steps()
{
    static const QStringList value = without(Catalogue::stepOrder(), stepsNotBuilt());
    return value;
}

const QStringList& Availability::unavailableParts()
{
    static const QStringList value = [] {
        QStringList list;
        for (const QString& kind : Catalogue::partKinds())
            if (partsNotBuilt().contains(kind))
                list << kind;
        return list;
    }();
    return value;
}

bool Availability::runsStep(const QString& kind)
{
    return !stepsNotBuilt().contains(kind);
}

bool Availability::drawsPart(const QString& kind)
{
    return !partsNotBuilt().contains(kind);
}

JSONValue Availability::summary()
{
    return JSONValue(
        {{QStringLiteral("sources"), textArray(missingFrom(Catalogue::sourceKinds(), sourceKinds()))},
         {QStringLiteral("steps"), textArray(missingFrom(Catalogue::stepOrder(), steps()))},
         {QStringLiteral("components"), textArray(unavailableParts())},
         {QStringLiteral("settings"), textArray(missingFrom(Catalogue::settingTypes(), AppSettings::sheetTypes()))},
         {QStringLiteral("hint"),
          QStringLiteral("Not in this build yet: apps using these are rejected. To check a website, use a 'fetch' "
                         "source with \"raw\": true: it writes { status, ms } (status 0 on network errors), no curl "
                         "script needed.")}});
}

std::vector<Issue> Availability::issues(const JSONValue& document)
{
    std::vector<Issue> issues;
    const JSONObject& sources = objectMember(document, QStringLiteral("sources"));
    const QStringList sourceKeys = Unicode::sortedByCodePoints(sources.keys());
    for (const QString& key : sourceKeys) {
        const JSONValue source = sources.value(key);
        const JSONObject* object = source.objectValue();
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
    for (const QString& key : sourceKeys) {
        const JSONValue source = sources.value(key);
        if (source.isObject() && source.member(QStringLiteral("verify")))
            issues.emplace_back(QStringLiteral("sources.") + key + QStringLiteral(".verify"),
                                QStringLiteral("not_available"),
                                QStringLiteral("'verify' (webhooks from the internet) isn't in this build yet. Local "
                                               "inboxes work without it"));
    }

    const JSONObject& actions = objectMember(document, QStringLiteral("actions"));
    for (const QString& key : Unicode::sortedByCodePoints(actions.keys())) {
        const JSONValue action = actions.value(key);
        walkSteps(arrayMember(action, QStringLiteral("steps")),
                  QStringLiteral("actions.") + key + QStringLiteral(".steps"), issues);
    }

    const JSONObject& settings = objectMember(document, QStringLiteral("settings"));
    for (const QString& key : Unicode::sortedByCodePoints(settings.keys())) {
        const JSONValue setting = settings.value(key);
        const JSONValue* type = setting.member(QStringLiteral("type"));
        const std::optional<QString> text = type ? type->stringValue() : std::nullopt;
        if (setting.isObject() && text && !AppSettings::sheetTypes().contains(*text))
            issues.emplace_back(QStringLiteral("settings.") + key + QStringLiteral(".type"),
                                QStringLiteral("not_available"),
                                u'\'' + *text + QStringLiteral("' settings can't be set up in this build yet"),
                                AppSettings::sheetTypes());
    }

    const JSONArray& cards = arrayMember(document, QStringLiteral("cards"));
    for (qsizetype i = 0; i < qsizetype(cards.size()); ++i) {
        const JSONValue& card = cards[size_t(i)];
        const QString base = QStringLiteral("cards") + index(i);
        if (const JSONValue* layout = card.member(QStringLiteral("layout")))
            walkPart(*layout, base + QStringLiteral(".layout"), issues);
        if (const JSONValue* footer = card.member(QStringLiteral("footer")))
            walkPart(*footer, base + QStringLiteral(".footer"), issues);
    }
    return issues;
}

} // namespace merrowby
