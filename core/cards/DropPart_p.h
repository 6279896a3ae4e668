#pragma once

// The part of kind "drop": a zone that takes files dropped on it, or chosen by pressing it, and
// hands them to the host through the context's onFiles, which screens them and runs the action
// the part's "on" names. The zone shows where the hand-off stands (at rest, under a drag,
// working, done, failed, off) and the host's words about files it left out. It keeps only view
// state; the tasks it starts hold that state weakly, so a zone that went away is never touched.
//
//   view::View v = DropPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"
#include "core/view/View.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace merrowby {

// The view state of one zone, kept for as long as the zone's identity stays drawn.
struct DropZoneState {
    bool targeted = false;          // a drag the zone accepts is over it
    bool hovering = false;          // the pointer is over it
    std::optional<QString> skipped; // the host's words about files left out of the last hand-off
    bool handedOff = false;         // a hand-off waits for its action to end
    std::optional<QString> doneText;
    int handedCount = 0;
    std::optional<bool> lastRunning; // the running flag at the last draw; none before the first
    std::function<void()> redraw;    // asks the host to draw again; holds nothing alive
};

struct DropPart {
    JSONObject part; // as written
    CardContext context;

    // One of the six phases of a zone, with its text where the phase has one.
    struct Phase {
        enum class Case { Done, Failed, Off, Idle, Targeted, Working };
        Case kind = Case::Idle;
        std::optional<QString> text; // done: the count; failed: the error; off: why, if said

        friend bool operator==(const Phase&, const Phase&) = default;
    };

    // The phase from its inputs, by precedence: unavailable, disabled, running, targeted, error,
    // done, else idle.
    static Phase phase(const std::optional<QString>& unavailable, bool disabled, bool running, bool targeted,
                       const std::optional<QString>& error, const std::optional<QString>& done);

    view::View body() const;

    // ---- the part's values, read on every draw ----
    std::optional<QString> action() const; // "on" as written
    QStringList acceptList() const;        // the texts of an "accept" array
    bool multiple() const;                 // "multiple" is the JSON value true
    int maxCount() const;                  // 1, or "max" (default 20) at most 100
    std::optional<double> maxMB() const;   // "max_mb" when a number
    QString sizeName() const;              // "size" as written, default "m"
    QString label() const;                 // "drop" evaluated; "—" when unusable
    QString hintText() const;              // "hint" evaluated, else built from the accept list
    QString symbolName() const;            // "icon" evaluated when a text, else the accept symbol
    bool disabled() const;
    bool running() const; // the scope's running flag of the action
    std::optional<QString> error() const;
    std::optional<QString> unavailable() const;
    // "args" resolved now; an empty map unless that gives an object.
    JSONObject arguments() const;
    // Whether the zone takes files now (given the targeted flag of its state).
    bool accepting(bool targeted) const;
    Phase currentPhase(const DropZoneState& state) const;

    // The symbol for the first entry of an accept list.
    static QString kindSymbol(const QStringList& accept);
    // "1 file", "0 files", "12 files".
    static QString countText(int count);

    // What the face says in a phase.
    struct Face {
        QString title;
        QString secondLine;
        QString accessibilityValue;
    };
    static Face face(const Phase& phase, const QString& label, const QString& hint, bool multiple, int handedCount);

    // ---- what the zone does ----
    // A press: asks the host's chooser and hands what comes back off.
    void choose(const std::weak_ptr<DropZoneState>& state) const;
    // Hands file URLs to the host; non-file URLs are left out. Does nothing without an "on" text,
    // without onFiles or without a file.
    void handOff(const std::weak_ptr<DropZoneState>& state, const QList<QUrl>& urls) const;
    // A drop: refused (false) unless the zone accepts; else its file URLs are handed off and
    // the drop counts as taken, whatever it held.
    bool drop(const std::weak_ptr<DropZoneState>& state, const QList<QUrl>& urls) const;
    // Sets the done text to the count of the last hand-off and clears it after 3 seconds.
    static void showDone(const std::shared_ptr<DropZoneState>& state);

    static constexpr double doneSeconds = 3;
    static constexpr double skippedSeconds = 6;
    static constexpr double cornerRadius = 10;
    static constexpr double offOpacity = 0.55;

    // ---- the look of each phase ----
    static view::View badge(const Phase& phase, double side, const QString& restingSymbol, bool highlighted,
                            bool reduceMotion);
    static view::Color badgeFill(const Phase& phase, bool highlighted);
    static view::Color fill(const Phase& phase, bool highlighted, view::ColorScheme scheme);
    static view::View border(const Phase& phase, bool highlighted, bool reduceMotion);
};

// The moving dashed outline of a working zone: tint, 1.5 points wide, dashes of 5 on and 4 off
// that travel 18 points a second (the pattern repeats every half second); standing still when
// not moving.
struct MarchingBorder {
    double cornerRadius = DropPart::cornerRadius;
    bool moving = true;

    view::View body() const;

    // The dash offset at a time in seconds.
    static double offset(double seconds, bool moving);

    static constexpr double speed = 18;  // points a second
    static constexpr double pattern = 9; // 5 on, 4 off
    static constexpr double lineWidth = 1.5;
};
} // namespace merrowby
