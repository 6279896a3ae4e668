/*
 * Checks, rule by rule, the Seatbelt profile that Sandbox::profile writes for a policy, and the
 * sandbox-exec request built around it. Only text and request fields are compared and nothing is
 * run, so no sandbox is needed. The order of the rules is part of what is tested, since Seatbelt
 * lets the last matching rule win.
 */
#include "core/process/Sandbox.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// These filters end the rule that allows writing in every profile, even when a policy names no
// writable folder.
const QString devices = QStringLiteral("(literal \"/dev/null\") (literal \"/dev/zero\") "
                                       "(literal \"/dev/dtracehelper\") (regex #\"^/dev/tty\") (regex #\"^/dev/fd/\")");

QStringList rules(const SandboxPolicy& policy)
{
    const QString text = Sandbox::profile(policy);
    // A newline at the end would add an empty last rule to the split list and upset the checks
    // that look at the last line.
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
    return text.split(QLatin1Char('\n'));
}

} // namespace

TEST(SeatbeltProfile, AnOpenPolicyHasOnlyTheFixedRules)
{
    SandboxPolicy policy;
    policy.network = true;
    // Empty lists leave their rules out altogether. A rule without a filter, such as the deny of
    // file-write* here, covers every path, so writing one for an empty list would change the
    // policy.
    EXPECT_EQ(rules(policy), (QStringList{"(version 1)", "(allow default)", "(deny file-write*)",
                                          "(allow file-write* " + devices + ")"}));
}

TEST(SeatbeltProfile, EveryRuleInItsPlace)
{
    SandboxPolicy policy;
    policy.readDenied = {"/home/u/.ssh", "/home/u/.netrc"};
    // A sign-in folder inside a denied place reopens it; a plain readable folder outside doesn't
    // need to.
    policy.readAllowed = {"/home/u/scripts", "/home/u/.ssh/known_hosts"};
    policy.writeAllowed = {"/home/u/tmp", "/home/u/.ssh/out"};
    // A folder picked for reading never reopens a denied place.
    policy.readFolders = {"/home/u/.ssh/picked"};
    policy.scratch = {"/tmp", "/var/tmp"};
    // Hosts and sign-ins leave no trace in the expected rules: with the network off, outbound and
    // inbound IP traffic are denied as a whole.
    policy.hosts = {"example.com"};
    policy.signIns = {"gh"};
    policy.startup = {"/home/u/.bashrc"};
    policy.script = true;
    policy.network = false;
    // The denied places come after the general write rule and so win over it, and the exceptions
    // come after the denials to reopen them. Only /home/u/.ssh/out and known_hosts lie inside a
    // denied place, so only they get an exception. The startup file is denied last among the file
    // rules, which holds even inside a writable folder.
    EXPECT_EQ(rules(policy),
              (QStringList{
                  "(version 1)",
                  "(allow default)",
                  "(deny file-write*)",
                  "(allow file-write* (subpath \"/home/u/tmp\") (subpath \"/home/u/.ssh/out\") (subpath \"/tmp\") "
                  "(subpath \"/var/tmp\") "
                      + devices + ")",
                  "(deny file-read* file-write* (subpath \"/home/u/.ssh\") (subpath \"/home/u/.netrc\"))",
                  "(allow file-read* (subpath \"/home/u/.ssh/known_hosts\"))",
                  "(allow file-read* file-write* (subpath \"/home/u/.ssh/out\"))",
                  "(deny file-write* (subpath \"/home/u/.bashrc\"))",
                  "(deny mach-lookup (global-name \"com.apple.coreservices.launchservicesd\"))",
                  "(deny appleevent-send)",
                  "(deny process-exec (literal \"/bin/launchctl\") (literal \"/usr/bin/open\"))",
                  "(deny process-exec (subpath \"/home/u/tmp\") (subpath \"/home/u/.ssh/out\") (subpath \"/tmp\") "
                  "(subpath \"/var/tmp\"))",
                  "(deny network-outbound (remote ip \"*:*\"))",
                  "(deny network-inbound (local ip \"*:*\"))",
              }));
}

TEST(SeatbeltProfile, ACommandLineToolGetsNoScriptRules)
{
    SandboxPolicy policy;
    policy.writeAllowed = {"/w"};
    policy.scratch = {"/tmp"};
    policy.script = false;
    policy.network = false;
    const QStringList tool = rules(policy);
    EXPECT_EQ(tool.filter("process-exec"), QStringList());
    EXPECT_EQ(tool.filter("appleevent"), QStringList());
    // The first four rules are the fixed ones, so the rest of the list must be the two network
    // rules and nothing else.
    EXPECT_EQ(tool.mid(4), (QStringList{"(deny network-outbound (remote ip \"*:*\"))",
                                        "(deny network-inbound (local ip \"*:*\"))"}));
    // Exceptions are taken of the writable list alone: scratch inside a denied place reopens nothing.
    policy.readDenied = {"/tmp"};
    EXPECT_EQ(rules(policy).filter("allow file-read*"), QStringList());
}

TEST(SeatbeltProfile, PathsAreEscapedBackslashesFirst)
{
    struct Case {
        QString path;
        QString filter;
    };
    // Were quotes escaped first, the backslash put before a quote would be doubled in turn, and
    // the quote would then end the string early and break the rule.
    const Case cases[] = {
        {"/a \"b\"", "(subpath \"/a \\\"b\\\"\")"},
        {"/a\\b", "(subpath \"/a\\\\b\")"},
        // A backslash before a quote: three backslashes and the quote.
        {"/a\\\"b", "(subpath \"/a\\\\\\\"b\")"},
        {"/été (1)", "(subpath \"/été (1)\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        SandboxPolicy policy;
        policy.network = true;
        // With the network open and no script rules, the startup rule is the last one, so the path
        // can be checked without its position.
        policy.startup = {c.path};
        EXPECT_EQ(rules(policy).last(), "(deny file-write* " + c.filter + ")");
    }
}

TEST(SeatbeltProfile, TheWrappedRequestRunsUnderSandboxExec)
{
    SandboxPolicy policy;
    policy.scratch = {"/tmp"};
    const ProcessRequest request{"/usr/bin/tool", {"a", "b"}, QStringLiteral("/work"), {{"HOME", "/h"}}, 12};
    const ProcessRequest wrapped = Sandbox::seatbelt(request, policy);
    EXPECT_EQ(wrapped.executable, "/usr/bin/sandbox-exec");
    // The profile travels as a single argument, and the original program with its arguments
    // follows unchanged. Working folder, environment and timeout must stay those of the request.
    EXPECT_EQ(wrapped.args, (QStringList{"-p", Sandbox::profile(policy), "/usr/bin/tool", "a", "b"}));
    EXPECT_EQ(wrapped.cwd, request.cwd);
    EXPECT_EQ(wrapped.env, request.env);
    EXPECT_EQ(wrapped.timeout, request.timeout);
}

} // namespace merrowby
