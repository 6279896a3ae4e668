#pragma once

// The System Access window's view: one row per privacy access, in listing order whatever the app
// needs (a green check when allowed, else a circle and "Grant"), the clipboard note in the
// all-apps form, the Screen Recording note once it was asked for, and "Restart Merrowby" and
// "Grant All". The window owns the statuses it polls; presses reach it through the handlers.
//
//   SystemAccessView view{appName, statuses, askedScreen, askedScreenRecording, handlers};
//   host.setView(view.body());

#include "core/grants/SystemAccess.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace merrowby {

namespace view {
class View;
}

struct SystemAccessView {
    inline static constexpr double width = 420;
    inline static constexpr double padding = 20;
    inline static constexpr double spacing = 14;

    std::optional<QString> appName;                // none: the all-apps form
    std::map<SystemAccess, AccessStatus> statuses; // an access without an entry counts as not allowed
    bool askedScreen = false;                      // "Grant" was pressed for Screen Recording here
    bool askedScreenRecording = false;             // the remembered flag: asked for it once, ever

    std::function<void(SystemAccess)> grant;
    std::function<void()> grantAll;
    std::function<void()> restart;

    view::View body() const;

    // The window's title line for the form.
    static QString title(const std::optional<QString>& appName);
    // The note under the rows once Screen Recording was asked for.
    static QString screenRecordingNote();
    // Whether the Screen Recording note shows.
    bool showsScreenNote() const;
    // What "Grant All" asks for: every access not allowed in `statuses`, in listing order.
    static std::vector<SystemAccess> toGrant(const std::map<SystemAccess, AccessStatus>& statuses);
};

} // namespace merrowby
