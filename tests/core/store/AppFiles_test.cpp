/*
 * Holds the AppFiles functions to their rules on which files an app folder may carry and what
 * becomes of them. The path rule is checked on bare strings. The read tests then build real
 * folders with links, a named pipe and oversized files, and compare the sorted paths that come
 * back. The same map from path to bytes is also merged with inline scripts, hashed, and compared
 * with hashes taken earlier. The last test covers a document whose id disagrees with its folder's
 * name.
 */
#include "core/store/AppFiles.h"
#include "tests/core/store/StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace merrowby {

namespace {

using StoreTestSupport::link;
using StoreTestSupport::put;

// Where a path breaks several rules at once, the order of the checks decides the sentence. '../x'
// gets the top-level one, not the one about '..', and 'scripts//x.sh' is refused for its empty
// segment, not as a subfolder. Extensions are compared without case and the last one counts, so
// logo.PNG passes and icon.png.exe doesn't.
TEST(AppFilesTest, PathRule)
{
    const QString extensions = QStringLiteral("Assets are .png .jpg .jpeg .gif .webp .json .txt .md .csv files");
    const QString outside = QStringLiteral("Files go under scripts/ or assets/ (or are icon.png)");
    const QString depth = QStringLiteral("Use scripts/<name> or assets/<name> (at most one folder inside)");
    // This sentence and the next follow the quoted segment at fault, so they start with its
    // closing quote. An empty segment leaves just the two quotes.
    const QString charset = QStringLiteral("' must be letters, digits, '.', '_', '-' or spaces");
    const QString hidden = QStringLiteral("' isn't allowed in a path (no empty, hidden or '..' segments)");
    struct Case {
        QString path;
        std::optional<QString> problem;
    };
    // The two long names mark the limit of 80 characters: 77 letters and '.sh' make 80 and pass,
    // 78 make 81 and fail with the character sentence. An underscore or dash is fine inside a
    // name, as in 'my file-1_b.txt', but not as its first character. Letters are ASCII ones, so
    // the accented name is refused.
    const Case cases[] = {
        {QStringLiteral("icon.png"), std::nullopt},
        {QStringLiteral("Icon.png"), outside},
        {QStringLiteral("app.json"), outside},
        {QStringLiteral("README.md"), outside},
        {QStringLiteral("../x"), outside},
        {QStringLiteral("scripts"), depth},
        {QStringLiteral("assets/a/b/c.png"), depth},
        {QStringLiteral("assets/icon.png.exe"), extensions},
        {QStringLiteral("assets/noext"), extensions},
        {QStringLiteral("assets/img/logo.PNG"), std::nullopt},
        {QStringLiteral("assets/my file-1_b.txt"), std::nullopt},
        {QStringLiteral("scripts/a/b.sh"), QStringLiteral("Scripts sit directly in scripts/ (no subfolders)")},
        {QStringLiteral("scripts/run"), std::nullopt},
        {QStringLiteral("scripts/RUN.SH"), std::nullopt},
        {QStringLiteral("scripts/run.py"), QStringLiteral("Scripts run as /bin/sh, so they're .sh files")},
        {QStringLiteral("scripts//x.sh"), QStringLiteral("'") + hidden},
        {QStringLiteral("scripts/"), QStringLiteral("'") + hidden},
        {QStringLiteral("assets/.hidden.png"), QStringLiteral("'.hidden.png") + hidden},
        {QStringLiteral("assets/../x.png"), QStringLiteral("'..") + hidden},
        {QStringLiteral("scripts/") + QString(77, u'a') + QStringLiteral(".sh"), std::nullopt},
        {QStringLiteral("scripts/") + QString(78, u'a') + QStringLiteral(".sh"),
         u'\'' + QString(78, u'a') + QStringLiteral(".sh") + charset},
        {QStringLiteral("scripts/_run.sh"), QStringLiteral("'_run.sh") + charset},
        {QStringLiteral("scripts/-run.sh"), QStringLiteral("'-run.sh") + charset},
        {QString::fromUtf8("assets/caf\u00e9.png"), QString::fromUtf8("'caf\u00e9.png") + charset},
        {QStringLiteral("assets/a\\b.png"), QStringLiteral("'a\\b.png") + charset},
    };
    // Both sides turn a missing problem into '(none)', so an unexpected pass or refusal shows as
    // readable text when the comparison fails.
    for (const Case& c : cases)
        EXPECT_EQ(AppFiles::pathProblem(c.path).value_or(QStringLiteral("(none)")).toStdString(),
                  c.problem.value_or(QStringLiteral("(none)")).toStdString())
            << c.path.toStdString();
}

// Scripts written into the document are added under scripts/ and win over a file of the same path;
// the rest of the set is kept.
TEST(AppFilesTest, MergedAddsInlineScripts)
{
    const auto app = JSONValue::parse(QByteArray(R"({"app":"demo","scripts":{"run.sh":"echo hi","odd.sh":7}})"));
    ASSERT_TRUE(app);
    AppFiles::FileSet files{{QStringLiteral("scripts/run.sh"), "old"}, {QStringLiteral("assets/a.png"), "png"}};
    const auto merged = AppFiles::merged(*app, files);
    EXPECT_EQ(merged.value(QStringLiteral("scripts/run.sh")), QByteArray("echo hi"));
    // A script that isn't text still gets its path, with no bytes. value() gives the same empty
    // array for an absent key, so the contains() check below is what proves the entry is there.
    EXPECT_EQ(merged.value(QStringLiteral("scripts/odd.sh")), QByteArray());
    EXPECT_TRUE(merged.contains(QStringLiteral("scripts/odd.sh")));
    EXPECT_EQ(merged.value(QStringLiteral("assets/a.png")), QByteArray("png"));

    // Scripts given as a list instead of an object add nothing.
    const auto noScripts = JSONValue::parse(QByteArray(R"({"scripts":["run.sh"]})"));
    EXPECT_EQ(AppFiles::merged(*noScripts, files), files);
}

TEST(AppFilesTest, ReadsOnlyAcceptableRegularFiles)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString app = temp.filePath(QStringLiteral("app"));
    const QString outside = temp.filePath(QStringLiteral("outside"));
    // Both files outside have names that would be fine inside an app, so finding them in a result
    // means a link was followed.
    put(outside + QStringLiteral("/secret.txt"), "secret");
    put(outside + QStringLiteral("/key.sh"), "secret");

    put(app + QStringLiteral("/icon.png"), "icon");
    // app.json is in the folder but not in the result, because the path rule leaves it out.
    put(app + QStringLiteral("/app.json"), "{}");
    put(app + QStringLiteral("/scripts/run.sh"), "echo");
    put(app + QStringLiteral("/scripts/run.py"), "print()");
    // Scripts may have no subfolder, while assets may have one: img/b.png is read and
    // img/deeper/c.png is not.
    put(app + QStringLiteral("/scripts/sub/deep.sh"), "echo");
    put(app + QStringLiteral("/assets/a.png"), "a");
    put(app + QStringLiteral("/assets/img/b.png"), "b");
    put(app + QStringLiteral("/assets/img/deeper/c.png"), "c");
    put(app + QStringLiteral("/assets/.hidden.png"), "h");
    // The limit is inclusive: one byte over drops the file, exactly maxAsset bytes keeps it.
    put(app + QStringLiteral("/assets/big.txt"), QByteArray(AppFiles::maxAsset + 1, 'x'));
    put(app + QStringLiteral("/assets/limit.txt"), QByteArray(AppFiles::maxAsset, 'x'));
    link(outside + QStringLiteral("/secret.txt"), app + QStringLiteral("/assets/linked.txt"));
    link(outside, app + QStringLiteral("/assets/linkdir"));
    // Opening a named pipe for reading normally blocks until something opens it for writing, so a
    // reader that did this before checking the kind of entry could hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(app + QStringLiteral("/assets/pipe.txt")).constData(), 0600), 0);

    const auto set = AppFiles::read(app);
    // The whole list is compared, in sorted order, so an entry too many fails just like a missing
    // one.
    EXPECT_EQ(set.keys(), (QStringList{QStringLiteral("assets/a.png"), QStringLiteral("assets/img/b.png"),
                                       QStringLiteral("assets/limit.txt"), QStringLiteral("icon.png"),
                                       QStringLiteral("scripts/run.sh")}));
    EXPECT_EQ(set.value(QStringLiteral("assets/img/b.png")), QByteArray("b"));

    // A scripts folder that is a link to somewhere else is not read at all.
    const QString other = temp.filePath(QStringLiteral("other"));
    QDir().mkpath(other);
    link(outside, other + QStringLiteral("/scripts"));
    // Through the link, key.sh would read as scripts/key.sh, so the empty set shows that the
    // folder itself was refused.
    EXPECT_TRUE(AppFiles::read(other).isEmpty());
    EXPECT_FALSE(AppFiles::isDirectory(other + QStringLiteral("/scripts")));
    // Called directly, readFile keeps to the same rule: a link gives nothing even though it leads
    // to a readable file, and so does a folder.
    EXPECT_EQ(AppFiles::readFile(app + QStringLiteral("/assets/linked.txt")), std::nullopt);
    EXPECT_EQ(AppFiles::readFile(app + QStringLiteral("/assets")), std::nullopt);
    // A missing app folder is an empty set, not an error.
    EXPECT_TRUE(AppFiles::read(temp.filePath(QStringLiteral("missing"))).isEmpty());
}

TEST(AppFilesTest, ReadLeavesOutWhatIsNotAPlainSmallFile)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString app = temp.filePath(QStringLiteral("app"));
    const QString outside = temp.filePath(QStringLiteral("outside"));
    put(outside + QStringLiteral("/icon.png"), "theirs");
    put(outside + QStringLiteral("/x.png"), "theirs");
    put(app + QStringLiteral("/assets/keep.txt"), "kept");
    // The icon sits at the top of the folder, not inside assets/, so a link in its place is tried
    // separately.
    link(outside + QStringLiteral("/icon.png"), app + QStringLiteral("/icon.png"));
    QDir().mkpath(app + QStringLiteral("/assets/dir.png"));    // a folder named like a file
    QDir().mkpath(app + QStringLiteral("/scripts/folder.sh")); // scripts' folders are never read
    put(app + QStringLiteral("/assets/img/y.png"), "y");
    link(outside + QStringLiteral("/x.png"), app + QStringLiteral("/assets/img/x.png")); // link one level in
    put(app + QStringLiteral("/scripts/big.sh"), QByteArray(AppFiles::maxAsset + 1, 'x'));
    // The script limit belongs to the parser: the reader keeps anything up to 1 MiB.
    put(app + QStringLiteral("/scripts/large.sh"), QByteArray(AppFiles::maxAsset, 'x'));
    // Without permission bits an ordinary user can't open the file. It is left out and the files
    // beside it are still read.
    put(app + QStringLiteral("/assets/locked.txt"), "locked");
    ::chmod(QFile::encodeName(app + QStringLiteral("/assets/locked.txt")).constData(), 0);

    // Sorted, like the result. When run as root, locked.txt goes in at index 2, between keep.txt
    // and large.sh.
    QStringList expected{QStringLiteral("assets/img/y.png"), QStringLiteral("assets/keep.txt"),
                         QStringLiteral("scripts/large.sh")};
    if (::geteuid() == 0) // root reads a file whatever its mode
        expected.insert(2, QStringLiteral("assets/locked.txt"));
    EXPECT_EQ(AppFiles::read(app).keys(), expected);
}

TEST(AppFilesTest, HashesPinEveryFileButTheIcon)
{
    // FIPS 180-4's one-block example and the empty message.
    EXPECT_EQ(AppFiles::sha256("abc"),
              QLatin1String("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(AppFiles::sha256({}), QLatin1String("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));

    const AppFiles::FileSet files{{QStringLiteral("icon.png"), "icon"},
                                  {QStringLiteral("scripts/a.sh"), "abc"},
                                  {QStringLiteral("assets/b.txt"), "b"}};
    const QMap<QString, QString> pinned = AppFiles::hashes(files);
    // The icon is not among the pinned hashes, so replacing it later doesn't count as a change.
    EXPECT_EQ(pinned.keys(), (QStringList{QStringLiteral("assets/b.txt"), QStringLiteral("scripts/a.sh")}));
    EXPECT_EQ(pinned.value(QStringLiteral("scripts/a.sh")), AppFiles::sha256("abc"));

    struct Case {
        const char* what;
        AppFiles::FileSet files;
        QStringList changed;
    };
    // The script goes in before the asset, so the sorted result can't simply be the order of
    // insertion.
    AppFiles::FileSet added = files;
    added.insert(QStringLiteral("scripts/new.sh"), "x");
    added.insert(QStringLiteral("assets/a.txt"), "x");
    AppFiles::FileSet edited = files;
    // The script differs in its last letter, abc to abd, and so in its hash. The icon changes as
    // well but must not be reported.
    edited.insert(QStringLiteral("scripts/a.sh"), "abd");
    edited.insert(QStringLiteral("icon.png"), "other icon");
    AppFiles::FileSet removed = files;
    // changed() goes by the files present now, so a pinned path that has gone is not reported.
    removed.remove(QStringLiteral("scripts/a.sh"));
    const Case cases[] = {
        {"unchanged", files, {}},
        {"new files, sorted", added, {QStringLiteral("assets/a.txt"), QStringLiteral("scripts/new.sh")}},
        {"an edit, but never the icon", edited, {QStringLiteral("scripts/a.sh")}},
        {"a pinned file gone", removed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AppFiles::changed(c.files, pinned), c.changed);
    }
    // The keys are bare names without scripts/, and the assets and the icon are dropped.
    EXPECT_EQ(AppFiles::scripts(added).keys(), (QStringList{QStringLiteral("a.sh"), QStringLiteral("new.sh")}));
}

// The folder's name decides the id. A document that disagrees comes back with its id set to that
// name and with an error added to its findings.
TEST(AppFilesTest, AsFolderHoldsTheDocumentToItsFolder)
{
    struct Case {
        const char* document;
        const char* message; // none when it passes unchanged
    };
    const Case cases[] = {
        {R"({"app":"groceries","name":"G"})", nullptr},
        {R"({"name":"G"})",
         R"(app.json says it's 'nothing' but it's installed as 'groceries', so it can't run. Set "app" back to "groceries")"},
        {R"({"app":"shopping"})",
         R"(app.json says it's 'shopping' but it's installed as 'groceries', so it can't run. Set "app" back to "groceries")"},
        {R"({"app":7})",
         R"(app.json says it's '7' but it's installed as 'groceries', so it can't run. Set "app" back to "groceries")"},
    };
    // One error and one warning are there beforehand, to show that asFolder adds to the findings
    // and doesn't replace them.
    const Issue earlier(QStringLiteral("name"), QStringLiteral("x"), QStringLiteral("Earlier."));
    const Issue warning(QStringLiteral("w"), QStringLiteral("y"), QStringLiteral("Kept."));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        // The table must hold valid JSON, since the parse result is dereferenced without a check.
        const JSONValue document = *JSONValue::parse(QByteArray(c.document));
        const ValidationResult validation({earlier}, {warning});
        const auto [out, result] = AppFiles::asFolder(QStringLiteral("groceries"), document, validation);
        if (!c.message) {
            EXPECT_EQ(out, document);
            EXPECT_EQ(result, validation);
            continue;
        }
        EXPECT_EQ(out[QStringLiteral("app")], JSONValue("groceries"));
        // Just the id is rewritten. Where the document has no name, both sides are the same
        // missing value.
        EXPECT_EQ(out[QStringLiteral("name")], document[QStringLiteral("name")]);
        EXPECT_FALSE(result.ok);
        // The size is asserted because the checks below index into the list. The mismatch comes
        // after the earlier error.
        ASSERT_EQ(result.errors.size(), 2u);
        EXPECT_EQ(result.errors[0], earlier);
        EXPECT_EQ(result.errors[1].code, QLatin1String("app_id_mismatch"));
        EXPECT_EQ(result.errors[1].path, QLatin1String("app"));
        EXPECT_EQ(result.errors[1].message.toStdString(), c.message);
        EXPECT_EQ(result.warnings, std::vector<Issue>{warning});
    }

    // JSON that is no app object at all is held to the folder too, with the findings it had.
    const Issue notAnObject(QString(), QStringLiteral("wrong_type"), QStringLiteral("Expected an app object."));
    // A list, a string and null have no members to keep, so the result is a new object with the
    // folder's id alone. No mismatch error is added to the finding passed in.
    for (const char* text : {"[1]", "\"x\"", "null"}) {
        SCOPED_TRACE(text);
        const auto [out, result] = AppFiles::asFolder(QStringLiteral("groceries"), *JSONValue::parse(QByteArray(text)),
                                                      ValidationResult({notAnObject}));
        EXPECT_EQ(out, JSONValue(JSONObject{{"app", "groceries"}}));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.errors, std::vector<Issue>{notAnObject});
    }
}

} // namespace
} // namespace merrowby
