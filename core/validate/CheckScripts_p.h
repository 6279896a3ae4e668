#pragma once

// The app's scripts, inline under "scripts" or carried as files under "scripts/": their names,
// sizes and use, secrets in any text file the app carries, and two warnings about programs
// that sources and steps start: curl run without a key, and an inbox event's contents handed
// to a program.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckSecrets_p.h"

namespace merrowby {

class ScriptChecker final {
public:
    explicit ScriptChecker(CheckContext& context);

    // The top-level "scripts": each name, its size, a secret written into it, and whether a
    // source or step runs it. Reads the context's usedScripts, so it runs after the sources,
    // cards and actions.
    void checkScripts(const JSONValue& scripts);
    // The carried files: a script both inline and a file, script files nothing runs, and
    // secrets in every text file. `inlineScripts` is the "scripts" object (empty when absent).
    void checkScriptFiles(const JSONObject& inlineScripts);

    // use_fetch for a source or step that runs curl, directly or through an inline script,
    // without any connection in its env.
    void checkCurl(const JSONValue& item, const QString& path, const JSONObject& inlineScripts);
    // The test and the finding of checkCurl apart, for a walk that makes the path only when
    // there is a finding.
    static bool runsCurlWithoutKey(const JSONValue& item, const JSONObject& inlineScripts);
    void useFetch(const QString& path);
    // untrusted_input for each cli or script step, at any depth of the list, that hands
    // "$args.event" to its program.
    void checkUntrustedInput(const JSONArray& steps, const QString& path);

    // [A-Za-z0-9][A-Za-z0-9._-]{0,59}, the whole name.
    static bool isScriptName(const QString& name);

private:
    CheckContext& m_context;
    SecretChecker m_secrets;
};
} // namespace merrowby
