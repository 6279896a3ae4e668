// Exporting bundles (read back by the reader in both forms), the secret scan, slugs and the ids
// and names of copies.

#include "core/catalogue/Catalogue.h"
#include "core/store/AppFiles.h"
#include "core/store/Bundles.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

// The version and the source's auth are there for the manifest, which must repeat the one and list
// the other as a connection.
const QByteArray app = R"({"app":"notes","name":"Notes","version":3,"sources":{"s":{"kind":"fetch","auth":"github"}}})";
const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);

TEST(BundleExport, AnExportReadsBackInBothForms)
{
    // The last two entries must not get through: notes.txt lies outside scripts/ and assets/, and
    // the icon comes from its own argument, not from this map.
    const Bundles::Files carried{{QStringLiteral("scripts/run.sh"), "echo hi\n"},
                                 {QStringLiteral("assets/data.json"), "[1]"},
                                 {QStringLiteral("notes.txt"), "left out"},
                                 {QStringLiteral("icon.png"), "not this one"}};
    auto bundle = Bundles::exportApp(app, carried, QByteArray("\x89PNG"), QStringLiteral("# Notes"), now);
    ASSERT_TRUE(bundle) << bundle.error().toStdString();
    // In sorted order capitals come first, so README.md leads.
    EXPECT_EQ(bundle->keys(), (QStringList{QStringLiteral("README.md"), QStringLiteral("app.json"),
                                           QStringLiteral("assets/data.json"), QStringLiteral("icon.png"),
                                           QStringLiteral("manifest.json"), QStringLiteral("scripts/run.sh")}));
    const JSONValue manifest = *JSONValue::parse(bundle->value(QStringLiteral("manifest.json")));
    EXPECT_EQ(manifest["format"], JSONValue(2));
    EXPECT_EQ(manifest["app_id"], JSONValue("notes"));
    EXPECT_EQ(manifest["version"], JSONValue(3));
    // The document has no schema, and the manifest shows that as null.
    EXPECT_TRUE(manifest["schema"].isNull());
    EXPECT_EQ(manifest["exported_at"], JSONValue(1700000000));
    EXPECT_EQ(manifest["from"], JSONValue("export"));
    EXPECT_EQ(manifest["connections"], JSONValue::array({"github"}));
    const JSONObject* listed = manifest["files"].objectValue();
    ASSERT_TRUE(listed);
    // The bundle's six files less the manifest, which can't hold a hash of itself.
    EXPECT_EQ(listed->size(), 5);
    EXPECT_FALSE(listed->contains(QStringLiteral("manifest.json")));
    // The hash is of the icon passed as an argument, which shows that the carried one was dropped.
    EXPECT_EQ(manifest["files"]["icon.png"], JSONValue(AppFiles::sha256("\x89PNG")));

    // The archive puts the files under the folder named here, and the reader takes that folder off
    // again.
    auto zipped = Bundles::read(Bundles::zip(*bundle, QStringLiteral("Notes.quillet")));
    ASSERT_TRUE(zipped) << zipped.error().toStdString();
    // The document comes back byte for byte, not parsed and encoded again.
    EXPECT_EQ(zipped->appData, app);
    EXPECT_EQ(zipped->readme, QStringLiteral("# Notes"));
    EXPECT_EQ(zipped->icon, QByteArray("\x89PNG"));
    EXPECT_EQ(zipped->files.keys(),
              (QStringList{QStringLiteral("assets/data.json"), QStringLiteral("scripts/run.sh")}));

    auto single = Bundles::json(*bundle);
    ASSERT_TRUE(single) << single.error().toStdString();
    const JSONValue form = *JSONValue::parse(*single);
    EXPECT_FALSE(form.member(QStringLiteral("app_json")));
    // The single form's files leave out the README.
    EXPECT_FALSE(form["files"].member(QStringLiteral("README.md")));
    // The byte 0x89 can't start a UTF-8 character, so the icon travels as base64: its 4 bytes
    // become 8 characters, two of them padding. The script is valid text and stays a plain string.
    EXPECT_EQ(form["files"]["icon.png"], (JSONValue{{QStringLiteral("base64"), "iVBORw=="}}));
    EXPECT_EQ(form["files"]["scripts/run.sh"], JSONValue("echo hi\n"));
    auto read = Bundles::read(*single);
    ASSERT_TRUE(read) << read.error().toStdString();
    EXPECT_EQ(read->files, zipped->files);
    EXPECT_EQ(read->icon, zipped->icon);

    // An app.json that doesn't parse is reported as if it were absent.
    EXPECT_EQ(Bundles::json({{QStringLiteral("app.json"), "{"}}).error(), QStringLiteral("The bundle has no app.json"));
    EXPECT_FALSE(Bundles::exportApp("{", {}, std::nullopt, std::nullopt, now));
}

TEST(BundleExport, SecretsStopTheExport)
{
    // The message quotes the prefix that was found, not the whole text, so the error doesn't
    // repeat the secret itself.
    const QString refused = QStringLiteral(" contains something that looks like a secret ('");
    const QString tail = QStringLiteral("\u2026'), so the app can't be exported. Move it to a Connection first");
    // Every prefix the validator refuses stops an export too.
    for (const QString& prefix : Catalogue::secretPrefixes()) {
        SCOPED_TRACE(prefix.toStdString());
        // The prefix is followed by 24 letters and digits, well over the 8 the search needs.
        const QByteArray document =
            (R"({"app":"x","key":")" + prefix + QStringLiteral("abcdEFGH1234abcdEFGH1234\"}")).toUtf8();
        auto bundle = Bundles::exportApp(document, {}, std::nullopt, std::nullopt, now);
        // The expected prefix below is looked up with secret() and not taken from the loop,
        // because a longer prefix may contain one that stands earlier in the table.
        ASSERT_FALSE(bundle);
        // The first prefix in the table's order is named when one text holds several.
        EXPECT_EQ(bundle.error(),
                  QStringLiteral("app.json") + refused + *Bundles::secret(prefix + QStringLiteral("abcdefgh")) + tail);
    }
    struct Case {
        const char* text;
        bool found;
    };
    const QString live = Catalogue::secretPrefixes().first();
    // It takes 8 letters or digits in a row right after the prefix: 7 are too few, and 'abc def
    // ghij' has a run of just 3 despite its 10 letters. Accented letters count by character, not
    // by byte. A dash straight after the prefix leaves no run.
    for (const auto& [text, found] : {Case{"abcdefg", false}, Case{"abcdefgh", true}, Case{"-abcdefghijk", false},
                                      Case{"abc def ghij", false}, Case{"éàüößñçø", true}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Bundles::secret(QStringLiteral("x ") + live + QString::fromUtf8(text)).has_value(), found);
    }
    // A short first occurrence doesn't hide a long second one.
    EXPECT_EQ(Bundles::secret(live + QStringLiteral("ab ") + live + QStringLiteral("abcdefghij")), live);

    // Tokens of the code host's classic and fine-grained kinds, in a script.
    for (const char* kind : {"ghp_", "github_pat_"}) {
        SCOPED_TRACE(kind);
        const QString token = QString::fromLatin1(kind);
        // The search covers the carried files as well as app.json, and the error starts with the
        // path of the file at fault. The 8 digits are just enough to be found.
        auto script = Bundles::exportApp(
            R"({"app":"x"})", {{QStringLiteral("scripts/a.sh"), (token + QStringLiteral("12345678")).toUtf8()}},
            std::nullopt, std::nullopt, now);
        ASSERT_FALSE(script);
        EXPECT_EQ(script.error(), QStringLiteral("scripts/a.sh") + refused + token + tail);
    }
    const QString token = QStringLiteral("ghp_");
    // Bytes that aren't UTF-8 are not searched.
    auto binary = Bundles::exportApp(
        R"({"app":"x"})", {{QStringLiteral("assets/a.txt"), "\xff" + (token + QStringLiteral("12345678")).toUtf8()}},
        std::nullopt, std::nullopt, now);
    // The token is there in full, but the 0xff in front of it keeps the file from being valid
    // UTF-8.
    EXPECT_TRUE(binary) << binary.error().toStdString();
}

TEST(BundleExport, Slugs)
{
    // Accents are removed, but ß has no plain base letter and turns into a dash. Each run of other
    // characters becomes one dash, with none left at either end. The cut comes at 20 characters:
    // 19 letters and a dash are 20, and the dash is then dropped, leaving 19. Punctuation alone
    // gives an empty slug, so callers need a fallback.
    const std::pair<const char*, const char*> cases[] = {
        {"Café Notes!", "cafe-notes"},
        {"?!.,", ""},
        {"abcdefghijklmnopqrstuvwxyzabcdefghijklmn", "abcdefghijklmnopqrst"},
        {"  Work\nMac  ", "work-mac"},
        {"Straße", "stra-e"},
        {"abcdefghijklmnopqrs word", "abcdefghijklmnopqrs"},
    };
    for (const auto& [text, slug] : cases)
        EXPECT_EQ(Bundles::slug(QString::fromUtf8(text)).toStdString(), slug) << text;
}

TEST(BundleExport, FreeIDs)
{
    // The id is cut to 30 characters, which leaves the dash at the end. That dash is dropped
    // before '-2' is added, so the result has one dash and not two.
    const QString longID = QStringLiteral("abcdefghijklmnopqrstuvwxyzabc-defgh"); // 35, "-" at 30
    EXPECT_EQ(Bundles::freeID(longID, {}), QStringLiteral("abcdefghijklmnopqrstuvwxyzabc-2"));
    // Counting starts at 2 and goes on to the first free number. The bare id is not returned, even
    // when nothing is taken, as the line above shows.
    EXPECT_EQ(Bundles::freeID(QStringLiteral("x"), {QStringLiteral("x-2")}), QStringLiteral("x-3"));
}

TEST(BundleExport, CopiesTakeAFreeIDAndNameTheirOrigin)
{
    const JSONValue document{{QStringLiteral("app"), "x"}, {QStringLiteral("name"), "N"}};
    struct Case {
        const char* what;
        std::optional<QString> label;
        QSet<QString> taken;
        const char* id;
        const char* name;
    };
    // Without a usable label the word 'copy' stands in, also for '!!', whose slug is empty. A
    // number is added to the id when it is taken, but not to the name, so two copies can share 'N
    // (copy)'. The label is trimmed for the name and turned into a slug for the id.
    const Case cases[] = {
        {"no label", std::nullopt, {QStringLiteral("x")}, "x-copy", "N (copy)"},
        {"no label, copy taken", std::nullopt, {QStringLiteral("x"), QStringLiteral("x-copy")}, "x-copy-2", "N (copy)"},
        {"a label", QStringLiteral(" Work Mac "), {QStringLiteral("x")}, "x-work-mac", "N (Work Mac)"},
        {"a label of punctuation", QStringLiteral("!!"), {}, "x-copy", "N (copy)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JSONValue made = Bundles::copy(document, c.label, c.taken);
        EXPECT_EQ(made["app"], JSONValue(c.id));
        EXPECT_EQ(made["name"], JSONValue(c.name));
        EXPECT_EQ(made["copy_of"], JSONValue("x"));
    }
    // Long ids and labels stay within 40 characters.
    const QString longID(45, u'a');
    const JSONValue longCopy =
        Bundles::copy(JSONValue{{QStringLiteral("app"), longID}, {QStringLiteral("name"), QString(45, u'n')}},
                      QStringLiteral("A very long label for this machine here"), {});
    EXPECT_LE(longCopy["app"].stringValue()->size(), 40);
    // The name is cut to exactly 40, while the id just has to stay within that.
    EXPECT_EQ(longCopy["name"].stringValue()->size(), 40);
    // With the first copy's id taken, the same input must get a number, and the result still has
    // to fit in 40 characters.
    QSet<QString> taken{*longCopy["app"].stringValue()};
    const JSONValue second = Bundles::copy(JSONValue{{QStringLiteral("app"), longID}},
                                           QStringLiteral("A very long label for this machine here"), taken);
    EXPECT_TRUE(second["app"].stringValue()->endsWith(QStringLiteral("-2")));
    EXPECT_LE(second["app"].stringValue()->size(), 40);

    // A copy of a copy names the app first copied.
    const JSONValue again = Bundles::copy(Bundles::copy(document, std::nullopt, {}), std::nullopt, {});
    // copy_of is carried over from the first copy, so it stays 'x' and doesn't become 'x-copy'.
    EXPECT_EQ(again["copy_of"], JSONValue("x"));
    // Anything but an object with an id is left as it is.
    EXPECT_EQ(Bundles::copy(JSONValue::array({1}), std::nullopt, {}), JSONValue::array({1}));
}

TEST(BundleExport, UpdatesKeepEachCopysIdentity)
{
    // An update brings new content, such as the version, while the copy keeps its own app, copy_of
    // and name. This copy has no name, so the update's 'New' is removed too and not taken over.
    const JSONValue update{
        {QStringLiteral("app"), "x"}, {QStringLiteral("name"), "New"}, {QStringLiteral("version"), 2}};
    const JSONValue copyWithoutName{{QStringLiteral("app"), "x-copy"}, {QStringLiteral("copy_of"), "x"}};
    EXPECT_EQ(Bundles::asCopy(update, copyWithoutName), (JSONValue{{QStringLiteral("app"), "x-copy"},
                                                                   {QStringLiteral("copy_of"), "x"},
                                                                   {QStringLiteral("version"), 2}}));
    EXPECT_EQ(Bundles::asCopy(JSONValue(3), copyWithoutName), JSONValue(3));

    // x names itself as its origin and must still not be listed among its own copies. y belongs to
    // another app. The two that remain come back sorted.
    const QMap<QString, JSONValue> installed{
        {QStringLiteral("x"), JSONValue{{QStringLiteral("copy_of"), "x"}}},
        {QStringLiteral("x-b"), JSONValue{{QStringLiteral("copy_of"), "x"}}},
        {QStringLiteral("x-a"), JSONValue{{QStringLiteral("copy_of"), "x"}}},
        {QStringLiteral("y"), JSONValue{{QStringLiteral("copy_of"), "z"}}},
    };
    EXPECT_EQ(Bundles::copies(QStringLiteral("x"), installed),
              (QStringList{QStringLiteral("x-a"), QStringLiteral("x-b")}));
}

} // namespace
} // namespace merrowby
