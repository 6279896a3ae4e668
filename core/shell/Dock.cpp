/*
 * Holds the bar's rules as functions without state: settings to and from text, edits of the
 * ordered id list, which statuses open, and where the bar and its pop-outs go. The list functions
 * take a list and return a new one, so the caller has to store the result. The frame functions
 * measure y upwards: the bottom edge is at minY, and a pop-out above the bar starts at the bar's
 * maxY.
 */
#include "core/shell/Dock.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace Dock {

QString edgeText(Edge edge)
{
    switch (edge) {
    case Edge::Bottom:
        return QStringLiteral("bottom");
    case Edge::Left:
        return QStringLiteral("left");
    case Edge::Right:
        return QStringLiteral("right");
    }
    return QStringLiteral("bottom");
}

// Searches by way of edgeText, so both directions share one spelling. The match is exact, and a
// value missing from allEdges could be written but not read back.
std::optional<Edge> edgeFromText(const QString& text)
{
    for (Edge edge : allEdges)
        if (edgeText(edge) == text)
            return edge;
    return std::nullopt;
}

QString statusModeText(StatusMode mode)
{
    switch (mode) {
    case StatusMode::Auto:
        return QStringLiteral("auto");
    case StatusMode::Text:
        return QStringLiteral("text");
    case StatusMode::Icon:
        return QStringLiteral("icon");
    }
    return QStringLiteral("auto");
}

std::optional<StatusMode> statusModeFromText(const QString& text)
{
    for (StatusMode mode : allStatusModes)
        if (statusModeText(mode) == text)
            return mode;
    return std::nullopt;
}

// An id already in the list keeps its place; pinning it again doesn't move it to the end.
QStringList pinning(const QStringList& list, const QString& id)
{
    if (list.contains(id))
        return list;
    QStringList result = list;
    result << id;
    return result;
}

QStringList unpinning(const QStringList& list, const QString& id)
{
    QStringList result = list;
    result.removeAll(id);
    return result;
}

// Puts id in front of before, or at the end when before is empty or not in the list. An id equal
// to before returns early, because removing it would lose the target and send it to the end.
QStringList moving(const QStringList& list, const QString& id, const std::optional<QString>& before)
{
    if (!list.contains(id) || (before && *before == id))
        return list;
    QStringList result = unpinning(list, id);
    // Looked up after the removal, since that may shift the target: moving a before c in [a, b, c]
    // leaves [b, c], finds index 1 and gives [b, a, c].
    const qsizetype target = before ? result.indexOf(*before) : -1;
    if (target >= 0)
        result.insert(target, id);
    else
        result << id;
    return result;
}

QStringList movingBy(const QStringList& list, const QString& id, int offset)
{
    const qsizetype index = list.indexOf(id);
    if (index < 0)
        return list;
    // Steps past either end stop there: in [a, b, c], moving a by 5 wants index 2 and gives [b, c,
    // a]. The list holds at least id here, so the upper bound is not negative.
    const qsizetype wanted = std::clamp<qsizetype>(index + offset, 0, list.size() - 1);
    if (wanted == index)
        return list;
    QStringList result = list;
    result.removeAt(index);
    result.insert(wanted, id);
    return result;
}

// The first of several equal ids wins and the order stays: [b, x, a, b] with a and b installed
// gives [b, a].
QStringList cleaned(const QStringList& list, const QSet<QString>& installed)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString& id : list) {
        if (!installed.contains(id) || seen.contains(id))
            continue;
        seen.insert(id);
        result << id;
    }
    return result;
}

bool needsLook(const std::optional<QString>& tone)
{
    return tone
           && (*tone == QLatin1String("accent") || *tone == QLatin1String("warn") || *tone == QLatin1String("bad"));
}

namespace {

// Lower opens sooner. Text mode outranks every tone; entries in Icon mode don't get this far, as
// openStatuses leaves them out.
int priority(const StatusEntry& entry)
{
    if (entry.mode == StatusMode::Text)
        return 0;
    if (entry.tone == QStringLiteral("bad"))
        return 1;
    if (entry.tone == QStringLiteral("warn"))
        return 2;
    if (entry.tone == QStringLiteral("accent"))
        return 3;
    return 4;
}

} // namespace

// Ranks the labelled entries and opens the first openLimit of them. Text mode gives the best rank
// but no exemption from the limit. With an untoned A, a "warn" B and a Text C, the order is C, B,
// A. A vertical bar opens none.
QSet<QString> openStatuses(const std::vector<StatusEntry>& entries, bool vertical)
{
    if (vertical)
        return {};
    struct Candidate {
        const StatusEntry* entry;
        int priority;
    };
    std::vector<Candidate> candidates;
    for (const StatusEntry& entry : entries)
        if (entry.hasLabel && entry.mode != StatusMode::Icon)
            candidates.push_back({&entry, priority(entry)});
    // Stable: equal keys keep their place in the bar.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.priority != b.priority)
            return a.priority < b.priority;
        // Within ranks 0 to 3 the latest change goes first. Rank 4 compares as equal, so a change
        // without a notable tone doesn't reshuffle what is open.
        if (a.priority < 4)
            return a.entry->changed > b.entry->changed;
        return false;
    });
    QSet<QString> open;
    for (std::size_t index = 0; index < candidates.size() && index < std::size_t(openLimit); ++index)
        open.insert(candidates[index].entry->id);
    return open;
}

// Keeps margin free on both sides, then centres the bar along its edge. A 399.5 by 50 bar at the
// bottom of a 1000 by 800 area at the origin, margin 10, becomes 400 wide at x 300, y 10.
Rect frame(Size size, const Rect& visible, Edge edge, double margin)
{
    const double width = std::ceil(std::min(size.width, visible.width - 2 * margin));
    const double height = std::ceil(std::min(size.height, visible.height - 2 * margin));
    double x = 0, y = 0;
    switch (edge) {
    case Edge::Bottom:
        x = visible.midX() - width / 2;
        y = visible.minY() + margin;
        break;
    case Edge::Left:
        x = visible.minX() + margin;
        y = visible.midY() - height / 2;
        break;
    case Edge::Right:
        x = visible.maxX() - margin - width;
        y = visible.midY() - height / 2;
        break;
    }
    return {roundHalfAway(x), roundHalfAway(y), width, height};
}

// Finds the room between the bar and the far side of the visible area, caps the size to it,
// centres on at and pushes the result back inside. With visible 1000 by 800 at the origin, gap 8
// and a bottom bar spanning x 300 to 700 and y 10 to 60, a 300 by 400 pop-out at x 320 lands at
// 170, 68.
Rect popOutFrame(Size size, const Rect& bar, Point at, const Rect& visible, Edge edge, double gap)
{
    const Rect area{visible.x + gap, visible.y + gap, visible.width - 2 * gap, visible.height - 2 * gap};
    Rect room;
    switch (edge) {
    case Edge::Bottom:
        room = {area.minX(), bar.maxY() + gap, area.width, area.maxY() - bar.maxY() - gap};
        break;
    case Edge::Left:
        room = {bar.maxX() + gap, area.minY(), area.maxX() - bar.maxX() - gap, area.height};
        break;
    case Edge::Right:
        room = {area.minX(), area.minY(), bar.minX() - gap - area.minX(), area.height};
        break;
    }
    // The room turns negative when the bar leaves no space; the size is then 0.
    const double width = std::max(0.0, std::min(size.width, room.width));
    const double height = std::max(0.0, std::min(size.height, room.height));
    double x = 0, y = 0;
    switch (edge) {
    case Edge::Bottom:
        // The point is held within the bar's span first, so a point at 100 counts as 300 for a bar
        // starting there. The inner max keeps the upper bound from falling below the lower, which
        // std::clamp requires.
        x = std::clamp(at.x, bar.minX(), std::max(bar.minX(), bar.maxX())) - width / 2;
        y = room.minY();
        break;
    case Edge::Left:
    case Edge::Right:
        x = edge == Edge::Left ? room.minX() : room.maxX() - width;
        y = std::clamp(at.y, bar.minY(), std::max(bar.minY(), bar.maxY())) - height / 2;
        break;
    }
    x = std::min(room.maxX() - width, std::max(x, room.minX()));
    y = std::min(room.maxY() - height, std::max(y, room.minY()));
    return {roundHalfAway(x), roundHalfAway(y), std::floor(width), std::floor(height)};
}

} // namespace Dock

} // namespace merrowby
