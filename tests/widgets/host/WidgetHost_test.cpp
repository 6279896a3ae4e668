#include "tests/core/TestText.h"
#include "widgets/host/WidgetHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace merrowby::widgets {

namespace {

unsigned modeOf(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// The umask of a desktop session, whatever the test runner's.
class WidgetConfigFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        saved = ::umask(022);
    }
    void TearDown() override { ::umask(saved); }

    QTemporaryDir temp;
    mode_t saved = 0;
};

TEST_F(WidgetConfigFile, ReadsBackWhatItWrote)
{
    WidgetConfig chosen;
    chosen.family = WidgetFamily::Medium;
    chosen.intent.card = WidgetCardEntity{QStringLiteral("water"), QStringLiteral("Water")};
    chosen.position = QPoint(40, 380);
    const std::vector<WidgetConfig> widgets{chosen, WidgetConfig{WidgetFamily::Large, {}, std::nullopt}};
    const QString file = temp.filePath(QStringLiteral("Merrowby/widgets.json"));
    ASSERT_TRUE(writeConfig(file, widgets));

    const std::vector<WidgetConfig> read = readConfig(file);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].family, WidgetFamily::Medium);
    EXPECT_EQ(read[0].intent, chosen.intent);
    EXPECT_EQ(read[0].position, QPoint(40, 380));
    EXPECT_EQ(read[1].family, WidgetFamily::Large);
    EXPECT_FALSE(read[1].intent.card);
    EXPECT_FALSE(read[1].position);

    // A file that is missing or isn't a configuration gives one small widget without a card.
    for (const QByteArray& bytes : {QByteArray("{\"widgets\": []}"), QByteArray("[1, 2"), QByteArray()}) {
        SCOPED_TRACE(bytes.toStdString());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        const std::vector<WidgetConfig> fallback = readConfig(file);
        ASSERT_EQ(fallback.size(), 1u);
        EXPECT_EQ(fallback[0].family, WidgetFamily::Small);
        EXPECT_FALSE(fallback[0].intent.card);
    }
}

TEST_F(WidgetConfigFile, IsTheOwnersAloneAndNeverWrittenThroughALink)
{
    // The widgets name the user's apps: the file is the owner's, and so are the folders it makes.
    const QString made = temp.filePath(QStringLiteral("config/Merrowby"));
    const QString file = made + QStringLiteral("/widgets.json");
    ASSERT_TRUE(writeConfig(file, {WidgetConfig{}}));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(made), 0700u);
    EXPECT_EQ(modeOf(temp.filePath(QStringLiteral("config"))), 0700u);

    // A file made wider before is narrowed when rewritten.
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    ASSERT_TRUE(writeConfig(file, {WidgetConfig{}}));
    EXPECT_EQ(modeOf(file), 0600u);

    // A folder that was there keeps its own mode: --config may name a file in any folder.
    const QString shared = temp.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_TRUE(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                  | QFile::ExeGroup));
    ASSERT_TRUE(writeConfig(shared + QStringLiteral("/widgets.json"), {WidgetConfig{}}));
    EXPECT_EQ(modeOf(shared), 0750u);

    // A link planted at the name is replaced, and what it pointed to is left alone.
    const QString target = temp.filePath(QStringLiteral("elsewhere.json"));
    QFile elsewhere(target);
    ASSERT_TRUE(elsewhere.open(QIODevice::WriteOnly));
    elsewhere.write("untouched");
    elsewhere.close();
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::link(target, file));
    ASSERT_TRUE(writeConfig(file, {WidgetConfig{}}));
    EXPECT_FALSE(QFileInfo(file).isSymLink());
    EXPECT_EQ(modeOf(file), 0600u);
    ASSERT_TRUE(elsewhere.open(QIODevice::ReadOnly));
    EXPECT_EQ(elsewhere.readAll(), "untouched");
}

} // namespace
} // namespace merrowby::widgets
