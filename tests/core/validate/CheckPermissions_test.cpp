/*
 * Runs small JSON documents through validation and compares what comes back about the permissions
 * list. Expected findings are text lines with severity (E for error, W for warning), path, code
 * and message. Those lines leave out the allowed values a finding may carry, so that list is
 * looked up separately by path and code. Nothing in these documents uses the permissions they
 * declare, which is why unused_permission warnings recur.
 */
#include "core/permissions/Permission.h"
#include "core/validate/CheckPermissions_p.h"
#include "tests/core/validate/DocumentCases.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using DocumentCases::allowedAt;
using DocumentCases::Case;
using DocumentCases::expectCases;
using DocumentCases::validated;

const std::string urlSetting = R"("settings": {"site": {"type": "url", "label": "Site"}})";

// A refused entry isn't reported as unused too: 3, 'notfy' and 'Notify' yield one error apiece,
// while valid entries that nothing uses get a warning.
TEST(CheckPermissionsTest, ListAndEntries)
{
    // In the repeat case three entries give four lines: index 2 gets the duplicate warning and,
    // since it is kept, an unused warning of its own.
    expectCases({
        {R"({"permissions": []})", {}},
        {R"({"permissions": "notify"})",
         {"E permissions | wrong_type | Expected an array of permission strings (may be empty), found string "
          "'notify'"}},
        {R"({"permissions": [3, "notfy", "Notify"]})",
         {"E permissions[0] | wrong_type | Expected text, found number 3",
          "E permissions[1] | unknown_permission | 'notfy' is not a permission. Did you mean 'notify'?",
          // Differs only in case: no suggestion.
          "E permissions[2] | unknown_permission | 'Notify' is not a permission."}},
        // Repeats are warned about and both are kept.
        {R"({"permissions": ["notify", "camera", "notify"]})",
         {"W permissions[2] | duplicate_permission | 'notify' is declared twice",
          "W permissions[0] | unused_permission | 'notify' is never used",
          "W permissions[1] | unused_permission | 'camera' is never used",
          "W permissions[2] | unused_permission | 'notify' is never used"}},
    });
    EXPECT_EQ(allowedAt(validated(R"({"permissions": ["notfy"]})"), "permissions[0]", "unknown_permission"),
              Permission::patterns());
    // No list at all is expected here, which differs from the empty list that an unknown script
    // carries.
    EXPECT_EQ(
        allowedAt(validated(R"({"permissions": ["notify", "notify"]})"), "permissions[1]", "duplicate_permission"),
        std::nullopt);
}

// The permission names a script without its folder: 'script:sync.sh' is met by the carried file
// scripts/sync.sh.
TEST(CheckPermissionsTest, ScriptsMustExist)
{
    const QString script = R"({"permissions": ["script:sync.sh"]})";
    const ValidationResult missing = validated(script);
    EXPECT_EQ(DocumentCases::findings(missing),
              (std::vector<std::string>{
                  "E permissions[0] | unknown_script | 'script:sync.sh' names a script that isn't in \"scripts\".",
                  "W permissions[0] | unused_permission | 'script:sync.sh' is never used"}));
    // With no scripts in the document there is nothing to offer, so the list is present but empty.
    EXPECT_EQ(allowedAt(missing, "permissions[0]", "unknown_script"), QStringList());

    // A carried file is a script too; a near name is suggested.
    const QMap<QString, QByteArray> files{{"scripts/sync.sh", "echo"}};
    // Naming a script in a permission doesn't count as running it, so this warning is expected in
    // both cases below.
    const std::string unusedFile =
        "W files.scripts/sync.sh | unused_script | Script 'sync.sh' is never run by a source "
        "or step";
    expectCases({{script, {unusedFile, "W permissions[0] | unused_permission | 'script:sync.sh' is never used"}},
                 {R"({"permissions": ["script:synk.sh"]})",
                  {"E permissions[0] | unknown_script | 'script:synk.sh' names a script that isn't in \"scripts\". "
                   "Did you mean 'sync.sh'?",
                   unusedFile, "W permissions[0] | unused_permission | 'script:synk.sh' is never used"}}},
                files);
}

// Which setting type will do depends on the permission: net takes a url, files.write is met here
// by a storage setting, and files.read is met by a file setting but not by a storage one.
TEST(CheckPermissionsTest, SettingsThePermissionsName)
{
    const std::string addUrl =
        "' must name a url setting. Add \"settings\": { \"site\": { \"type\": \"url\", \"label\": \"Website\", "
        "\"required\": true } }";
    const std::string addFolder = "' must name a folder setting (or a file setting, for one file its scripts "
                                  "change). Add \"settings\": { \"dest\": { \"type\": \"folder\", \"label\": \"…\" } }";
    // Quotes the permission itself but takes settings as raw JSON, so the second argument must be
    // a whole object.
    const auto with = [](const std::string& permission, const std::string& settings) {
        return QString::fromStdString(R"({"permissions": [")" + permission + R"("], "settings": )" + settings + "}");
    };
    // A default on the url setting is reported at the setting's path, not at the permission that
    // rules it out.
    expectCases({
        {QString::fromStdString(R"({"permissions": ["net:$settings.site"], )" + urlSetting + "}"),
         {"W permissions[0] | unused_permission | 'net:$settings.site' is never used"}},
        {with("net:$settings.site", R"({"site": {"type": "url", "default": "https://a.example"}})"),
         {"E settings.site.default | not_allowed | Setting 'site' is the address 'net:$settings.site' sends to, so "
          "the person types it: remove its default",
          "W permissions[0] | unused_permission | 'net:$settings.site' is never used"}},
        {with("net:$settings.site", R"({"site": {"type": "text"}})"),
         {"E permissions[0] | unknown_setting | 'net:$settings.site" + addUrl,
          "W permissions[0] | unused_permission | 'net:$settings.site' is never used"}},
        {with("files.write:dest", R"({"dest": {"type": "storage"}})"),
         {"W permissions[0] | unused_permission | 'files.write:dest' is never used"}},
        {with("files.read:dest", R"({"dest": {"type": "file"}})"),
         {"W permissions[0] | unused_permission | 'files.read:dest' is never used"}},
        {with("files.read:dest", R"({"dest": {"type": "storage"}})"),
         {"E permissions[0] | unknown_setting | 'files.read:dest" + addFolder,
          "W permissions[0] | unused_permission | 'files.read:dest' is never used"}},
        {with("files.write:dest", R"({})"),
         {"E permissions[0] | unknown_setting | 'files.write:dest" + addFolder,
          "W permissions[0] | unused_permission | 'files.write:dest' is never used"}},
    });

    // The allowed lists name only the settings of the type that would do.
    const ValidationResult net =
        validated(with("net:$settings.x", R"({"b": {"type": "url"}, "a": {"type": "url"}, "f": {"type": "folder"}})"));
    // No setting is called x; the two url settings are offered in sorted order, not as written,
    // and the folder is left out.
    EXPECT_EQ(allowedAt(net, "permissions[0]", "unknown_setting"), (QStringList{"a", "b"}));
    const ValidationResult read = validated(
        with("files.read:dest", R"({"dest": {"type": "storage"}, "f": {"type": "folder"}, "g": {"type": "file"}})"));
    // Here dest exists but has the wrong type, so it isn't offered, and neither is the file
    // setting g.
    EXPECT_EQ(allowedAt(read, "permissions[0]", "unknown_setting"), QStringList{"f"});
}

} // namespace
} // namespace merrowby
