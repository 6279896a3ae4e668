#pragma once

// What runs where: an action's "runs_on" against what its steps allow, and the document platform
// by platform (sources that run nowhere they are listed, a phone view for an app the phone can't
// run, cards blank where they show, and buttons whose action can't run where their card shows).

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckValues_p.h"

namespace merrowby {

class PlatformChecker final {
public:
    explicit PlatformChecker(CheckContext& context);

    // An action's "runs_on" at `path`: a platform list that only narrows what the steps allow.
    void checkRunsOn(const JSONValue& runsOn, const JSONArray& steps, const QString& action, const QString& path);
    // The whole document, platform by platform; run only while no error has been recorded.
    void checkPlatforms(const JSONObject& document);

    // "Mac" and "iPhone"; any other name as it is.
    static QString displayName(const QString& platform);

private:
    CheckContext& m_context;
    ValueChecker m_values;
};
} // namespace merrowby
