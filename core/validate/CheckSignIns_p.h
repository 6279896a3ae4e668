#pragma once

// Sign-ins to outside services (the top-level "oauth"): what the declaration pass records,
// the check of each provider, and the check of one use of a sign-in by a fetch.

#include "core/validate/CheckContext_p.h"

#include <optional>

namespace merrowby {

class SignInChecker final {
public:
    explicit SignInChecker(CheckContext& context);

    // Records the settings declared "required": true and each sign-in's hosts. Reports nothing.
    void declareSignIns(const JSONObject& document);
    // The top-level "oauth": each provider's name, keys, URLs, client id, scope, redirect,
    // hosts and params; the hosts its token goes to become permission needs.
    void checkSignIns(const JSONValue& oauth);
    // A use of a sign-in by name ("auth": "oauth:<name>"): the name when it is declared (and the
    // use is recorded), none after reporting otherwise.
    std::optional<QString> checkSignInUse(const QString& name, const QString& path);

    static constexpr qsizetype maxSignInNameLength = 40;
    static constexpr qsizetype maxProviderNameLength = 30;
    static constexpr qsizetype maxURLLength = 500;
    static constexpr qsizetype maxClientIDLength = 200;
    static constexpr int maxHosts = 5;

private:
    void checkProvider(const QString& name, const JSONObject& provider, const QString& path);
    void checkURL(const JSONValue& value, const QString& key, const QString& path);
    void checkClientID(const JSONValue& value, const QString& path);
    void checkHosts(const JSONValue& value, const QString& path);
    void checkParams(const JSONValue& value, const QString& path);

    CheckContext& m_context;
};
} // namespace merrowby
