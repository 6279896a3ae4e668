#include "core/surfaces/Markup.h"

#include "tests/core/TestJson.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace merrowby {

namespace {

using TestJson::json;

TEST(MarkupTest, IDsAndBoundKeys)
{
    for (const char* id : {"markup", "sketch-2", "a", "a-"})
        EXPECT_TRUE(Markup::isID(id)) << id;
    for (const char* id : {"Markup", "2d", "", "my_sketch", "é"})
        EXPECT_FALSE(Markup::isID(id)) << id;
    EXPECT_TRUE(Markup::isID(QString(40, u'a')));
    EXPECT_FALSE(Markup::isID(QString(41, u'a')));

    struct Case {
        const char* part;
        std::optional<QString> key;
    };
    const Case cases[] = {
        {R"({"bind": "$sketch"})", "sketch"},
        {R"({"bind": "$sketch | upper"})", "sketch"}, // pipes don't change the key
        {R"({"bind": "$sketch.path"})", std::nullopt},
        {R"({"bind": "Drawn: $sketch"})", std::nullopt},
        {R"({"bind": "sketch"})", std::nullopt},
        {R"({"bind": 3})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Markup::bindKey(*json(c.part).objectValue()), c.key) << c.part;
}

TEST(MarkupTest, ResolvesDrawingsDirectlyInTheFolder)
{
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).canonicalPath() + "/drawings";
    QDir().mkpath(folder + "/.originals");
    QDir().mkpath(folder + "/sub");
    for (const QString& name : {QString("sketch.png"), QString(".originals/sketch.png"), QString("sub/x.png")}) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QFile outside(dir.path() + "/outside.png");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    ASSERT_EQ(::symlink(QFile::encodeName(outside.fileName()).constData(),
                        QFile::encodeName(folder + "/link.png").constData()),
              0);
    EXPECT_EQ(Markup::resolve("drawings/sketch.png", folder), folder + "/sketch.png");
    for (const char* reference : {"drawings/../outside.png", "drawings/.originals/sketch.png", "drawings/sub/x.png",
                                  "drawings/link.png", "drawings/missing.png", "received/sketch.png"}) {
        SCOPED_TRACE(reference);
        EXPECT_FALSE(Markup::resolve(reference, folder));
    }
    EXPECT_FALSE(Markup::resolve("drawings/sketch.png", std::nullopt));
}

} // namespace
} // namespace merrowby
