// The Storage pane over a real store: what each card's folder and trash measure to, the usage
// lines and buttons they give, the plan line, and what "Empty Trash" and "Delete Files" remove,
// owe the site and log.

#include "core/grants/Integrity.h"
#include "core/pipes/Formatters.h"
#include "core/shell/StorageSettings.h"
#include "core/store/KeptFiles.h"
#include "core/store/StoreFiles.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

// A file counts as kept when its name is an id like these with an extension, so the tests build
// names from them and use other names for files that must be passed over.
const QString idA = "f_aaaaaaaaaaaaaaaaaaaa";
const QString idB = "f_bbbbbbbbbbbbbbbbbbbb";
const QString idC = "f_cccccccccccccccccccc";

// A real store in a temporary folder, with its integrity data in memory. The members are declared
// in the order they need each other: the store takes the folder's path and the integrity object,
// and is destroyed before both.
class StorageSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(integrity.makeKey());
        for (const char* id : {"tea", "notes", "empty"})
            store.install(id, QByteArray(R"({"app": ")") + id + R"(", "name": "App )" + id + R"("})", {}, false);
    }

    // Writes straight into the card's folder, past the store, so that nothing is logged for it.
    // Only the size matters, not the content. The file is closed on leaving the function, and a
    // later measurement sees its full length.
    void put(const QString& app, const QString& name, qsizetype size, bool trash = false)
    {
        QString folder = *store.keptFolder(app);
        if (trash)
            folder += QStringLiteral("/.trash");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }

    // The document is the one the store holds; installed only sets the flag that measure goes by
    // when it decides on a row.
    AppFace face(const QString& id, bool installed = true) const
    {
        AppFace f;
        f.id = id;
        f.document = *JSONValue::parse(*store.document(id));
        f.hasStore = installed;
        return f;
    }

    std::vector<JSONValue> events() const { return store.events().read(QDateTime::currentDateTime()); }

    // Expected sizes go through the same formatter with the default locale, so the comparison
    // doesn't depend on the decimal sign of the machine.
    static QString size(qint64 bytes) { return Formatters::fileSize(bytes, QLocale()); }

    QTemporaryDir temp;
    Integrity integrity = Integrity::memory();
    StoreFiles store{temp.filePath("Merrowby"), integrity};
};

TEST_F(StorageSettingsTest, RowsCountKeptFilesAndTrashAndOfferWhatFits)
{
    put("tea", idA + ".jpg", 1500);
    put("tea", idB + ".png", 500);
    put("tea", "notes.txt", 9000);          // not a kept file's name: not counted
    put("tea", ".hidden", 9000);            // hidden: not counted
    put("notes", idC + ".pdf", 2000, true); // only in the trash
    QDir().mkpath(*store.keptFolder("empty"));

    StorageSettings pane;
    pane.rows = StorageSettings::measure(store, {face("tea"), face("notes"), face("empty")});
    // "empty" has a folder but no file in it, and a folder alone earns no row.
    ASSERT_EQ(pane.rows.size(), 2u);
    EXPECT_EQ(pane.rows[0].face.id, "tea");
    EXPECT_EQ(pane.rows[0].files, 2);
    EXPECT_EQ(pane.rows[0].bytes, 2000);
    // The total takes in the trash: 1500 + 500 kept by "tea" and 2000 in the trash of "notes".
    EXPECT_EQ(StorageSettings::total(pane.rows), 4000);

    view::Inspector ins(pane.body());
    EXPECT_EQ(view::texts(*ins.find("total")), (QStringList{"Card files on this computer", size(4000)}));
    EXPECT_EQ(view::texts(*ins.find("usage:tea")), QStringList{"2 files, " + size(2000)});
    // The count of kept files is shown even at 0, and the trash part is added only where there is
    // trash.
    EXPECT_EQ(view::texts(*ins.find("usage:notes")), QStringList{"0 files, " + size(0) + " · trash 1, " + size(2000)});
    EXPECT_FALSE(ins.find("empty:tea"));
    EXPECT_TRUE(ins.find("empty:notes"));
    // "notes" can be deleted although it has nothing but trash.
    EXPECT_TRUE(ins.find("show:tea") && ins.find("delete:tea") && ins.find("delete:notes"));
    EXPECT_FALSE(ins.find("card:empty"));
    EXPECT_EQ(view::buttons(*ins.find("delete:tea")).front().role, view::ButtonRole::Destructive);
    // Without a plan the files stay here.
    EXPECT_EQ(view::texts(*ins.find("plan")),
              QStringList{"Kept on this computer only. With Pro they follow to your other devices."});
    pane.keptLine = QStringLiteral("Card files: 1 GB included");
    // The inspector goes on showing the body it was given until it gets a new one, so changing the
    // pane alone isn't enough.
    ins.update(pane.body());
    EXPECT_EQ(view::texts(*ins.find("plan")), QStringList{"Card files: 1 GB included"});
}

TEST_F(StorageSettingsTest, NothingKeptAndAppsNotInstalledHaveNoRow)
{
    // A folder under "files" for an app the library holds only as a preview.
    put("tea", idA + ".jpg", 10);
    StorageSettings pane;
    // Two different reasons for no row: "tea" has a file but isn't installed, "notes" is installed
    // but has no file.
    pane.rows = StorageSettings::measure(store, {face("tea", false), face("notes")});
    EXPECT_TRUE(pane.rows.empty());
    view::Inspector ins(pane.body());
    EXPECT_EQ(view::texts(*ins.find("total")), (QStringList{"Card files on this computer", "Zero bytes"}));
    EXPECT_EQ(view::texts(*ins.find("cards.empty")), QStringList{"No card keeps files yet."});
}

TEST_F(StorageSettingsTest, EmptyTrashAndDeleteFilesRemoveOweTheSiteAndLogOnce)
{
    put("tea", idA + ".jpg", 100);
    put("tea", idB + ".jpg", 300, true);
    put("notes", idC + ".jpg", 50);
    // The ledger of "tea" also lists idC, which has no file in that folder.
    KeptSync::save(KeptSync::Ledger{{idB, idC}, {}, {}}, *store.keptFolder("tea"));
    KeptSync::save(KeptSync::Ledger{{idC}, {}, {}}, *store.keptFolder("notes"));

    StorageSettings::emptyTrash(store, "tea", QDateTime::currentDateTime());
    std::vector<StorageSettings::Row> rows = StorageSettings::measure(store, {face("tea"), face("notes")});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].trashFiles, 0);
    EXPECT_EQ(rows[0].files, 1);
    // The 300 in the trash are gone, which leaves 100 for "tea" and 50 for "notes".
    EXPECT_EQ(StorageSettings::total(rows), 150);
    // The ledger is loaded again from the folder, so the owed deletion has to have been saved and
    // not just held in memory.
    EXPECT_TRUE(KeptSync::ledger(*store.keptFolder("tea")).deletes.contains(idB));

    StorageSettings::deleteFiles(store, "notes", QDateTime::currentDateTime());
    rows = StorageSettings::measure(store, {face("tea"), face("notes")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].face.id, "tea");
    // The site's copy is owed a deletion.
    EXPECT_TRUE(KeptSync::ledger(*store.keptFolder("notes")).deletes.contains(idC));

    const std::vector<JSONValue> logged = events();
    // One entry for each of the two actions. The installs in SetUp and the measuring add none.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0]["type"].plainText(), "files.trash_emptied");
    EXPECT_EQ(logged[0]["app"].plainText(), "tea");
    // The entry names the card by its id only, though its document has a name.
    EXPECT_TRUE(logged[0]["name"].isNull());
    EXPECT_EQ(logged[0]["via"].plainText(), "user");
    EXPECT_EQ(logged[1]["type"].plainText(), "files.deleted");
    EXPECT_EQ(logged[1]["app"].plainText(), "notes");
}

TEST_F(StorageSettingsTest, LinksInACardsFolderAreNeverFollowed)
{
    // Files elsewhere, named like kept files, reached through a linked trash and a linked file.
    const QString outside = temp.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    for (const QString& name : {idA + ".jpg", idB + ".jpg"}) {
        QFile file(outside + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(700, 'x'));
    }
    const QString folder = *store.keptFolder("tea");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The second argument is the link and the first its target. The trash now leads to two files
    // with valid kept names, so only the link itself can be the reason to pass them over.
    ASSERT_TRUE(QFile::link(outside, folder + "/.trash"));
    ASSERT_TRUE(QFile::link(outside + u'/' + idB + ".jpg", folder + u'/' + idB + ".jpg"));
    put("tea", idC + ".jpg", 10);

    const std::vector<StorageSettings::Row> rows = StorageSettings::measure(store, {face("tea")});
    ASSERT_EQ(rows.size(), 1u);
    // Only the real file of 10 counts. Following the linked file would give 2 files and 710 bytes,
    // following the linked trash 2 files there.
    EXPECT_EQ(rows[0].files, 1);
    EXPECT_EQ(rows[0].bytes, 10);
    EXPECT_EQ(rows[0].trashFiles, 0);

    StorageSettings::emptyTrash(store, "tea", QDateTime::currentDateTime());
    StorageSettings::deleteFiles(store, "tea", QDateTime::currentDateTime());
    // idA can be reached through the trash link only, idB through both links, so the two checks
    // cover emptying the trash and deleting the files.
    EXPECT_TRUE(QFile::exists(outside + u'/' + idA + ".jpg"));
    EXPECT_TRUE(QFile::exists(outside + u'/' + idB + ".jpg"));
    // The real file is gone, and any link that may be left in the folder still counts for nothing.
    EXPECT_TRUE(StorageSettings::measure(store, {face("tea")}).empty());
}

} // namespace
} // namespace merrowby
