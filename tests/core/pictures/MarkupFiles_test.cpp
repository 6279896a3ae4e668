/*
 * Saves drawings with Markup and then looks at what is on disk. save() writes a PNG and a JSON
 * file named after the canvas id, keeps a copy of the background in .originals, and returns a
 * value and a drawing that load() and pictureFile() follow back to those files. An empty drawing
 * or clear() removes one canvas's files and leaves its neighbours. The failure tests first make a
 * good save, then compare bytes and folder listings to show that it survived.
 */
#include "core/pictures/Markup.h"
#include "core/store/FileOps.h"
#include "tests/core/TestJson.h"
#include "tests/core/pictures/PictureTools.h"
#include "tests/core/pictures/TestPictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace merrowby {

namespace {

using Markup::Drawing;
using Markup::Item;

// The 250 milliseconds are there on purpose: a saved value must carry them as the .25 in its "at",
// which is in seconds.
const QDateTime moment = QDateTime::fromMSecsSinceEpoch(1767000000250);

// A stroke with three points and a rectangle given by two corners. Both stay clear of (5, 75), the
// pixel that later tests sample to see the background or the paper. Other sizes are passed in to
// get a different picture or one that can't be rendered.
Drawing sketch(double width = 120, double height = 80)
{
    Drawing made{width, height, {}, "assets/desk.jpg", {}};
    made.items = {Item{"pen", "red", 3, {{10, 10}, {40, 30}, {90, 20}}},
                  Item{"redact", "black", 3, {{60, 50}, {100, 70}}}};
    return made;
}

// A file that can't be opened gives no bytes, the same as an empty file.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden and system entries are included so that .originals and forgotten temporary files show up.
// Sorting by name lets the result be compared with a fixed list, and a folder that doesn't exist
// gives an empty one.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Makes a picture of one colour; convert picks the format from the path's extension. A false
// result means that the program failed.
bool makePicture(const QString& path, const char* colour, const char* size = "12x8")
{
    return PictureTools::run("convert", {"-size", size, QString("xc:") + colour, path}).has_value();
}

// The test's drawings folder, not yet made, beside the pictures it draws on.
struct Folders {
    // dir must come first, since the two paths below are built from it. They are canonical so that
    // a symbolic link in the temporary path can't make equal files compare as different. Neither
    // app nor drawings is created: save() has to make both.
    QTemporaryDir dir;
    QString drawings = QDir(dir.path()).canonicalPath() + "/app/drawings";
    QString pictures = QDir(dir.path()).canonicalPath() + "/pictures";
    Folders() { QDir().mkpath(pictures); }
    QString originals() const { return drawings + "/.originals"; }
};

TEST(MarkupFilesTest, SavesThePictureAndTheDrawingAndLoadsItBack)
{
    Folders at;
    const Markup::Saved saved = Markup::save(sketch(), "sketch", "grid", std::nullopt, at.drawings, moment);
    // The paths start with the folder's own name, "drawings/", and not with an absolute path.
    // load() is given the folder separately and resolves them against it.
    EXPECT_EQ(saved.value, TestJson::json(R"({"path": "drawings/sketch.png", "items": "drawings/sketch.json",
        "width": 120, "height": 80, "count": 2, "empty": false, "at": 1767000000.25})"));
    EXPECT_EQ(saved.drawing, sketch());
    EXPECT_EQ(entries(at.drawings), (QStringList{"sketch.json", "sketch.png"}));

    const Markup::Files files = Markup::files("sketch", at.drawings);
    EXPECT_TRUE(PictureTools::pngSound(files.png));
    EXPECT_EQ(PictureTools::identify(files.png), "120x80 PNG");
    // The JSON is compact with its keys sorted.
    const QByteArray text = bytesOf(files.items);
    EXPECT_EQ(text, Markup::json(sketch()).encoded());
    EXPECT_TRUE(text.startsWith(R"({"height":80,"items":[{"kind":"pen",)")) << text.constData();
    EXPECT_FALSE(text.contains('\n'));

    const std::optional<Drawing> loaded = Markup::load(saved.value, at.drawings);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, sketch());
    // Saving what was loaded writes the same picture, pixel for pixel.
    const QString first = at.dir.filePath("first.png");
    // The copy is put outside the drawings folder before the next save writes over sketch.png.
    // That save has a later time, which must not change the picture.
    ASSERT_TRUE(QFile::copy(files.png, first));
    Markup::save(*loaded, "sketch", "grid", std::nullopt, at.drawings, moment.addSecs(5));
    EXPECT_EQ(PictureTools::differingPixels(first, files.png), 0);
    EXPECT_EQ(Markup::json(*Markup::load(saved.value, at.drawings)), Markup::json(sketch()));

    // What doesn't lead to a readable drawing loads as nothing.
    QFile(at.drawings + "/broken.json").open(QIODevice::WriteOnly);
    // Existing files aren't enough. "drawings/../drawings/sketch.json" leads to the real drawing
    // and is still turned down for its form, as is a name without "drawings/". "path" isn't used
    // in place of a missing "items", and a bare string isn't searched.
    const char* unreadable[] = {
        R"({"items": "drawings/missing.json"})",
        R"({"items": "drawings/broken.json"})",
        R"({"items": "drawings/sketch.png"})",
        R"({"items": "sketch.json"})",
        R"({"items": "drawings/../drawings/sketch.json"})",
        R"({"path": "drawings/sketch.json"})",
        R"("drawings/sketch.json")",
    };
    for (const char* value : unreadable)
        EXPECT_FALSE(Markup::load(TestJson::json(value), at.drawings)) << value;
    EXPECT_FALSE(Markup::load(std::nullopt, at.drawings));
    EXPECT_FALSE(Markup::load(saved.value, std::nullopt));
}

TEST(MarkupFilesTest, AnEmptyDrawingRemovesTheCanvasFiles)
{
    Folders at;
    const QString photo = at.pictures + "/photo.png";
    ASSERT_TRUE(makePicture(photo, "blue"));
    Markup::save(sketch(), "sketch", "blank", photo, at.drawings, moment);
    // A second canvas in the same folder, to show that emptying the first leaves its files and its
    // kept background alone.
    Markup::save(sketch(), "other", "blank", photo, at.drawings, moment);
    ASSERT_TRUE(QFile::exists(at.originals() + "/sketch.png"));

    // Has no items but still names its kept background, and the photo is passed to save() again.
    // Having no items must win over both: nothing is copied, and the old copy goes.
    Drawing empty = sketch();
    empty.items.clear();
    empty.picture = ".originals/sketch.png";
    const Markup::Saved saved = Markup::save(empty, "sketch", "blank", photo, at.drawings, moment);
    // An empty value gives its time in whole seconds: the .25 of the moment is gone here, while a
    // save with items keeps it.
    EXPECT_EQ(saved.value, TestJson::json(R"({"path": "", "items": "", "width": 0, "height": 0, "count": 0,
        "empty": true, "at": 1767000000})"));
    EXPECT_EQ(saved.drawing.picture, std::nullopt);
    EXPECT_EQ(saved.value, Markup::emptyValue(moment));
    // Only this canvas's files go.
    EXPECT_EQ(entries(at.drawings), (QStringList{".originals", "other.json", "other.png"}));
    EXPECT_EQ(entries(at.originals()), QStringList{"other.png"});

    // Nothing is made for an empty drawing.
    Folders fresh;
    Markup::save(empty, "sketch", "blank", std::nullopt, fresh.drawings, moment);
    EXPECT_FALSE(QFileInfo::exists(fresh.drawings));
}

TEST(MarkupFilesTest, RefusesBeforeTouchingAnything)
{
    Folders at;
    const QString photo = at.pictures + "/photo.png";
    ASSERT_TRUE(makePicture(photo, "blue"));
    // The id becomes a file name. Capitals, an empty id, a digit in front and path characters are
    // refused, and the check comes before the drawings folder is made.
    for (const char* id : {"Sketch", "", "2d", "../up", "a/b"}) {
        SCOPED_TRACE(id);
        try {
            Markup::save(sketch(), id, "blank", photo, at.drawings, moment);
            ADD_FAILURE() << "saved";
        } catch (const CapabilityFailure& failure) {
            EXPECT_EQ(failure.message, QString("'") + id + "' isn't a canvas id");
        }
    }
    EXPECT_FALSE(QFileInfo::exists(at.drawings));

    // A drawing too large to render leaves the earlier save whole, its kept background too.
    Markup::save(sketch(), "sketch", "blank", photo, at.drawings, moment);
    const QByteArray png = bytesOf(at.drawings + "/sketch.png");
    const QString other = at.pictures + "/other.jpg";
    ASSERT_TRUE(makePicture(other, "red"));
    // Two widths are too large and 0.2 is less than a pixel; the height of 80 is fine, as the save
    // above shows.
    for (const double width : {5000.0, 0.2, 4096.5}) {
        SCOPED_TRACE(width);
        Drawing large = sketch(width, 80);
        large.picture = ".originals/sketch.png";
        try {
            // The background passed here is another file of another type. Had it been copied
            // before the rendering failed, .originals would hold a sketch.jpg or have lost its
            // sketch.png.
            Markup::save(large, "sketch", "blank", other, at.drawings, moment);
            ADD_FAILURE() << "saved";
        } catch (const CapabilityFailure& failure) {
            EXPECT_EQ(failure.message, "Couldn't save the drawing");
        }
        EXPECT_EQ(entries(at.originals()), QStringList{"sketch.png"});
        EXPECT_EQ(bytesOf(at.drawings + "/sketch.png"), png);
    }
    // Clearing with an id that isn't one removes nothing.
    Markup::clear("../drawings/sketch", at.drawings);
    Markup::clear("Sketch", at.drawings);
    EXPECT_EQ(entries(at.drawings), (QStringList{".originals", "sketch.json", "sketch.png"}));
}

TEST(MarkupFilesTest, KeepsOneCopyOfTheBackgroundWhileItIsCurrent)
{
    Folders at;
    const QString photo = at.pictures + "/Desk.JPEG";
    ASSERT_TRUE(makePicture(photo, "blue"));
    const Markup::Saved first = Markup::save(sketch(), "sketch", "grid", photo, at.drawings, moment);
    // The copy takes the canvas id as its name and the source's extension in lower case: Desk.JPEG
    // becomes sketch.jpeg.
    EXPECT_EQ(first.drawing.picture, ".originals/sketch.jpeg");
    EXPECT_TRUE(bytesOf(at.drawings + "/sketch.json").contains(R"("picture":".originals/sketch.jpeg")"));
    const QString copy = at.originals() + "/sketch.jpeg";
    EXPECT_EQ(bytesOf(copy), bytesOf(photo));
    EXPECT_EQ(Markup::pictureFile(first.drawing, at.drawings), copy);
    // The background is drawn and no paper: blue where nothing is drawn.
    const QImage drawn(at.drawings + "/sketch.png");
    // The paper asked for is "grid", but with a background it isn't drawn. Ranges are used in
    // place of an exact colour because JPEG changes colours slightly.
    EXPECT_GT(QColor(drawn.pixel(5, 75)).blue(), 200);
    EXPECT_LT(QColor(drawn.pixel(5, 75)).red(), 40);

    // Unchanged: nothing is copied again (the copy keeps its file number and time).
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &before), 0);
    Markup::save(first.drawing, "sketch", "grid", photo, at.drawings, moment);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &after), 0);
    // A copy written anew and moved into place would be another file with another inode number, so
    // an equal number shows that the kept one was left alone.
    EXPECT_EQ(after.st_ino, before.st_ino);
    // The kept copy itself as the background: nothing to copy.
    Markup::save(first.drawing, "sketch", "grid", copy, at.drawings, moment);
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    // Changed on disk (another size): replaced.
    ASSERT_TRUE(makePicture(photo, "red", "14x9"));
    Markup::save(first.drawing, "sketch", "grid", photo, at.drawings, moment);
    EXPECT_EQ(bytesOf(copy), bytesOf(photo));
    // A picture without an extension is kept as png, and the old copy goes.
    const QString bare = at.pictures + "/scan";
    // The path has no extension to tell convert the format, so "png:" in front names it.
    ASSERT_TRUE(PictureTools::run("convert", {"-size", "12x8", "xc:green", "png:" + bare}));
    const Markup::Saved bareSaved = Markup::save(first.drawing, "sketch", "grid", bare, at.drawings, moment);
    EXPECT_EQ(bareSaved.drawing.picture, ".originals/sketch.png");
    // The extension went from jpeg to png, so the new copy has a new name and doesn't overwrite
    // the old one. sketch.jpeg has to be removed separately, or two copies would remain.
    EXPECT_EQ(entries(at.originals()), QStringList{"sketch.png"});
    // No background: the drawing names none, and is drawn on its paper.
    const Markup::Saved plain = Markup::save(bareSaved.drawing, "sketch", "grid", std::nullopt, at.drawings, moment);
    EXPECT_EQ(plain.drawing.picture, std::nullopt);
    EXPECT_FALSE(bytesOf(at.drawings + "/sketch.json").contains("picture"));

    // A background that isn't a picture, or is too large to decode, still saves, on the paper.
    const QString notes = at.pictures + "/notes.png";
    const QString huge = at.pictures + "/huge.bmp";
    for (const auto& [file, bytes] :
         {std::pair(notes, QByteArray("not a picture")), std::pair(huge, TestPictures::bmpHeader(10000, 6000))}) {
        // Declared inside the loop so that it is closed, and its bytes written out, before save()
        // reads the path.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    for (const QString& unreadable : {notes, huge}) {
        SCOPED_TRACE(unreadable.toStdString());
        const Markup::Saved saved = Markup::save(sketch(), "sketch", "blank", unreadable, at.drawings, moment);
        // The unreadable file is still copied and named in the drawing, under its own extension:
        // .png for the notes and .bmp for the header. Only the rendering goes without it and shows
        // the white of the "blank" paper.
        EXPECT_TRUE(saved.drawing.picture->startsWith(".originals/sketch."));
        const QImage paper(at.drawings + "/sketch.png");
        EXPECT_EQ(QColor(paper.pixel(5, 75)), QColor(Qt::white));
    }
}

TEST(MarkupFilesTest, AFailedCopyOrFolderLeavesNothingPartial)
{
    Folders at;
    const QString photo = at.pictures + "/photo.png";
    ASSERT_TRUE(makePicture(photo, "blue"));
    Markup::save(sketch(), "sketch", "blank", photo, at.drawings, moment);
    const QByteArray png = bytesOf(at.drawings + "/sketch.png");
    const QByteArray items = bytesOf(at.drawings + "/sketch.json");

    // A background that can't be copied: the system's reason; the kept copy and the files stay,
    // and no temporary copy is left beside them.
    for (const QString& gone : {at.pictures + "/gone.png", at.pictures}) {
        SCOPED_TRACE(gone.toStdString());
        try {
            // One background is missing and the other is a folder. A copy of gone.png would have
            // the same name as the kept one, sketch.png, so deleting or overwriting the kept copy
            // before the new one is complete would lose it.
            Markup::save(sketch(), "sketch", "blank", gone, at.drawings, moment);
            ADD_FAILURE() << "saved";
        } catch (const CapabilityFailure& failure) {
            EXPECT_FALSE(failure.message.isEmpty());
        }
        EXPECT_EQ(entries(at.originals()), QStringList{"sketch.png"});
        EXPECT_EQ(bytesOf(at.originals() + "/sketch.png"), bytesOf(photo));
        EXPECT_EQ(bytesOf(at.drawings + "/sketch.png"), png);
        EXPECT_EQ(bytesOf(at.drawings + "/sketch.json"), items);
    }

    // A drawings folder that can't be made: a file stands where a folder above it would be.
    Folders blocked;
    // A plain file named app takes the place of the folder that should hold drawings, so the
    // folder can't be made, not even by root.
    QFile(blocked.dir.path() + "/app").open(QIODevice::WriteOnly);
    EXPECT_THROW(Markup::save(sketch(), "sketch", "blank", photo, blocked.drawings, moment), CapabilityFailure);
    EXPECT_EQ(entries(blocked.dir.path()), (QStringList{"app", "pictures"}));
}

// Root may write into any folder, so this runs only as another user.
TEST(MarkupFilesTest, AFolderTheAppMayNotWriteIsRefused)
{
    // Permission bits don't hold root back, so the save would succeed where a refusal is expected.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    Folders at;
    Markup::save(sketch(), "sketch", "blank", std::nullopt, at.drawings, moment);
    const QStringList before = entries(at.drawings);
    const QByteArray png = bytesOf(at.drawings + "/sketch.png");
    ASSERT_EQ(::chmod(QFile::encodeName(at.drawings).constData(), 0500), 0);
    try {
        // Another size than the first save, so that a PNG written in spite of the permissions
        // would differ from the bytes kept above.
        Markup::save(sketch(200, 100), "sketch", "blank", std::nullopt, at.drawings, moment);
        ADD_FAILURE() << "saved";
    } catch (const CapabilityFailure& failure) {
        EXPECT_FALSE(failure.message.isEmpty());
    }
    // Still the owner's choice: not made writable behind its back.
    EXPECT_EQ(QFileInfo(at.drawings).permissions() & QFileDevice::WriteOwner, 0);
    // Gives write permission back so that the temporary folder can be removed at the end.
    ASSERT_EQ(::chmod(QFile::encodeName(at.drawings).constData(), 0700), 0);
    EXPECT_EQ(entries(at.drawings), before);
    EXPECT_EQ(bytesOf(at.drawings + "/sketch.png"), png);
}

TEST(MarkupFilesTest, ClearsOneCanvasAndFindsItsKeptBackground)
{
    Folders at;
    const QString photo = at.pictures + "/photo.jpg";
    ASSERT_TRUE(makePicture(photo, "blue"));
    const Markup::Saved saved = Markup::save(sketch(), "sketch", "blank", photo, at.drawings, moment);
    // This id begins with the other one, so a clear that matched names by their beginning would
    // remove both canvases.
    Markup::save(sketch(), "sketch-2", "blank", photo, at.drawings, moment);
    const QString kept = at.originals() + "/sketch.jpg";
    EXPECT_EQ(Markup::pictureFile(saved.drawing, at.drawings), kept);

    Drawing named = saved.drawing;
    // "drawings/sketch.png" and ".originals/../sketch.png" point at a picture that exists, yet
    // neither is a plain name inside .originals, so neither is followed. The others have no
    // folder, no name, no file, or a hidden name.
    const struct {
        const char* picture;
    } strays[] = {{"sketch.jpg"},         {".originals/../sketch.png"}, {".originals/"}, {".originals/missing.jpg"},
                  {".originals/.hidden"}, {"drawings/sketch.png"}};
    for (const auto& stray : strays) {
        named.picture = stray.picture;
        EXPECT_FALSE(Markup::pictureFile(named, at.drawings)) << stray.picture;
    }
    named.picture = std::nullopt;
    EXPECT_FALSE(Markup::pictureFile(named, at.drawings));
    EXPECT_FALSE(Markup::pictureFile(std::nullopt, at.drawings));
    EXPECT_FALSE(Markup::pictureFile(saved.drawing, std::nullopt));

    Markup::clear("sketch", at.drawings);
    EXPECT_EQ(entries(at.drawings), (QStringList{".originals", "sketch-2.json", "sketch-2.png"}));
    EXPECT_EQ(entries(at.originals()), QStringList{"sketch-2.jpg"});
    // The drawing still names its background; the answer depends on whether the copy is on disk.
    EXPECT_FALSE(Markup::pictureFile(saved.drawing, at.drawings));
    Markup::clear("sketch", at.drawings); // twice: nothing left to remove, no failure
    // A drawings folder that doesn't exist is nothing to clear and no failure either.
    Markup::clear("sketch", at.dir.path() + "/nowhere");

    // Builds the two paths from the folder and the id without needing them to exist, and a slash
    // at the end of the folder isn't doubled.
    EXPECT_EQ(Markup::files("a", "/x/drawings/"), (Markup::Files{"/x/drawings/a.png", "/x/drawings/a.json"}));
}

TEST(MarkupFilesTest, AHundredThousandStrokesSaveAndLoadWhole)
{
    Folders at;
    Drawing many{1600, 1200, {}, {}, {}};
    many.items.reserve(100000);
    // Spreads the strokes over the canvas, with a marker for every seventh one, starting at 0.
    // Stroke 1 begins at (37, 11) and goes on to (45.5, 14) and (49, 7). Some points fall outside
    // the canvas, such as (12, -4) of stroke 0, and must come back unchanged too.
    for (int i = 0; i < 100000; ++i) {
        const double x = (i * 37) % 1600, y = (i * 11) % 1200;
        many.items.push_back(Item{i % 7 ? "pen" : "marker", "blue", 3, {{x, y}, {x + 8.5, y + 3}, {x + 12, y - 4}}});
    }
    const Markup::Saved saved = Markup::save(many, "many", "dots", std::nullopt, at.drawings, moment);
    EXPECT_EQ(saved.value["count"], JSONValue(100000));
    EXPECT_TRUE(PictureTools::pngSound(at.drawings + "/many.png"));
    const std::optional<Drawing> loaded = Markup::load(saved.value, at.drawings);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->items.size(), 100000u);
    // Compares the drawings whole, so a lost, changed or reordered stroke fails here even when the
    // count is right.
    EXPECT_EQ(*loaded, many);
}

} // namespace
} // namespace merrowby
