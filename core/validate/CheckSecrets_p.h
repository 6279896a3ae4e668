#pragma once

// Keys never travel in an app: the scan that refuses texts holding what looks like an outside
// service's key, and the check of a reference to a Connection, where the key does live (a
// fixed connection name, or a connection setting the person fills in).

#include "core/validate/CheckContext_p.h"

namespace merrowby {

class SecretChecker final {
public:
    explicit SecretChecker(CheckContext& context);

    // secret_in_app, at most once per text, when one of the catalogue's token prefixes is
    // followed by eight or more letters or digits. Prefixes are tried in catalogue order, each
    // at its first occurrence only.
    void checkSecret(const QString& text, const QString& path);
    // The prefix a secret-looking text starts with, as checkSecret finds it; none for a clean one.
    static std::optional<QString> secretPrefix(const QString& text);
    // The shortest run of letters and digits after a prefix that counts as a key.
    static constexpr qsizetype minSecretLength = 8;

    // A reference to a connection setting ("$settings.<key>") as written after `prefix`:
    // "connection:" for an environment value, "" for a fetch's "auth".
    void checkConnectionSetting(const QString& reference, const QString& path, const QString& prefix);
    // A fixed connection name: kebab-case.
    void checkConnectionName(const QString& name, const QString& path);

private:
    CheckContext& m_context;
};
} // namespace merrowby
