#pragma once

// The rules behind the program's own Dock panel, free of any window: the kept list and its
// reordering, which status buttons open into pills, where the panel sits on its screen edge and
// where a pop-out opens beside it. Beside them, the model of the other desktop's Dock auto-hide
// preference, read and written with its `defaults` tool; this desktop has no such Dock, so the
// program only keeps the model's answers (see DockSettings.h).
//
// All pure functions. Rectangles are screen points with y upward (Geometry.h).

#include "core/shell/Geometry.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace merrowby {

namespace Dock {

// The screen edge the panel stands on.
enum class Edge { Bottom, Left, Right };
inline constexpr std::array<Edge, 3> allEdges{Edge::Bottom, Edge::Left, Edge::Right};
QString edgeText(Edge edge); // "bottom", "left", "right"
std::optional<Edge> edgeFromText(const QString& text);
inline bool isVertical(Edge edge)
{
    return edge != Edge::Bottom;
}

// How an app's status button shows its text: by the urgency of its tone while places are left,
// always (ahead of every Auto one), or never.
enum class StatusMode { Auto, Text, Icon };
inline constexpr std::array<StatusMode, 3> allStatusModes{StatusMode::Auto, StatusMode::Text, StatusMode::Icon};
QString statusModeText(StatusMode mode); // "auto", "text", "icon"
std::optional<StatusMode> statusModeFromText(const QString& text);

// One status button's inputs.
struct StatusEntry {
    QString id;
    std::optional<QString> tone; // as MenubarStatus gives it
    bool hasLabel = false;
    StatusMode mode = StatusMode::Auto;
    double changed = 0; // time of the tone's last change; larger is more recent
    friend bool operator==(const StatusEntry&, const StatusEntry&) = default;
};

// At most this many status pills are open at once.
constexpr int openLimit = 3;

// The list unchanged when it holds the id, else with the id appended.
QStringList pinning(const QStringList& list, const QString& id);
// The list without any entry equal to the id, order kept.
QStringList unpinning(const QStringList& list, const QString& id);
// The id moved in front of the target's first place; to the end without a target or with one the
// list lacks; unchanged when the list lacks the id or the target is the id itself.
QStringList moving(const QStringList& list, const QString& id, const std::optional<QString>& before);
// The id's first place moved by the offset, held to the list's ends; unchanged without the id.
QStringList movingBy(const QStringList& list, const QString& id, int offset);
// The installed entries of the list, each once at its first place, order kept.
QStringList cleaned(const QStringList& list, const QSet<QString>& installed);

// Whether a status button draws its coloured look: for the tones "accent", "warn" and "bad".
bool needsLook(const std::optional<QString>& tone);
// The ids whose status opens into a pill; none on a vertical edge.
QSet<QString> openStatuses(const std::vector<StatusEntry>& entries, bool vertical);

// The panel's frame: the wanted size capped inside the margins, standing on the edge.
Rect frame(Size size, const Rect& visible, Edge edge, double margin);
// A pop-out's frame in the room beside the bar, centred on the pointer along the bar.
Rect popOutFrame(Size size, const Rect& bar, Point at, const Rect& visible, Edge edge, double gap);

// What the program passes as the panel's margin and the pop-out's gap.
constexpr double margin = 8;
constexpr double gap = 8;

} // namespace Dock

} // namespace merrowby
