/*
 * Checks the steps that work on files: saving, listing, renaming, moving, inspecting and picking.
 * A group of cases shares one Folders value, the settings and permissions the imaginary document
 * declares, and runCases copies it into a new CheckContext for each case before StepCases compares
 * the outcome. A case holds the step's JSON, the expected errors and the permission uses the
 * checker should record, written as permission@path. The same step can therefore pass or fail
 * depending on its group's Folders.
 */
#include "core/validate/CheckFileSteps_p.h"
#include "core/validate/CheckSteps_p.h"
#include "tests/core/validate/StepCases.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;

using StepCases::Case;

// Settings and permissions a document declares, for one group of cases.
struct Folders {
    // Setting name to setting type. The type decides where a setting may be used: files.save
    // accepts "folder" and "storage", files.list and files.move only "folder".
    QMap<QString, QString> settings;
    // Written as in a document, for example "files.write:inbox": the permission, a colon, then the
    // name of the setting it covers.
    QStringList permissions;
};

// Runs every case against the same declarations. Errors and recorded uses pile up in a context, so
// each case gets its own and none can see the findings of the one before.
void runCases(const Folders& folders, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        CheckContext context;
        context.declared.settingTypes = folders.settings;
        // Each text must be one that Permission::parse accepts, since its result is dereferenced
        // at once.
        for (const QString& text : folders.permissions)
            context.permissions.push_back({*Permission::parse(text), QStringLiteral("permissions")});
        StepCases::expectCase(context, c);
    }
}

// The save and rename messages share their rules but differ in the example name and in where the
// file ends up, so each step kind has its own text.
const QString saveName = "'name' is a plain file name like \"shot-{$now}.png\": no '/', '..', '~' or leading '.'. The "
                         "file always goes into the chosen folder";
const QString renameName = "'name' is a plain file name like \"Invoice {$index}.pdf\": no '/', '..', '~' or leading "
                           "'.'. The file stays in its folder";

TEST(CheckFileStepsTest, SaveAndList)
{
    const Folders folders{{{"done", "folder"}, {"bucket", "storage"}, {"doc", "file"}, {"inbox", "folder"}},
                          {"files.write:inbox"}};
    // The message ends after this sentence because the document already has settings to choose
    // from. The advice to add one belongs to the group without settings at the end of this test.
    const QString notFolder =
        "'to' must be a folder or storage setting like \"$settings.bucket\" (the user picks where "
        "files go).";
    // Folder and storage settings in alphabetical order. The setting "doc" is left out because its
    // type is "file", and naming it as the target is an error below.
    const QStringList saveAllowed{"$settings.bucket", "$settings.done", "$settings.inbox"};
    // A use is recorded at the key that names the folder, such as s.files.save.to. Listing "done",
    // which has no declared permission, records files.read, but listing "inbox" records
    // files.write because that is the permission declared for it. The storage setting is offered
    // for saving and not for listing. One bad step can give several findings: an unknown key,
    // missing data, a bad name and a target of the wrong type are all reported together.
    runCases(folders,
             {
                 {R"({"files.save": {"data": "$now", "to": "$settings.bucket", "name": "shot-{$now}.png"}, "as": "f"})",
                  {},
                  {"files.write:bucket@s.files.save.to"}},
                 {R"({"files.save": {"data": "x", "to": "$settings.doc", "name": "$now"}})",
                  {{"s.files.save.to", "invalid_folder", notFolder, saveAllowed}}},
                 {R"({"files.save": {"to": 3, "name": "../up.txt", "mode": 1}})",
                  {{"s.files.save.mode", "unknown_key", "Unknown key 'mode' in files.save.",
                    QStringList{"data", "to", "name"}},
                   {"s.files.save.data", "missing_key", "Files.save needs 'data'"},
                   {"s.files.save.name", "invalid_file_name", saveName},
                   {"s.files.save.to", "wrong_type", "Expected text, found number 3"}}},
                 {R"({"files.save": "x"})",
                  {{"s.files.save", "wrong_type",
                    "Expected { \"data\": \"$img\", \"to\": \"$settings.folder\", \"name\": \"shot-{$now}.png\" }, "
                    "found string 'x'"}}},
                 // A pipe or a second path component is no reference to the folder.
                 {R"({"files.list": "$settings.done|upper"})",
                  {{"s.files.list", "invalid_folder",
                    "files.list takes a folder setting like \"$settings.done\" (the person picks the folder).",
                    QStringList{"$settings.done", "$settings.inbox"}}}},
                 {R"({"files.list": "$settings.done.sub"})",
                  {{"s.files.list", "invalid_folder",
                    "files.list takes a folder setting like \"$settings.done\" (the person picks the folder).",
                    QStringList{"$settings.done", "$settings.inbox"}}}},
                 {R"({"files.list": "$settings.done"})", {}, {"files.read:done@s.files.list"}},
                 {R"({"files.list": "$settings.inbox"})", {}, {"files.write:inbox@s.files.list"}},
                 {R"({"files.keep": "$now"})", {}},
             });
    // Without folder or storage settings the message offers one.
    runCases({},
             {{R"({"files.save": {"data": "x", "to": "/tmp", "name": "a.txt"}})",
               {{"s.files.save.to", "invalid_folder",
                 "'to' must be a folder or storage setting like \"$settings.dest\" (the user picks where files go). "
                 "Add \"settings\": { \"dest\": { \"type\": \"folder\", \"label\": \"Save to\" } }, or { \"type\": "
                 "\"storage\", … } to let the user pick a folder or an S3-compatible bucket",
                 QStringList{}}}}});
}

TEST(CheckFileStepsTest, FileNames)
{
    // The flag says whether the name passes. The text goes through two layers of escapes:
    // a\\\\b.pdf here is a\\b.pdf in the JSON and a\b.pdf once parsed, so it tests a single
    // backslash. Two dots are refused even in the middle of a name, as in x..y, and a slash is
    // refused after a binding too. A name that is only a binding passes, and so does an empty one.
    const std::vector<std::pair<const char*, bool>> names{
        {"a/b.pdf", false},  {"a\\\\b.pdf", false},        {"x..y", false}, {".hidden", false},   {"~me", false},
        {"{$now}/x", false}, {"Invoice {$now}.pdf", true}, {"$now", true},  {"report.pdf", true}, {"", true},
    };
    for (const auto& [name, passes] : names) {
        // For the name x..y this gives {"files.rename": {"file": "$now", "name": "x..y"}}.
        const std::string step = std::string(R"({"files.rename": {"file": "$now", "name": ")") + name + R"("}})";
        std::vector<Expected> expected;
        if (!passes)
            expected.push_back({"s.files.rename.name", "invalid_file_name", renameName});
        // The permission use is expected for refused names as well: a bad name does not stop the
        // checker from recording which folder the step needs.
        runCases({{{"inbox", "folder"}}, {"files.write:inbox"}},
                 {{step.c_str(), expected, {"files.write:inbox@s.files.rename"}}});
    }
}

TEST(CheckFileStepsTest, InfoRenameAndMoveUseTheDeclaredFolders)
{
    // Two writable folders and one that can only be read, so the three steps below pick different
    // subsets. The permissions are deliberately not alphabetical: uses are expected in the order
    // declared here.
    const Folders two{{{"done", "folder"}, {"inbox", "folder"}, {"old", "folder"}},
                      {"files.write:inbox", "files.read:old", "files.write:done"}};
    // The file is a binding, so its folder isn't known and every declared folder that could hold
    // it is recorded. Inspecting counts all three folders, renaming only the two with files.write.
    // A move records its target first, at the "to" key, then the other writable folders as
    // possible sources: with "done" as the target only "inbox" is left, because "old" is
    // read-only.
    runCases(two,
             {
                 {R"({"files.info": "$now"})",
                  {},
                  {"files.write:inbox@s.files.info", "files.read:old@s.files.info", "files.write:done@s.files.info"}},
                 {R"({"files.rename": {"file": "$now", "name": "b"}})",
                  {},
                  {"files.write:inbox@s.files.rename", "files.write:done@s.files.rename"}},
                 {R"({"files.move": {"file": "$now", "to": "$settings.done"}})",
                  {},
                  {"files.write:done@s.files.move.to", "files.write:inbox@s.files.move"}},
                 // No folder setting named: every writable folder is a source.
                 {R"({"files.move": {"file": "$now", "to": "/tmp"}})",
                  {{"s.files.move.to", "invalid_folder",
                    "files.move takes a folder setting like \"$settings.done\" (the person picks the folder).",
                    QStringList{"$settings.done", "$settings.inbox", "$settings.old"}}},
                  {"files.write:inbox@s.files.move", "files.write:done@s.files.move"}},
             });
    // The only writable folder is also the target of the moves below, which leaves none to take
    // the file from.
    const Folders onlyDone{{{"done", "folder"}, {"inbox", "folder"}, {"old", "folder"}}, {"files.write:done"}};
    // The allowed values name the write permission for each folder setting except the target. In
    // the second case the missing file and the unknown key are reported besides the permission, so
    // one problem does not hide another.
    runCases(onlyDone,
             {
                 {R"({"files.move": {"file": "$now", "to": "$settings.done"}})",
                  {{"s.files.move", "missing_permission",
                    "files.move takes a file out of a folder the person chose, so the app also needs 'files.write' "
                    "for the folder it comes from",
                    QStringList{"files.write:inbox", "files.write:old"}}},
                  {"files.write:done@s.files.move.to"}},
                 {R"({"files.move": {"to": "$settings.done", "qqq": 1}})",
                  {{"s.files.move.qqq", "unknown_key", "Unknown key 'qqq' in files.move.", QStringList{"file", "to"}},
                   {"s.files.move.file", "missing_key", "A files.move step needs 'file'"},
                   {"s.files.move", "missing_permission",
                    "files.move takes a file out of a folder the person chose, so the app also needs 'files.write' "
                    "for the folder it comes from",
                    QStringList{"files.write:inbox", "files.write:old"}}},
                  {"files.write:done@s.files.move.to"}},
             });
    // A read permission is not enough to rename. Only files.write:inbox is offered, as the storage
    // setting is no folder a file could be renamed in.
    runCases({{{"inbox", "folder"}, {"b", "storage"}}, {"files.read:inbox"}},
             {{R"({"files.rename": {"file": "$now"}})",
               {{"s.files.rename.name", "missing_key", "A files.rename step needs 'name'"},
                {"s.files.rename", "missing_permission",
                 "files.rename changes a file in a folder the person chose, so the app needs 'files.write:<folder "
                 "setting>' for it",
                 QStringList{"files.write:inbox"}}}}});
}

TEST(CheckFileStepsTest, PickerAccepts)
{
    // The kinds come first, spelled as they must be written; the last two entries are not literal
    // values but describe the forms an extension and a type identifier take.
    const QStringList allowed{"image", "video", "audio",   "pdf",    "text",
                              "json",  "csv",   "archive", ".<ext>", "<type identifier like public.json>"};
    // Wraps the refused entry in quotes at the front of the fixed message, so each case only has
    // to name the entry.
    const auto notEntry = [](const char* entry) {
        return "'" + QString::fromUtf8(entry)
               + "' isn't a kind (image, video, audio, pdf, text, json, csv, archive), an extension like \".heic\" or "
                 "a type identifier like \"public.json\"";
    };
    // The first case sits on the edges that still pass: max 100, max_mb 0.01 and an extension of
    // 16 characters after the dot. The others go just past them with 17 characters, max 0 and 101,
    // max_mb 0.001 and 10241. Kinds are case-sensitive, so "Image" fails, and an extension has a
    // single dot, so ".tar.gz" fails. Unless multiple is true, max gets a second finding besides
    // its range, and "yes" does not count as true.
    runCases(
        {},
        {
            {R"({"files.pick": {"accept": [".heic", "public.json", "image", ".ABCdef0123456789"], "multiple": true, "max": 100, "max_mb": 0.01}, "as": "p"})",
             {}},
            {R"({"files.pick": {"accept": ["Image", ".tar.gz", "publicjson", ".abcdefghijklmnopq", 4]}})",
             {{"s.files.pick.accept[0]", "invalid_value", notEntry("Image"), allowed},
              {"s.files.pick.accept[1]", "invalid_value", notEntry(".tar.gz"), allowed},
              {"s.files.pick.accept[2]", "invalid_value", notEntry("publicjson"), allowed},
              {"s.files.pick.accept[3]", "invalid_value", notEntry(".abcdefghijklmnopq"), allowed},
              {"s.files.pick.accept[4]", "wrong_type", "Expected text, found number 4"}}},
            {R"({"files.pick": {"accept": [], "max": 0, "max_mb": 10241, "prompt": "$nope"}})",
             {{"s.files.pick.accept", "invalid_value",
               "'accept' lists at least one kind, extension or type. Leave it out to take any file", allowed},
              {"s.files.pick.max", "out_of_range", "0 is too small; the minimum is 1"},
              {"s.files.pick.max", "not_for_this_kind",
               "'max' caps how many files come at once, so it goes with \"multiple\": true"},
              {"s.files.pick.max_mb", "out_of_range", "10241 is too large; the maximum is 10240"},
              {"s.files.pick.prompt", "unknown_root",
               "'$nope' is not a state key, step result or built-in root. Declare it under \"state\", or fill "
               "it with a source.",
               QStringList{"$now"}}}},
            {R"({"files.pick": {"accept": "image", "multiple": "yes", "max": 101, "max_mb": 0.001}})",
             {{"s.files.pick.accept", "wrong_type",
               "Expected a list like [\"image\", \".heic\"], found string 'image'"},
              {"s.files.pick.multiple", "wrong_type", "Expected true or false, found string 'yes'"},
              {"s.files.pick.max", "out_of_range", "101 is too large; the maximum is 100"},
              {"s.files.pick.max", "not_for_this_kind",
               "'max' caps how many files come at once, so it goes with \"multiple\": true"},
              {"s.files.pick.max_mb", "out_of_range", "0.001 is too small; the minimum is 0.01"}}},
        });
}

} // namespace
} // namespace merrowby
