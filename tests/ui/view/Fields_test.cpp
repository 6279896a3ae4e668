// Fields drawn offscreen and worked with synthesised keys and pointer: typed text reaches the
// state key on every key and the change action once per burst, Return submits, a number field
// reads the locale's digits, and a slider drag delivers once at release.

#include "core/cards/CardContext.h"
#include "core/cards/CardView.h"
#include "core/expr/AppScope.h"
#include "ui/view/Fonts.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimeZone>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>

namespace merrowby {

namespace {

// A card of one column of parts over a state that the card's writes change, redrawn as a host
// would after each write.
struct LiveCard {
    JSONValue app;
    JSONObject state;
    QLocale locale = QLocale::c();
    std::vector<std::pair<QString, JSONObject>> ran;
    ui::OffscreenView view{{.width = 360, .background = QColor(Qt::white)}};

    explicit LiveCard(const char* document) : app(*JSONValue::parse(QByteArray(document)))
    {
        ui::installFonts();
        state = AppScope::defaults(app);
        draw();
    }

    void draw()
    {
        const Scope scope(AppScope::roots(app, state, {}, {}, {}, std::nullopt), locale, QTimeZone::utc(),
                          QDateTime::currentDateTimeUtc());
        CardContext context(
            scope, CardWidth::Default, std::nullopt, false, {},
            [this](const QString& action, const JSONObject& args) { ran.emplace_back(action, args); },
            [](const QString&) {}, [](const QUrl&) {},
            CardContext::declaredStateOnly(app, [this](const QString& key, const QStringList&, const JSONValue& value) {
                state.insert(key, value);
                QTimer::singleShot(0, [this] { draw(); });
            }));
        const JSONValue layout = (*app["cards"].arrayValue())[0]["layout"];
        view.setView(CardView(layout, std::nullopt, std::nullopt, context, {}).body());
        view.host().flush();
    }

    template <class T>
    std::vector<T*> items()
    {
        std::vector<T*> found;
        for (QQuickItem* item : view.host().rootItem()->findChildren<QQuickItem*>())
            if (auto* t = qobject_cast<T*>(item))
                found.push_back(t);
        return found;
    }

    // The editors of the text controls, in the order they were made.
    std::vector<QQuickItem*> editors()
    {
        std::vector<QQuickItem*> found;
        for (QQuickItem* item : view.host().rootItem()->findChildren<QQuickItem*>()) {
            const QByteArray type = item->metaObject()->className();
            if (type.startsWith("QQuickTextInput") || type.startsWith("QQuickTextEdit"))
                found.push_back(item);
        }
        return found;
    }

    void key(QQuickItem* editor, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        editor->forceActiveFocus();
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(view.window(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QCoreApplication::sendEvent(view.window(), &release);
        // What the key posted (the redraw) runs, and no timer: however slowly the keys come, a
        // burst's delivery waits for the test to let time pass.
        QCoreApplication::sendPostedEvents();
    }
    void type(QQuickItem* editor, const QString& text)
    {
        for (const QChar c : text)
            key(editor, c.isLetter() ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown, QString(c));
    }
    // Lets time pass for `ms` (to show that something does not happen).
    void wait(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Lets time pass until `done` holds; whether it did before a hang was plain.
    bool until(const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
};

const char* notesApp = R"({
  "state": { "name": { "type": "text", "default": "Bo" }, "count": { "type": "number", "default": 0 } },
  "actions": { "renamed": { "steps": [] }, "send": { "steps": [] } },
  "cards": [ { "id": "main", "layout": { "column": [
    { "field": "Name", "bind": "$name", "on_change": "renamed", "on_submit": "send" },
    { "field": "Count", "type": "number", "bind": "$count" }
  ] } } ]
})";

} // namespace

TEST(FieldRender, TypedTextIsWrittenPerKeyAndDeliveredOncePerBurst)
{
    LiveCard card(notesApp);
    const auto editors = card.editors();
    ASSERT_EQ(editors.size(), 2u);
    QQuickItem* name = editors[0];
    EXPECT_EQ(name->property("text").toString(), "Bo");
    name->setProperty("cursorPosition", 2);
    card.type(name, "bby");
    EXPECT_EQ(card.state.value("name"), JSONValue(QStringLiteral("Bobby")));
    EXPECT_EQ(name->property("text").toString(), "Bobby");
    EXPECT_EQ(name->property("cursorPosition").toInt(), 5) << "the caret stays where typing left it";
    EXPECT_TRUE(card.ran.empty());
    ASSERT_TRUE(card.until([&] { return !card.ran.empty(); }));
    ASSERT_EQ(card.ran.size(), 1u);
    EXPECT_EQ(card.ran[0].first, "renamed");
    EXPECT_EQ(card.ran[0].second.value("value"), JSONValue(QStringLiteral("Bobby")));
    EXPECT_EQ(card.ran[0].second.value("previous"), JSONValue(QStringLiteral("Bo")));

    card.key(name, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_EQ(card.ran.size(), 2u);
    EXPECT_EQ(card.ran[1].first, "send");
}

TEST(FieldRender, AFieldThatGoesAwayDeliversItsPendingBurstAtOnce)
{
    LiveCard card(notesApp);
    QQuickItem* name = card.editors()[0];
    name->setProperty("cursorPosition", 2);
    card.type(name, "b");
    EXPECT_TRUE(card.ran.empty());
    card.view.setView(view::text("Elsewhere"));
    card.view.host().flush();
    ASSERT_EQ(card.ran.size(), 1u) << "delivered when the field left, not 0.5 s later";
    EXPECT_EQ(card.ran[0].second.value("value"), JSONValue(QStringLiteral("Bob")));
    card.wait(700);
    EXPECT_EQ(card.ran.size(), 1u);
}

TEST(FieldRender, PastedTextOfAMegabyteAndRightToLeftScriptsArriveWhole)
{
    LiveCard card(notesApp);
    QQuickItem* name = card.editors()[0];
    const QString arabic = QString::fromUtf8("مرحبا بالعالم e\u0301");
    for (const QString& text : {QString(1 << 20, QLatin1Char('x')), arabic}) {
        name->forceActiveFocus();
        name->setProperty("text", QString());
        QMetaObject::invokeMethod(name, "insert", Q_ARG(int, 0), Q_ARG(QString, text));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(card.state.value("name").stringValue()->size(), text.size());
    }
}

TEST(FieldRender, NumberFieldsReadTheLocalesDigits)
{
    LiveCard card(notesApp);
    card.locale = QLocale(QLocale::German, QLocale::Germany);
    card.draw();
    QQuickItem* count = card.editors()[1];
    count->forceActiveFocus();
    QMetaObject::invokeMethod(count, "selectAll");
    card.type(count, "1,5");
    EXPECT_EQ(card.state.value("count"), JSONValue(1.5));
    EXPECT_EQ(count->property("text").toString(), "1,5") << "the typed text stays while typing";
    card.type(count, "x");
    EXPECT_TRUE(card.state.value("count").isNull()) << "text that is no number writes null";
}

TEST(FieldRender, ASliderDragWritesEveryStepAndDeliversAtRelease)
{
    LiveCard card(R"({
      "state": { "level": { "type": "number", "default": 0 } },
      "actions": { "set": { "steps": [] } },
      "cards": [ { "id": "main", "layout": { "column": [
        { "field": "Level", "type": "slider", "bind": "$level", "min": 0, "max": 10, "step": 1, "on_change": "set" }
      ] } } ]
    })");
    card.view.grab();
    QQuickItem* slider = nullptr;
    for (QQuickItem* item : card.view.host().rootItem()->findChildren<QQuickItem*>())
        if (QByteArray(item->metaObject()->className()).contains("SliderItem"))
            slider = item;
    ASSERT_TRUE(slider);
    ASSERT_GT(slider->width(), 100);
    const auto at = [&](double fraction) {
        return slider->mapToScene(QPointF(8 + fraction * (slider->width() - 16), slider->height() / 2));
    };
    const auto send = [&](QEvent::Type type, QPointF point, Qt::MouseButtons held) {
        QMouseEvent e(type, point, card.view.window()->mapToGlobal(point), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(card.view.window(), &e);
        QCoreApplication::processEvents();
    };
    send(QEvent::MouseButtonPress, at(0.3), Qt::LeftButton);
    send(QEvent::MouseMove, at(0.5), Qt::LeftButton);
    send(QEvent::MouseMove, at(0.7), Qt::LeftButton);
    EXPECT_EQ(card.state.value("level"), JSONValue(7));
    EXPECT_TRUE(card.ran.empty()) << "nothing while dragging";
    send(QEvent::MouseButtonRelease, at(0.7), Qt::NoButton);
    ASSERT_EQ(card.ran.size(), 1u);
    EXPECT_EQ(card.ran[0].second.value("value"), JSONValue(7));
    EXPECT_EQ(card.ran[0].second.value("previous"), JSONValue(0));
}

} // namespace merrowby

namespace merrowby {

TEST(FieldRender, ALabelMovesAboveItsControlWhenTheRowIsTooNarrow)
{
    // The drawn copy of the label and the switch, in the scene.
    const auto placement = [](double width, const QString& label) {
        const QString document = QStringLiteral(R"({
          "state": { "on": { "type": "bool", "default": true } },
          "cards": [ { "id": "main", "layout": { "column": [
            { "field": "%1", "type": "toggle", "bind": "$on" } ] } } ] })")
                                     .arg(label);
        LiveCard card(document.toUtf8().constData());
        card.view.host().setWidth(width);
        card.view.grab();
        const auto drawn = [](QQuickItem* item) {
            for (QQuickItem* p = item; p; p = p->parentItem())
                if (!p->isVisible() || p->opacity() == 0)
                    return false;
            return true;
        };
        QRectF text, toggle;
        for (QQuickItem* item : card.view.host().rootItem()->findChildren<QQuickItem*>()) {
            const QRectF r(item->mapToScene(QPointF()), item->size());
            if (item->property("text").toString() == label && drawn(item))
                text = r;
            if (QByteArray(item->metaObject()->className()).contains("ButtonItem") && drawn(item))
                toggle = r;
        }
        return std::pair{text, toggle};
    };
    const auto [shortLabel, besideSwitch] = placement(360, QStringLiteral("Lamp"));
    ASSERT_FALSE(shortLabel.isEmpty());
    EXPECT_LT(shortLabel.right(), besideSwitch.left());
    EXPECT_LT(shortLabel.top(), besideSwitch.bottom());
    const auto [longLabel, belowCaption] =
        placement(160, QStringLiteral("configuration/path/to/a/very/long/file/name.txt"));
    ASSERT_FALSE(longLabel.isEmpty());
    EXPECT_LE(longLabel.bottom(), belowCaption.top() + 0.5) << "a label that cannot wrap goes above the switch";

    // Many short words wrap beside the switch, and the row is no taller than the wrapped label:
    // the words that keep the block wide enough add no height.
    const auto [wrapped, beside] =
        placement(240, QStringLiteral("Remind me about the overdue library books every single morning"));
    ASSERT_FALSE(wrapped.isEmpty());
    EXPECT_LT(wrapped.right(), beside.left()) << "beside the switch";
    EXPECT_GT(wrapped.height(), 2 * beside.height()) << "on several lines";
    EXPECT_LT(wrapped.top(), beside.top()) << "the row starts with the label";
    EXPECT_LT(wrapped.top(), 20) << "no room above the label for the words it is measured by";
}

// A key pressed through the window system, where the window's shortcuts are matched, with the
// focus in one field: a field that submits keeps Return, one that doesn't leaves it to the
// window's default button.
TEST(FieldRender, AFocusedFieldThatSubmitsTakesReturnBeforeTheWindowsShortcuts)
{
    using namespace view;
    int done = 0;
    int sent = 0;
    int submitted = 0;
    TextInput plain;
    TextInput submits;
    submits.onSubmit = [&] { ++submitted; };
    TextInput area;
    area.multiline = true;
    ui::OffscreenView v({.width = 300});
    v.setView(vstack({textInput(plain).id("plain"), textInput(submits).id("submits"), textInput(area).id("area"),
                      button("Done", [&] { ++done; }).keyboardShortcut("Return"),
                      button("Send", [&] { ++sent; }).keyboardShortcut("Return", KeyCtrl)}));
    v.host().flush();
    v.window()->show();
    v.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v.window()));
    const auto editor = [&](const char* id) -> QQuickItem* {
        for (QQuickItem* item : v.host().itemFor(id)->findChildren<QQuickItem*>())
            if (QByteArray(item->metaObject()->className()).startsWith("QQuickText"))
                return item;
        return nullptr;
    };

    struct Case {
        const char* field;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int done, submitted, sent;
    };
    const Case cases[] = {
        {"plain", Qt::Key_Return, Qt::NoModifier, 1, 0, 0},        // the window's
        {"plain", Qt::Key_Enter, Qt::KeypadModifier, 1, 0, 0},     // the keypad's Enter is Return too
        {"submits", Qt::Key_Return, Qt::NoModifier, 0, 1, 0},      // the field's: the default button waits
        {"submits", Qt::Key_Enter, Qt::KeypadModifier, 0, 1, 0},   // so does the keypad's
        {"area", Qt::Key_Return, Qt::NoModifier, 0, 0, 0},         // a line break
        {"submits", Qt::Key_Return, Qt::ControlModifier, 0, 1, 0}, // Ctrl+Return submits too
        {"area", Qt::Key_Return, Qt::ControlModifier, 0, 0,
         1}, // a text area that doesn't submit leaves it to the window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        SCOPED_TRACE(int(c.key));
        SCOPED_TRACE(int(c.modifiers));
        done = sent = submitted = 0;
        QQuickItem* field = editor(c.field);
        ASSERT_NE(field, nullptr);
        field->forceActiveFocus();
        QTest::keyClick(v.window(), c.key, c.modifiers);
        QCoreApplication::processEvents();
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(submitted, c.submitted);
        EXPECT_EQ(sent, c.sent);
    }
    EXPECT_EQ(editor("area")->property("text").toString(), "\n");
}

// A field that tells nobody of its edits (the owner check's password, read only when sent) keeps
// no copy of what was typed: the text it holds is held by nothing else, so wiping it in place
// leaves none behind.
TEST(FieldRender, AFieldThatReportsNoEditsKeepsNoCopyOfWhatWasTyped)
{
    using namespace view;
    TextInput password;
    password.secure = true;
    ui::OffscreenView v({.width = 300});
    v.setView(textInput(password).id("password"));
    v.host().flush();
    v.window()->show();
    v.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v.window()));
    QQuickItem* editor = nullptr;
    for (QQuickItem* item : v.host().itemFor("password")->findChildren<QQuickItem*>())
        if (item->inherits("QQuickTextInput"))
            editor = item;
    ASSERT_NE(editor, nullptr);
    editor->forceActiveFocus();
    for (const char key : QByteArray("hunter2"))
        QTest::keyClick(v.window(), key);
    QCoreApplication::processEvents();

    QString typed = editor->property("text").toString();
    ASSERT_EQ(typed, "hunter2");
    // The field's own text and this reading of it share one buffer, which nothing else holds.
    EXPECT_EQ(typed.data_ptr().d_ptr()->ref_.loadRelaxed(), 2);
}

// A field that hears left, right and Space first keeps the ones it handles from the cursor and
// the text, and leaves the others, and every key with a modifier, to the field.
TEST(FieldRender, AFieldTakesLeftRightAndSpaceOnlyWhenItsHandlerDoes)
{
    using namespace view;
    QStringList heard;
    bool takes = true;
    QString typed = QStringLiteral("ab");
    TextInput input;
    input.text = typed;
    input.onEdit = [&](const QString& text) { typed = text; };
    input.onKey = [&](const QString& key) {
        heard << key;
        return takes;
    };
    ui::OffscreenView v({.width = 300});
    v.setView(textInput(input).id("field"));
    v.host().flush();
    v.window()->show();
    v.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v.window()));
    QQuickItem* editor = nullptr;
    for (QQuickItem* item : v.host().itemFor("field")->findChildren<QQuickItem*>())
        if (!editor && QByteArray(item->metaObject()->className()).startsWith("QQuickText"))
            editor = item;
    ASSERT_NE(editor, nullptr);
    editor->forceActiveFocus();
    editor->setProperty("cursorPosition", 2);

    QTest::keyClick(v.window(), Qt::Key_Left);
    QTest::keyClick(v.window(), Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, (QStringList{"Left", "Space"}));
    EXPECT_EQ(editor->property("cursorPosition").toInt(), 2);
    EXPECT_EQ(editor->property("text").toString(), QStringLiteral("ab"));

    takes = false;
    QTest::keyClick(v.window(), Qt::Key_Left);
    QTest::keyClick(v.window(), Qt::Key_Space);
    QTest::keyClick(v.window(), Qt::Key_Left, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, (QStringList{"Left", "Space", "Left", "Space"}));
    EXPECT_EQ(editor->property("text").toString(), QStringLiteral("a b"));
}

} // namespace merrowby
