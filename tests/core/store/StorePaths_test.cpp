#include "core/store/StorePaths_p.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// A store with an app folder under a name that isn't ASCII, links to a folder outside it (right
// under the root and deeper), a link to a file in it, a folder beside it whose name starts with
// the store's, and a link to the store itself.
struct LinkedStore {
    QTemporaryDir temp;
    QString root;

    LinkedStore()
    {
        root = temp.filePath(QStringLiteral("store"));
        QDir().mkpath(root + QStringLiteral("/apps/côté/versions"));
        QDir().mkpath(temp.filePath(QStringLiteral("elsewhere/inner")));
        QDir().mkpath(temp.filePath(QStringLiteral("store2/apps")));
        touch(root + QStringLiteral("/apps/côté/app.json"));
        touch(temp.filePath(QStringLiteral("elsewhere/inner/app.json")));
        QFile::link(temp.filePath(QStringLiteral("elsewhere")), root + QStringLiteral("/apps/linked"));
        QFile::link(temp.filePath(QStringLiteral("elsewhere")), root + QStringLiteral("/top"));
        QFile::link(root, temp.filePath(QStringLiteral("storelink")));
        QFile::link(root + QStringLiteral("/apps/côté/app.json"), root + QStringLiteral("/apps/côté/alias.json"));
    }

    static void touch(const QString& path)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("{}");
    }
};

} // namespace

TEST(StorePaths, LinksAreLookedForInEveryPieceBelowTheRoot)
{
    LinkedStore store;
    ASSERT_TRUE(store.temp.isValid());
    const QString& root = store.root;
    using Kind = StorePaths::Kind;
    const std::optional<Kind> crosses; // kindBelow's answer for a path that crosses a link
    const struct {
        QString path;
        std::optional<Kind> kind;
    } cases[] = {
        {root + QStringLiteral("/apps/côté/app.json"), Kind::File},
        {root + QStringLiteral("/apps/côté/versions"), Kind::Folder},
        {root + QStringLiteral("/apps/côté/missing/deeper/app.json"), Kind::None}, // nothing further exists
        {root + QStringLiteral("/apps/linked"), crosses},                          // the last piece is a link
        {root + QStringLiteral("/apps/linked/inner/app.json"), crosses},           // a folder on the way is
        {root + QStringLiteral("/apps/côté/alias.json"), crosses},
        {root + QStringLiteral("/top/inner/app.json"), crosses},          // the first piece is
        {root + QStringLiteral("/apps/./côté/../linked/inner"), crosses}, // pieces resolved first
        {root + QStringLiteral("/apps/linked/../côté/app.json"), Kind::File},
        {root, crosses}, // not strictly inside
        {root + QStringLiteral("/"), crosses},
        {store.temp.filePath(QStringLiteral("store2/apps")), crosses}, // beside the root, not in it
        {store.temp.filePath(QStringLiteral("elsewhere/inner")), crosses},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StorePaths::kindBelow(root, c.path), c.kind) << c.path.toStdString();
        EXPECT_EQ(StorePaths::crossesLink(root, c.path), !c.kind) << c.path.toStdString();
    }
    // A root given with a trailing slash or unresolved pieces is the same root.
    EXPECT_FALSE(StorePaths::crossesLink(root + QStringLiteral("/"), root + QStringLiteral("/apps/côté/app.json")));
    EXPECT_TRUE(StorePaths::crossesLink(root + QStringLiteral("/apps/.."), root + QStringLiteral("/apps/linked")));
    // The root itself may be reached through a link; only what lies below it counts.
    const QString linkedRoot = store.temp.filePath(QStringLiteral("storelink"));
    EXPECT_FALSE(StorePaths::crossesLink(linkedRoot, linkedRoot + QStringLiteral("/apps/côté/app.json")));
    EXPECT_TRUE(StorePaths::crossesLink(linkedRoot, linkedRoot + QStringLiteral("/top")));
}

TEST(StorePaths, BelowGivesThePiecesStrictlyInsideTheRoot)
{
    const QString root = QStringLiteral("/data/store");
    EXPECT_EQ(StorePaths::below(root, QStringLiteral("/data/store/apps/a/app.json")),
              (QStringList{QStringLiteral("apps"), QStringLiteral("a"), QStringLiteral("app.json")}));
    EXPECT_EQ(StorePaths::below(root + QStringLiteral("/"), QStringLiteral("/data/store//apps/./b/")),
              (QStringList{QStringLiteral("apps"), QStringLiteral("b")}));
    EXPECT_EQ(StorePaths::below(QStringLiteral("/"), QStringLiteral("/etc")), QStringList{QStringLiteral("etc")});
    for (const QString& outside :
         {QStringLiteral("/data/store"), QStringLiteral("/data/store/"), QStringLiteral("/data/store2/apps"),
          QStringLiteral("/data/store/../other"), QStringLiteral("/data")})
        EXPECT_FALSE(StorePaths::below(root, outside).has_value()) << outside.toStdString();
}

} // namespace merrowby
