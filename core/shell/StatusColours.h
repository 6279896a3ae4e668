#pragma once

// The colours an app's status is drawn in, wherever it shows (its menu-bar item, its Dock
// button, its card header, the notch): a tone's colour for dots and tints, and the fill and text
// of the coloured pill. The person may ask for an app's status plain: then it gets no pill
// colours anywhere, and everything else stays. That choice is kept in the user settings
// ("plainStatus": the ids, sorted).

#include "core/base/Observers.h"
#include "core/shell/AppLook.h"
#include "core/view/Color.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace merrowby {

namespace view {
class View;
}

// good green, warn orange, bad red, accent the desktop's accent (not the app's), neutral the
// secondary foreground; none for any other tone or none.
std::optional<view::Color> toneColour(const std::optional<QString>& tone);

// The apps whose status is drawn plain.
class PlainStatus {
public:
    explicit PlainStatus(QString settingsPath);
    ~PlainStatus();
    PlainStatus(const PlainStatus&) = delete;
    PlainStatus& operator=(const PlainStatus&) = delete;

    // The one set of the program, read from the user settings on first use.
    static PlainStatus& shared();

    const QSet<QString>& ids() const { return m_ids; }
    bool contains(const QString& id) const { return m_ids.contains(id); }
    // Puts the app in the set (plain) or takes it out, and saves the whole set, sorted.
    void set(const QString& id, bool plain);

    // Calls `changed` whenever the set really changes, while the subscription lives.
    Subscription subscribe(std::function<void()> changed);

private:
    std::unique_ptr<QSettings> m_settings;
    QSet<QString> m_ids;
    Observers<> m_subscribers;
};

struct StatusColours {
    view::Color fill;
    view::Color text;

    friend bool operator==(const StatusColours&, const StatusColours&) = default;

    // The colour of a fill or text name: white, black, the hue names, the tones' hues (bad red,
    // warn orange, good green), accent the app's accent; gray, neutral and any other name gray.
    static view::Color colour(const QString& name, const view::Color& accent);

    // The pill colours of the app's status now, or none: no status, no fill, or drawn plain. A
    // white or black text on the accent fill becomes black on an accent whose luminance (in
    // `scheme`) is above 0.6, else white.
    static std::optional<StatusColours> of(const AppFace& app, const PlainStatus& plain,
                                           view::ColorScheme scheme = view::ColorScheme::Light);
};

// The header menu's switch that draws one app's status plain; nothing unless the app would draw
// a coloured pill.
struct PlainStatusToggle {
    AppFace app;

    view::View body(PlainStatus& plain) const;
};
} // namespace merrowby
