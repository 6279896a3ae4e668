#pragma once

// What reaches outside the app: the three command kinds of sources and steps (a fetch, a cli
// naming one binary, a script of the app) with their shared option keys, the fetch request
// itself, and the top-level list of command-line tools the app requires. Besides its
// findings, the check records what each command needs approved: the binary with its literal
// arguments, the script, or the host a fetch goes to.
//
// The command policy lives here: arguments are one array element each and never pass through
// a shell, shells and launchers are refused as binaries, interpreters may not run inline code,
// a flag that runs other programs may not hide inside a template, and environment names that
// change which code a program loads are refused.

#include "core/syntax/Expression.h"
#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckSecrets_p.h"
#include "core/validate/CheckTexts_p.h"

#include <optional>

namespace merrowby {

class CommandChecker final {
public:
    explicit CommandChecker(CheckContext& context);

    // The option keys of a fetch, cli or script source or step and the kind's own value, then,
    // for a fetch, the request. `path` is the object's path.
    void checkCommand(const JSONObject& members, const QString& kind, const CheckWords::MemberPath& path,
                      const BindingContext& context);
    // A fetch's URL, method, raw flag, headers, body and auth, and the host its request goes to.
    void checkFetch(const JSONObject& members, const CheckWords::MemberPath& path, const BindingContext& context);
    // The key of the url setting a fetch URL starts with ("$settings.site",
    // "{$settings.site}/health"); none when the URL starts any other way.
    static std::optional<QString> urlSetting(const Expression& url);

    // The top-level "requires": the command-line tools the app needs installed.
    void checkRequires(const JSONValue& tools);

    // The use of the sign-in a fetch's "auth": "oauth:<name>" names: the name when "oauth"
    // declares it (the use is recorded), none after reporting otherwise.

    // Where the messages point for a host written out.
    static const QString& exampleAPIHost();
    static const QString& exampleHost();
    // The longest a command may run, in seconds, and the least.
    static constexpr double minTimeout = 1;
    static constexpr double maxTimeout = 600;

private:
    void checkBinary(const JSONValue& value, const CheckWords::MemberPath& path,
                     const std::vector<std::optional<QString>>& literals, const QStringList& templateLeads);
    void checkScriptName(const JSONValue& value, const CheckWords::MemberPath& path);
    void checkEnv(const JSONValue& env, const CheckWords::MemberPath& path, const BindingContext& context);
    void checkFetchHost(const QString& url, const Expression& parsed, const CheckWords::MemberPath& path,
                        const std::optional<QString>& signIn);

    CheckContext& m_context;
    TextChecker m_texts;
    SecretChecker m_secrets;
};
} // namespace merrowby
