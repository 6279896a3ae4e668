#pragma once

// The top-level "alarms" and the sync marks of state keys with the "on_sync" action: when
// things happen rather than what they show.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"

namespace merrowby {

class AlarmChecker final {
public:
    explicit AlarmChecker(CheckContext& context);

    // The top-level "alarms": each alarm's name, keys, time, lead time and action. The action
    // of each alarm gets "time" and "item" as implicit args.
    void checkAlarms(const JSONValue& alarms);
    // State keys with "sync": true against what can't sync, their number, and "on_sync", whose
    // action gets the sync's implicit args. `syncNever` is the document's "sync": "never".
    void checkSync(const JSONObject& document, bool syncNever);

private:
    CheckContext& m_context;
    TextChecker m_texts;
};
} // namespace merrowby
