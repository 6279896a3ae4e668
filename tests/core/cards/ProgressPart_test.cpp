#include "core/cards/Meters_p.h"
#include "core/cards/ProgressPart_p.h"
#include "core/time/Instant.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using namespace view;

View makeProgress(const JSONObject& part, const CardContext& context)
{
    return ProgressPart{part, context}.body();
}

const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());

JSONObject roots()
{
    return {{"done", 0.25},
            {"four", 4},
            {"nothing", JSONValue()},
            {"hues", JSONValue(JSONArray{"green", "yellow", "red"})},
            {"start", 1700000000 - 30},
            {"end", 1700000000 + 90},
            {"costs", JSONValue(JSONArray{3, 1})}};
}

std::vector<const Element*> drawings(const Element& root)
{
    return findAll(root, [](const Element& e) { return e.kind() == Kind::Drawing; });
}

// What the first drawing of a progress part shows: "spinner", "indeterminate", "ring 0.42",
// "bar 0.42", "ticks 3/5", "split 2" (pieces), or "none".
QString meterOf(const Element& root)
{
    const std::vector<const Element*> found = drawings(root);
    if (found.empty())
        return "none";
    const Drawing& d = *found.front()->as<Drawing>();
    const std::vector<Mark> marks = d.draw(200, 10, 0);
    if (d.animated)
        return !marks.empty() && marks.front().kind == Mark::Kind::Arc ? "spinner" : "indeterminate";
    if (marks.empty())
        return "none";
    if (marks.front().kind == Mark::Kind::Arc) {
        for (const Mark& m : marks)
            if (m.roundCap)
                return QString("ring %1").arg(m.to);
        return QString("arcs %1").arg(marks.size());
    }
    if (d.clipCapsule)
        return QString("bar %1").arg(marks.size() < 2 ? 0 : marks[1].width / 200);
    int lit = 0;
    for (const Mark& m : marks)
        lit += m.paint.colors[0] == Meters::track() ? 0 : 1;
    return QString("ticks %1/%2").arg(lit).arg(marks.size());
}

} // namespace

TEST(ProgressPartTest, FormsOfTheValue)
{
    const struct {
        const char* part;
        const char* meter;
        QStringList texts;
    } cases[] = {
        {R"({"progress": 0.42, "percent": true})", "bar 0.42", {"42%"}},
        {R"({"progress": 0.42, "percent": true, "style": "ring"})", "ring 0.42", {"42%"}},
        {R"({"progress": 1.7})", "bar 1", {}},
        {R"({"progress": -3})", "bar 0", {}},
        {R"({"progress": "0.5"})", "indeterminate", {}},
        {R"({"progress": "$nothing"})", "indeterminate", {}},
        {R"({"progress": "$missing"})", "indeterminate", {}},
        {R"({"progress": "{$"})", "indeterminate", {}},
        {R"({"progress": "$done"})", "bar 0.25", {}},
        {R"({"progress": true})", "indeterminate", {}},
        {R"({})", "indeterminate", {}},
        {R"({"progress": null, "style": "ring", "size": "s"})", "spinner", {}},
        {R"({"progress": 0.5, "style": "ring", "size": "xs", "percent": true})", "ring 0.5", {}},
        {R"({"progress": 0.5, "style": "ring", "size": "s", "percent": true})", "ring 0.5", {"50%"}},
        {R"({"progress": 0.5, "percent": "false"})", "bar 0.5", {"50%"}},
        {R"({"progress": 0.5, "percent": true, "label": ""})", "bar 0.5", {"50%"}},
        {R"({"progress": 0.5, "percent": true, "label": "", "style": "segmented"})", "ticks 15/29", {"", "50%"}},
        {R"({"progress": 0.5, "percent": 0})", "bar 0.5", {}},
        {R"({"progress": 0.5, "percent": ""})", "bar 0.5", {}},
        {R"({"progress": 0.5, "max": 10})", "bar 0.5", {}},
        {R"({"progress": 0.5, "style": "segmented", "percent": true})", "ticks 15/29", {"50%"}},
        {R"({"progress": 0.96, "style": "segmented"})", "ticks 28/29", {}},
        {R"({"progress": 0.001, "style": "segmented"})", "ticks 1/29", {}},
        {R"({"progress": 0.5, "split": 3, "style": "ring"})", "arcs 5", {}},
        {R"({"progress": 0, "style": "ring"})", "arcs 1", {}},
        {R"({"progress": 0.5, "label": null})", "bar 0.5", {"—"}},
        {R"({"progress": 0.5, "label": "{$"})", "bar 0.5", {"—"}},
        {R"({"progress": [3, 1], "max": "many"})", "indeterminate", {}},
        {R"({"progress": [3, 1], "max": 8, "split": 4})", "bar 0.37", {}},
        {R"({"progress": "$costs", "style": "ring", "percent": true})", "arcs 3", {"100%"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        Drawn drawn(c.part, makeProgress, roots());
        EXPECT_EQ(meterOf(drawn.inspector.root()), c.meter);
        EXPECT_EQ(drawn.texts(), c.texts);
    }
}

TEST(ProgressPartTest, LabelPlacesAndSizes)
{
    // A short label stands beside the bar, a long one above it.
    Drawn beside(R"({"progress": 0.5, "label": "Reading"})", makeProgress);
    const Stack* row = beside.inspector.root().as<Stack>();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->kind, Stack::Kind::Horizontal);
    Drawn above(R"({"progress": 0.5, "label": "Reading the long book"})", makeProgress);
    ASSERT_TRUE(above.inspector.root().as<Stack>());
    EXPECT_EQ(above.inspector.root().as<Stack>()->kind, Stack::Kind::Vertical);
    EXPECT_EQ(above.texts(), QStringList{"Reading the long book"});

    // Ring sides and percentage sizes.
    const struct {
        const char* size;
        double side, font;
    } rings[] = {{"s", 28, 9}, {"m", 44, 10.56}, {"l", 72, 17.28}, {"xl", 100, 24}};
    for (const auto& r : rings) {
        SCOPED_TRACE(r.size);
        Drawn ring(QString(R"({"progress": 0.3, "style": "ring", "percent": true, "size": "%1"})")
                       .arg(r.size)
                       .toUtf8()
                       .constData(),
                   makeProgress);
        const std::vector<Frame> frames = [&] {
            std::vector<Frame> out;
            for (const Frame* f : PartDrawing::modifiers<Frame>(ring.inspector.root()))
                out.push_back(*f);
            return out;
        }();
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front().width, r.side);
        EXPECT_DOUBLE_EQ(PartDrawing::lookOf(ring.inspector.root(), "30%").font.size, r.font);
    }
}

TEST(ProgressPartTest, SplitsAndScales)
{
    const struct {
        JSONValue split;
        std::optional<int> pieces;
    } splits[] = {{1.5, 2},
                  {1.49, std::nullopt},
                  {80, 50},
                  {1e20, 50},
                  {-1e20, std::nullopt},
                  {std::nan(""), std::nullopt},
                  {"4", std::nullopt},
                  {4, 4}};
    for (const auto& s : splits) {
        SCOPED_TRACE(s.split.encoded(false).toStdString());
        EXPECT_EQ(ProgressPart::pieces(s.split), s.pieces);
    }
    Drawn bound(R"({"progress": 0.5, "split": "$four"})", makeProgress, roots());
    const std::vector<Mark> pieces = drawings(bound.inspector.root()).front()->as<Drawing>()->draw(200, 5, 0);
    EXPECT_EQ(pieces.size(), 4u + 2u); // four tracks, two filled

    // A scale fills the bar with a gradient across the whole bar; one hue is no scale.
    Drawn scaled(R"({"progress": 0.5, "scale": "$hues"})", makeProgress, roots());
    const std::vector<Mark> marks = drawings(scaled.inspector.root()).front()->as<Drawing>()->draw(200, 4, 0);
    EXPECT_EQ(marks[1].paint.kind, Paint::Kind::Linear);
    EXPECT_TRUE(marks[1].paint.acrossDrawing);
    EXPECT_EQ(marks[1].paint.colors.size(), 3u);
    Drawn single(R"({"progress": 0.5, "scale": ["green", "sky"]})", makeProgress);
    EXPECT_EQ(drawings(single.inspector.root()).front()->as<Drawing>()->draw(200, 4, 0)[1].paint.kind,
              Paint::Kind::Solid);

    const struct {
        double fraction;
        int count, lit;
    } ticks[] = {{0.5, 10, 5}, {0.96, 10, 9}, {0.01, 10, 1}, {1, 10, 10}, {0, 10, 0}, {-1, 10, 0}, {2, 10, 10}};
    for (const auto& t : ticks)
        EXPECT_EQ(ProgressPart::litTicks(t.fraction, t.count), t.lit) << t.fraction;
}

TEST(ProgressPartTest, TimeSpansFillOnWholeSeconds)
{
    const auto span = [](const char* part, const std::function<void(CardContext&)>& adjust = {}) {
        Drawn drawn(part, makeProgress, roots(), adjust);
        drawn.inspector.setNow(now);
        return drawn;
    };
    // Started 30 s ago, ending in 90 s: a quarter done, and live.
    Drawn live = span(R"({"progress": "$end", "from": "$start"})");
    EXPECT_EQ(meterOf(live.inspector.root()), "bar 0.25");
    const View tree =
        ProgressPart{*TestJson::json(R"({"progress": "$end", "from": "$start"})").objectValue(), live.context}.body();
    const Timeline* timeline = tree.node().as<Timeline>();
    ASSERT_TRUE(timeline);
    ASSERT_TRUE(timeline->schedule);
    const ScheduleStep step = timeline->schedule(now.addMSecs(400));
    EXPECT_EQ(step.draw, now);
    EXPECT_EQ(step.next, now.addSecs(1));
    const ScheduleStep last = timeline->schedule(now.addSecs(89).addMSecs(500));
    EXPECT_EQ(last.next, now.addSecs(90)); // the first tick at the end is the last
    EXPECT_FALSE(timeline->schedule(now.addSecs(90)).next);

    EXPECT_EQ(meterOf(span(R"({"progress": "$start", "from": 1600000000})").inspector.root()), "bar 1");
    EXPECT_EQ(meterOf(span(R"({"progress": "$end", "from": "$end"})").inspector.root()), "bar 0");
    EXPECT_EQ(meterOf(span(R"({"progress": "$start", "from": "$start"})").inspector.root()), "bar 1");
    EXPECT_EQ(meterOf(span(R"({"progress": 1800000000, "from": 1700000090})").inspector.root()), "bar 0");
    // An end that has passed fills the meter even when the start comes after it.
    EXPECT_EQ(meterOf(span(R"({"progress": "$start", "from": "$end"})").inspector.root()), "bar 1");
    EXPECT_EQ(meterOf(span(R"({"progress": "$end", "from": "soon"})").inspector.root()), "bar 0");
    EXPECT_EQ(meterOf(span(R"({"progress": "inf", "from": "$start"})").inspector.root()), "bar 0");
    EXPECT_EQ(meterOf(span(R"({"progress": 0.5, "from": null})").inspector.root()), "bar 0");
    // In a widget nothing ticks: the meter is drawn for the scope's now.
    Drawn widget = span(R"({"progress": "$end", "from": "$start"})", [](CardContext& c) { c.inWidget = true; });
    EXPECT_EQ(meterOf(widget.inspector.root()), "bar 0.25");
    EXPECT_EQ(meterOf(span(R"({"progress": "$start", "from": "$end"})", [](CardContext& c) { c.inWidget = true; })
                          .inspector.root()),
              "bar 1");
    const View still =
        ProgressPart{*TestJson::json(R"({"progress": "$end", "from": "$start"})").objectValue(), widget.context}.body();
    EXPECT_FALSE(still.node().as<Timeline>());
}

} // namespace merrowby
