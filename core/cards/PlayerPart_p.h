#pragma once

// The part of kind "player": a recorded clip from one of the app's folders or a path it may
// read, with inline player controls; or, for "camera" and "camera:<name>", the live picture
// of a camera that the host draws through the context's cameraPreview (a stand-in where no
// host does). A clip that can't be found or read shows "This clip is gone".
//
//   view::View v = PlayerPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

#include <QString>

#include <optional>

namespace merrowby {

namespace view {
class View;
}

struct PlayerPart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    // What "player" names: the camera's name for a camera ("" for the default one), or none.
    static std::optional<QString> camera(const QString& reference);
    // The file a clip reference leads to, when one exists there and the app may read it.
    static std::optional<QString> clipFile(const QString& reference, const CardContext& context);

    static constexpr double defaultHeight = 160;
    static constexpr double radius = 10;
    static constexpr double goneHeight = 44;
};

} // namespace merrowby
