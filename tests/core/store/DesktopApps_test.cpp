/*
 * Builds .desktop files in a temporary tree and checks which of them DesktopApps lists, which it
 * skips and why, and how it sorts and searches the result. The fixture's Environment points each
 * lookup into that tree, with the user's data folder ahead of usr/share and opt/share. Scan tests
 * write their files first, call scan once, then match listed apps and skip reasons by full path.
 * The list, dropped-text and search tests need no files, and the last test scans the machine's own
 * folders.
 */
#include "core/store/DesktopApps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using DesktopApps::App;

class DesktopAppsTest : public ::testing::Test {
protected:
    // Declared before environment, whose initialiser calls root.path(): members are built in the
    // order they are declared. The tree is deleted with the fixture, so no test sees another's
    // files.
    QTemporaryDir root;
    // The values decide the expected results below: XFCE is what OnlyShowIn and NotShowIn are held
    // against, fr_FR.UTF-8 selects Name[fr], and bin is where TryExec programs are looked up.
    // Earlier dataDirs win over later ones.
    DesktopApps::Environment environment{.home = root.path() + "/home",
                                         .dataHome = root.path() + "/home/.local/share",
                                         .dataDirs = root.path() + "/usr/share:" + root.path() + "/opt/share",
                                         .desktops = {"XFCE"},
                                         .searchPath = {root.path() + "/bin"},
                                         .locale = "fr_FR.UTF-8"};

    // Returns the absolute path, in the same form scan reports it, so tests can compare the two
    // directly. The file is flushed and closed when it goes out of scope here, before any scan.
    QString put(const QString& path, const QByteArray& body)
    {
        const QString full = root.path() + u'/' + path;
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\n" + body + "\n");
        return full;
    }
    // Writes an entry that is complete enough to be listed unless `more` adds a key that hides it.
    // Cases with another Type, or without a Name or Exec, must use put instead.
    QString app(const QString& path, const QString& name, const QByteArray& more = {})
    {
        return put(path, "Type=Application\nName=" + name.toUtf8() + "\nExec=run\n" + more);
    }
    static QStringList names(const std::vector<App>& apps)
    {
        QStringList out;
        for (const App& app : apps)
            out << app.name;
        return out;
    }
    // Gives an empty string for a path that was not skipped, so comparing it with an expected
    // reason fails as it should.
    QString reason(const DesktopApps::Scan& scan, const QString& path)
    {
        for (const DesktopApps::Skipped& skipped : scan.skipped)
            if (skipped.path == path)
                return skipped.reason;
        return {};
    }
};

TEST_F(DesktopAppsTest, FoldersFollowTheBaseDirectoryRules)
{
    EXPECT_EQ(DesktopApps::folders(environment),
              QStringList({root.path() + "/home/.local/share/applications", root.path() + "/usr/share/applications",
                           root.path() + "/opt/share/applications"}));
    // Relative paths don't count: dataHome falls back to .local/share under home, and since both
    // parts of "also:relative" are relative, dataDirs falls back to the two system folders.
    const DesktopApps::Environment defaults{.home = "/home/u", .dataHome = "relative", .dataDirs = "also:relative"};
    EXPECT_EQ(
        DesktopApps::folders(defaults),
        QStringList({"/home/u/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications"}));
    // None of these files exists; the answer comes from the path. The second one begins with the
    // folder's text but its ".." leads out to usr/share, and the third shares only a prefix,
    // "applications-x" being a different folder.
    const QString inside = root.path() + "/usr/share/applications/sub/x.desktop";
    EXPECT_TRUE(DesktopApps::isInFolders(inside, environment));
    EXPECT_FALSE(DesktopApps::isInFolders(root.path() + "/usr/share/applications/../evil.desktop", environment));
    EXPECT_FALSE(DesktopApps::isInFolders(root.path() + "/usr/share/applications-x/a.desktop", environment));
    EXPECT_FALSE(DesktopApps::isInFolders("relative/x.desktop", environment));
}

TEST_F(DesktopAppsTest, ScanShowsOnlyApplicationsForThisDesktopWithTheirReasons)
{
    QDir().mkpath(root.path() + "/bin");
    // QFile::copy makes no folders, hence the mkpath before it. It carries over the permissions
    // too, so the copy can be run and satisfies TryExec=present.
    QFile::copy("/bin/true", root.path() + "/bin/present");
    const QString shown = app("usr/share/applications/notes.desktop", "Notes", "Name[fr]=Carnet\nIcon=notes");
    const QString tried = app("usr/share/applications/tried.desktop", "Tried", "TryExec=present");
    // Each entry expects one exact reason. link.desktop has no Exec either, yet must be reported
    // for its type, so the type is judged before the Exec line.
    const std::vector<std::pair<QString, QString>> hidden = {
        {put("usr/share/applications/link.desktop", "Name=Link\nType=Link\nURL=x"), "it is not an application"},
        {app("usr/share/applications/nodisplay.desktop", "NoDisplay", "NoDisplay=true"), "it is marked NoDisplay"},
        {app("usr/share/applications/hidden.desktop", "Hidden", "Hidden=true"), "it is marked Hidden"},
        {app("usr/share/applications/gnome.desktop", "Gnome", "OnlyShowIn=GNOME;KDE;"),
         "OnlyShowIn leaves out this desktop"},
        {app("usr/share/applications/notxfce.desktop", "NotXfce", "NotShowIn=XFCE;"), "NotShowIn names this desktop"},
        {app("usr/share/applications/absent.desktop", "Absent", "TryExec=absent-program"),
         "its TryExec program isn't installed"},
        {put("usr/share/applications/noname.desktop", "Type=Application\nExec=run"), "it has no Name"},
        {put("usr/share/applications/noexec.desktop", "Type=Application\nName=NoExec"), "it has no Exec line"},
        {put("usr/share/applications/broken.desktop", "Type=Application\nthis line is broken"),
         "line 3 is not a key and value"},
        // The program's own cards are shown as cards, not again as desktop applications.
        {app("home/.local/share/applications/merrowby-card-notes-app.desktop", "Notes card",
             "X-Merrowby-Card=notes-app"),
         "it is a card's launcher"},
    };
    const DesktopApps::Scan scan = DesktopApps::scan(environment);
    // "Carnet" shows that the localized name is the one listed; tried.desktop has no Name[fr] and
    // keeps its plain name, with an empty icon.
    EXPECT_EQ(scan.apps, std::vector<App>({{shown, "Carnet", "notes"}, {tried, "Tried", ""}}));
    for (const auto& [path, why] : hidden)
        EXPECT_EQ(reason(scan, path), why) << path.toStdString();
    // The loop proves only that the expected entries were skipped; the equal count proves that
    // nothing else was.
    EXPECT_EQ(scan.skipped.size(), hidden.size());
}

TEST_F(DesktopAppsTest, EarlierFoldersWinByIdAndByName)
{
    // The user's Hidden copy hides the system's entry of the same id; sub-folders make ids with "-".
    app("home/.local/share/applications/editor.desktop", "Editor", "Hidden=true");
    // Loses to the user's copy although that copy isn't listed itself: a hidden entry still claims
    // its id.
    const QString systemEditor = app("usr/share/applications/editor.desktop", "Editor");
    // Tool.desktop and tool.desktop differ in case and so have different ids. What drops the
    // second is its name, as "TOOL" equals "Tool" when case is ignored.
    const QString mine = app("home/.local/share/applications/Tool.desktop", "Tool");
    const QString theirs = app("usr/share/applications/tool.desktop", "TOOL");
    // Its id is kde-viewer.desktop, the same as the file in opt/share below. It wins because
    // usr/share comes first in dataDirs.
    const QString nested = app("usr/share/applications/kde/viewer.desktop", "Viewer");
    const QString shadowed = app("opt/share/applications/kde-viewer.desktop", "Other viewer");
    const DesktopApps::Scan scan = DesktopApps::scan(environment);
    EXPECT_EQ(names(scan.apps), QStringList({"Tool", "Viewer"}));
    EXPECT_EQ(scan.apps[0].path, mine);
    EXPECT_EQ(scan.apps[1].path, nested);
    EXPECT_EQ(reason(scan, systemEditor), "an earlier folder has the same entry");
    EXPECT_EQ(reason(scan, shadowed), "an earlier folder has the same entry");
    EXPECT_EQ(reason(scan, theirs), "an earlier entry has the same name");
}

TEST_F(DesktopAppsTest, UnreadableFoldersAreSkipped)
{
    // The missing folder is put first, so the entry is found only if the scan carries on past it.
    environment.dataDirs = "/nonexistent/share:" + root.path() + "/usr/share";
    app("usr/share/applications/a.desktop", "A");
    EXPECT_EQ(names(DesktopApps::scan(environment).apps), QStringList({"A"}));
}

TEST(DesktopAppsList, SortsAsPeopleReadNames)
{
    std::vector<App> given;
    for (const char* name : {"Zed 10", "zed 2", "alpha", "Beta", "ALPHA"})
        given.push_back({QString("/a/") + name + ".desktop", name, {}});
    // Names are compared without regard to case and numbers by value, so 2 comes before 10.
    // "ALPHA" is dropped as a repeat of "alpha", the first one given, although their paths differ.
    const std::vector<App> listed = DesktopApps::list(given);
    QStringList got;
    for (const App& one : listed)
        got << one.name;
    EXPECT_EQ(got, QStringList({"alpha", "Beta", "zed 2", "Zed 10"}));
}

TEST(DesktopAppsDropped, ReadsPathsAndFileLinksOfEntries)
{
    // Blanks around the text are trimmed, %20 is decoded and the extension may be in any case. A
    // file link may name no host or localhost; another host, another scheme, a relative path or a
    // different last extension gives nullopt.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"  file:///usr/share/applications/My%20App.desktop\n", "/usr/share/applications/My App.desktop"},
        {"/usr/share/applications/VIM.DESKTOP", "/usr/share/applications/VIM.DESKTOP"},
        {"file://localhost/a/b.desktop", "/a/b.desktop"},
        {"https://example.com/a.desktop", std::nullopt},
        {"vim.desktop", std::nullopt},
        {"/home/u/notes.txt", std::nullopt},
        {"/home/u/a.desktop.txt", std::nullopt},
        {"file://remote/a.desktop", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, path] : cases)
        EXPECT_EQ(DesktopApps::pathFromDropped(text), path) << text.toStdString();
}

TEST(DesktopAppsSearch, WordsInAnyOrderPrefixFirstAccentsIgnored)
{
    std::vector<App> apps;
    for (const char* name : {"Text Editor", "Editor of Text", "Éditeur", "Terminal", "Texture Maker"})
        apps.push_back({QString("/a/") + name, name, {}});
    // Holds apps by reference, so the entry pushed further down is searched as well.
    const auto search = [&apps](const QString& query, int limit) {
        QStringList got;
        for (const App& one : DesktopApps::matching(apps, query, limit))
            got << one.name;
        return got;
    };
    EXPECT_EQ(search("  text editor\t", 12), QStringList({"Text Editor", "Editor of Text"}));
    // Names that begin with the query come first, and within each group the given order stays:
    // "Editor of Text" was given before "Éditeur", and "Text Editor" only contains the word.
    EXPECT_EQ(search("edit", 12), QStringList({"Editor of Text", "Éditeur", "Text Editor"}));
    EXPECT_EQ(search("EDITEUR", 12), QStringList({"Éditeur"}));
    EXPECT_EQ(search("te", 2), QStringList({"Text Editor", "Terminal"}));
    // A query of blanks finds nothing rather than everything.
    EXPECT_TRUE(search(" \t ", 12).isEmpty());
    // Control and bidi characters in a name are no letters to search for, as in the gallery's
    // installed apps.
    apps.push_back({"/a/evil", QStringLiteral("Bank\u202Egnp\u0007"), {}});
    EXPECT_EQ(search("bankgnp", 12), QStringList({QStringLiteral("Bank\u202Egnp\u0007")}));
    // A tab in the query parts two words. Were it dropped like the control characters in a name,
    // the query would become "texteditor" and match nothing.
    EXPECT_EQ(search("text\teditor", 12), QStringList({"Text Editor", "Editor of Text"}));
    EXPECT_TRUE(search("text", 0).isEmpty());
    EXPECT_TRUE(search("text", -1).isEmpty());
}

TEST(DesktopAppsSearch, PrefixMatchesFillTheLimitFirst)
{
    std::vector<App> apps;
    for (int i = 0; i < 20; ++i) {
        // Odd numbers give ten names that begin with "Tool", even ones ten that only contain it,
        // mixed so that the given order alone can't pass.
        const QString name = i % 2 ? QString("Tool %1").arg(i) : QString("My tool %1").arg(i);
        apps.push_back({"/a/" + name, name, {}});
    }
    const std::vector<App> found = DesktopApps::matching(apps, "tool", DesktopApps::searchLimit);
    // An ASSERT, because found[10] is read below. The test holds only while searchLimit is from 11
    // to 20: eleven places are read and twenty names exist.
    ASSERT_EQ(found.size(), size_t(DesktopApps::searchLimit));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(found[size_t(i)].name.startsWith("Tool ")) << i;
    EXPECT_EQ(found[10].name, "My tool 0");
}

// This machine's own entries: the scan ends, and each one is either listed or skipped with a reason.
TEST(DesktopAppsCorpus, EveryEntryOfThisMachineIsListedOrSkippedWithAReason)
{
    // An empty home keeps the user's own entries from taking over ids or names of the system's.
    QTemporaryDir home;
    DesktopApps::Environment environment = DesktopApps::Environment::current();
    environment.home = home.path();
    environment.dataHome = home.path();
    environment.dataDirs = "/usr/share:/usr/local/share";
    const DesktopApps::Scan scan = DesktopApps::scan(environment);
    // Gathers the paths of both lists. The check before each insert below shows that no path is
    // both listed and skipped, or skipped twice.
    QSet<QString> accounted;
    for (const App& one : scan.apps) {
        EXPECT_FALSE(one.name.isEmpty()) << one.path.toStdString();
        accounted.insert(one.path);
    }
    for (const DesktopApps::Skipped& skipped : scan.skipped) {
        EXPECT_FALSE(skipped.reason.isEmpty()) << skipped.path.toStdString();
        EXPECT_FALSE(accounted.contains(skipped.path)) << skipped.path.toStdString();
        accounted.insert(skipped.path);
        std::printf("skipped %s: %s\n", qPrintable(skipped.path), qPrintable(skipped.reason));
    }
    for (const QString& folder : {QString("/usr/share/applications"), QString("/usr/local/share/applications")}) {
        // Walks the folders independently of scan, so a file that scan passed over silently is
        // caught. A folder that doesn't exist yields no files and passes.
        QDirIterator walk(folder, {"*.desktop"}, QDir::Files, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString path = walk.next();
            EXPECT_TRUE(accounted.contains(path)) << path.toStdString();
        }
    }
    std::printf("%zu listed, %zu skipped\n", scan.apps.size(), scan.skipped.size());
}

} // namespace
} // namespace merrowby
