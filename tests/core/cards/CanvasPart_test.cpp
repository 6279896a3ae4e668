/*
 * Checks the editor behind a canvas part, and the part's view, by drawing on it as a user would
 * and reading back what it holds. Editor builds a CanvasEditor from JSON text and sends it drags,
 * point by point and then the end. The checks read the drawing, the undo and redo stacks, and the
 * writes and actions that its context recorded. Saving adds a temporary drawings folder and an
 * event loop, because a save runs some time after the stroke and reports back through that same
 * context. The CanvasPart checks render the view and search its element tree instead.
 */
#include "core/cards/CanvasPart_p.h"
#include "core/cards/PartView.h"
#include "core/pictures/Markup.h"
#include "tests/core/TestJson.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/cards/CardTesting.h"
#include "tests/core/cards/PartDrawing.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using Items = CanvasEditor::Items;
using namespace view;

// The text must hold a JSON object, since the result of objectValue is dereferenced with no check.
JSONObject partOf(const char* text)
{
    return *TestJson::json(text).objectValue();
}

// One entry for each onWrite call, oldest first: the key, the path below it and the value. It
// lives behind a shared pointer so that the recording callback and the test look at the same list.
struct Writes {
    std::vector<std::tuple<QString, QStringList, JSONValue>> calls;
};

// An editor for a part, with a context that records writes and actions.
struct Editor {
    std::shared_ptr<CardTesting::Calls> calls = std::make_shared<CardTesting::Calls>();
    std::shared_ptr<Writes> writes = std::make_shared<Writes>();
    std::shared_ptr<CanvasEditor> editor;

    // The part is JSON text, and the roots are the state its bindings can read, such as "pic" for
    // "$pic". The callback holds its own share of the write list, so it stays valid even if it
    // outlives this object.
    explicit Editor(const char* part, JSONObject roots = {}, const std::function<void(CardContext&)>& adjust = {})
    {
        CardContext context = CardTesting::context(calls, CardTesting::scopeWith(std::move(roots)));
        context.onWrite = [w = writes](const QString& key, const QStringList& path, const JSONValue& value) {
            w->calls.emplace_back(key, path, value);
        };
        // Runs after the recorder is in place and before the editor is built, so a test can
        // replace anything in the context, folders and callbacks included, and the editor starts
        // with the result.
        if (adjust)
            adjust(context);
        editor = std::make_shared<CanvasEditor>(partOf(part), context);
    }
    CanvasEditor* operator->() const { return editor.get(); }

    // A drag through the points at a scale, in a rectangle at the origin of a drawing of `size`.
    void drag(std::vector<QPointF> points, double scale = 1, QSizeF size = {600, 440}, QPointF origin = {})
    {
        // Points are screen points, and the rectangle is the drawing's size times the scale. At
        // scale 0.5 a 600 by 440 drawing covers 300 by 220 points, so a pointer at (20, 30) lands
        // on (40, 60) in the drawing.
        for (const QPointF& at : points)
            editor->dragChanged(at, QRectF(origin, size * scale), scale, size, QStringLiteral("blank"));
        editor->dragEnded(scale);
    }
    // Zero both when there is no drawing and when the drawing is empty. Tests that must tell the
    // two apart look at the drawing itself.
    std::size_t marks() const { return editor->drawing ? editor->drawing->items.size() : 0; }
};

// Unknown names and values that aren't text are dropped, while order and repeats are kept: marker,
// quill, 3, pen, marker reads as marker, pen, marker. When nothing usable is left, the defaults
// come back.
TEST(CanvasEditor, ToolsTonesAndHeightsReadFromThePart)
{
    struct Case {
        const char* part;
        QStringList tools, tones;
        std::optional<double> height;
    };
    const QStringList defaultTones{"red", "yellow", "green", "blue", "black", "white"};
    const Case cases[] = {
        {R"({"canvas": "markup"})", {"pen", "eraser"}, defaultTones, 220},
        {R"({"canvas": "a", "tools": ["marker", "quill", 3, "pen", "marker"], "height": "l"})",
         {"marker", "pen", "marker"},
         defaultTones,
         360},
        {R"({"canvas": "a", "tools": [], "tones": ["blue"], "height": "m"})", {"pen", "eraser"}, {"blue"}, 220},
        {R"({"canvas": "a", "tones": ["teal", "pink"], "height": 7})", {"pen", "eraser"}, {"pink"}, 220},
        {R"({"canvas": "a", "height": "fill"})", {"pen", "eraser"}, defaultTones, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const JSONObject part = partOf(c.part);
        EXPECT_EQ(CanvasEditor::tools(part), c.tools);
        EXPECT_EQ(CanvasEditor::tones(part), c.tones);
        EXPECT_EQ(CanvasEditor::drawingHeight(part, false), c.height);
    }
    // The second argument decides what "fill" means: with false it is the same 360 as "l", with
    // true there is no fixed height at all.
    EXPECT_EQ(CanvasEditor::drawingHeight(partOf(R"({"height": "fill"})"), true), std::nullopt);

    // The current tool and tone start as the first ones the part offers, not as the general
    // defaults. A choice the part doesn't offer is passed over in favour of that first one, so
    // setting the eraser still gives "rect", while "pink" is on the list and holds.
    Editor e(R"({"canvas": "a", "tools": ["rect", "pen"], "tones": ["blue", "pink"]})");
    EXPECT_EQ(e->currentTool(), "rect");
    EXPECT_EQ(e->currentTone(), "blue");
    e->tool = "eraser"; // not offered here
    e->tone = "pink";
    EXPECT_EQ(e->currentTool(), "rect");
    EXPECT_EQ(e->currentTone(), "pink");
}

// A new drawing is twice the area in each direction, so it is shown at scale 0.5. The longer side
// stops at 4096 and the other shrinks with it: 3000 by 200 would give 6000 by 400, and 400 * 4096
// / 6000 rounds to 273.
TEST(CanvasEditor, DrawingSizeFollowsTheAreaUntilThereIsADrawing)
{
    Editor e(R"({"canvas": "a"})");
    const CanvasBackdrop blank{"blank", "blank", std::nullopt};
    CanvasArea area = e->area({300, 220}, blank);
    EXPECT_EQ(area.size, QSizeF(600, 440));
    EXPECT_DOUBLE_EQ(area.scale, 0.5);
    EXPECT_EQ(e->area({3000, 200}, blank).size, QSizeF(4096, 273));

    // Once a drawing exists its own size holds and the area only fits it. In 300 by 300 the width
    // sets the scale, 300 / 600 = 0.5, the height becomes 220, and the 80 points left over are
    // split into 40 above and 40 below.
    e->drawing = Markup::Drawing{600, 440, {}, "blank", std::nullopt};
    area = e->area({300, 300}, blank);
    EXPECT_DOUBLE_EQ(area.scale, 0.5);
    EXPECT_EQ(area.rect, QRectF(0, 40, 300, 220));
}

// A click with the pen is a mark of one point. A shape is kept only if it spans at least three
// screen points in one direction, so that a stray click leaves neither a mark nor an undo step.
TEST(CanvasEditor, PenClicksMakeDotsAndShapesNeedThreeScreenPoints)
{
    Editor e(R"({"canvas": "a", "tools": ["pen", "line", "rect", "ellipse", "arrow", "redact"]})");
    e.drag({{10, 10}});
    ASSERT_EQ(e.marks(), 1u);
    EXPECT_EQ(e->drawing->items[0].points, QList<QPointF>{QPointF(10, 10)});
    EXPECT_EQ(e->undoStack.size(), 1u);

    // One point spans nothing, so none of these tools adds a mark and the count stays at the
    // single pen dot.
    for (const char* tool : {"line", "rect", "ellipse", "arrow", "redact"}) {
        e->tool = tool;
        e.drag({{50, 50}});
    }
    EXPECT_EQ(e.marks(), 1u);
    e->tool = "rect";
    e.drag({{50, 50}, {52, 52}}); // 2 points each way: too small
    EXPECT_EQ(e.marks(), 1u);
    e.drag({{50, 50}, {51, 52}, {53, 50}}); // 3 across, 0 down: kept, first and last point only
    ASSERT_EQ(e.marks(), 2u);
    EXPECT_EQ(e->drawing->items[1].points, (QList<QPointF>{{50, 50}, {53, 50}}));
    // The dot and the kept rectangle. The drags that were too small added no step, so an undo
    // never appears to do nothing.
    EXPECT_EQ(e->undoStack.size(), 2u);
}

// Stroke width is fixed on screen and divided by the scale when stored: 3 points become 6 units at
// 0.5, and 16 become 32. The drawing therefore looks the same under the pointer at whatever scale
// it was made.
TEST(CanvasEditor, StrokesAreSizedForTheScreenAndKeepOnlyPointsAPointApart)
{
    Editor e(R"({"canvas": "a", "tools": ["pen", "marker"]})");
    // At scale 0.5 the drawing is twice the area: a pen is 6 units, a marker 32.
    e.drag({{10, 10}, {10.4, 10}, {10.9, 10}, {20, 30}}, 0.5);
    e->tool = "marker";
    e.drag({{0, 0}, {5, 5}}, 0.5);
    ASSERT_EQ(e.marks(), 2u);
    EXPECT_DOUBLE_EQ(e->drawing->items[0].size, 6);
    EXPECT_DOUBLE_EQ(e->drawing->items[1].size, 32);
    // 10.4 and 10.9 lie 0.8 and 1.8 units from 10, under a point on screen: dropped.
    EXPECT_EQ(e->drawing->items[0].points, (QList<QPointF>{{20, 20}, {40, 60}}));
    // Neither the part nor the test names a tone, so the first default is used.
    EXPECT_EQ(e->drawing->items[0].tone, "red");
}

// A point is taken relative to the rectangle and then held inside it: x 20 is 30 left of the edge
// and becomes 0, x 400 becomes 350, and y 900 stops at 440. A drag that begins in the margin still
// draws.
TEST(CanvasEditor, DragsOutsideTheFittedRectangleDrawAlongItsEdge)
{
    Editor e(R"({"canvas": "a", "tools": ["line"]})");
    // The drawing sits 50 points in from the left; the drag starts in the margin and leaves below.
    e.drag({{20, 100}, {400, 900}}, 1, {600, 440}, {50, 0});
    ASSERT_EQ(e.marks(), 1u);
    EXPECT_EQ(e->drawing->items[0].points, (QList<QPointF>{{0, 100}, {350, 440}}));
}

// One eraser drag is one undo step however many marks it takes, and a mark goes whole or not at
// all.
TEST(CanvasEditor, AnEraseIsOneStepAndOnlyWhenItRemovedSomething)
{
    Editor e(R"({"canvas": "a"})");
    // Three flat strokes 100 units apart, each 3 units thick, far enough from one another that the
    // eraser can't reach two from one point.
    for (double y : {100.0, 200.0, 300.0})
        e.drag({{100, y}, {300, y}});
    ASSERT_EQ(e.marks(), 3u);
    e->tool = "eraser";
    e.drag({{500, 20}, {550, 30}}); // empty paper
    EXPECT_EQ(e->undoStack.size(), 3u);
    // At scale 0.5 the eraser reaches 20 units (plus half a stroke) from the pointer.
    e.drag({{100, 60}, {100, 119}, {100, 140}}, 0.5);
    // In drawing units the pointer was at y 120, 238 and 280, with a reach of 21.5. That is 20
    // from the marks at 100 and 300, but 38 from the one at 200. The middle mark survives although
    // the path crosses it, because hits are tested at the reported points and not between them.
    EXPECT_EQ(e.marks(), 1u) << "the marks at y 100 and 300 are gone, whole";
    EXPECT_EQ(e->undoStack.size(), 4u);
    e->undo();
    EXPECT_EQ(e.marks(), 3u);
}

// Each step holds the marks as they were before a change. The 51st stroke pushes the oldest step
// out, so the empty drawing can no longer be reached.
TEST(CanvasEditor, HistoryKeepsFiftyStepsAndANewMarkEmptiesRedo)
{
    Editor e(R"({"canvas": "a"})");
    for (int i = 0; i < 51; ++i)
        e.drag({{10.0 + i, 10}, {10.0 + i, 100}});
    EXPECT_EQ(e->undoStack.size(), 50u);
    for (int i = 0; i < 50; ++i)
        e->undo();
    EXPECT_EQ(e.marks(), 1u) << "back to the state after the first mark";
    // With the history used up an undo changes nothing, and it must not add a redo step either:
    // two redos then leave 48 of the 50.
    e->undo();
    EXPECT_EQ(e.marks(), 1u);
    e->redo();
    e->redo();
    EXPECT_EQ(e.marks(), 3u);
    EXPECT_EQ(e->redoStack.size(), 48u);
    e.drag({{300, 10}, {300, 100}});
    EXPECT_TRUE(e->redoStack.empty());

    // Clearing is a step like the others. It empties the drawing but keeps the object and its
    // size, so the undo brings all four marks back onto the same 600 by 440 paper.
    e->clear();
    EXPECT_EQ(e.marks(), 0u);
    ASSERT_TRUE(e->drawing);
    EXPECT_EQ(e->drawing->width, 600);
    e->undo();
    EXPECT_EQ(e.marks(), 4u);
}

// Besides the limit on steps there is one on the marks they hold together. Twenty steps of about
// 100,000 marks would come to two million, so old steps may go well before the fiftieth, but at
// least nine must stay.
TEST(CanvasEditor, AHugeDrawingKeepsABoundedHistory)
{
    Editor e(R"({"canvas": "a"})");
    e->drawing = Markup::Drawing{600, 440, {}, "blank", std::nullopt};
    e->drawing->items.assign(100000, Markup::Item{"pen", "red", 3, {{1, 1}, {2, 2}}});
    for (int i = 0; i < 20; ++i)
        e.drag({{10.0 + i, 10}, {10.0 + i, 100}});
    std::size_t held = 0;
    for (const Items& step : e->undoStack)
        held += step.size();
    EXPECT_LE(held, CanvasEditor::historyItems);
    EXPECT_GE(e->undoStack.size(), 9u);
    e->undo();
    // The newest step is the one that survives the trimming: 100,020 marks, less the last stroke.
    EXPECT_EQ(e.marks(), 100019u);
}

TEST(CanvasEditor, CtrlZUndoesAndCtrlShiftZRedoes)
{
    Editor e(R"({"canvas": "a"})");
    e.drag({{10, 10}, {10, 100}});
    struct Case {
        QString key;
        unsigned modifiers;
        bool handled;
        std::size_t marks;
    };
    // The rows run in order on one editor, so the last column is the running count and moving a
    // row changes what the next ones should see. Shift turns undo into redo, the letter's case and
    // an extra Alt make no difference, and a redo with nothing left is still taken.
    const Case cases[] = {
        {"Z", KeyCtrl, true, 0},
        {"Z", 0, false, 0},
        {"Y", KeyCtrl, false, 0},
        {"Z", KeyCtrl | KeyShift, true, 1},
        {"z", KeyCtrl | KeyShift | KeyAlt, true, 1},
        {"Z", KeyCtrl, true, 0},
        {"Z", KeyCtrl, true, 0}, // nothing left to undo: still taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString() + " " + std::to_string(c.modifiers));
        EXPECT_EQ(e->keyPressed(c.key, c.modifiers), c.handled);
        EXPECT_EQ(e.marks(), c.marks);
    }
    // A canvas that can't be edited leaves the key unhandled, even for a shortcut it would
    // otherwise take with nothing to undo.
    e->editable = false;
    EXPECT_FALSE(e->keyPressed("Z", KeyCtrl));
}

// A background is a paper name, a picture path or a binding to either. The source keeps the text
// as written, the paper falls back to blank for anything that isn't a known paper, and the file is
// set only when the path passes the checks.
TEST(CanvasEditor, BackdropsFromPapersFilesAndBindings)
{
    QTemporaryDir app;
    QDir(app.path()).mkpath("assets");
    QImage(4, 4, QImage::Format_RGB32).save(app.filePath("assets/photo.png"));
    QFile(app.filePath("assets/notes.txt")).open(QIODevice::WriteOnly);
    QTemporaryDir outside;
    QImage(4, 4, QImage::Format_RGB32).save(outside.filePath("away.png"));
    // The link lies in the app's assets but leads outside. It is refused although canRead allows
    // its target, so a relative path is judged by where it really ends.
    QFile::link(outside.filePath("away.png"), app.filePath("assets/link.png"));
    const QString readable = outside.filePath("away.png");

    struct Case {
        const char* background;
        QString source, paper;
        std::optional<QString> file;
    };
    // Compared in canonical form because the temporary folder may itself be reached through a
    // link, as it is on some systems.
    const QString photo = QFileInfo(app.filePath("assets/photo.png")).canonicalFilePath();
    // Paper names are matched by exact case, so "Grid" is no paper. A path with ".." is refused
    // even when it leads back to a good picture, and a binding to an object uses the object's
    // "path".
    const Case cases[] = {
        {R"(null)", "blank", "blank", std::nullopt},
        {R"("")", "blank", "blank", std::nullopt},
        {R"(4)", "blank", "blank", std::nullopt},
        {R"("grid")", "grid", "grid", std::nullopt},
        {R"("Grid")", "Grid", "blank", std::nullopt},
        {R"("assets/photo.png")", "assets/photo.png", "blank", photo},
        {R"("assets/notes.txt")", "assets/notes.txt", "blank", std::nullopt},
        {R"("assets/../assets/photo.png")", "assets/../assets/photo.png", "blank", std::nullopt},
        {R"("assets/link.png")", "assets/link.png", "blank", std::nullopt},
        {R"("https://example.com/a.png")", "https://example.com/a.png", "blank", std::nullopt},
        {R"("$pic")", "assets/photo.png", "blank", photo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.background);
        // The "null" row leaves the key out of the part altogether instead of writing a JSON null.
        const std::string part =
            std::string(R"({"canvas": "a")")
            + (std::string(c.background) == "null" ? "" : std::string(R"(, "background": )") + c.background) + "}";
        Editor e(part.c_str(), {{"pic", TestJson::json(R"({"path": "assets/photo.png"})")}}, [&](CardContext& context) {
            context.appFolder = app.path();
            context.canRead = [readable](const QString& path) { return path == readable; };
        });
        const CanvasBackdrop backdrop = e->backdrop();
        EXPECT_EQ(backdrop.source, c.source);
        EXPECT_EQ(backdrop.paper, c.paper);
        EXPECT_EQ(backdrop.file, c.file);
    }

    // A plain path is shown and saved only when the app may read it.
    for (const QString& prefix : {QString(), QStringLiteral("FILE://")}) {
        // The scheme is in capitals to show that its case doesn't matter. The file comes back as
        // the bare path with or without it.
        const QString part = R"({"canvas": "a", "background": ")" + prefix + readable + R"("})";
        Editor allowed(part.toUtf8().constData(), {}, [&](CardContext& context) {
            context.canRead = [readable](const QString& path) { return path == readable; };
        });
        EXPECT_EQ(allowed->backdrop().file, readable);
        EXPECT_EQ(allowed->savablePicture(allowed->backdrop()), readable);
        Editor refused(part.toUtf8().constData());
        EXPECT_EQ(refused->backdrop().file, std::nullopt);
    }
}

// The photo was never written to the received folder, which stands for one that has since been
// removed. The drawing remembers its source and a copy relative to the drawings folder, and that
// copy is used only while the source equals the part's background.
TEST(CanvasEditor, APrunedPictureIsStoodInForByTheDrawingsKeptCopy)
{
    QTemporaryDir drawings;
    QDir(drawings.path()).mkpath(".originals");
    QImage(4, 4, QImage::Format_RGB32).save(drawings.filePath(".originals/a.png"));
    const QString kept = drawings.filePath(".originals/a.png");
    Editor e(R"({"canvas": "a", "background": "received/photo.png"})", {}, [&](CardContext& context) {
        context.drawingsFolder = drawings.path();
        context.receivedFolder = drawings.path() + "/received";
    });
    EXPECT_EQ(e->backdrop().file, std::nullopt);
    e->drawing = Markup::Drawing{4, 4, {}, "received/photo.png", ".originals/a.png"};
    EXPECT_EQ(e->backdrop().file, kept);
    EXPECT_EQ(e->savablePicture(e->backdrop()), kept) << "the drawing's own copy may be saved under it";
    e->drawing->source = "received/other.png";
    EXPECT_EQ(e->backdrop().file, std::nullopt) << "only while the background text is unchanged";
}

TEST(CanvasEditor, ABackdropThatIsNoPictureShowsThePaper)
{
    QTemporaryDir app;
    QDir(app.path()).mkpath("assets");
    QFile fake(app.filePath("assets/fake.png"));
    fake.open(QIODevice::WriteOnly);
    fake.write("not a picture at all");
    fake.close();
    // A picture whose header claims 100,000 by 100,000 pixels.
    QImage(2, 2, QImage::Format_RGB32).save(app.filePath("assets/huge.png"));
    QFile huge(app.filePath("assets/huge.png"));
    huge.open(QIODevice::ReadWrite);
    // A PNG keeps its width and height as two four-byte numbers from byte 16, after the 8-byte
    // signature and the first chunk's length and type.
    huge.seek(16);
    const char side[] = {0x00, 0x01, char(0x86), char(0xA0)};
    huge.write(side, 4);
    huge.write(side, 4);
    huge.close();
    for (const char* part : {R"({"canvas": "a", "background": "assets/fake.png"})",
                             R"({"canvas": "a", "background": "assets/huge.png"})"}) {
        SCOPED_TRACE(part);
        Editor e(part, {}, [&](CardContext& context) { context.appFolder = app.path(); });
        const CanvasBackdrop backdrop = e->backdrop();
        // Finding the file looks at its path and not its content, so both files get this far. It
        // is picture() that has to turn them down, with null, before any size is taken from them.
        ASSERT_TRUE(backdrop.file);
        EXPECT_EQ(e->picture(backdrop), nullptr);
        EXPECT_EQ(e->area({300, 220}, backdrop).size, QSizeF(600, 440)) << "sized as a new drawing on paper";
    }
}

// Marks make sense on any paper, so a change between papers keeps them and their history. On a new
// picture they would point at the wrong things, so the drawing and its steps go and the generation
// rises by one.
TEST(CanvasEditor, ABackgroundChangeKeepsMarksOnPaperOnly)
{
    Editor e(R"({"canvas": "a"})");
    e.drag({{10, 10}, {10, 100}});
    e->backdropChanged("dots");
    EXPECT_EQ(e.marks(), 1u);
    EXPECT_EQ(e->undoStack.size(), 1u);
    const quint64 before = e->generation;
    e->backdropChanged("assets/photo.png");
    EXPECT_FALSE(e->drawing);
    EXPECT_TRUE(e->undoStack.empty());
    EXPECT_EQ(e->generation, before + 1);
}

// Files of a saved drawing in a drawings folder, and an editor whose state holds their value.
struct Saved {
    QTemporaryDir folder;
    JSONValue value;

    // The file sits directly in the temporary folder, while the value names it "drawings/a.json":
    // that prefix stands for the context's drawings folder. The time in "at" is what tells one
    // save from another.
    Saved(const QString& source, double at)
    {
        Markup::Drawing drawing{600, 440, {{"pen", "red", 3, {{1, 1}, {50, 50}}}}, source, std::nullopt};
        QFile file(folder.filePath("a.json"));
        file.open(QIODevice::WriteOnly);
        file.write(Markup::json(drawing).encoded());
        file.close();
        value = JSONObject{{"items", "drawings/a.json"}, {"at", at}};
    }
};

TEST(CanvasEditor, LoadsTheBoundDrawingUnlessItIsItsOwnSaveOrFromAnotherPicture)
{
    Saved saved("assets/a.png", 100);
    // Builds an editor whose state holds the saved value and loads it once. On the result, ->
    // reaches Editor and its marks(), while (*e)-> reaches the CanvasEditor inside.
    auto editorFor = [&](const char* part) {
        auto e = std::make_unique<Editor>(part, JSONObject{{"sketch", saved.value}},
                                          [&](CardContext& context) { context.drawingsFolder = saved.folder.path(); });
        (*e)->loadDrawing((*e)->backdrop());
        return e;
    };
    // The drawing was made on a.png. It loads on a paper but not on b.png, and a "bind" without
    // the dollar sign is no binding, so nothing loads there.
    EXPECT_EQ(editorFor(R"({"canvas": "a", "bind": "$sketch", "background": "grid"})")->marks(), 1u);
    EXPECT_FALSE((*editorFor(R"({"canvas": "a", "bind": "$sketch", "background": "assets/b.png"})"))->drawing);
    EXPECT_EQ(editorFor(R"({"canvas": "a", "bind": "$sketch | count", "background": "grid"})")->marks(), 1u)
        << "the binding's pipes are not used";
    EXPECT_FALSE((*editorFor(R"({"canvas": "a", "bind": "sketch", "background": "grid"})"))->drawing);

    // With savedAt equal to the value's "at", the value is the editor's own write coming back.
    // Loading it could undo newer strokes, so the drawing stays unset and the step pushed by hand
    // is still there.
    auto own = editorFor(R"({"canvas": "a", "bind": "$sketch"})");
    (*own)->savedAt = 100;
    (*own)->drawing.reset();
    (*own)->undoStack.push_back({});
    (*own)->loadDrawing((*own)->backdrop());
    EXPECT_FALSE((*own)->drawing) << "its own save: not loaded again";
    EXPECT_EQ((*own)->undoStack.size(), 1u);

    // The key joins the time and the file name. A value that is no object gives time 0 and no
    // name.
    EXPECT_EQ(CanvasEditor::loadKey(saved.value), "100|drawings/a.json");
    EXPECT_EQ(CanvasEditor::loadKey(JSONValue("x")), "0|");
}

// Only a JSON true makes the canvas readonly; the text "true" leaves it editable.
TEST(CanvasPart, ReadonlyHidesTheToolbarAndTakesNoPointer)
{
    auto canvasOf = [](const PartDrawing::Drawn& d) {
        const auto found = findAll(d.inspector.root(), [](const Element& e) { return e.kind() == Kind::Canvas; });
        EXPECT_EQ(found.size(), 1u);
        return found.front()->as<view::Canvas>();
    };
    auto make = [](const JSONObject& part, const CardContext& context) { return CanvasPart{part, context}.body(); };
    const PartDrawing::Drawn editable(R"({"canvas": "markup", "readonly": "true"})", make);
    EXPECT_TRUE(canvasOf(editable)->onDrag);
    const std::vector<ButtonInfo> buttons = editable.inspector.buttons();
    QStringList labels;
    for (const ButtonInfo& b : buttons)
        labels.append(b.label);
    // Two default tools, six default tones and three further buttons.
    EXPECT_EQ(labels.size(), 2 + 6 + 3);
    EXPECT_EQ(PartDrawing::modifiers<mod::AccessibilityValue>(editable.inspector.root()).back()->value, "Empty");

    // Without the drag and key handlers the canvas can't be changed by pointer or by keyboard, so
    // hiding the buttons isn't the only bar.
    const PartDrawing::Drawn readonly(R"({"canvas": "markup", "readonly": true})", make);
    EXPECT_FALSE(canvasOf(readonly)->onDrag);
    EXPECT_TRUE(readonly.inspector.buttons().empty());
    EXPECT_TRUE(PartDrawing::modifiers<mod::KeyPress>(readonly.inspector.root()).empty());

    const PartDrawing::Drawn oneTone(R"({"canvas": "markup", "tones": ["blue"]})", make);
    EXPECT_EQ(oneTone.inspector.buttons().size(), 2u + 3u) << "one tone: no swatches";
}

// The column still shows its text. No canvas element and no toolbar symbol is left behind in its
// place.
TEST(CanvasPart, AWidgetLeavesTheCanvasOut)
{
    auto calls = std::make_shared<CardTesting::Calls>();
    CardContext context = CardTesting::context(calls);
    context.inWidget = true;
    const Inspector inspector(
        PartView{TestJson::json(R"({"column": [{"text": "Notes"}, {"canvas": "markup"}]})"), context}.body());
    EXPECT_EQ(inspector.texts(), QStringList{"Notes"});
    EXPECT_TRUE(inspector.symbols().isEmpty());
    EXPECT_TRUE(findAll(inspector.root(), [](const Element& e) { return e.kind() == Kind::Canvas; }).empty());
}

// Saving goes through the event loop: a 0.4 s wait, the files written off the main thread,
// then the write-back.
struct Folder {
    QTemporaryDir folder;
};
// Folder is a base and comes first so that the temporary folder exists before Editor's constructor
// runs the callback that reads its path. As a member it would be built after Editor, too late.
struct Saving : Folder, Editor {
    explicit Saving(const char* part, const std::function<void(CardContext&)>& adjust = {})
        : Editor(part, {}, [&](CardContext& context) {
              context.drawingsFolder = folder.path();
              if (adjust)
                  adjust(context);
          })
    {
        TestLoop::ensureApp();
    }
    // Takes the total number of writes since the start, not the new ones. After reaching it, the
    // loop runs 700 ms more, longer than the 0.4 s wait before a save, so a surplus save would be
    // counted too. With 0 only that second wait matters.
    bool settles(std::size_t writes) const
    {
        TestLoop::spinUntil([&] { return this->writes->calls.size() >= writes; }, 10000);
        TestLoop::spinUntil([] { return false; }, 700); // and nothing more comes
        return this->writes->calls.size() == writes;
    }
};

TEST(CanvasSave, ABurstOfStrokesIsSavedOnceWithItsLastState)
{
    Saving s(R"({"canvas": "sketch", "bind": "$sketch.now", "on_change": "saved"})");
    for (int i = 0; i < 3; ++i)
        s.drag({{10.0 + 20 * i, 10}, {10.0 + 20 * i, 100}});
    ASSERT_TRUE(s.settles(1));
    const auto& [key, path, value] = s.writes->calls.front();
    EXPECT_EQ(key, "sketch");
    EXPECT_EQ(path, QStringList{"now"});
    EXPECT_EQ(value["count"], JSONValue(3));
    EXPECT_EQ(value["items"], JSONValue("drawings/sketch.json"));
    // The editor remembers the time it wrote, which is how it later knows the bound value as its
    // own save.
    EXPECT_EQ(s->savedAt, value["at"].numberValue());
    EXPECT_TRUE(QFile::exists(s.folder.filePath("sketch.png")));
    ASSERT_EQ(s.calls->actions.size(), 1u);
    EXPECT_EQ(s.calls->actions[0].first, "saved");
    EXPECT_EQ(s.calls->actions[0].second, (JSONObject{{"value", value}}));

    // Clearing writes the empty value and takes the files away.
    s->clear();
    ASSERT_TRUE(s.settles(2));
    EXPECT_EQ(std::get<2>(s.writes->calls.back())["empty"], JSONValue(true));
    EXPECT_FALSE(QFile::exists(s.folder.filePath("sketch.png")));
}

// The reset comes within the wait before the save, so the pending save must be dropped; otherwise
// it would write an old drawing over the new state.
TEST(CanvasSave, AResetBeforeTheSaveWritesNothing)
{
    Saving s(R"({"canvas": "sketch", "bind": "$sketch"})");
    s.drag({{10, 10}, {10, 100}});
    s->resetHistory(); // the state changed under the editor
    EXPECT_TRUE(s.settles(0));
}

// With onChange set, the action goes there and not to the ordinary actions as well, so it runs
// once.
TEST(CanvasSave, ChangeActionsGoThroughOnChangeWhenTheHostSetsIt)
{
    auto changes = std::make_shared<std::vector<QString>>();
    Saving s(R"({"canvas": 7, "bind": "$sketch", "on_change": "saved"})", [&](CardContext& context) {
        context.onChange = [changes](const QString& action, const JSONObject&) { changes->push_back(action); };
    });
    s.drag({{10, 10}, {10, 100}});
    ASSERT_TRUE(s.settles(1));
    EXPECT_EQ(*changes, std::vector<QString>{"saved"});
    EXPECT_TRUE(s.calls->actions.empty());
    EXPECT_TRUE(QFile::exists(s.folder.filePath("canvas.json"))) << "a canvas id that isn't text saves as 'canvas'";
}

TEST(CanvasSave, NothingIsSavedWithoutABindingOrForABadID)
{
    // The first part has nowhere to write the value, and the second has an id that isn't accepted
    // as a file name. Both still let the user draw.
    for (const char* part : {R"({"canvas": "sketch"})", R"({"canvas": "Sketch Pad", "bind": "$sketch"})"}) {
        SCOPED_TRACE(part);
        Saving s(part);
        s.drag({{10, 10}, {10, 100}});
        EXPECT_TRUE(s.settles(0));
        EXPECT_TRUE(QDir(s.folder.path()).entryList(QDir::Files).isEmpty());
        EXPECT_EQ(s->savedAt, std::nullopt);
    }
    // A drawings folder that can't be made (a file stands in its way): nothing written back, no
    // action run, the drawing stays on screen.
    Saving s(R"({"canvas": "sketch", "bind": "$sketch", "on_change": "saved"})", [](CardContext& context) {
        QFile blocker(*context.drawingsFolder + "/in-the-way");
        blocker.open(QIODevice::WriteOnly);
        context.drawingsFolder = blocker.fileName() + "/drawings";
    });
    // The folder's path runs through a plain file, so creating it fails. The failure must leave
    // the mark in place and the state untouched.
    s.drag({{10, 10}, {10, 100}});
    EXPECT_TRUE(s.settles(0));
    EXPECT_TRUE(s.calls->actions.empty());
    EXPECT_EQ(s.marks(), 1u);
    EXPECT_EQ(QDir(s.folder.path()).entryList(QDir::Files), QStringList{"in-the-way"});
}

TEST(CanvasSave, APictureBackgroundIsKeptAndTheDrawingOnScreenNamesTheCopy)
{
    QTemporaryDir app;
    QDir(app.path()).mkpath("assets");
    QImage photo(8, 6, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    ASSERT_TRUE(photo.save(app.filePath("assets/Photo.PNG"), "PNG"));
    Saving s(R"({"canvas": "sketch", "bind": "$sketch", "background": "assets/Photo.PNG"})",
             [&](CardContext& context) { context.appFolder = app.path(); });
    const QString source = s->backdrop().source;
    // Calls the editor directly because Editor::drag passes "blank" as the source, and this
    // drawing has to carry the picture's path to be matched with it later.
    for (const QPointF& at : {QPointF(1, 1), QPointF(6, 5)})
        s->dragChanged(at, QRectF(0, 0, 8, 6), 1, {8, 6}, source);
    s->dragEnded(1);
    ASSERT_TRUE(s.settles(1));
    EXPECT_TRUE(QFile::exists(s.folder.filePath(".originals/sketch.png")));
    ASSERT_TRUE(s->drawing);
    // The copy is named after the canvas id and not after Photo.PNG, and the path is relative to
    // the drawings folder.
    EXPECT_EQ(s->drawing->picture, std::optional<QString>(".originals/sketch.png"));
    EXPECT_EQ(s->drawing->items.size(), 1u);

    // With the picture gone, its kept copy stands in while the background text is unchanged.
    ASSERT_TRUE(QFile::remove(app.filePath("assets/Photo.PNG")));
    EXPECT_EQ(s->backdrop().file, s.folder.filePath(".originals/sketch.png"));
}

// Both editors share one folder and one id, so they write the same files. Plain Editors are used
// because each Saving would bring a folder of its own.
TEST(CanvasSave, TwoEditorsOfOneCanvasNeverLeaveTheOlderDrawing)
{
    QTemporaryDir folder;
    auto setFolder = [&](CardContext& context) { context.drawingsFolder = folder.path(); };
    Editor first(R"({"canvas": "sketch", "bind": "$sketch"})", {}, setFolder);
    Editor second(R"({"canvas": "sketch", "bind": "$sketch"})", {}, setFolder);
    TestLoop::ensureApp();
    first.drag({{10, 10}, {10, 100}});
    second.drag({{10, 10}, {10, 100}});
    second.drag({{30, 10}, {30, 100}});
    // One write is enough to go on, as the test doesn't ask for both; the extra 700 ms lets the
    // other save finish.
    TestLoop::spinUntil([&] { return first.writes->calls.size() + second.writes->calls.size() >= 1; }, 10000);
    TestLoop::spinUntil([] { return false; }, 700);
    // Whatever order the two saves ran in, the files and the last write hold one whole drawing.
    QFile file(folder.filePath("sketch.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<Markup::Drawing> onDisk = Markup::drawing(*JSONValue::parse(file.readAll()));
    ASSERT_TRUE(onDisk);
    // The second editor drew last, so its last write is the one to compare; the first editor's
    // counts only if the second wrote nothing.
    const auto& last = !second.writes->calls.empty() ? second.writes->calls.back() : first.writes->calls.back();
    EXPECT_EQ(JSONValue(double(onDisk->items.size())), std::get<2>(last)["count"]);
}

} // namespace
} // namespace merrowby
