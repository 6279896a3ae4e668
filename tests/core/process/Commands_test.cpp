/*
 * Checks how a JSON step becomes a process request, and how the output of a finished process
 * becomes a value. Refusals are tested through prepare, which starts nothing, while the run
 * helpers drive the whole step on the test loop and launch real programs such as printf and head.
 * The subject carries what decides the outcome: permissions, pinned programs, script hashes,
 * connections, the sandbox setup and the log. A script is therefore written through the fixture's
 * helper, which updates the subject, before the step that uses it runs.
 */
#include "core/grants/Grants.h"
#include "core/process/Commands.h"
#include "core/process/Sandbox.h"
#include "tests/core/TestText.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/process/TestSandbox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace merrowby {

namespace {

// Compares values as encoded JSON, so a string result keeps its quotes: plain text appears as
// "\"plain text\"".
std::string text(const JSONValue& value)
{
    return value.encoded().toStdString();
}

// The text must be valid JSON, as the parse result is dereferenced unchecked.
JSONValue json(const char* text)
{
    return *JSONValue::parse(QByteArray(text));
}

// Fixes the locale and time zone so that results don't depend on the machine. Without roots, a
// binding such as $settings.folder has nothing to resolve to.
Scope scope(JSONObject roots = {})
{
    return Scope(std::move(roots), QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
}

struct CommandsTest : ::testing::Test {
    // Not under /tmp, which the sandbox replaces with an empty folder of its own.
    QTemporaryDir dir{QStringLiteral("/var/tmp/merrowby-commands-XXXXXX")};
    // Declared after dir because its initialiser reads dir's path. The tests hand it to prepare
    // and run, and app() puts the same path in the sandbox setup.
    QString scripts = dir.path() + QStringLiteral("/scripts");

    void SetUp() override
    {
        TestLoop::ensureApp();
        QDir().mkpath(scripts);
    }

    // An app that declares and was granted these, with programs pinned where they lie now.
    GrantSubject app(const QStringList& permissions, bool trusted = true,
                     SandboxBackend backend = SandboxBackend::Unavailable)
    {
        // The list is passed twice, once as what the app declares and once as what it was granted,
        // so no test here depends on a difference between the two.
        GrantSubject subject(QStringLiteral("demo"), permissions, permissions,
                             EventLog(dir.path() + QStringLiteral("/events")), Origin::user());
        for (const char* program : {"head", "printf", "cat", "git", "find", "ls", "python3.11"})
            subject.binaries.insert(program, PinnedBinary{QStringLiteral("/usr/bin/") + program, 0});
        auto setup = std::make_shared<SandboxSetup>();
        // The captured backend lives in the closure and not in the coroutine's frame, so the
        // closure has to outlive the task it returns.
        setup->choice =
            std::make_shared<SandboxChoice>([backend]() -> QCoro::Task<SandboxBackend> { co_return backend; });
        // By default the app is trusted and no sandbox is available, which lets steps run
        // directly. An untrusted app needs a real backend passed in, or its steps are refused.
        setup->trusted = trusted;
        setup->home = QDir::homePath();
        setup->tmp = dir.path() + QStringLiteral("/tmp");
        setup->scripts = scripts;
        subject.sandbox = setup;
        return subject;
    }

    // Writes the script and records the SHA-256 of its text in the subject under "scripts/" and
    // the name. Calling it again with the same name replaces both, so a test can change a script
    // without leaving an outdated hash behind.
    QString script(const QString& name, const QByteArray& text, GrantSubject& subject)
    {
        QFile file(scripts + '/' + name);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        subject.files.insert(QStringLiteral("scripts/") + name,
                             QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()));
        // The file is closed, and its buffered text written out, when the local QFile is destroyed
        // on return, so the script is complete before a step runs it.
        return file.fileName();
    }

    // Returns the message of the refusal, or "(prepared)" when there was none, so one table can
    // hold accepted and refused steps. Nothing is started in either case.
    QString refusal(const JSONValue& entry, const GrantSubject& subject, const Scope& s = scope())
    {
        try {
            Commands::prepare(entry, s, subject, scripts);
        } catch (const Error& error) {
            return error.message;
        }
        return QStringLiteral("(prepared)");
    }

    JSONValue run(const JSONValue& entry, const GrantSubject& subject, const Scope& s = scope())
    {
        // The lambda captures by reference, which is fine because the loop hands back the finished
        // value, not a pending task, while the arguments are still alive.
        return TestLoop::run([&] { return Commands::run(entry, s, subject, scripts); });
    }

    QString runFailure(const JSONValue& entry, const GrantSubject& subject)
    {
        try {
            run(entry, subject);
        } catch (const Error& error) {
            return error.message;
        }
        // Distinguishes a step that succeeded from one that failed, since an unexpected success
        // would otherwise go unnoticed.
        return QStringLiteral("(ran)");
    }
};

} // namespace

TEST(CommandsGuardTest, OnlyPlainDecimalNumbersPassAsBoundArguments)
{
    struct Case {
        const char* text;
        bool number;
    };
    // Every text starts with '-', as that is where a number and an option can be confused. "-.5"
    // and "-2." pass with digits on one side of the point. Infinity, nan and hexadecimal forms are
    // refused although common number parsers accept them, and "-1e999" is refused because it
    // overflows a double.
    for (const Case& c : {Case{"-3", true}, Case{"-0.5", true}, Case{"-1e3", true}, Case{"-.5", true},
                          Case{"-2.", true}, Case{"-inf", false}, Case{"-infinity", false}, Case{"-nan", false},
                          Case{"-0x10", false}, Case{"-0x1p3", false}, Case{"-1e999", false}, Case{"-", false},
                          Case{"-1e", false}, Case{"- 1", false}, Case{"-R", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Commands::isNegativeNumber(c.text), c.number);
    }
}

TEST_F(CommandsTest, BoundArgumentsThatWouldBeOptionsAreRefused)
{
    const GrantSubject subject = app({"cli:ls", "cli:find", "cli:git"});
    // Each root is a value that a binding can bring in. The process id is given as a double, the
    // way JSON numbers arrive, and must still be recognised as a whole number.
    const Scope s = scope({{"dir", "-R"},
                           {"x", "-rf"},
                           {"n", "-3"},
                           {"neg", "-inf"},
                           {"hex", "-0x1p3"},
                           {"del", "-delete"},
                           {"loop", "submodule FOREACH x"},
                           {"pid", double(::getpid())}});
    const QString refused = " would read it as an option. Merrowby refused to run it.";
    const QString hint = " Put a literal \"--\" before bound arguments in args, or keep options literal";
    struct Case {
        const char* entry;
        QString answer;
    };
    // Arguments are counted from 1, so in ["-l", "$dir"] the binding is argument 2. A "--" before
    // it is enough for ls but not for find. "--name={$x}" passes because literal text already
    // fixes which option it is, while "-{$x}" would turn "-rf" into "--rf". FOREACH is caught in
    // any case when bound, yet the same word written literally is accepted.
    const Case cases[] = {
        {R"({"cli": "ls", "args": ["-l", "$dir"]})",
         "Argument 2 comes from a binding and starts with '-', so ls" + refused + hint},
        {R"({"cli": "ls", "args": ["-l", "--", "$dir"]})", "(prepared)"},
        {R"({"cli": "find", "args": [".", "--", "$del"]})",
         "Argument 3 comes from a binding and starts with '-', so find" + refused + " Keep find's options literal"},
        {R"({"cli": "ls", "args": ["$n"]})", "(prepared)"},
        {R"({"cli": "ls", "args": ["$neg"]})",
         "Argument 1 comes from a binding and starts with '-', so ls" + refused + hint},
        {R"({"cli": "ls", "args": ["$hex"]})",
         "Argument 1 comes from a binding and starts with '-', so ls" + refused + hint},
        {R"({"cli": "ls", "args": ["--name={$x}"]})", "(prepared)"},
        {R"({"cli": "ls", "args": ["-{$x}"]})",
         "Argument 1 comes from a binding and starts with '-', so ls" + refused + hint},
        {R"({"cli": "git", "args": ["$loop"]})",
         "Argument 1 comes from a binding and contains 'foreach', which would make git run a command. Merrowby "
         "refused to run it"},
        {R"({"cli": "git", "args": ["submodule", "foreach", "x"]})", "(prepared)"},
        {R"({"cli": "ls", "args": ["$pid"]})",
         QString::number(::getpid())
             + " is Merrowby's own process, which apps can't target. Leave $MERROWBY_PID out of process lists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(refusal(json(c.entry), subject, s), c.answer);
    }
}

TEST_F(CommandsTest, ProgramsAreArgvOnlyPinnedAndNeverShells)
{
    // The grant for sh is deliberate: it shows that a permission doesn't lift the ban on shells.
    // Likewise python3.11 is both granted and pinned, and is refused for its -c argument.
    GrantSubject subject = app({"cli:sh", "cli:python3.11", "cli:ls"});
    EXPECT_EQ(refusal(json(R"({"cli": "sh", "args": ["-c", "id"]})"), subject),
              "'sh' runs arbitrary command strings, which apps can't do. Merrowby refused to run it");
    EXPECT_EQ(refusal(json(R"x({"cli": "python3.11", "args": ["-c", "print(1)"]})x"), subject),
              "'python3.11 -c' runs inline code. Merrowby refused to run it");
    // A program that has moved from where it was pinned is refused by the program check.
    subject.binaries[QStringLiteral("ls")] = PinnedBinary{QStringLiteral("/nowhere/ls"), 0};
    EXPECT_THROW(Commands::prepare(json(R"({"cli": "ls"})"), scope(), subject, scripts), GrantDenied);
    EXPECT_EQ(refusal(json(R"({"args": []})"), subject), "Not a cli or script step");
}

TEST_F(CommandsTest, EnvironmentIsStatedWholeAndDangerousNamesAreRefused)
{
    const GrantSubject subject = app({"cli:ls"});
    struct Case {
        const char* env;
        QString answer;
    };
    const QString tail = " can make the command run other code, so apps can't set it. Remove it from \"env\"";
    // The lower-case "path" shows that names are compared without regard to case. Names starting
    // with GIT_ aren't refused as a group: GIT_DIR is, GIT_AUTHOR_NAME isn't.
    for (const Case& c : {Case{R"({"path": "/tmp"})", "The env var path" + tail},
                          Case{R"({"GIT_DIR": "/x"})", "The env var GIT_DIR" + tail},
                          Case{R"({"LD_PRELOAD": "/x.so"})", "The env var LD_PRELOAD" + tail},
                          Case{R"({"GIT_AUTHOR_NAME": "me", "N": 5})", "(prepared)"}}) {
        SCOPED_TRACE(c.env);
        EXPECT_EQ(refusal(JSONValue{{"cli", "ls"}, {"env", json(c.env)}}, subject), c.answer);
    }
    const ProcessRequest request = Commands::prepare(
        json(R"({"cli": "ls", "env": {"GIT_AUTHOR_NAME": "me", "N": 5, "LANG": "C"}, "timeout": 900})"), scope(),
        subject, scripts);
    // Compares the complete list of names, so a variable that leaked in from the test's own
    // environment would fail here. Three names come from the step and the rest are added by
    // prepare.
    EXPECT_EQ(request.env.keys(),
              (QStringList{"GIT_AUTHOR_NAME", "HOME", "LANG", "MERROWBY_PID", "PATH", "PELLINOR_PID"}));
    EXPECT_EQ(request.env["LANG"], "C");
    // The step asks for 900 and gets the upper limit of 600. A step without a timeout gets 30, as
    // checked below.
    EXPECT_EQ(request.timeout, 600);
    EXPECT_EQ(request.cwd, QDir::homePath());
    EXPECT_EQ(Commands::prepare(json(R"({"cli": "ls", "cwd": "~/x"})"), scope(), subject, scripts).timeout, 30);
    EXPECT_EQ(Commands::prepare(json(R"({"cli": "ls", "cwd": "~/x"})"), scope(), subject, scripts).cwd,
              QDir::homePath() + "/x");
    // An empty binding is an error here and doesn't fall back to the home folder, which is what a
    // step without any cwd gets.
    EXPECT_EQ(refusal(json(R"({"cli": "ls", "cwd": "$settings.folder"})"), subject),
              "The working folder '$settings.folder' is empty: set it up in the app's settings first");
}

TEST_F(CommandsTest, ScriptsAreBareNamesOfTheScriptsFolderRunBySh)
{
    // All three names are granted, so the results below come from how names are resolved and not
    // from a lacking permission.
    GrantSubject subject = app({"script:../x.sh", "script:..", "script:run.sh"});
    const QString file = script(QStringLiteral("x.sh"), "echo hi\n", subject);
    const ProcessRequest request =
        Commands::prepare(json(R"({"script": "../x.sh", "args": ["a"]})"), scope(), subject, scripts);
    EXPECT_EQ(request.executable, "/bin/sh");
    // The "../" is dropped and the file is looked up inside the scripts folder. Its path is sh's
    // first argument, with the step's own arguments after it.
    EXPECT_EQ(request.args, (QStringList{file, "a"}));
    EXPECT_EQ(refusal(json(R"({"script": ".."})"), subject), "Script '..' is missing");
    // other.sh has no permission. run.sh on the next line has one, but was neither written nor
    // recorded in the subject.
    EXPECT_THROW(Commands::prepare(json(R"({"script": "other.sh"})"), scope(), subject, scripts), GrantDenied);
    EXPECT_THROW(Commands::prepare(json(R"({"script": "run.sh"})"), scope(), subject, scripts), GrantDenied);
    // The same step fails differently without a scripts folder, so that is noticed before the
    // check that denied it above. The try block is needed to read the message, and ADD_FAILURE
    // reports a call that didn't throw.
    try {
        Commands::prepare(json(R"({"script": "run.sh"})"), scope(), subject, std::nullopt);
        ADD_FAILURE();
    } catch (const ProcessFailure& failure) {
        EXPECT_EQ(failure.message, "This app has no scripts folder");
    }
}

TEST_F(CommandsTest, OutputBecomesTheValueAndACutOutputIsNeverAWholeResult)
{
    GrantSubject subject = app({"cli:head", "cli:printf"});
    // Output that parses as JSON becomes that value, and select then walks into it: a, then b,
    // leaves the array.
    EXPECT_EQ(text(run(json(R"({"cli": "printf", "args": ["{\"a\": {\"b\": [1, 2]} }"], "select": "a.b"})"), subject)),
              "[1,2]");
    // Output that isn't JSON becomes a string with the space around it trimmed.
    EXPECT_EQ(text(run(json(R"({"cli": "printf", "args": [" plain text \n"]})"), subject)), "\"plain text\"");
    // Blank lines are dropped and the others trimmed, so "a", "" and " b " give two entries. The
    // next case shows that a lone carriage return ends a line too.
    EXPECT_EQ(text(run(json(R"({"cli": "printf", "args": ["a\n\n b \n"], "parse": "lines"})"), subject)),
              R"(["a","b"])");
    EXPECT_EQ(text(run(json(R"({"cli": "printf", "args": ["a\rb"], "parse": "lines"})"), subject)), R"(["a","b"])");
    // A command's news feed reads as a fetched one does.
    EXPECT_EQ(
        text(run(json(R"({"cli": "printf", "args": ["<rss><channel><item><title>A</title></item></channel></rss>"],
                                 "parse": "feed"})"),
                 subject)),
        R"([{"date":null,"id":"","link":"","summary":"","title":"A"}])");

    const QString cut = "head wrote more than 2 MiB to its output, which is more than Merrowby reads. Its result was "
                        "cut off, so it can't be read as a whole";
    // Asks for 2 * 1024 * 1024 + 1 bytes, one more than the limit, so the smallest possible excess
    // is already refused.
    EXPECT_EQ(runFailure(json(R"({"cli": "head", "args": ["-c", "2097153", "/dev/zero"]})"), subject), cut);
    // Read as plain text, the same output is accepted in its cut form. The variable hides the
    // text() helper for the rest of this test.
    const JSONValue text =
        run(json(R"({"cli": "head", "args": ["-c", "2097153", "/dev/zero"], "parse": "text"})"), subject);
    EXPECT_EQ(text.stringValue()->size(), 2097152);
    const std::vector<JSONValue> logged = subject.log->read(QDateTime::currentDateTime());
    // Two runs were cut but one event is expected: the refused run reports through its error, and
    // the accepted one through the log.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["type"], JSONValue("command.output_cut"));
    EXPECT_EQ(logged[0]["name"], JSONValue("head"));
}

// A feed read from its first 2 MiB gives the items completed before the cut, as any feed that
// breaks off does.
TEST(CommandsOutput, ACutFeedGivesTheItemsBeforeTheCut)
{
    ProcessOutput output;
    output.truncated = true;
    output.out = "<rss><channel><item><title>A</title></item><item><title>B</title></item><item><description>";
    // Pads the output to exactly 2 MiB, so it ends inside the third item's description. That item
    // is never closed and must not appear in the result.
    output.out += QByteArray(2 * 1024 * 1024 - output.out.size(), 'x');
    EXPECT_EQ(Commands::parseOutput(output, QStringLiteral("feed"), QStringLiteral("news")).encoded(),
              R"([{"date":null,"id":"","link":"","summary":"","title":"A"},)"
              R"({"date":null,"id":"","link":"","summary":"","title":"B"}])");
    // A cut JSON document would read as something it isn't.
    output.out = "[1, 2, 3";
    // The truncated flag is still set from above, and no parse mode is given.
    EXPECT_THROW(Commands::parseOutput(output, std::nullopt, QStringLiteral("news")), ProcessFailure);
}

TEST_F(CommandsTest, ConnectionKeysReachTheProgramAndAreMaskedInFailures)
{
    GrantSubject subject = app({"script:leak.sh"});
    subject.connections = {QStringLiteral("github")};
    // Knows one key, for github, and answers nullopt for any other name.
    subject.secrets = SecretReader{[](const QString& name) -> std::optional<QString> {
                                       if (name == QLatin1String("github"))
                                           return QStringLiteral("ghp_secretvalue");
                                       return std::nullopt;
                                   },
                                   [](const QString&) { return true; }};
    // Prints the key to both streams so that each way out is covered. The exit status is CODE when
    // the step sets it and 0 otherwise, so one script serves the failing and the succeeding run.
    script(QStringLiteral("leak.sh"), "echo \"$TOKEN\" >&2; printf '%s' \"$TOKEN\"; exit ${CODE:-0}\n", subject);
    EXPECT_EQ(runFailure(json(R"({"script": "leak.sh", "env": {"TOKEN": "connection:github", "CODE": "1"}})"), subject),
              "sh exited with status 1: ••••");
    // The key is masked in a successful result as well, not just in the failure message built from
    // the error stream.
    EXPECT_EQ(run(json(R"({"script": "leak.sh", "env": {"TOKEN": "connection:github"}, "parse": "text"})"), subject),
              JSONValue("••••"));
}

// The steps of an app that isn't trusted run inside bubblewrap: their output comes back, and
// what the sandbox blocks is explained.
TEST_F(CommandsTest, AnUntrustedAppsStepsRunInsideTheSandbox)
{
    REQUIRE_SANDBOX_NETWORK();
    GrantSubject subject = app({"cli:printf", "script:write.sh"}, false, SandboxBackend::Bubblewrap);
    EXPECT_EQ(text(run(json(R"({"cli": "printf", "args": ["inside"]})"), subject)), "\"inside\"");
    // Writes and reads back within a single run, which proves that $TMPDIR is writable inside the
    // container.
    script(QStringLiteral("write.sh"), "printf ok > \"$TMPDIR/mine\" && cat \"$TMPDIR/mine\"\n", subject);
    EXPECT_EQ(text(run(json(R"({"script": "write.sh"})"), subject)), "\"ok\"");
    // Replaces the script under the same name, and the helper renews its hash. /usr is part of the
    // read-only root, so the shell's redirection fails, and the answer has to name the path that
    // was blocked.
    script(QStringLiteral("write.sh"), "echo x > /usr/blocked-by-step\n", subject);
    EXPECT_EQ(runFailure(json(R"({"script": "write.sh"})"), subject),
              "Merrowby blocked writing /usr/blocked-by-step. Apps write only to $TMPDIR, caches and folders the "
              "user picked for a \"files.write:<setting>\" permission. Write there, or the user can turn on Trusted "
              "in the app's \u22ef menu");
}

TEST_F(CommandsTest, AnUnsandboxedAppIsRefusedWithTheSandboxSentence)
{
    // The backend stays at its default, Unavailable. An untrusted app's step must then be refused
    // and not run without a sandbox, though printf is granted and pinned.
    const GrantSubject subject = app({"cli:printf"}, false);
    EXPECT_EQ(runFailure(json(R"({"cli": "printf", "args": ["x"]})"), subject), Sandbox::unavailableMessage());
}

} // namespace merrowby
