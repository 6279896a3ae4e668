/*
 * Checks, fills in and carries over the values of the settings that a JSON document declares. The
 * walk over the declarations goes through fields(), which fixes their order and leaves out those
 * for other platforms. problem() picks a check by the declared type and returns a text to show, or
 * none when the value passes; the check of a list calls back into it for the fields of its
 * entries. Web addresses named by a NetSetting permission have a second, stricter gate,
 * fetchOrigin(), and sendProblem() puts its refusals into words.
 */
#include "core/platform/AppSettings.h"

#include "core/catalogue/Catalogue.h"
#include "core/permissions/Permission.h"
#include "core/platform/Platforms.h"
#include "core/platform/UniformTypes.h"
#include "core/text/SpacesAndTabs.h"
#include "core/text/Unicode.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace merrowby {

namespace {

// The text at "settings" › key › "type", or none when any step is missing or of another kind.
std::optional<QString> declaredType(const JSONValue& document, const QString& key)
{
    const JSONValue* settings = document.member(QStringLiteral("settings"));
    const JSONValue* declaration = settings ? settings->member(key) : nullptr;
    const JSONValue* type = declaration ? declaration->member(QStringLiteral("type")) : nullptr;
    return type ? type->stringValue() : std::nullopt;
}

// Takes null, so the result of a lookup can be passed straight in. An empty object counts as no
// declaration.
bool isNonEmptyObject(const JSONValue* value)
{
    return value && value->isObject() && !value->objectValue()->isEmpty();
}

// The settings that initial() doesn't fill from the document's default and that keptAcrossUpdate()
// may drop. A url is one of them only while a NetSetting permission names its key.
bool isUserPicked(const QString& key, const QString& type, const QSet<QString>& netKeys)
{
    if (type == u"folder" || type == u"storage" || type == u"file" || type == u"connection")
        return true;
    return type == u"url" && netKeys.contains(key);
}

bool isRequired(const JSONValue& declaration)
{
    // Compared with true because boolValue() is an optional: testing the optional alone would also
    // hold for "required": false.
    return isNonEmptyObject(&declaration) && declaration.member(QStringLiteral("required"))
           && declaration.member(QStringLiteral("required"))->boolValue() == true;
}

// None, null and the empty text are missing. False, 0, an empty list and a text of spaces are
// values and go on to the check of their type.
bool isMissing(const std::optional<JSONValue>& value)
{
    return !value || value->isNull() || value->stringValue() == QString();
}

std::optional<QString> stringMember(const JSONValue& value, const QString& key)
{
    const JSONValue* member = value.member(key);
    return member ? member->stringValue() : std::nullopt;
}

// Returns a copy, and none for an absent key, which keeps it apart from a key that holds null.
std::optional<JSONValue> member(const JSONObject& object, const QString& key)
{
    const JSONValue* found = object.find(key);
    return found ? std::optional<JSONValue>(*found) : std::nullopt;
}

const QString& enterWebAddress()
{
    static const QString text = QStringLiteral("Enter a web address starting with https://");
    return text;
}

// The URL parts of a text, or none when it doesn't parse. Tolerant, so that an address with a
// backslash in its path parses and can be told to use "/" instead.
std::optional<QUrl> urlParts(const QString& text)
{
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// One part of a dotted address, 0 to 255. A leading zero is refused because some readers take
// "010" as octal 8, so the same text could name two addresses. The limit of three characters also
// keeps toInt from overflowing.
std::optional<int> dottedIPv4Part(const QString& part)
{
    if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.front() == u'0'))
        return std::nullopt;
    for (const QChar c : part)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const int number = part.toInt();
    return number <= 255 ? std::optional<int>(number) : std::nullopt;
}

// Looks at the disk at the time of the call, so a folder that passed once can fail later, when it
// has been moved or its drive is away.
std::optional<QString> folderProblem(const JSONValue& declaration, const JSONValue& value)
{
    const std::optional<QString> path = value.stringValue();
    if (!path)
        return QStringLiteral("Choose a folder");
    if (!QFileInfo(*path).isDir())
        return QStringLiteral("That folder doesn't exist");
    if (const std::optional<QString> inside = stringMember(declaration, QStringLiteral("must_contain"))) {
        // "must_contain" is a path relative to the folder, and a file or a folder there will do.
        if (!QFileInfo::exists(*path + u'/' + *inside))
            return QStringLiteral("This folder needs to contain ") + *inside;
    }
    return std::nullopt;
}

// A storage value has two shapes: a text is the path of a folder and gets the folder's checks, and
// an object of kind "s3" describes a bucket.
std::optional<QString> storageProblem(const JSONValue& declaration, const JSONValue& value)
{
    if (value.isString())
        return folderProblem(declaration, value);
    if (stringMember(value, QStringLiteral("kind")) != QStringLiteral("s3"))
        return QStringLiteral("Choose a folder or a bucket");
    const JSONValue* allow = declaration.member(QStringLiteral("allow"));
    bool takesS3 = false;
    // An "allow" list decides alone, so an empty one refuses buckets. Without a list the
    // catalogue's storage kinds decide.
    if (allow && allow->isArray()) {
        for (const JSONValue& kind : *allow->arrayValue())
            takesS3 = takesS3 || kind.stringValue() == QStringLiteral("s3");
    } else {
        takesS3 = Catalogue::storageKinds().contains(QStringLiteral("s3"));
    }
    if (!takesS3)
        return QStringLiteral("This app only saves to a folder");
    // An absent name and an empty one get the same message. Only their presence is checked here;
    // the bucket isn't contacted.
    if (stringMember(value, QStringLiteral("connection")).value_or(QString()).isEmpty())
        return QStringLiteral("Name the bucket's connection");
    if (stringMember(value, QStringLiteral("bucket")).value_or(QString()).isEmpty())
        return QStringLiteral("Enter the bucket name");
    return std::nullopt;
}

std::optional<QString> fileProblem(const JSONValue& declaration, const JSONValue& value)
{
    const std::optional<QString> path = value.stringValue();
    if (!path)
        return QStringLiteral("Choose a file");
    const QFileInfo info(*path);
    // A folder at the path is reported like a file that isn't there.
    if (!info.exists() || info.isDir())
        return QStringLiteral("That file doesn't exist");
    // Types that UniformTypes doesn't know are left out. When none remain, the file isn't held to
    // a type at all.
    QStringList accepted;
    if (const JSONValue* accept = declaration.member(QStringLiteral("accept")); accept && accept->isArray())
        for (const JSONValue& element : *accept->arrayValue())
            if (const std::optional<QString> type = element.stringValue(); type && UniformTypes::isKnown(*type))
                accepted << *type;
    if (accepted.isEmpty())
        return std::nullopt;
    // Judged by the extension and not by the contents. suffix() is what follows the last dot, so
    // "a.tar.gz" is looked up as "gz"; an extension without a known type doesn't fit.
    const std::optional<QString> type = UniformTypes::forExtension(info.suffix());
    const bool fits = type && std::any_of(accepted.begin(), accepted.end(), [&](const QString& wanted) {
                          return UniformTypes::conforms(*type, wanted);
                      });
    if (fits)
        return std::nullopt;
    QStringList descriptions;
    for (const QString& wanted : accepted)
        descriptions << UniformTypes::description(wanted);
    return QStringLiteral("Choose a ") + descriptions.join(QStringLiteral(" or ")) + QStringLiteral(" file");
}

// Checks the number of entries first and then the fields inside them, and returns only the first
// problem found.
std::optional<QString> listProblem(const JSONValue& declaration, const JSONValue& value)
{
    const JSONArray* entries = value.arrayValue();
    if (!entries)
        return QStringLiteral("Add an entry");
    const qint64 count = qint64(entries->size());
    // Both bounds are inclusive, and one that isn't a whole number is passed over. With "min" 2
    // and one entry the text is "Add at least 2 entries".
    if (const JSONValue* min = declaration.member(QStringLiteral("min")))
        if (const std::optional<int64_t> bound = min->intValue(); bound && count < *bound)
            return *bound == 1 ? QStringLiteral("Add at least one entry")
                               : QStringLiteral("Add at least ") + QString::number(*bound) + QStringLiteral(" entries");
    if (const JSONValue* max = declaration.member(QStringLiteral("max")))
        if (const std::optional<int64_t> bound = max->intValue(); bound && count > *bound)
            return QStringLiteral("At most ") + QString::number(*bound) + QStringLiteral(" entries");
    const JSONValue* item = declaration.member(QStringLiteral("item"));
    const JSONObject* itemFields = item ? item->objectValue() : nullptr;
    if (!itemFields)
        return std::nullopt;
    // Sorted so that the same field is reported first whatever order the document declares them
    // in.
    const QStringList keys = Unicode::sortedByCodePoints(itemFields->keys());
    for (size_t i = 0; i < entries->size(); ++i) {
        const JSONObject* entry = (*entries)[i].objectValue();
        for (const QString& key : keys) {
            const JSONValue field = itemFields->value(key);
            // An entry that isn't an object has no field values, so it fails through its required
            // fields alone.
            const std::optional<JSONValue> fieldValue = entry ? member(*entry, key) : std::nullopt;
            // The same check as for a top-level setting, so a list inside a list is followed too.
            // When the second entry lacks a required field labelled "Address", the text reads
            // "Entry 2, Address: Required"; without a label the key stands in its place.
            if (const std::optional<QString> text = AppSettings::problem(field, fieldValue))
                return QStringLiteral("Entry ") + QString::number(i + 1) + QStringLiteral(", ")
                       + stringMember(field, QStringLiteral("label")).value_or(key) + QStringLiteral(": ") + *text;
        }
    }
    return std::nullopt;
}

std::optional<QString> numberProblem(const JSONValue& declaration, const JSONValue& value)
{
    const std::optional<double> number = value.numberValue();
    if (!number)
        return QStringLiteral("Enter a number");
    // The bounds themselves are allowed: with "min" 5, the value 5 passes and 4.9 gives "At least
    // 5".
    if (const JSONValue* min = declaration.member(QStringLiteral("min")))
        if (const std::optional<double> bound = min->numberValue(); bound && *bound > *number)
            return QStringLiteral("At least ") + min->plainText();
    if (const JSONValue* max = declaration.member(QStringLiteral("max")))
        if (const std::optional<double> bound = max->numberValue(); bound && *bound < *number)
            return QStringLiteral("At most ") + max->plainText();
    return std::nullopt;
}

std::optional<QString> selectProblem(const JSONValue& declaration, const JSONValue& value)
{
    static const QString pick = QStringLiteral("Pick one of the options");
    // These options come from the app's state, which isn't at hand here, so only the kind of the
    // value is checked and not whether it's among them.
    if (declaration.member(QStringLiteral("options_from")))
        return value.isNumber() || value.isString() ? std::nullopt : std::optional<QString>(pick);
    if (const JSONValue* options = declaration.member(QStringLiteral("options")); options && options->isArray())
        for (const JSONValue& option : *options->arrayValue())
            if (option == value)
                return std::nullopt;
    return pick;
}

// An empty list passes, since all_of holds when there is nothing to test.
bool allTexts(const JSONValue& value)
{
    const JSONArray* array = value.arrayValue();
    return array && std::all_of(array->begin(), array->end(), [](const JSONValue& e) { return e.isString(); });
}

// An app is written as a text or as an object with a text "id"; the two may be mixed in one list.
bool allApps(const JSONValue& value)
{
    const JSONArray* array = value.arrayValue();
    return array && std::all_of(array->begin(), array->end(), [](const JSONValue& e) {
               return e.isString() || (isNonEmptyObject(&e) && stringMember(e, QStringLiteral("id")));
           });
}

} // namespace

const QStringList& AppSettings::sheetTypes()
{
    static const QStringList value{"folder",          "storage", "text", "url",        "number", "toggle",
                                   "duration",        "select",  "file", "connection", "list",   "calendar.calendars",
                                   "reminders.lists", "apps"};
    return value;
}

// Required settings come first, then the others, both in code point order: with "a" and "c"
// optional and "b" required the result is b, a, c. A document without settings gives an empty
// list.
std::vector<AppSettings::Field> AppSettings::fields(const JSONValue& document, const QString& platform)
{
    std::vector<Field> required;
    std::vector<Field> others;
    const JSONValue* settings = document.member(QStringLiteral("settings"));
    const JSONObject* declared = settings ? settings->objectValue() : nullptr;
    if (!declared)
        return required;
    for (const QString& key : Unicode::sortedByCodePoints(declared->keys())) {
        const JSONValue declaration = declared->value(key);
        // The platforms matter only when they're written as a list; without one the setting is
        // shown everywhere.
        const JSONValue* platforms =
            isNonEmptyObject(&declaration) ? declaration.member(QStringLiteral("platforms")) : nullptr;
        if (platforms && platforms->isArray() && !Platforms::shows(declaration, platform))
            continue;
        (isRequired(declaration) ? required : others).push_back(Field{key, declaration});
    }
    required.insert(required.end(), others.begin(), others.end());
    return required;
}

// Starts from the defaults of the settings shown on this platform and then puts in the saved
// values.
JSONObject AppSettings::initial(const JSONValue& document, const JSONObject& saved)
{
    JSONObject values;
    const QSet<QString> netKeys = netSettingKeys(document);
    for (const Field& field : fields(document, Platforms::current())) {
        const std::optional<QString> type = stringMember(field.def, QStringLiteral("type"));
        // Qualified because the class has a member of the same name, which would hide the free
        // function. The free one takes the set of keys worked out once above the loop; the member
        // reads the permissions again on each call.
        if (merrowby::isUserPicked(field.key, type.value_or(QString()), netKeys))
            continue;
        if (isNonEmptyObject(&field.def))
            if (const JSONValue* fallback = field.def.member(QStringLiteral("default")))
                values.insert(field.key, *fallback);
    }
    // Saved values go in after the defaults and without a look at the declarations, so one whose
    // setting is no longer declared is carried along.
    for (const JSONObject::Member& entry : saved)
        values.insert(entry.key, entry.value);
    return values;
}

// Lists only required settings that have no value. One with an unsuitable value isn't listed;
// isComplete() catches that.
QStringList AppSettings::missing(const JSONValue& document, const JSONObject& values, const QString& platform)
{
    QStringList keys;
    for (const Field& field : fields(document, platform))
        if (isRequired(field.def) && isMissing(member(values, field.key)))
            keys << field.key;
    return keys;
}

bool AppSettings::isComplete(const JSONValue& document, const JSONObject& values)
{
    const QSet<QString> netKeys = netSettingKeys(document);
    for (const Field& field : fields(document, Platforms::current())) {
        const std::optional<JSONValue> value = member(values, field.key);
        if (problem(field.def, value))
            return false;
        if (netKeys.contains(field.key) && sendProblem(value))
            return false;
    }
    return true;
}

// "options_from" names a list in the state and wins over "options": while the state has no such
// list there are no choices, even if the declaration has options of its own.
std::vector<AppSettings::Choice> AppSettings::options(const JSONValue& declaration, const JSONObject& state)
{
    std::vector<Choice> choices;
    const std::optional<QString> from =
        isNonEmptyObject(&declaration) ? stringMember(declaration, QStringLiteral("options_from")) : std::nullopt;
    if (from) {
        const JSONValue* list = state.find(*from);
        if (!list || !list->isArray())
            return choices;
        for (const JSONValue& element : *list->arrayValue()) {
            // A bare number or text is its own label. An object needs a number or a text as its
            // "value": {"value": 3, "label": "Three"} shows "Three", and without the label it
            // shows "3". Elements of other shapes are skipped.
            if (element.isNumber() || element.isString()) {
                choices.push_back({element, element.plainText()});
                continue;
            }
            const JSONValue* value = element.member(QStringLiteral("value"));
            if (!element.isObject() || !value || !(value->isNumber() || value->isString()))
                continue;
            const JSONValue* label = element.member(QStringLiteral("label"));
            choices.push_back({*value, label ? label->plainText() : value->plainText()});
        }
        return choices;
    }
    if (const JSONValue* list = declaration.member(QStringLiteral("options")); list && list->isArray())
        for (const JSONValue& element : *list->arrayValue())
            choices.push_back({element, element.plainText()});
    return choices;
}

// Holds just the fields that have a default. The others are absent rather than null or empty, and
// problem() reports them if they're required.
JSONValue AppSettings::newEntry(const JSONValue& declaration)
{
    JSONObject entry;
    const JSONValue* item = declaration.member(QStringLiteral("item"));
    if (const JSONObject* itemFields = item ? item->objectValue() : nullptr)
        for (const JSONObject::Member& field : *itemFields)
            if (isNonEmptyObject(&field.value))
                if (const JSONValue* fallback = field.value.member(QStringLiteral("default")))
                    entry.insert(field.key, *fallback);
    return JSONValue(std::move(entry));
}

std::optional<QString> AppSettings::problem(const JSONValue& declaration, const std::optional<JSONValue>& value)
{
    // Settled before the type is looked at, so the checks below can count on a value and an
    // optional setting may stay empty.
    if (isMissing(value)) {
        if (declaration.isObject() && declaration.member(QStringLiteral("required"))
            && declaration.member(QStringLiteral("required"))->boolValue() == true)
            return QStringLiteral("Required");
        return std::nullopt;
    }
    const QString type = isNonEmptyObject(&declaration)
                             ? stringMember(declaration, QStringLiteral("type")).value_or(QString())
                             : QString();
    const JSONValue& v = *value;
    if (type == u"folder")
        return folderProblem(declaration, v);
    if (type == u"storage")
        return storageProblem(declaration, v);
    if (type == u"file")
        return fileProblem(declaration, v);
    if (type == u"connection") {
        const std::optional<QString> name = v.stringValue();
        return name && Connections::isName(*name) ? std::nullopt
                                                  : std::optional<QString>(QStringLiteral("Pick a connection"));
    }
    if (type == u"list")
        return listProblem(declaration, v);
    // Only asks for a web address. The stricter rules for addresses named by a permission are in
    // sendProblem(), which callers ask separately.
    if (type == u"url") {
        const std::optional<QString> text = v.stringValue();
        const std::optional<QUrl> url = text ? urlParts(*text) : std::nullopt;
        return url && isWebAddress(*url) ? std::nullopt : std::optional<QString>(enterWebAddress());
    }
    if (type == u"number" || type == u"duration")
        return numberProblem(declaration, v);
    if (type == u"select")
        return selectProblem(declaration, v);
    if (type == u"toggle")
        return v.isBool() ? std::nullopt : std::optional<QString>(QStringLiteral("On or off"));
    if (type == u"calendar.calendars")
        return allTexts(v) ? std::nullopt : std::optional<QString>(QStringLiteral("Pick calendars"));
    if (type == u"apps")
        return allApps(v) ? std::nullopt : std::optional<QString>(QStringLiteral("Pick apps"));
    return v.isString() ? std::nullopt : std::optional<QString>(QStringLiteral("Enter text"));
}

// The scheme, host and port in one spelling, so that two addresses on the same server compare
// equal as texts.
std::optional<QString> AppSettings::origin(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if ((scheme != u"http" && scheme != u"https") || host.isEmpty())
        return std::nullopt;
    const int port = url.port();
    const bool defaultPort = port < 0 || (port == 443 && scheme == u"https") || (port == 80 && scheme == u"http");
    return scheme + QStringLiteral("://") + host + (defaultPort ? QString() : u':' + QString::number(port));
}

// The one test of whether an address may be fetched from, returning its origin if so. sendsTo()
// and sendProblem() both rest on it, so a rule changed here needs its text in sendProblem().
std::optional<QString> AppSettings::fetchOrigin(const std::optional<JSONValue>& value)
{
    const std::optional<QString> raw = value ? value->stringValue() : std::nullopt;
    if (!raw)
        return std::nullopt;
    const QString text = Unicode::trimmedOfSpacesAndTabs(*raw);
    // Checked on the text before it's parsed, because URL readers differ here: browsers take a
    // backslash as "/", which can end the host at another place than QUrl does.
    if (text.contains(u'\\'))
        return std::nullopt;
    const std::optional<QUrl> url = urlParts(text);
    // origin() leaves the user name and password out, so without this line they would be dropped
    // silently.
    if (!url || !url->userName().isEmpty() || !url->password().isEmpty())
        return std::nullopt;
    const std::optional<QString> found = origin(*url);
    const QString host = url->host().toLower();
    if (!found || !Permission::isHost(host))
        return std::nullopt;
    if (url->scheme().toLower() == u"https")
        return found;
    return isLocalHost(host) ? found : std::nullopt;
}

std::optional<QString> AppSettings::sendsTo(const std::optional<JSONValue>& value)
{
    if (!fetchOrigin(value))
        return std::nullopt;
    // Can be read without further checks: fetchOrigin() has just shown that the value is a text
    // which parses, after the same trimming.
    return urlParts(Unicode::trimmedOfSpacesAndTabs(*value->stringValue()))->host().toLower();
}

// Says why fetchOrigin() refuses an address. The passing case is settled early, so from there on a
// text has to be returned in every case, and the order of the tests decides which one.
std::optional<QString> AppSettings::sendProblem(const std::optional<JSONValue>& value)
{
    // A missing value is left to problem(), which knows whether the setting is required.
    if (isMissing(value))
        return std::nullopt;
    const std::optional<QString> raw = value->stringValue();
    if (!raw)
        return enterWebAddress();
    if (fetchOrigin(value))
        return std::nullopt;
    const QString text = Unicode::trimmedOfSpacesAndTabs(*raw);
    const std::optional<QUrl> url = urlParts(text);
    if (!url || !isWebAddress(*url))
        return enterWebAddress();
    if (!url->userName().isEmpty() || !url->password().isEmpty())
        return QStringLiteral("Leave out the user name and password");
    if (text.contains(u'\\'))
        return QStringLiteral("Use / rather than \\ in the address");
    const QString host = url->host().toLower();
    // What was refused above leaves two causes: the host or the scheme. If the host is acceptable,
    // it must be plain http to a host outside the local network.
    if (Permission::isHost(host))
        return QStringLiteral("Use https://. Plain http:// is only for a device on your network (an address like "
                              "192.168.1.50 or a .local name)");
    return QStringLiteral("Merrowby can't connect to \u201C") + host
           + QStringLiteral("\u201D: use a host name like example.com or an IPv4 address");
}

// The same rule on schemes as in fetchOrigin(), for a URL that is already parsed; the form of the
// host isn't checked.
bool AppSettings::carriesKeys(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"https" || (scheme == u"http" && isLocalHost(url.host().toLower()));
}

// Expects the host in lower case, as the callers here pass it: "Printer.LOCAL" wouldn't match.
bool AppSettings::isLocalHost(const QString& host)
{
    if (host.endsWith(QStringLiteral(".local")))
        return true;
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4)
        return false;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<int> number = dottedIPv4Part(parts[i]);
        if (!number)
            return false;
        numbers[i] = *number;
    }
    return numbers[0] == 10 || (numbers[0] == 192 && numbers[1] == 168)
           || (numbers[0] == 172 && numbers[1] >= 16 && numbers[1] <= 31);
}

// The keys of the settings whose address the document asks to connect to. Entries that aren't
// texts or don't parse as a permission are skipped, and the rest still count.
QSet<QString> AppSettings::netSettingKeys(const JSONValue& document)
{
    QSet<QString> keys;
    const JSONValue* permissions = document.member(QStringLiteral("permissions"));
    if (!permissions || !permissions->isArray())
        return keys;
    for (const JSONValue& element : *permissions->arrayValue()) {
        const auto text = element.stringValue();
        if (!text)
            continue;
        if (const auto permission = Permission::parse(*text);
            permission && permission->kind == Permission::Kind::NetSetting)
            keys.insert(permission->value);
    }
    return keys;
}

bool AppSettings::isUserPicked(const QString& key, const JSONValue& document)
{
    return merrowby::isUserPicked(key, declaredType(document, key).value_or(QString()), netSettingKeys(document));
}

// Picks the saved values that stay when a document is replaced. A value is dropped only if the new
// document makes it a user's pick and the old one doesn't show that it was picked for the same
// use.
JSONObject AppSettings::keptAcrossUpdate(const JSONObject& saved, const std::optional<JSONValue>& old,
                                         const JSONValue& newDocument)
{
    const bool newIsObject = isNonEmptyObject(&newDocument);
    const JSONValue* declared = newIsObject ? newDocument.member(QStringLiteral("settings")) : nullptr;
    // With no settings declared in the new document there is nothing to compare against, and the
    // saved values stay as they are.
    if (!isNonEmptyObject(declared))
        return saved;

    const QSet<QString> newNetKeys = netSettingKeys(newDocument);
    const QSet<QString> oldNetKeys = old ? netSettingKeys(*old) : QSet<QString>();
    JSONObject kept;
    for (const auto& [key, value] : saved) {
        // A key that the new document doesn't declare has no type here, so its value is kept.
        const JSONValue* declaration = declared->member(key);
        const JSONValue* typeValue =
            isNonEmptyObject(declaration) ? declaration->member(QStringLiteral("type")) : nullptr;
        const auto type = typeValue ? typeValue->stringValue() : std::nullopt;
        bool keep = true;
        if (type && merrowby::isUserPicked(key, *type, newNetKeys)) {
            // Without the old document there's no telling what the value was picked for. An
            // address whose key has only now gained a NetSetting permission is dropped too, so it
            // has to be entered again before the app connects to it. Otherwise the type must be
            // unchanged: a "folder" that becomes "storage" loses its value.
            if (!old || (newNetKeys.contains(key) && !oldNetKeys.contains(key)))
                keep = false;
            else
                keep = declaredType(*old, key) == type;
        }
        if (keep)
            kept.insert(key, value);
    }
    return kept;
}
} // namespace merrowby
