/*
 * Checks the rules for an app's settings, where a JSON document declares the settings and a
 * separate object holds the saved values. The early tests decide which settings count as picked by
 * the user, which saved values survive an update, and which fields a platform's form shows and in
 * what order. The middle ones cover starting values, missing required values and choice lists. The
 * rest check the message for a bad value, and which web addresses may be fetched from or sent to.
 */
#include "core/platform/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace merrowby {

namespace {

// Reports bad JSON without stopping, because a fatal gtest assertion can't be used in a function
// that returns a value. The test then goes on with null.
JSONValue parse(const char* text)
{
    auto value = JSONValue::parse(QByteArray(text));
    EXPECT_TRUE(value) << text;
    return value.value_or(JSONValue());
}

TEST(AppSettingsTest, UserPickedSettingsAndNetKeys)
{
    // Only the "net:$settings." permission names a setting. The fixed host, the number and
    // "notify" must be passed over without adding a key.
    const JSONValue document = parse(R"({
        "permissions": ["net:$settings.api", "net:example.com", 3, "notify"],
        "settings": {"api": {"type": "url"}, "home": {"type": "url"}, "dir": {"type": "folder"},
                     "name": {"type": "text"}, "s": {"type": "storage"}, "f": {"type": "file"},
                     "c": {"type": "connection"}, "bare": {}}})");
    EXPECT_EQ(AppSettings::netSettingKeys(document), QSet<QString>{QStringLiteral("api")});
    // Folder, storage, file and connection settings count by their type. "api" is a plain url and
    // counts because a network permission refers to it; "home" has the same type but no
    // permission, so it is in the list below.
    for (const char* key : {"api", "dir", "s", "f", "c"})
        EXPECT_TRUE(AppSettings::isUserPicked(QString::fromUtf8(key), document)) << key;
    for (const char* key : {"home", "name", "bare", "undeclared"})
        EXPECT_FALSE(AppSettings::isUserPicked(QString::fromUtf8(key), document)) << key;
}

TEST(AppSettingsTest, KeptAcrossUpdate)
{
    // The last key is declared by no document here, yet it is kept in every case: a value the new
    // document doesn't mention is not dropped.
    const JSONObject saved{{QStringLiteral("dir"), QStringLiteral("/home/u/notes")},
                           {QStringLiteral("name"), QStringLiteral("Ann")},
                           {QStringLiteral("api"), QStringLiteral("https://a.example")},
                           {QStringLiteral("gone"), 1}};
    const JSONValue next = parse(R"({"permissions": ["net:$settings.api"],
        "settings": {"dir": {"type": "folder"}, "name": {"type": "text"}, "api": {"type": "url"}}})");
    struct Case {
        const char* old; // nullptr: a first install
        QStringList kept;
    };
    // A value that the new document treats as user-picked is kept only if the old document treated
    // it so too. In the first case "dir" was already a folder and "api" already had its network
    // permission, so both stay. "name" is an ordinary text and stays even when the old document
    // didn't declare it.
    const Case cases[] = {
        {R"({"permissions": ["net:$settings.api"], "settings": {"dir": {"type": "folder"},
            "api": {"type": "url"}}})",
         {"dir", "name", "api", "gone"}},
        // The folder was a text before; the web address wasn't used by a network permission.
        {R"({"settings": {"dir": {"type": "text"}, "api": {"type": "url"}}})", {"name", "gone"}},
        {R"({"settings": {}})", {"name", "gone"}},
        {nullptr, {"name", "gone"}},
    };
    for (const Case& c : cases) {
        // An empty optional means there is no old document, so nothing counts as picked before and
        // "dir" and "api" are dropped.
        const std::optional<JSONValue> old = c.old ? std::optional<JSONValue>(parse(c.old)) : std::nullopt;
        EXPECT_EQ(AppSettings::keptAcrossUpdate(saved, old, next).keys(), c.kept) << (c.old ? c.old : "first install");
    }

    // A new document that declares no settings keeps everything.
    for (const char* bare : {"{}", R"({"settings": {}})", R"({"settings": 3})", "[1]"})
        EXPECT_EQ(AppSettings::keptAcrossUpdate(saved, std::nullopt, parse(bare)), saved) << bare;
}

// Reduces fields to their keys, so that a comparison checks both the selection and the order.
QStringList keys(const std::vector<AppSettings::Field>& fields)
{
    QStringList list;
    for (const AppSettings::Field& field : fields)
        list << field.key;
    return list;
}

TEST(AppSettingsTest, FieldsPerPlatformInFormOrder)
{
    // Required fields come first, then the others, both sorted by key and not by place in the
    // document. Only a real true makes a field required, so "yes" sorts with the optional ones.
    // Platforms given as a text instead of a list restrict nothing, and a declaration that is just
    // 5 still yields a field.
    const JSONValue document = parse(R"({"settings": {
        "b": {"type": "text", "required": true}, "a": {"type": "text"},
        "c": {"type": "text", "required": true}, "phone": {"platforms": ["ios"]},
        "odd": {"platforms": "ios"}, "yes": {"required": "yes"}, "bare": 5}})");
    EXPECT_EQ(keys(AppSettings::fields(document, "macos")), QStringList({"b", "c", "a", "bare", "odd", "yes"}));
    EXPECT_EQ(keys(AppSettings::fields(document, "ios")), QStringList({"b", "c", "a", "bare", "odd", "phone", "yes"}));
    // A platform no document names sees the settings that leave nobody out.
    EXPECT_EQ(keys(AppSettings::fields(document, "watchos")), QStringList({"b", "c", "a", "bare", "odd", "yes"}));
    // Settings that are not an object count as no settings.
    EXPECT_TRUE(AppSettings::fields(parse(R"({"settings": []})"), "macos").empty());
}

TEST(AppSettingsTest, InitialValuesMissingAndComplete)
{
    // Mixes the cases that the checks below tell apart: defaults on ordinary and on user-picked
    // settings, a required setting with a default, one without, and one required on a single
    // platform.
    const JSONValue document = parse(R"({"permissions": ["net:$settings.api"], "settings": {
        "name": {"type": "text", "default": "Ann"},
        "dir": {"type": "folder", "default": "/tmp"},
        "key": {"type": "connection", "default": "gh"},
        "home": {"type": "url", "default": "https://a.example"},
        "api": {"type": "url", "default": "https://b.example", "required": true},
        "list": {"type": "list", "required": true},
        "phone": {"type": "text", "required": true, "platforms": ["ios"]}}})");
    const JSONObject saved{{"home", "https://c.example"}, {"old", 1}};
    // A saved value beats the default, and saved keys that aren't declared stay. Defaults of
    // user-picked settings are ignored, so "dir", "key" and "api" get no value although the
    // document offers one: the user has to choose them.
    EXPECT_EQ(JSONValue(AppSettings::initial(document, saved)),
              parse(R"({"name": "Ann", "home": "https://c.example", "old": 1})"));

    // "api" is missing despite its default, because only the values passed in count. "phone" is
    // not asked for on this platform.
    EXPECT_EQ(AppSettings::missing(document, {}, "macos"), QStringList({"api", "list"}));
    // An empty text counts as missing, but an empty list counts as a value.
    EXPECT_EQ(AppSettings::missing(document, {{"api", ""}, {"list", JSONArray()}}, "macos"), QStringList({"api"}));
    // Null is missing too. False for "list" is the wrong kind of value, but it is there, and kinds
    // are not checked here.
    EXPECT_EQ(AppSettings::missing(document, {{"api", JSONValue()}, {"list", false}}, "ios"),
              QStringList({"api", "phone"}));

    // With no settings declared there is nothing to fill in.
    EXPECT_TRUE(AppSettings::isComplete(parse("{}"), {}));
    // The smallest set that passes; the cases below each spoil it in one way.
    const JSONObject good{{"api", "https://b.example"}, {"list", JSONArray()}};
    EXPECT_TRUE(AppSettings::isComplete(document, good));
    // An optional setting may be left out, but if it has a value, that value must be valid.
    JSONObject wrongOptional = good;
    wrongOptional.insert("name", 5);
    EXPECT_FALSE(AppSettings::isComplete(document, wrongOptional));
    // The url type by itself accepts http, as the table of problems below shows. "api" is used by
    // a network permission, so it has to meet the stricter rule for sending, which refuses http to
    // a public host.
    JSONObject plainHTTP = good;
    plainHTTP.insert("api", "http://b.example");
    EXPECT_FALSE(AppSettings::isComplete(document, plainHTTP));
    EXPECT_FALSE(AppSettings::isComplete(document, {{"list", JSONArray()}}));
}

TEST(AppSettingsTest, OptionsAndNewEntries)
{
    // An entry is a text, a number or an object with a value. True, null and the object without a
    // value are skipped. A plain entry is its own label, and the numeric label 2 becomes "2".
    const JSONObject state{{"levels", parse(R"([{"value": 3, "label": "High"}, "low", true, {"label": "x"},
                                                {"value": "v", "label": 2}, null, 7])")},
                           {"flat", "not a list"}};
    // Turns choices into value and label pairs, so that they can be compared with JSON written in
    // the test.
    const auto pairs = [](const std::vector<AppSettings::Choice>& choices) {
        JSONArray list;
        for (const AppSettings::Choice& choice : choices)
            list.push_back(JSONValue::array({choice.value, choice.label}));
        return JSONValue(std::move(list));
    };
    EXPECT_EQ(pairs(AppSettings::options(parse(R"({"options_from": "levels"})"), state)),
              parse(R"([[3, "High"], ["low", "low"], ["v", "2"], [7, "7"]])"));
    // State that holds no list gives no choices.
    EXPECT_EQ(pairs(AppSettings::options(parse(R"({"options_from": "flat"})"), state)), parse("[]"));
    // Options written in the declaration are filtered less strictly than those from state: the
    // nested list is kept, with its JSON text as the label.
    EXPECT_EQ(pairs(AppSettings::options(parse(R"({"options": [1, "b", [1]]})"), state)),
              parse(R"([[1, "1"], ["b", "b"], [[1], "[1]"]])"));
    EXPECT_EQ(pairs(AppSettings::options(parse(R"({"options": "x"})"), state)), parse("[]"));

    // A new entry holds just the defaults. "name" has none and is left out, and the declaration 3
    // is not an object, so it adds nothing.
    EXPECT_EQ(AppSettings::newEntry(parse(R"({"item": {"name": {"type": "text"}, "n": {"default": 1}, "z": 3}})")),
              parse(R"({"n": 1})"));
    EXPECT_EQ(AppSettings::newEntry(parse(R"({"item": []})")), parse("{}"));
}

TEST(AppSettingsTest, ProblemsOfValues)
{
    // The folder and file checks look at the disk, so the cases need real paths. The folder is
    // deleted when this object goes out of scope, so it has to outlive the loop.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    ASSERT_TRUE(QDir(folder).mkdir("inside"));
    // The files are created empty, so a file's type can't come from its contents. The capitals in
    // "photo.PNG" check that the ending is matched in any letter case.
    for (const char* name : {"notes.txt", "photo.PNG", "blob.xyz", "noext"}) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString text = folder + "/notes.txt";
    const QString photo = folder + "/photo.PNG";

    // A missing value and a JSON null are separate inputs, though both fail a required setting. An
    // empty problem means the value is accepted.
    struct Case {
        const char* declaration;
        std::optional<JSONValue> value;
        std::optional<QString> problem;
    };
    // The required check runs before the check of kind, so an empty folder path says "Required"
    // and not "Choose a folder". Limits and options of the wrong kind are ignored, such as a "min"
    // given as text or a "must_contain" of 5. An accept list of unknown types lets a file through.
    // Bucket checks go in order, the connection before the bucket name. List entries are counted
    // from 1 and show the label, or else the key; with two bad members, the first by key is
    // reported, so "a" comes before "b".
    const Case cases[] = {
        {R"({"type": "text", "required": true})", std::nullopt, "Required"},
        {R"({"type": "text", "required": true})", JSONValue(), "Required"},
        {R"({"type": "folder", "required": true})", JSONValue(""), "Required"},
        {R"({"type": "text", "required": "true"})", std::nullopt, std::nullopt},
        {R"({"type": "number"})", std::nullopt, std::nullopt},
        // Folders and files on disk.
        {R"({"type": "folder"})", JSONValue(folder), std::nullopt},
        {R"({"type": "folder"})", JSONValue(3), "Choose a folder"},
        {R"({"type": "folder"})", JSONValue(text), "That folder doesn't exist"},
        {R"({"type": "folder"})", JSONValue(folder + "/gone"), "That folder doesn't exist"},
        {R"({"type": "folder", "must_contain": "inside"})", JSONValue(folder), std::nullopt},
        {R"({"type": "folder", "must_contain": ".git"})", JSONValue(folder), "This folder needs to contain .git"},
        {R"({"type": "folder", "must_contain": 5})", JSONValue(folder), std::nullopt},
        {R"({"type": "file"})", JSONValue(text), std::nullopt},
        {R"({"type": "file"})", JSONValue(folder), "That file doesn't exist"},
        {R"({"type": "file"})", JSONValue(true), "Choose a file"},
        {R"({"type": "file", "accept": ["public.image", "com.example.unknown"]})", JSONValue(photo), std::nullopt},
        {R"({"type": "file", "accept": ["public.png", "com.adobe.pdf"]})", JSONValue(text),
         "Choose a PNG image or PDF document file"},
        {R"({"type": "file", "accept": ["public.data"]})", JSONValue(folder + "/blob.xyz"), std::nullopt},
        {R"({"type": "file", "accept": ["public.text"]})", JSONValue(folder + "/noext"), "Choose a text file"},
        {R"({"type": "file", "accept": ["com.example.unknown"]})", JSONValue(photo), std::nullopt},
        // Storage: a folder path or a bucket.
        {R"({"type": "storage", "must_contain": "inside"})", JSONValue(folder), std::nullopt},
        {R"({"type": "storage"})", JSONValue(text), "That folder doesn't exist"},
        {R"({"type": "storage"})", JSONValue(4), "Choose a folder or a bucket"},
        {R"({"type": "storage", "allow": ["folder"]})", parse(R"({"kind": "s3"})"), "This app only saves to a folder"},
        {R"({"type": "storage"})", parse(R"({"kind": "s3", "connection": "", "bucket": "b"})"),
         "Name the bucket's connection"},
        {R"({"type": "storage"})", parse(R"({"kind": "s3", "connection": "c"})"), "Enter the bucket name"},
        {R"({"type": "storage", "allow": "folder"})", parse(R"({"kind": "s3", "connection": "c", "bucket": "b"})"),
         std::nullopt},
        // Names, lists and addresses.
        {R"({"type": "connection"})", JSONValue("github-2"), std::nullopt},
        {R"({"type": "connection"})", JSONValue("GitHub"), "Pick a connection"},
        {R"({"type": "connection"})", JSONValue("my key"), "Pick a connection"},
        {R"({"type": "list"})", JSONValue("x"), "Add an entry"},
        {R"({"type": "list", "min": 1})", parse("[]"), "Add at least one entry"},
        {R"({"type": "list", "min": 2})", parse("[{}]"), "Add at least 2 entries"},
        {R"({"type": "list", "max": 1})", parse("[{}, {}]"), "At most 1 entries"},
        {R"({"type": "list", "min": 1.5})", parse("[]"), std::nullopt},
        {R"({"type": "list", "item": {"name": {"type": "text", "required": true, "label": "Name"}}})",
         parse(R"([{"name": "a"}, {"name": ""}])"), "Entry 2, Name: Required"},
        {R"({"type": "list", "item": {"b": {"type": "number"}, "a": {"type": "toggle"}}})",
         parse(R"([{"a": 1, "b": "x"}])"), "Entry 1, a: On or off"},
        {R"({"type": "list", "item": {"n": {"required": true}}})", parse(R"([3])"), "Entry 1, n: Required"},
        {R"({"type": "url"})", JSONValue("http://example.com"), std::nullopt},
        {R"({"type": "url"})", JSONValue("ftp://example.com"), "Enter a web address starting with https://"},
        {R"({"type": "url"})", JSONValue("https://"), "Enter a web address starting with https://"},
        {R"({"type": "url"})", JSONValue(7), "Enter a web address starting with https://"},
        // Numbers, choices and the rest.
        {R"({"type": "number", "min": 1})", JSONValue(0), "At least 1"},
        {R"({"type": "duration", "max": 2.5})", JSONValue(3), "At most 2.5"},
        {R"({"type": "number", "min": "1"})", JSONValue(0), std::nullopt},
        {R"({"type": "number"})", JSONValue("3"), "Enter a number"},
        {R"({"type": "select", "options": [1, 2]})", JSONValue(1), std::nullopt},
        {R"({"type": "select", "options": [1, 2]})", JSONValue("1"), "Pick one of the options"},
        {R"({"type": "select", "options_from": null})", JSONValue("any"), std::nullopt},
        {R"({"type": "select", "options_from": "x"})", JSONValue(true), "Pick one of the options"},
        {R"({"type": "toggle"})", JSONValue("on"), "On or off"},
        {R"({"type": "calendar.calendars"})", parse("[]"), std::nullopt},
        {R"({"type": "calendar.calendars"})", parse(R"(["Work", 2])"), "Pick calendars"},
        {R"({"type": "apps"})", parse(R"(["a", {"id": "b"}])"), std::nullopt},
        {R"({"type": "apps"})", parse(R"([{"name": "b"}])"), "Pick apps"},
        {R"({"type": "reminders.lists"})", JSONValue(3), "Enter text"},
        {R"({"type": "colour"})", JSONValue(3), "Enter text"},
        {R"("text")", JSONValue(false), "Enter text"},
        {R"({})", JSONValue("ok"), std::nullopt},
    };
    // Choices compare by kind as well as value, so "1" doesn't match the option 1. With
    // options_from, the list isn't at hand here, so any text passes but true doesn't. An unknown
    // type, or a declaration that isn't an object, is checked as text.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.declaration) + " with " + (c.value ? c.value->encoded().toStdString() : "none"));
        EXPECT_EQ(AppSettings::problem(parse(c.declaration), c.value), c.problem);
    }
}

TEST(AppSettingsTest, OriginsOfWebAddresses)
{
    struct Case {
        const char* address;
        std::optional<QString> origin;
    };
    // The origin is scheme, host and port in lowercase, without the path. A port is dropped only
    // when it is the default of its own scheme: 443 goes from https, while 80 stays there.
    const Case origins[] = {
        {"HTTPS://Example.COM:443/path", "https://example.com"},
        {"http://example.com:80", "http://example.com"},
        {"http://example.com:8080/x", "http://example.com:8080"},
        {"https://example.com:80", "https://example.com:80"},
        {"ftp://example.com", std::nullopt},
        {"https:///nohost", std::nullopt},
    };
    for (const Case& c : origins) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(AppSettings::origin(QUrl(QString::fromUtf8(c.address))), c.origin);
    }

    const Case fetches[] = {
        {"  https://api.example.com/v1?x=1 \t", "https://api.example.com"},
        {"http://192.168.1.50:8123/api", "http://192.168.1.50:8123"},
        {"http://printer.local", "http://printer.local"},
        {"http://172.31.0.1", "http://172.31.0.1"},
        {"http://172.32.0.1", std::nullopt},
        {"http://example.com", std::nullopt},
        {"http://192.168.1.256", std::nullopt},
        {"http://010.0.0.1", std::nullopt},
        {"https://user:pw@example.com", std::nullopt},
        {"https://example.com\\path", std::nullopt},
        {"https://my_host.example", std::nullopt},
    };
    for (const Case& c : fetches) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(AppSettings::fetchOrigin(JSONValue(QString::fromUtf8(c.address))), c.origin);
    }
    // A value that isn't text, or no value, has no origin.
    EXPECT_EQ(AppSettings::fetchOrigin(JSONValue(3)), std::nullopt);
    EXPECT_EQ(AppSettings::fetchOrigin(std::nullopt), std::nullopt);
    // Gives the bare host in lowercase, and nothing where the address may not be fetched.
    EXPECT_EQ(AppSettings::sendsTo(JSONValue(" https://API.example.com/x")), QStringLiteral("api.example.com"));
    EXPECT_EQ(AppSettings::sendsTo(JSONValue("http://example.com")), std::nullopt);

    // Local means another device on the network, so the loopback address doesn't count. An address
    // needs four plain numbers: three parts or a leading sign fail.
    EXPECT_TRUE(AppSettings::isLocalHost("10.0.0.1"));
    EXPECT_TRUE(AppSettings::isLocalHost("nas.local"));
    EXPECT_FALSE(AppSettings::isLocalHost("127.0.0.1"));
    EXPECT_FALSE(AppSettings::isLocalHost("192.168.1"));
    EXPECT_FALSE(AppSettings::isLocalHost("+10.0.0.1"));
}

TEST(AppSettingsTest, SendProblems)
{
    // Shared by two cases below, a public name and a public IPv4 address, which must give the same
    // message.
    const QString plainHTTP = QStringLiteral(
        "Use https://. Plain http:// is only for a device on your network (an address like 192.168.1.50 or a .local "
        "name)");
    struct Case {
        std::optional<JSONValue> value;
        std::optional<QString> problem;
    };
    // An absent, null or empty value is no problem here, since asking for a value is the job of
    // the required check. The other cases pair each ground for refusal with its own message, so
    // the user learns what to change. The last one quotes the host, and an underscore in it is
    // refused even over https.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {JSONValue(), std::nullopt},
        {JSONValue(""), std::nullopt},
        {JSONValue(true), "Enter a web address starting with https://"},
        {JSONValue("https://example.com"), std::nullopt},
        {JSONValue("http://192.168.1.50"), std::nullopt},
        {JSONValue("gopher://x"), "Enter a web address starting with https://"},
        {JSONValue("https://user:pw@example.com"), "Leave out the user name and password"},
        {JSONValue("https://example.com/a\\b"), "Use / rather than \\ in the address"},
        {JSONValue("http://example.com"), plainHTTP},
        {JSONValue("http://8.8.8.8"), plainHTTP},
        {JSONValue("https://my_host"), QStringLiteral("Merrowby can't connect to \u201Cmy_host\u201D: use a host name "
                                                      "like example.com or an IPv4 address")},
    };
    for (const Case& c : cases) {
        // Labels a failure with the value's JSON, or "none" where there is no value.
        SCOPED_TRACE(c.value ? c.value->encoded().toStdString() : "none");
        EXPECT_EQ(AppSettings::sendProblem(c.value), c.problem);
    }
}

} // namespace
} // namespace merrowby
