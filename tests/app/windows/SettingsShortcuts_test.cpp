// Which apps the Shortcuts tab gives a section, in what order, and under which heading: over a
// real library and store, with an example preview (no store) among the apps.

#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "app/windows/SettingsShortcuts.h"
#include "tests/app/runtime/RuntimeFixture.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

JSONValue document(const QString& id, const QString& members)
{
    return *JSONValue::parse(
        (QStringLiteral(R"({"schema": "merrowby/v0", "permissions": [], "app": ")") + id + QStringLiteral(R"(")")
         + members + QStringLiteral(R"(, "cards": [{"id": "main", "layout": {"column": [{"text": "hi"}]}}]})"))
            .toUtf8());
}

class SettingsShortcutsTest : public RuntimeFixture::StoreFixture {
protected:
    std::unique_ptr<Library> openLibrary()
    {
        auto library =
            std::make_unique<Library>(store, services, LibraryServices{},
                                      Library::Defaults{temp.filePath("config/Merrowby.conf"),
                                                        temp.filePath("config/Former.conf"), temp.filePath("Former")});
        library->reload();
        return library;
    }

    static QStringList ids(const std::vector<RunningApp*>& apps)
    {
        QStringList found;
        for (const RunningApp* app : apps)
            found << app->id();
        return found;
    }
};

TEST_F(SettingsShortcutsTest, OnlyInstalledAppsThatSuggestShortcutsGetASectionInLibraryOrder)
{
    // No app at all: no section, so the tab shows its note under the program's own rows.
    EXPECT_TRUE(ShortcutsSettings::passing(*openLibrary()).empty());

    const QString openKeys = QStringLiteral(R"(, "shortcuts": {"open": {"keys": "mod+shift+k"}})");
    install(document("zeta", QStringLiteral(R"(, "name": "Alpha Zeta")") + openKeys));
    install(document("quiet", QStringLiteral(R"(, "name": "Quiet")")));
    install(document("anon", QStringLiteral(R"(, "name": 7)") + openKeys));
    std::unique_ptr<Library> library = openLibrary();
    // An example that suggests a shortcut but isn't installed.
    std::vector<std::shared_ptr<RunningApp>> apps = library->apps();
    apps.push_back(std::make_shared<RunningApp>(document("example", openKeys), ValidationResult(), JSONObject(),
                                                std::nullopt, RuntimeServices()));
    library->setApps(apps);

    QStringList expected;
    for (const std::shared_ptr<RunningApp>& app : library->apps())
        if (app->id() == "zeta" || app->id() == "anon")
            expected << app->id();
    ASSERT_EQ(expected.size(), 2);
    const std::vector<RunningApp*> passing = ShortcutsSettings::passing(*library);
    EXPECT_EQ(ids(passing), expected);

    // Reversing the library reverses the sections: they follow the library, not the names.
    std::reverse(apps.begin(), apps.end());
    library->setApps(apps);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(ids(ShortcutsSettings::passing(*library)), expected);

    EXPECT_EQ(ShortcutsSettings::heading(*library->app("zeta")), "Alpha Zeta");
    // A name that isn't text: the id heads the section.
    EXPECT_EQ(ShortcutsSettings::heading(*library->app("anon")), "anon");
}

} // namespace
} // namespace merrowby
