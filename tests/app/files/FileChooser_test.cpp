// The chooser asks a portal on a private bus of its own and hears its answer: the files chosen,
// a cancel, an answer that comes before it is awaited, and no portal at all.

#include "app/files/FileChooser.h"
#include "core/async/ActionErrors.h"
#include "tests/app/TestBus.h"
#include "tests/app/TestGui.h"
#include "tests/app/files/FakeFileChooser.h"
#include "tests/core/async/TestLoop.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QUrl>
#include <gtest/gtest.h>

namespace merrowby {

TEST(FileChooserTest, PatternsOfAcceptLists)
{
    using P = FileChooser::Pattern;
    EXPECT_EQ(FileChooser::patterns({}), std::nullopt);
    EXPECT_EQ(FileChooser::patterns({"image", "pdf"}), (std::vector<P>{{1, "image/*"}, {1, "application/pdf"}}));
    EXPECT_EQ(FileChooser::patterns({".HEIC"}), (std::vector<P>{{0, "*.heic"}, {0, "*.HEIC"}}));
    // A type identifier the chooser can't name: any file.
    EXPECT_EQ(FileChooser::patterns({"image", "public.png"}), std::nullopt);
    EXPECT_EQ(FileChooser::message(true), "Choose files for Merrowby");
    EXPECT_EQ(FileChooser::message(false), "Choose a file for Merrowby");
}

TEST(FileChooserTest, AsksThePortalAndHearsItsAnswer)
{
    TestLoop::ensureApp();
    TestBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    QDBusConnection portalBus = bus.connect(QStringLiteral("portal"));
    ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    FakeFileChooser portal;
    ASSERT_TRUE(portalBus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal));
    const QDBusConnection chooserBus = bus.connect(QStringLiteral("chooser"));

    for (const bool late : {false, true}) {
        SCOPED_TRACE(late);
        portal.late = late;
        portal.code = 0;
        portal.uris = {QUrl::fromLocalFile("/tmp/a b.pdf").toString(), QStringLiteral("https://example.com/x.pdf"),
                       QUrl::fromLocalFile("/tmp/c.pdf").toString()};
        const std::optional<QStringList> chosen = TestLoop::run(
            [&] { return FileChooser::chooseFilesForInput({"pdf"}, true, QStringLiteral("Use"), chooserBus); });
        EXPECT_EQ(chosen, (QStringList{"/tmp/a b.pdf", "/tmp/c.pdf"}));
        EXPECT_EQ(portal.title, "Choose files for Merrowby");
        EXPECT_EQ(portal.options.value("multiple").toBool(), true);
        EXPECT_EQ(portal.options.value("directory").toBool(), false);
        EXPECT_EQ(portal.options.value("accept_label").toString(), "Use");
        EXPECT_TRUE(portal.options.contains("filters"));
    }

    // A cancel, and an answer without files: nothing chosen. Any file: no filter.
    portal.late = false;
    portal.code = 1;
    EXPECT_EQ(TestLoop::run([&] { return FileChooser::chooseFilesForInput({}, false, std::nullopt, chooserBus); }),
              std::nullopt);
    EXPECT_EQ(portal.title, "Choose a file for Merrowby");
    EXPECT_FALSE(portal.options.contains("filters"));
    EXPECT_FALSE(portal.options.contains("accept_label"));
    portal.code = 0;
    portal.uris = {};
    EXPECT_EQ(TestLoop::run([&] { return FileChooser::chooseFilesForInput({}, false, std::nullopt, chooserBus); }),
              std::nullopt);
}

TEST(FileChooserTest, WithoutAPortalChoosingIsNotAvailable)
{
    // With a display Qt's own dialog asks; without one nothing can.
    if (TestGui::elsewhereWithoutDisplay())
        return;
    TestBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    const QDBusConnection chooserBus = bus.connect(QStringLiteral("lonely"));
    try {
        TestLoop::run([&] { return FileChooser::chooseFilesForInput({}, false, std::nullopt, chooserBus); });
        ADD_FAILURE() << "no failure";
    } catch (const ActionFailure& e) {
        EXPECT_EQ(e.message, "Choosing files isn't available here");
    }
}

// The setup sheet's choosers: a folder asked for where it starts, files narrowed by name, a
// cancel that chooses nothing.
TEST(FileChooserTest, TheSetupSheetsChoosersAskThePortalWhereToStart)
{
    TestLoop::ensureApp();
    TestBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    QDBusConnection portalBus = bus.connect(QStringLiteral("setup-portal"));
    ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    FakeFileChooser portal;
    ASSERT_TRUE(portalBus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal));
    const QDBusConnection chooserBus = bus.connect(QStringLiteral("setup-chooser"));

    FileChooser::Request folder;
    folder.title = QStringLiteral("Where shots go");
    folder.acceptLabel = QStringLiteral("Choose");
    folder.directory = true;
    folder.folder = QStringLiteral("/home/someone/Shots Here");
    portal.uris = {QUrl::fromLocalFile("/home/someone/Elsewhere").toString()};
    EXPECT_EQ(TestLoop::run([&] { return FileChooser::choose(folder, chooserBus); }),
              QStringList{"/home/someone/Elsewhere"});
    EXPECT_EQ(portal.title, "Where shots go");
    EXPECT_TRUE(portal.options.value("directory").toBool());
    EXPECT_FALSE(portal.options.value("multiple").toBool());
    EXPECT_EQ(portal.options.value("accept_label").toString(), "Choose");
    // The portal's folder is a NUL-terminated byte string.
    EXPECT_EQ(portal.options.value("current_folder").toByteArray(), QByteArray("/home/someone/Shots Here", 25));
    EXPECT_FALSE(portal.options.contains("filters"));

    FileChooser::Request apps;
    apps.title = QStringLiteral("Add applications");
    apps.multiple = true;
    apps.globs = {QStringLiteral("*.desktop")};
    portal.code = 1;
    EXPECT_EQ(TestLoop::run([&] { return FileChooser::choose(apps, chooserBus); }), std::nullopt);
    EXPECT_TRUE(portal.options.value("multiple").toBool());
    EXPECT_FALSE(portal.options.value("directory").toBool());
    EXPECT_TRUE(portal.options.contains("filters"));
    EXPECT_FALSE(portal.options.contains("current_folder"));

    // Where to save a new file: the portal's save chooser with the proposed name.
    FileChooser::Request save;
    save.title = QStringLiteral("Export Tea");
    save.save = true;
    save.name = QStringLiteral("tea.quillet");
    save.globs = {QStringLiteral("*.quillet")};
    portal.code = 0;
    portal.uris = {QUrl::fromLocalFile("/home/someone/tea.quillet").toString()};
    EXPECT_EQ(TestLoop::run([&] { return FileChooser::choose(save, chooserBus); }),
              QStringList{"/home/someone/tea.quillet"});
    EXPECT_EQ(portal.method, "SaveFile");
    EXPECT_EQ(portal.options.value("current_name").toString(), "tea.quillet");
    EXPECT_FALSE(portal.options.contains("multiple"));
    EXPECT_FALSE(portal.options.contains("directory"));
    EXPECT_EQ(portal.title, "Export Tea");
    // The filter is named by its pattern, not by the title; with a message, by the message, the
    // one text the portal's chooser shows inside.
    const auto filterName = [&portal] {
        const QDBusArgument filters = portal.options.value("filters").value<QDBusArgument>();
        EXPECT_EQ(filters.currentSignature(), "a(sa(us))");
        QString name;
        filters.beginArray();
        filters.beginStructure();
        filters >> name;
        return name;
    };
    EXPECT_EQ(filterName(), "*.quillet");
    save.message = QStringLiteral("Exports the app and its files only.");
    EXPECT_EQ(TestLoop::run([&] { return FileChooser::choose(save, chooserBus); }),
              QStringList{"/home/someone/tea.quillet"});
    EXPECT_EQ(portal.title, "Export Tea");
    EXPECT_EQ(filterName(), "Exports the app and its files only. (*.quillet)");
}

// Without a portal Qt's own dialog asks (the setup sheet's desktop tests answer it); without a
// display either, nothing can ask.
TEST(FileChooserTest, WithoutAPortalOrADisplayNothingIsChosen)
{
    if (TestGui::elsewhereWithoutDisplay())
        return;
    TestBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    FileChooser::Request folder;
    folder.title = QStringLiteral("Where shots go");
    folder.directory = true;
    const QDBusConnection lonely = bus.connect(QStringLiteral("setup-lonely"));
    EXPECT_EQ(TestLoop::run([&] { return FileChooser::choose(folder, lonely); }), std::nullopt);
}

} // namespace merrowby
