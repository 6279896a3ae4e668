/*
 * Runs a CardDesktopApps object over a temporary store and applications folder and checks the
 * launchers, icons and trash records it leaves on disk. A test puts app documents in the store,
 * opens a Library over them and hands it to add, update or refresh, then reads the launcher back
 * from disk through entry() or name(). After putting a changed document, a test calls loaded()
 * again so that the library passed on holds the change. The prompts are replaced by recorders, so
 * alerts, question titles and revealed paths gather in vectors that belong to the fixture. The
 * trash tests also depend on process-wide GLib state and begin with WITH_OUR_TRASH().
 */
#include "app/library/CardDesktopApps.h"
#include "app/runtime/RunningApp.h"
#include "core/store/CardLaunchers.h"
#include "core/store/DesktopEntry.h"
#include "tests/app/TestGui.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/core/pictures/TestPictures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <gio/gio.h>
#include <sys/stat.h>

namespace merrowby {
namespace {

using LibraryOps::document;

// A file replaced by renaming another over it shows a different inode, while one left alone or
// written in place keeps its number, so two results tell whether a launcher was replaced. A failed
// stat gives 0, which makes two missing files compare as equal.
ino_t inode(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Members are initialised in the order they are declared: applications feeds places, and places
// feeds apps, so these three must stay in this order.
class CardDesktopAppsTest : public LibraryOps::Fixture {
protected:
    QString applications = temp.filePath("data/applications");
    // The space in the program path means the Exec line has to quote it to keep it one argument.
    CardDesktopApps::Places places{applications, temp.filePath("data/icons/hicolor/512x512/apps"),
                                   "/opt/Merrowby Build/bin/merrowby", false};
    std::unique_ptr<CardDesktopApps> apps = std::make_unique<CardDesktopApps>(places);
    // Each pair is the message, then the detail.
    std::vector<std::pair<QString, QString>> alerts;
    // Only the titles of questions are kept; their other texts are dropped.
    std::vector<QString> asked;
    std::vector<QString> revealed;
    // The reply to each question asked through the prompts. False declines, which for the trash
    // question keeps the launcher.
    bool answer = false;

    // Takes the target as a parameter so that a second object, as in the sandbox test, reports
    // into the same vectors. The callbacks hold this, so they must not be called once the fixture
    // is gone.
    void prompt(CardDesktopApps& target)
    {
        // The question reads the answer flag when it is asked, so a test sets the flag before the
        // call that asks.
        target.setPrompts(
            [this](QString title, QString, QString, QString) -> QCoro::Task<bool> {
                asked.push_back(title);
                co_return answer;
            },
            [this](QString message, QString detail) { alerts.emplace_back(message, detail); },
            [this](QString path) { revealed.push_back(path); });
    }
    void SetUp() override { prompt(*apps); }

    // Installs apps with the given names (and extra members) and opens the library over them.
    Library& with(const std::vector<std::tuple<QString, QString, QString>>& wanted)
    {
        for (const auto& [id, name, extra] : wanted) {
            // The JSON encoder escapes quotes and line breaks in the name, so a name such as the
            // one with a newline in the first test still gives a document that parses.
            QString more = QStringLiteral(R"("name": )") + QString::fromUtf8(JSONValue(name).encoded());
            QByteArray bytes = document(id, extra.isEmpty() ? QString() : extra);
            // Looks for the exact text that document() writes, such as "name": "App tally". If
            // that spelling changes, replace finds nothing and says nothing, and the app keeps its
            // default name.
            bytes.replace(QByteArray("\"name\": \"App ") + id.toUtf8() + "\"", more.toUtf8());
            put(id, bytes);
        }
        return loaded();
    }
    // A new library over the store, its apps loaded.
    Library& loaded()
    {
        Library& library = open();
        library.reload();
        return library;
    }
    // Gives the place where the launcher of an id belongs, whether or not a file is there: "tally"
    // gives merrowby-card-tally.desktop in the applications folder.
    QString launcher(const QString& id) const { return applications + "/merrowby-card-" + id + ".desktop"; }
    // Parses the file afresh on each call, so it shows what is on disk now. A file that can't be
    // opened or parsed records a failure without ending the test; an entry with no values is
    // returned so that the caller's checks can still run.
    DesktopEntry entry(const QString& id) const
    {
        QFile file(launcher(id));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << id.toStdString();
        Result<DesktopEntry> read = DesktopEntry::parse(file.readAll());
        EXPECT_TRUE(read.ok());
        return read ? *read : *DesktopEntry::parse("[Desktop Entry]\n");
    }
    // A launcher without a Name reads as an empty string, so a comparison fails plainly where
    // reading an empty optional would not.
    QString name(const QString& id) const { return entry(id).value("Name").value_or(QString()); }
    // GLib reads XDG_DATA_HOME once per process, so only the first fixture of a process owns the
    // trash; a test that needs it runs in a process of its own when an earlier test took it.
    bool trashIsOurs() const { return QString::fromUtf8(g_get_user_data_dir()) == temp.filePath("data"); }
};

// This is a macro because its return and its ASSERT_TRUE have to leave the test body itself; in a
// helper function they would only leave the helper. It stands first in a test, before any launcher
// is written.
#define WITH_OUR_TRASH()                                                                                               \
    if (TestGui::elsewhereAlone(!trashIsOurs()))                                                                       \
        return;                                                                                                        \
    ASSERT_TRUE(trashIsOurs()) << "GLib took another XDG_DATA_HOME before this test's fixture"

TEST_F(CardDesktopAppsTest, AddedLaunchersValidateAndStartTheProgramWithTheCardLink)
{
    Library& library = with({{"tea-timer", "Tea: \"green\"/black\n$(rm -rf ~)", ""}});
    QSignalSpy changed(apps.get(), &CardDesktopApps::idsChanged);
    apps->add(library, *library.app("tea-timer"));
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(apps->ids(), QSet<QString>({"tea-timer"}));
    // One add announces the ids once, though it writes both an icon and a launcher.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(revealed, std::vector<QString>({launcher("tea-timer")}));

    const DesktopEntry read = entry("tea-timer");
    // The colon and the slash each become a hyphen and the line break is dropped, while the quotes
    // and the $(...) stay as plain text in the name.
    EXPECT_EQ(read.value("Name"), "Tea- \"green\"-black$(rm -rf ~)");
    // Compares the parsed arguments and not the raw Exec text, which shows that the path with its
    // space comes back as one argument. The card's name has no part in the command; the link is
    // built on its id.
    EXPECT_EQ(*read.arguments("C", {}),
              QStringList({"/opt/Merrowby Build/bin/merrowby", "--open", "merrowby://card/tea-timer?from=mac-app"}));
    // The id is stored inside the entry, so a launcher can be matched to its card even under
    // another file name, which the tests of copied and renamed launchers rely on.
    EXPECT_EQ(read.value(CardLaunchers::cardKey), "tea-timer");
    // Without an icon.png and with no symbol or accent: the fallback symbol on the default accent.
    EXPECT_EQ(read.value(CardLaunchers::lookKey), "v1|square.stack||");
    const QString icon = read.value("Icon").value_or(QString());
    EXPECT_TRUE(QImage(icon).size() == QSize(512, 512)) << icon.toStdString();

    QProcess validate;
    validate.start("desktop-file-validate", {launcher("tea-timer")});
    // This also returns false when the tool could not be started, so the test stops here and
    // doesn't judge the exit code of a process that never ran.
    ASSERT_TRUE(validate.waitForFinished(10000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    // The message on the line above is evaluated only when that check fails, so after a pass the
    // output is still unread here. A mere warning with exit code 0 therefore fails the test too.
    EXPECT_TRUE(validate.readAllStandardOutput().isEmpty());
    // Written through a temporary sibling: nothing else is left in the folder.
    EXPECT_EQ(QDir(applications).entryList(QDir::Files | QDir::Hidden),
              QStringList({"merrowby-card-tea-timer.desktop"}));
}

TEST_F(CardDesktopAppsTest, SameNamesGetTheIdAndAppsWithoutAStoreOrScratchGetNothing)
{
    Library& library = with({{"first-app", "Notes", ""}, {"second-app", "NOTES", ""}});
    apps->add(library, *library.app("first-app"));
    apps->add(library, *library.app("second-app"));
    EXPECT_EQ(name("first-app"), "Notes");
    // Names are compared without regard to case, so "NOTES" clashes with "Notes" and gets its id
    // in brackets.
    EXPECT_EQ(name("second-app"), "NOTES (second-app)");
    // Adding again keeps its own name: its own launcher doesn't count as taken.
    apps->add(library, *library.app("first-app"));
    EXPECT_EQ(name("first-app"), "Notes");

    put("scratch-app", document("scratch-app"), false, true);
    Library& again = loaded();
    apps->add(again, *again.app("scratch-app"));
    // Such an app is passed over quietly: no file and, as checked next, no alert.
    EXPECT_FALSE(QFileInfo::exists(launcher("scratch-app")));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(CardDesktopAppsTest, UpdatesRewriteOnlyWhatTheNameOrLookChanged)
{
    Library& library = with({{"one-app", "One", ""}, {"two-app", "Two", ""}, {"same-app", "Same", ""}});
    for (const char* id : {"one-app", "two-app", "same-app"})
        apps->add(library, *library.app(id));
    // Taken after the adds and before the update, so a launcher that is replaced needlessly shows
    // up as a changed number.
    const ino_t sameBefore = inode(launcher("same-app"));
    const ino_t twoBefore = inode(launcher("two-app"));

    // one-app is renamed, two-app gets an icon, same-app gets trailing blanks only.
    put("one-app", document("one-app").replace("\"App one-app\"", "\"Uno\""));
    // Blanks at the end of a name are trimmed before it is compared, so "Same  " still counts as
    // "Same" and the file stays as it is.
    put("same-app", document("same-app").replace("\"App same-app\"", "\"Same  \""));
    const QByteArray icon = TestPictures::png(32, 32, Qt::red);
    store.saveIcon("two-app", icon);
    Library& changed = loaded();
    apps->update(changed);
    EXPECT_EQ(name("one-app"), "Uno");
    // The document of two-app wasn't touched, so only its new icon can be the cause of the rewrite
    // checked next.
    EXPECT_EQ(name("two-app"), "Two");
    EXPECT_NE(inode(launcher("two-app")), twoBefore); // renamed over, never written in place
    // The look ends in the first 8 bytes of the icon's SHA-256, written as 16 hex digits. It
    // follows the icon's content, so saving equal bytes again gives an equal look.
    EXPECT_TRUE(entry("two-app")
                    .value(CardLaunchers::lookKey)
                    ->endsWith(QString::fromLatin1(
                        QCryptographicHash::hash(icon, QCryptographicHash::Sha256).left(8).toHex())));
    EXPECT_EQ(inode(launcher("same-app")), sameBefore);
    EXPECT_EQ(name("same-app"), "Same");

    // The same icon bytes written again leave the look, and so the launcher, alone.
    const ino_t twoAfter = inode(launcher("two-app"));
    store.saveIcon("two-app", icon);
    apps->update(loaded());
    EXPECT_EQ(inode(launcher("two-app")), twoAfter);
}

// An app's exposed actions are its launcher's actions, which desktop-file-validate accepts; a
// renamed action rewrites the launcher, an action no longer exposed leaves its menu.
TEST_F(CardDesktopAppsTest, ExposedActionsBecomeTheLaunchersActions)
{
    // Two actions are exposed and the third, hidden, is not, so the exact Actions line checked
    // below also shows that hidden stays out.
    const QString exposed = QStringLiteral(R"("state": {"n": {"type": "number", "default": 0}},
        "actions": {"add_one": {"expose": true, "steps": [{"increment": {"n": 1}}]},
                    "reset": {"expose": true, "steps": [{"set": {"n": 0}}]},
                    "hidden": {"steps": [{"set": {"n": 5}}]}})");
    Library& library = with({{"tally", "Tally", exposed}});
    apps->add(library, *library.app("tally"));
    QFile file(launcher("tally"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // An action's id in the launcher is the app id, two hyphens and the action id, with each
    // underscore written as "-u": add_one in tally gives tally--add-uone. Desktop action ids may
    // hold only letters, digits and hyphens, so the underscore can't stay. The line breaks in the
    // searched text pin down the whole line.
    EXPECT_TRUE(text.contains("\nActions=tally--add-uone;tally--reset;\n")) << text.constData();
    // The shown name is made from the action id, "reset" giving "Reset", while the command takes
    // the plain form tally/reset, not the escaped one.
    EXPECT_TRUE(text.contains("\n[Desktop Action tally--reset]\nName=Reset\n"
                              "Exec=\"/opt/Merrowby Build/bin/merrowby\" --run tally/reset\n"))
        << text.constData();
    QProcess validate;
    validate.start("desktop-file-validate", {launcher("tally")});
    ASSERT_TRUE(validate.waitForFinished(10000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    EXPECT_TRUE(validate.readAllStandardOutput().isEmpty());

    QString renamed = exposed;
    renamed.replace(QStringLiteral("\"add_one\""), QStringLiteral("\"add_a_tally\""));
    // This takes away only the expose member. The action stays in the app with its steps, so its
    // loss from the menu comes from exposure alone.
    renamed.replace(QStringLiteral(R"("reset": {"expose": true, )"), QStringLiteral(R"("reset": {)"));
    put("tally", document("tally", renamed).replace("\"App tally\"", "\"Tally\""));
    apps->update(loaded());
    QFile again(launcher("tally"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    const QByteArray after = again.readAll();
    EXPECT_TRUE(after.contains("\nActions=tally--add-ua-utally;\n")) << after.constData();
    EXPECT_TRUE(after.contains("\n[Desktop Action tally--add-ua-utally]\nName=Add a tally\n")) << after.constData();
    // Searches the whole file, so the action's own section has to be gone as well as its place in
    // the Actions line.
    EXPECT_FALSE(after.contains("tally--reset")) << after.constData();
}

// The launcher's menu offers an action only while it would run: turned off, missing a setting
// or not approved, the app's launcher is written again without its actions, and with them once
// it can run them again. A change of the app's settings rewrites it by itself.
TEST_F(CardDesktopAppsTest, TheLaunchersMenuOffersOnlyWhatCanRunNow)
{
    // The topic setting is required and starts without a value, so tally can't run its action
    // until the test sets one.
    const QString exposed = QStringLiteral(R"("state": {"n": {"type": "number", "default": 0}},
        "settings": {"topic": {"type": "text", "label": "Topic", "required": true}},
        "actions": {"add_one": {"expose": true, "steps": [{"increment": {"n": 1}}]}})");
    Library& library = with({{"tally", "Tally", exposed}});
    // Installed but never approved: its runs would be refused.
    store.install("unapproved", document("unapproved", exposed), {}, false);
    library.reload();
    // A missing Actions key reads as "(none)", which tells it apart from a key that is there with
    // an empty list.
    const auto offered = [this](const QString& id) {
        return entry(id).value("Actions").value_or(QStringLiteral("(none)"));
    };

    apps->add(library, *library.app("tally"));
    apps->add(library, *library.app("unapproved"));
    EXPECT_EQ(offered("tally"), "(none)") << "the required setting has no value";
    EXPECT_EQ(offered("unapproved"), "(none)");
    // After this call no further refresh comes before the next check of tally: the change of
    // settings alone must lead to the rewrite, once the event loop has run.
    apps->refresh(library);
    QCoreApplication::processEvents();

    library.app("tally")->setup().setSettings(JSONObject{{"topic", "tea"}});
    QCoreApplication::processEvents();
    EXPECT_EQ(offered("tally"), "tally--add-uone;");

    // Turning the app off or on is followed by an explicit refresh here, and the launcher is read
    // only after the event loop has had its turn, since refresh doesn't write at once.
    library.turn(*library.app("tally"), false);
    apps->refresh(library);
    QCoreApplication::processEvents();
    EXPECT_EQ(offered("tally"), "(none)");
    library.turn(*library.app("tally"), true);
    apps->refresh(library);
    QCoreApplication::processEvents();
    EXPECT_EQ(offered("tally"), "tally--add-uone;");
    // The unapproved app went through the same refreshes and must still offer nothing.
    EXPECT_EQ(offered("unapproved"), "(none)");
}

TEST_F(CardDesktopAppsTest, RefreshActsOnceForEachChangeOnTheNextTurn)
{
    Library& library = with({{"one-app", "One", ""}});
    apps->add(library, *library.app("one-app"));
    put("one-app", document("one-app").replace("\"App one-app\"", "\"Renamed\""));
    Library& changed = loaded();
    apps->refresh(changed);
    EXPECT_EQ(name("one-app"), "One"); // not yet: on the next turn of the event loop
    // Runs the work that refresh put off; without it the launcher would still say "One".
    QCoreApplication::processEvents();
    EXPECT_EQ(name("one-app"), "Renamed");
    // Unchanged fingerprints: nothing is scheduled, even when the file was edited meanwhile.
    QFile::remove(launcher("one-app"));
    apps->add(changed, *changed.app("one-app"));
    // Taken after the launcher was removed and added again, because the number of the earlier file
    // says nothing about this one.
    const ino_t before = inode(launcher("one-app"));
    apps->refresh(changed);
    QCoreApplication::processEvents();
    EXPECT_EQ(inode(launcher("one-app")), before);
}

TEST_F(CardDesktopAppsTest, TwoLaunchersOfOneIdOnlyTheFirstCounts)
{
    WITH_OUR_TRASH();
    Library& library = with({{"one-app", "One", ""}});
    apps->add(library, *library.app("one-app"));
    QFile::copy(launcher("one-app"), applications + "/merrowby-card-zzz.desktop");
    QFile::copy(launcher("one-app"), applications + "/not-ours.desktop");
    // Launcher file names are ours and lower-case: another spelling, sorted first, is not one.
    QFile::copy(launcher("one-app"), applications + "/MERROWBY-CARD-AAA.DESKTOP");
    // Four files now carry the key of one-app. The two whose names lack the lower-case
    // merrowby-card- prefix are passed over, and of the other two "one-app" sorts before "zzz".
    EXPECT_EQ(apps->installed().size(), 1);
    EXPECT_EQ(apps->installed()["one-app"].path, launcher("one-app"));
    apps->moveToTrash("one-app", true);
    EXPECT_FALSE(QFileInfo::exists(launcher("one-app")));
    // Only the listed launcher went to the trash, so the next one in file name order takes its
    // place in the list.
    EXPECT_EQ(apps->installed()["one-app"].path, applications + "/merrowby-card-zzz.desktop");
}

TEST_F(CardDesktopAppsTest, TheListedLauncherOfAnIdIsTheOneRewritten)
{
    // The first launcher of an id by file name is the one listed, so it is the one brought up to
    // date, under the id's own file name, and no second launcher of the id is left in the menu.
    with({{"one-app", "One", ""}});
    const QString earlier = applications + "/merrowby-card-aaa.desktop";
    // Both ways of bringing a launcher up to date must end in the same state. Each round uses a
    // name of its own, so a result left from the first can't pass for the second.
    const std::vector<std::pair<QString, QString>> cases = {{"update", "Uno"}, {"add", "Eins"}};
    for (const auto& [how, renamed] : cases) {
        Library& first = loaded();
        apps->add(first, *first.app("one-app"));
        // "aaa" sorts before "one-app", so the moved file becomes the listed one while the id's
        // own place is empty. QFile::rename doesn't overwrite, so the round before must have left
        // nothing under the earlier name.
        ASSERT_TRUE(QFile::rename(launcher("one-app"), earlier)) << how.toStdString();
        ASSERT_EQ(apps->installed()["one-app"].path, earlier) << how.toStdString();
        put("one-app", document("one-app").replace("\"App one-app\"", "\"" + renamed.toUtf8() + "\""));
        Library& changed = loaded();
        if (how == "update")
            apps->update(changed);
        else
            apps->add(changed, *changed.app("one-app"));
        EXPECT_EQ(apps->installed()["one-app"].path, launcher("one-app")) << how.toStdString();
        // Hidden files are listed too, so a leftover temporary file would fail this as well as a
        // second launcher.
        EXPECT_EQ(QDir(applications).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"merrowby-card-one-app.desktop"}))
            << how.toStdString();
        EXPECT_EQ(name("one-app"), renamed) << how.toStdString();
        // Puts the default document back and removes the launcher, so the next round starts with
        // an add that writes a new file.
        put("one-app", document("one-app"));
        QFile::remove(launcher("one-app"));
    }
}

TEST_F(CardDesktopAppsTest, AFileInTheLaunchersPlaceThatIsNotItsOwnIsLeftAlone)
{
    // Someone else's entry, or another card's launcher copied there: neither is replaced.
    Library& library = with({{"one-app", "One", ""}, {"two-app", "Two", ""}});
    apps->add(library, *library.app("two-app"));
    QFile two(launcher("two-app"));
    ASSERT_TRUE(two.open(QIODevice::ReadOnly));
    // The first text has no card key at all. The second is a real launcher whose key says two-app
    // although it lies under the file name of one-app, so the name of the file alone isn't enough
    // to make it one-app's own.
    const std::vector<QByteArray> others = {"[Desktop Entry]\nType=Application\nName=Mine\nExec=mine\n", two.readAll()};
    for (const QByteArray& other : others) {
        QDir().mkpath(applications);
        QFile file(launcher("one-app"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(other);
        // Closing flushes the bytes to disk before add looks at the file, and lets the same QFile
        // be opened again for reading below.
        file.close();
        alerts.clear();
        apps->add(library, *library.app("one-app"));
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].first, "Couldn't add One to Applications");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), other);
    }
}

TEST_F(CardDesktopAppsTest, TrashLandsWhereTheDesktopsTrashPutsFiles)
{
    WITH_OUR_TRASH();
    Library& library = with({{"one-app", "One", ""}});
    apps->add(library, *library.app("one-app"));
    // The icon's path has to be read now, since entry() can't open the launcher once it is in the
    // trash.
    const QString icon = *entry("one-app").value("Icon");
    apps->moveToTrash("one-app", true);
    EXPECT_TRUE(apps->ids().isEmpty());
    EXPECT_TRUE(alerts.empty());
    const QString trash = temp.filePath("data/Trash");
    // In the desktop's trash layout, files holds what was moved and info holds a record of where
    // each came from. The icon goes along with its launcher.
    EXPECT_TRUE(QFileInfo::exists(trash + "/files/merrowby-card-one-app.desktop"));
    EXPECT_TRUE(QFileInfo::exists(trash + "/files/merrowby-card-one-app.png"));
    EXPECT_FALSE(QFileInfo::exists(icon));

    // gio's own trash of a sibling gives the same record, so the desktop can put ours back.
    QFile sibling(applications + "/sibling.txt");
    ASSERT_TRUE(sibling.open(QIODevice::WriteOnly));
    sibling.close();
    QProcess gio;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child process gets the fixture's data folder, so gio puts the sibling into the same
    // trash that the launcher went to.
    environment.insert("XDG_DATA_HOME", temp.filePath("data"));
    gio.setProcessEnvironment(environment);
    gio.start("gio", {"trash", sibling.fileName()});
    ASSERT_TRUE(gio.waitForFinished(10000));
    ASSERT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString();
    // Returns the original path from a trash record, or an empty string when it has no Path line.
    // mid(5) cuts off "Path=", and the rest is percent-encoded, so it is decoded before it is
    // compared with a real path.
    const auto pathLine = [&trash](const QString& name) {
        QFile info(trash + "/info/" + name + ".trashinfo");
        EXPECT_TRUE(info.open(QIODevice::ReadOnly)) << name.toStdString();
        const QList<QByteArray> lines = info.readAll().split('\n');
        EXPECT_EQ(lines.value(0), "[Trash Info]");
        for (const QByteArray& line : lines)
            if (line.startsWith("Path="))
                return QUrl::fromPercentEncoding(line.mid(5));
        return QString();
    };
    EXPECT_EQ(pathLine("sibling.txt"), sibling.fileName());
    EXPECT_EQ(pathLine("merrowby-card-one-app.desktop"), launcher("one-app"));

    // A launcher that can't be moved: logged and, with the alert on, shown.
    apps->add(library, *library.app("one-app"));
    ASSERT_TRUE(QFileInfo::exists(launcher("one-app")));
    // A plain file where the trash folder belongs stops any move into it, even for root.
    ASSERT_TRUE(QDir(trash).removeRecursively());
    QFile blocker(trash);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    apps->moveToTrash("one-app", true);
    // No alert had come by the time of the successful move above, so the single one here belongs
    // to the failed move. Its title shows the app's name, not its id.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Couldn't move One to the Trash");
    EXPECT_TRUE(QFileInfo::exists(launcher("one-app")));
}

TEST_F(CardDesktopAppsTest, OrphanedLaunchersAskBeforeTheTrash)
{
    WITH_OUR_TRASH();
    Library& library = with({{"one-app", "One", ""}});
    apps->add(library, *library.app("one-app"));
    // The answer is still false, so this question is declined and the launcher stays.
    TestLoop::wait(apps->askToTrash("one-app"), 10000);
    TestLoop::wait(apps->askToTrash("no-launcher"), 10000);
    // Two calls but one title: an id without a launcher is not asked about.
    EXPECT_EQ(asked, std::vector<QString>({"One isn't in Merrowby any more"}));
    EXPECT_TRUE(QFileInfo::exists(launcher("one-app"))); // Keep
    answer = true;
    TestLoop::wait(apps->askToTrash("one-app"), 10000);
    EXPECT_FALSE(QFileInfo::exists(launcher("one-app")));
    EXPECT_TRUE(apps->ids().isEmpty());
    // This goes through the same question prompt, so it gives true because the answer was left at
    // true. It takes the name to show, not an id.
    EXPECT_TRUE(TestLoop::wait(apps->confirmTurnOn("One"), 10000));
    EXPECT_EQ(asked.back(), "One is turned off");
}

TEST_F(CardDesktopAppsTest, SandboxModeWritesMovesAndTrashesNothing)
{
    Library& library = with({{"one-app", "One", ""}});
    apps->add(library, *library.app("one-app"));
    // Set only after apps was built and had written a real launcher for one-app, so the second
    // object has something on disk that it must leave alone.
    places.sandbox = true;
    CardDesktopApps sandboxed(places);
    prompt(sandboxed);
    // A launcher lies in the folder, yet in sandbox mode the object reports no ids.
    EXPECT_TRUE(sandboxed.ids().isEmpty());
    put("two-app", document("two-app"));
    Library& more = loaded();
    sandboxed.add(more, *more.app("two-app"));
    EXPECT_FALSE(QFileInfo::exists(launcher("two-app")));
    sandboxed.moveToTrash("one-app", true);
    put("one-app", document("one-app").replace("\"App one-app\"", "\"Renamed\""));
    sandboxed.update(loaded());
    EXPECT_EQ(name("one-app"), "One");
    answer = true;
    TestLoop::wait(sandboxed.askToTrash("one-app"), 10000);
    EXPECT_EQ(asked.size(), 1u); // it still asks; the trash then does nothing
    EXPECT_TRUE(QFileInfo::exists(launcher("one-app")));
    // Drops the path that the earlier add revealed, so the check below sees only the one from
    // reveal, which still works in sandbox mode.
    revealed.clear();
    sandboxed.reveal("one-app");
    EXPECT_EQ(revealed, std::vector<QString>({launcher("one-app")}));
}

TEST(CardDesktopAppsLook, IconLookReadsSymbolAndAccent)
{
    // The expected text is the symbol, a bar and the accent. The menu bar's icon "bolt" wins over
    // the top-level "star"; an accent that is a number counts as none; a menu bar without an icon,
    // and an empty document, both fall back to square.stack.
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {R"({"views": {"menubar": {"icon": "bolt"}}, "icon": "star", "style": {"accent": "#ff0000"}})", "bolt|#ff0000"},
        {R"({"icon": "star", "style": {"accent": 3}})", "star|"},
        {R"({"views": {"menubar": {"label": "x"}}})", "square.stack|"},
        {R"({})", "square.stack|"},
    };
    for (const auto& [text, look] : cases)
        EXPECT_EQ(CardDesktopApps::iconLook(*JSONValue::parse(text)), look) << text.toStdString();
}

} // namespace
} // namespace merrowby
