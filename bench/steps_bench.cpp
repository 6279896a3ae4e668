// Long bound parts drawn for the first time in a card of a pop-out's size (420 by 600 points, its
// content scrolling as the pop-out's does): a steps part bound to 1,000, 8,000 and 100,000
// items (target: the time grows with the items, 100,000 under 1 s), and a plain column of 1,000
// and 5,000 texts; then one redraw in place of each after a state change.

#include "bench/BenchCard.h"
#include "bench/OffscreenApplication.h"
#include "core/expr/AppScope.h"
#include "core/json/JSONValue.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

// Both templates call this first, before they make a view, and ignore the result: the call is
// there so that the application exists.
QGuiApplication& application()
{
    return OffscreenApplication::get();
}

constexpr double popOutHeight = 600;

// The card as a pop-out holds it: in a scroll area filling the window.
view::View inPopOut(const view::View& card)
{
    return view::scroll(card).frame(
        {.maxWidth = view::infinity, .maxHeight = view::infinity, .alignment = view::Alignment::topLeading});
}

// The list lives in the state and the layout only binds to it, so the layout stays the same size
// whatever the count.
struct Steps {
    // `stages` has no default here; `body` puts the list in over the defaults.
    JSONValue app = JSONValue{{"state", JSONValue{{"stages", JSONValue{{"type", "list"}}},
                                                  {"title", JSONValue{{"type", "text"}, {"default", "Stages"}}}}}};
    JSONValue layout = JSONValue{
        {"column", JSONArray{JSONValue{{"text", "$title"}, {"size", "l"}}, JSONValue{{"steps", "$stages"},
                                                                                     {"label", "$item.name"},
                                                                                     {"state", "$item.state"},
                                                                                     {"note", "$item.took"}}}}};
    JSONValue stages; // made once, shared from one redraw to the next as the app's state is

    explicit Steps(int count)
    {
        // Six entries picked by `i % 6`, with "done" twice, so about a third of the items are
        // done. Item 95 gets `95 % 6 = 5`, "skipped", and `95 % 90 = 5`, "5 s".
        static const char* states[] = {"done", "done", "active", "pending", "failed", "skipped"};
        JSONArray items;
        for (int i = 0; i < count; ++i)
            items.push_back(JSONValue{{"name", QStringLiteral("Stage %1").arg(i)},
                                      {"state", states[i % 6]},
                                      {"took", QStringLiteral("%1 s").arg(i % 90)}});
        stages = JSONValue(std::move(items));
    }

    // Only the title differs between two calls, so a redraw brings one changed text beside an
    // unchanged list. The state is put together anew on each call, and that work falls inside the
    // timed part.
    view::View body(const QString& title) const
    {
        JSONObject state = AppScope::defaults(app);
        state.insert(QStringLiteral("stages"), stages);
        state.insert(QStringLiteral("title"), title);
        return inPopOut(BenchCard::body(app, state, layout));
    }
};

// Unlike `Steps`, the lines are written into the layout itself and no state holds them: a count of
// 1000 gives a column of 1001 children, the title first.
struct Column {
    JSONValue app = JSONValue{{"state", JSONValue{{"title", JSONValue{{"type", "text"}, {"default", "Lines"}}}}}};
    JSONValue layout;

    explicit Column(int count)
    {
        JSONArray children{JSONValue{{"text", "$title"}, {"size", "l"}}};
        for (int i = 0; i < count; ++i)
            children.push_back(
                JSONValue{{"text", QStringLiteral("Line %1 of the log, a little longer than one word").arg(i)}});
        layout = JSONValue{{"column", children}};
    }

    view::View body(const QString& title) const
    {
        JSONObject state = AppScope::defaults(app);
        state.insert(QStringLiteral("title"), title);
        return inPopOut(BenchCard::body(app, state, layout));
    }
};

// `Card` needs a constructor taking the count and a const `body(title)`.
template <class Card>
void firstDraw(benchmark::State& state)
{
    application();
    // Made before the loop, so building the items' JSON isn't timed.
    const Card card(int(state.range(0)));
    int items = 0;
    for (auto _ : state) {
        // A new view for each pass, so that nothing drawn in the pass before can be reused.
        ui::OffscreenView view({.width = 420, .height = popOutHeight});
        view.setView(card.body(QStringLiteral("First")));
        QImage frame = view.grab();
        benchmark::DoNotOptimize(frame);
        items = view.host().itemsCreated();
        state.PauseTiming();
        // Deferred deletes wait for an event loop, and this loop runs none of its own, so they are
        // delivered by hand, with the clock stopped to keep them out of the figure.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    // The count from the last pass, not a sum over the passes.
    state.counters["items"] = items;
}

template <class Card>
void inPlace(benchmark::State& state)
{
    application();
    const Card card(int(state.range(0)));
    ui::OffscreenView view({.width = 420, .height = popOutHeight});
    view.setView(card.body(QStringLiteral("First")));
    // Draws the first frame outside the timing; without it the first timed pass would include the
    // first draw.
    view.grab();
    int n = 0;
    for (auto _ : state) {
        // Counting up gives each pass a title unlike the one shown ("First", then "Title 1",
        // "Title 2"), so there is always a change to draw.
        view.setView(card.body(QStringLiteral("Title %1").arg(++n)));
        QImage frame = view.grab();
        benchmark::DoNotOptimize(frame);
    }
}

void BM_StepsFirstDraw(benchmark::State& state)
{
    firstDraw<Steps>(state);
}
BENCHMARK(BM_StepsFirstDraw)->Arg(1000)->Arg(8000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StepsInPlace(benchmark::State& state)
{
    inPlace<Steps>(state);
}
BENCHMARK(BM_StepsInPlace)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ColumnFirstDraw(benchmark::State& state)
{
    firstDraw<Column>(state);
}
BENCHMARK(BM_ColumnFirstDraw)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ColumnInPlace(benchmark::State& state)
{
    inPlace<Column>(state);
}
BENCHMARK(BM_ColumnInPlace)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace merrowby
