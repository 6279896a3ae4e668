// Typing 100 characters into a bound text field with a change action: every keystroke is
// written to the state key and the card redrawn in place (and, in the second case, a frame
// rendered); the change action is counted after the burst settles. Target: one delivery per
// burst, each keystroke under 2 ms.

#include "bench/OffscreenApplication.h"
#include "core/cards/CardContext.h"
#include "core/cards/CardView.h"
#include "core/expr/AppScope.h"
#include "core/json/JSONValue.h"
#include "ui/view/Fonts.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimeZone>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

// One iteration types one character, so this is both the iteration count and the length of the
// burst.
constexpr int typedCharacters = 100;

// The handlers given to the card capture this object, so it must stay at one address while the
// view is in use.
struct TypingCard {
    JSONValue app = *JSONValue::parse(QByteArray(R"({
      "state": { "note": { "type": "text", "default": "" } },
      "actions": { "noted": { "steps": [] } },
      "cards": [ { "id": "main", "layout": { "column": [
        { "text": "Notes" },
        { "field": "Note", "bind": "$note", "on_change": "noted", "placeholder": "Write here" }
      ] } } ]
    })"));
    // Read from app, so it has to be declared after it: members are initialised in declaration
    // order.
    JSONObject state = AppScope::defaults(app);
    ui::OffscreenView view{{.width = 420}};
    // Includes the constructor's first draw, which typeBurst subtracts.
    int redraws = 0;
    int deliveries = 0;

    TypingCard()
    {
        ui::installFonts();
        draw();
    }

    // Also runs from inside a key event, through the write handler below, and rebuilds the scope
    // so the card sees the current state.
    void draw()
    {
        ++redraws;
        const Scope scope(AppScope::roots(app, state, {}, {}, {}, std::nullopt), QLocale::c(), QTimeZone::utc(),
                          QDateTime::currentDateTimeUtc());
        CardContext context(
            scope, CardWidth::Default, std::nullopt, false, {},
            [this](const QString&, const JSONObject&) { ++deliveries; }, [](const QString&) {}, [](const QUrl&) {},
            CardContext::declaredStateOnly(app, [this](const QString& key, const QStringList&, const JSONValue& value) {
                // Stored before drawing, because draw() reads state: the other way round, the card
                // would show the text from one keystroke earlier.
                state.insert(key, value);
                draw();
            }));
        view.setView(
            CardView((*app["cards"].arrayValue())[0]["layout"], std::nullopt, std::nullopt, context, {}).body());
        view.host().flush();
    }

    QQuickItem* editor()
    {
        // Matched by class name prefix, which also accepts the suffixed names QML gives its
        // generated types.
        for (QQuickItem* item : view.host().rootItem()->findChildren<QQuickItem*>())
            if (QByteArray(item->metaObject()->className()).startsWith("QQuickTextInput"))
                return item;
        return nullptr;
    }

    void key(QChar c)
    {
        // Qt's letter key codes are the upper-case characters, so 'a' is sent as Qt::Key_A (0x41)
        // with "a" as its text.
        QKeyEvent press(QEvent::KeyPress, Qt::Key(c.toUpper().unicode()), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(view.window(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key(c.toUpper().unicode()), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(view.window(), &release);
    }

    void settle()
    {
        QElapsedTimer timer;
        timer.start();
        // Runs the full 700 ms even after a delivery, so a second one in that time would be
        // counted too.
        while (timer.elapsed() < 700)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

void typeBurst(benchmark::State& state, bool frames)
{
    OffscreenApplication::get();
    TypingCard card;
    // Draws a first frame before the timing starts.
    card.view.grab();
    QQuickItem* editor = card.editor();
    if (!editor) {
        state.SkipWithError("no text editor drawn");
        return;
    }
    // The keys are sent to the window, which passes them to the item with active focus.
    editor->forceActiveFocus();
    int typed = 0;
    const int redrawsBefore = card.redraws;
    for (auto _ : state) {
        // Cycles through the alphabet: 25 gives 'z', 26 gives 'a' again.
        card.key(QChar(u'a' + typed % 26));
        if (frames) {
            QImage frame = card.view.grab();
            benchmark::DoNotOptimize(frame);
        }
        ++typed;
    }
    // The loop's timing has ended: the wait for the burst to settle is not counted.
    card.settle();
    state.counters["keystrokes"] = typed;
    state.counters["redraws"] = card.redraws - redrawsBefore;
    state.counters["deliveries"] = card.deliveries;
    state.counters["state_length"] = double(card.state.value(QStringLiteral("note")).stringValue()->size());
}

void BM_TypeIntoBoundField(benchmark::State& state)
{
    typeBurst(state, false);
}
// The count is fixed because the text grows with each keystroke, so the average depends on how
// many are typed.
BENCHMARK(BM_TypeIntoBoundField)->Iterations(typedCharacters)->Unit(benchmark::kMicrosecond);

void BM_TypeIntoBoundFieldWithFrames(benchmark::State& state)
{
    typeBurst(state, true);
}
BENCHMARK(BM_TypeIntoBoundFieldWithFrames)->Iterations(typedCharacters)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace merrowby
