#pragma once

// Checks that need the whole document at once, run after every section: the steps of actions
// that inboxes run, send loops between the user's devices, the devices source, sources that
// read private data in an app that may sync, and curl where a fetch would do.

#include "core/validate/CheckContext_p.h"

#include <optional>
#include <set>

namespace merrowby {

class CrossChecker final {
public:
    // `syncNever` is the document's "sync": "never".
    CrossChecker(CheckContext& context, bool syncNever);

    // The five, in their order.
    void checkAll(const JSONObject& document);

    // Each action an inbox runs: its steps through checkUntrustedInput.
    void checkInboxActions(const JSONObject& document);
    // send_loop for each inbox whose action sends, directly or through other inboxes, back to it.
    void checkSendLoops(const JSONObject& document);
    // A devices source needs sync and a send step to pick a device for.
    void checkDevicesSource(const JSONObject& document);
    // Clipboard and app-activity sources warn in an app that may sync and sends nothing.
    void checkPrivateSources(const JSONObject& document);
    // use_fetch for every source and top-level step of an action that runs curl without a key.
    void checkCurlUse(const JSONObject& document);

    // The app's own inboxes a list of steps sends to (nested lists included).
    static std::set<QString> sendInboxes(const JSONArray& steps);
    // untrusted_input for each program step (nested lists included) that hands an inbox event's
    // contents to the program.
    void checkUntrustedInput(const JSONArray& steps, const QString& path);

private:
    bool sendsToOwnInboxes();

    CheckContext& m_context;
    bool m_syncNever;
    std::optional<bool> m_sends;
};
} // namespace merrowby
