#include "core/grants/Integrity.h"
#include "core/messaging/DeviceApps.h"
#include "core/messaging/E2EBundles.h"
#include "core/store/StoreFiles.h"
#include "tests/core/TestJson.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using TestJson::json;

const QDateTime now = QDateTime::fromSecsSinceEpoch(1772357400, Qt::UTC);

const Bundles::Files bundle{
    {"app.json", R"({"app":"tea"})"}, {"assets/leaf.txt", "green"}, {"manifest.json", R"({"a":1})"}};

TEST(DeviceAppsTest, AnEntryNamesTheAppAndSaysWhatBlocksIt)
{
    struct Case {
        const char* name;
        QString document;
        qint64 size;
        std::optional<DeviceApps::Entry> entry; // hash filled in below
    };
    const QString long130(130, u'n');
    // Cut by characters as a person counts them: an emoji past the first unit and a letter with
    // its accent stay whole.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString accented = QString::fromUtf8("e\xCC\x81");
    const std::optional<QString> none;
    const Case cases[] = {
        {"spaces for a name", R"({"app":"tea","name":"  \n "})", 10, DeviceApps::Entry{"tea", "tea", none, none, {}}},
        {"a long name and icon", R"({"app":"tea","name":")" + long130 + R"(","icon":")" + QString(90, u'i') + R"("})",
         10, DeviceApps::Entry{"tea", QString(120, u'n'), QString(80, u'i'), none, {}}},
        {"a long name and icon of wide characters",
         R"({"app":"tea","name":")" + smile.repeated(121) + R"(","icon":")" + accented.repeated(81) + R"("})", 10,
         DeviceApps::Entry{"tea", smile.repeated(120), accented.repeated(80), none, {}}},
        {"too big", R"({"app":"tea","name":"Tea"})", 5242881,
         DeviceApps::Entry{"tea", "Tea", none, QStringLiteral("Too big to send"), {}}},
        {"just small enough, needs a Mac", R"({"app":"tea","name":"Tea","sources":{"s":{"cli":"ls"}}})", 5242880,
         DeviceApps::Entry{"tea", "Tea", none, QStringLiteral("Needs a computer"), {}}},
        {"no text id", R"({"app":7,"name":"Tea"})", 10, std::nullopt},
        {"not an object", R"(["tea"])", 10, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<DeviceApps::Entry> expected = c.entry;
        if (expected)
            expected->hash = DeviceApps::hash(bundle);
        EXPECT_EQ(DeviceApps::entry(json(c.document.toUtf8().constData()), bundle, c.size), expected);
    }
}

TEST(DeviceAppsTest, TheHashFollowsTheFilesNotTheManifest)
{
    const QString base = DeviceApps::hash(bundle);
    EXPECT_EQ(base.size(), 64);
    Bundles::Files otherManifest = bundle;
    otherManifest["manifest.json"] = R"({"exported_at":"later"})";
    EXPECT_EQ(DeviceApps::hash(otherManifest), base);

    Bundles::Files changed = bundle;
    changed["assets/leaf.txt"] = "greem";
    Bundles::Files renamed = bundle;
    renamed.remove("assets/leaf.txt");
    renamed["assets/leaf.md"] = "green";
    EXPECT_NE(DeviceApps::hash(changed), base);
    EXPECT_NE(DeviceApps::hash(renamed), base);

    // The lines themselves, worked out by hand for one file.
    const auto hex = [](const QByteArray& bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    };
    EXPECT_EQ(DeviceApps::hash({{"app.json", "{}"}}), QString::fromLatin1(hex("app.json " + hex("{}") + "\n")));
}

TEST(DeviceAppsTest, TheReportCarriesTheFirstHundredWithNullsForWhatIsMissing)
{
    std::vector<DeviceApps::Entry> entries;
    for (int i = 0; i < 150; ++i)
        entries.push_back({QStringLiteral("app-%1").arg(i), "A", std::nullopt, std::nullopt, "h"});
    entries[0].symbol = QStringLiteral("leaf");
    const JSONValue report = json(DeviceApps::reportBody(entries));
    const JSONArray& apps = *report["apps"].arrayValue();
    ASSERT_EQ(apps.size(), 100u);
    EXPECT_EQ(apps[0], json(R"({"app_id":"app-0","blocker":null,"hash":"h","name":"A","symbol":"leaf"})"));
    EXPECT_EQ(apps[99]["app_id"], JSONValue("app-99"));
    EXPECT_EQ(apps[1]["symbol"], JSONValue());
    EXPECT_EQ(DeviceApps::reportBody({}), "{\"apps\":[]}");
    EXPECT_EQ(DeviceApps::uploadBody("h", "{\"x\":\"/\"}"), R"({"bundle":"{\"x\":\"/\"}","hash":"h"})");
}

TEST(DeviceAppsTest, TheSiteAnswersAreReadLeniently)
{
    EXPECT_EQ(DeviceApps::reply(R"({"needed":[1,"a","b"],"added":"c"})"), (DeviceApps::Reply{{"a", "b"}, {}}));
    EXPECT_EQ(DeviceApps::reply("not json"), DeviceApps::Reply{});

    const std::vector<DeviceApps::Listing> read = DeviceApps::listings(R"({"apps":[
        {"id":1,"app_id":"tea","name":"Tea","symbol":"leaf","blocker":null,"from":"Phone","from_id":"dev_abcdef","ready":true},
        {"id":"2","app_id":"b","name":"B"},
        {"id":3,"app_id":"c","name":"C","ready":"true","from":5},
        {"id":4,"app_id":"d"}, 7]})");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], (DeviceApps::Listing{1, "tea", "Tea", QStringLiteral("leaf"), std::nullopt, "Phone",
                                            QStringLiteral("dev_abcdef"), true}));
    EXPECT_EQ(read[1],
              (DeviceApps::Listing{3, "c", "C", std::nullopt, std::nullopt, "another device", std::nullopt, false}));
    EXPECT_TRUE(DeviceApps::listings(R"({"apps":{}})").empty());
    EXPECT_TRUE(DeviceApps::listings("[").empty());
}

TEST(DeviceAppsTest, WhatToOfferForAddingAndTheQuestion)
{
    const auto listing = [](std::int64_t id, QString app, QString from, std::optional<QString> blocker) {
        return DeviceApps::Listing{id, app, app.toUpper(), std::nullopt, blocker, from, std::nullopt, true};
    };
    const std::vector<DeviceApps::Listing> offered = DeviceApps::toAdd(
        {listing(1, "b", "Phone", QStringLiteral("Needs a computer")), listing(2, "a", "Phone", std::nullopt),
         listing(3, "a", "Studio", std::nullopt), listing(4, "c", "Phone", std::nullopt)},
        {"c"});
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].id, 2);
    EXPECT_EQ(offered[1].id, 1);

    const DeviceApps::Question plain = DeviceApps::question(listing(1, "tea", "Phone", std::nullopt), false);
    EXPECT_EQ(plain.title, "Add TEA from Phone?");
    EXPECT_EQ(plain.message, "It's on Phone. You see what it can do before it's added. When it can sync, Sync to My "
                             "Devices turns on here and on Phone, so they keep in step. Synced values pass through "
                             "the Merrowby site, which can read them until you turn on end-to-end encryption in "
                             "Settings.");
    EXPECT_TRUE(DeviceApps::question(listing(1, "tea", "Phone", std::nullopt), true)
                    .message.endsWith("keep in step. Synced values are end-to-end encrypted between your devices."));
}

TEST(DeviceAppsTest, AnInstalledAppExportsWithoutItsInlineScripts)
{
    QTemporaryDir dir;
    StoreFiles store(dir.path(), Integrity::memory());
    const QByteArray document = R"({"app":"tea","name":"Tea","scripts":{"brew.sh":"echo brew"}})";
    store.install("tea", document, {{"assets/leaf.txt", "green"}, {"scripts/other.sh", "echo other"}}, false);
    store.saveIcon("tea", "\x89PNG");

    const Result<Bundles::Files> exported = DeviceApps::exportApp(store, "tea", now);
    ASSERT_TRUE(exported) << exported.error().toStdString();
    EXPECT_EQ(exported->value("app.json"), document);
    EXPECT_EQ(exported->value("icon.png"), "\x89PNG");
    EXPECT_EQ(exported->value("assets/leaf.txt"), "green");
    EXPECT_EQ(exported->value("scripts/other.sh"), "echo other");
    EXPECT_FALSE(exported->contains("scripts/brew.sh"));
    // Exported again later, the app has the same hash.
    EXPECT_EQ(DeviceApps::hash(*DeviceApps::exportApp(store, "tea", now.addDays(1))), DeviceApps::hash(*exported));

    EXPECT_EQ(DeviceApps::exportApp(store, "gone", now).error(), "The card's files are missing");
    store.install("leaky", R"({"app":"leaky","name":"sk-ant-abcdefghijklmnop"})", {}, false);
    const std::vector<DeviceApps::Entry> entries = DeviceApps::entries(store, {"gone", "leaky", "tea"}, now);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].appID, "tea");
    EXPECT_EQ(entries[0].hash, DeviceApps::hash(*exported));
}

TEST(DeviceAppsTest, AFetchedBundleOpensOnlyAsTheListingSaidAndSealed)
{
    const QByteArray single = R"({"app":{"app":"tea","name":"Tea","cards":[]},"files":{},"quillet":2})";
    const QString sender = QStringLiteral("dev_abcdef");
    const E2E::Keyring ring({E2E::Epoch{1, E2E::b64(QByteArray(32, '\x01')), now}});
    const E2ESync::Keys theirs = E2ESync::Keys::make(sender, std::nullopt, ring);
    const E2ESync::Keys mine = E2ESync::Keys::make("dev_7k2m9q", std::nullopt, ring);
    const QString sealed = E2ESync::bundleText(single, theirs, true, "tea", "h");
    const DeviceApps::Listing listing{3, "tea", "Tea", std::nullopt, std::nullopt, "Phone", sender, true};
    const auto answer = [&](const QString& text, const QString& from, const QString& source) {
        return JSONValue{{"bundle", text}, {"from_id", from}, {"source", source}, {"hash", "h"}}.encoded();
    };

    const Bundles::Contents opened = DeviceApps::bundle(answer(sealed, sender, "device"), listing, mine, true);
    EXPECT_EQ(opened.app["name"], JSONValue("Tea"));

    struct Case {
        const char* name;
        QByteArray answer;
        QString starts; // the failure's message begins so
    };
    const Case cases[] = {
        {"another device since", answer(sealed, "dev_2m3n4p", "device"), "Tea was sent again from another device"},
        {"an agent since", answer(sealed, sender, "agent"), "Tea was sent again by someone else"},
        {"plain where sealed is required", answer(QString::fromUtf8(single), sender, "device"),
         "This wasn't sent end-to-end encrypted"},
        {"not the site's answer", "[]", "The site didn't send it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            DeviceApps::bundle(c.answer, listing, mine, true);
            ADD_FAILURE() << "opened";
        } catch (const Error& failure) {
            EXPECT_TRUE(failure.message.startsWith(c.starts)) << qPrintable(failure.message);
        }
    }
}

} // namespace
} // namespace merrowby
