#pragma once

// Parts that show pictures and media: image, gallery, avatar, message (a bubble or a note) and
// player (a file that plays, or a live camera).

#include "core/validate/CheckButtons_p.h"
#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckImageSources_p.h"
#include "core/validate/CheckParts_p.h"
#include "core/validate/CheckTexts_p.h"
#include "core/validate/CheckValues_p.h"

namespace merrowby {

class MediaPartChecker final {
public:
    explicit MediaPartChecker(CheckContext& context);

    void checkImage(const PartChecker::Site& site);
    void checkGallery(const PartChecker::Site& site);
    void checkAvatar(const PartChecker::Site& site);
    void checkMessage(const PartChecker::Site& site);
    void checkPlayer(const PartChecker::Site& site);

    // Whether a player's value shows the live camera: "camera", or "camera:<name>".
    static bool isCamera(const JSONValue& value);

private:
    CheckContext& m_context;
    TextChecker m_texts;
    ValueChecker m_values;
    ImageSourceChecker m_images;
    ButtonChecker m_buttons;
};
} // namespace merrowby
