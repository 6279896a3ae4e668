// "Export All Apps…" without its folder chooser: every installed app written as its bundle into
// the folder, an existing file replaced, each export logged, and an app the exporter refuses
// listed by name with the reason while the others are still written.

#include "app/windows/AppExports.h"
#include "core/store/Bundles.h"
#include "tests/app/library/LibraryOpsFixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

class AppExportsTest : public LibraryOps::Fixture {};

TEST_F(AppExportsTest, EveryInstalledAppIsWrittenAndARefusalIsNamed)
{
    put("tea", LibraryOps::document("tea"));
    // A text the exporter takes for a secret key: it refuses that app only.
    put("leaky", LibraryOps::document("leaky", R"("description": "my key is sk_live_abcdef1234567890")"));
    put("notes", LibraryOps::document("notes"));
    Library& library = open();
    library.reload();
    ASSERT_EQ(library.installedApps().size(), 3u);

    const QString folder = temp.filePath(QStringLiteral("out"));
    QDir().mkpath(folder);
    QFile stale(QDir(folder).filePath(QStringLiteral("tea.quillet")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old bytes");
    stale.close();

    const QDateTime now = QDateTime::currentDateTime();
    const QStringList failures = AppExports::exportAll(library, folder, now);
    ASSERT_EQ(failures.size(), 1) << qPrintable(failures.join('\n'));
    EXPECT_TRUE(failures.front().startsWith(QStringLiteral("App leaky: "))) << qPrintable(failures.front());
    EXPECT_TRUE(failures.front().contains(QStringLiteral("looks like a secret"))) << qPrintable(failures.front());

    for (const char* id : {"tea", "notes"}) {
        QFile written(QDir(folder).filePath(QString::fromUtf8(id) + QStringLiteral(".quillet")));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << id;
        const QByteArray bytes = written.readAll();
        EXPECT_TRUE(Bundles::unzip(bytes, 1 << 24, 100)) << id;
    }
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("leaky.quillet"))));

    QStringList exported;
    for (const JSONValue& record : store.events().read(now))
        if (record["type"].stringValue() == std::optional<QString>(QStringLiteral("app.exported")))
            exported << record["app"].stringValue().value_or(QString()) + u'/'
                            + record["via"].stringValue().value_or(QString());
    exported.sort();
    EXPECT_EQ(exported, QStringList({"notes/user", "tea/user"}));
}

} // namespace
} // namespace merrowby
