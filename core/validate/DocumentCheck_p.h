#pragma once

// The document check: the fixed order of passes over one app document, the checks of its
// top-level members, the declaration passes that fill the context's declarations, and the last
// pass, which holds what the document needs against the permissions it declares.

#include "core/permissions/Permission.h"
#include "core/validate/CheckContext_p.h"

#include <optional>
#include <vector>

namespace merrowby {

class DocumentChecker final {
public:
    explicit DocumentChecker(CheckContext& context);

    // Checks the context's whole document, section by section in a fixed order, recording
    // into the context.
    void check();

    // The declaration passes. Each reads the document's members, fills the context's
    // declarations and reports nothing: a malformed section contributes less and its own
    // check reports it.
    void declareState(const JSONObject& document);
    void declareSettings(const JSONObject& document);
    void declareSources(const JSONObject& document);
    void declareActions(const JSONObject& document);
    void declareScripts(const JSONObject& document);
    void declareCards(const JSONObject& document);

    // The last pass: the context's needs against the declared permissions, the image hosts,
    // and what nothing uses.
    void checkNeeds();

    // What the checks of the top-level members kept.
    const std::optional<QString>& appID() const { return m_appID; } // "app" when it is text
    bool syncNever() const { return m_syncNever; }                  // "sync": "never"

private:
    void checkTopLevelMembers(const JSONObject& document);

    CheckContext& m_context;
    std::optional<QString> m_appID;
    bool m_syncNever = false;
};
} // namespace merrowby
