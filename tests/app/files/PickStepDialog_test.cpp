// The files.pick step where no portal chooses: with no portal on the bus, or a portal whose
// chooser fails, the program's own chooser (Qt's dialog, drawn offscreen here) asks instead, with
// the step's kinds, prompt and count, and what it gives is screened and granted as a portal's
// answer is. Its cancel cancels the run.

#include "app/files/FileChooser.h"
#include "core/actions/ActionRunner.h"
#include "core/grants/PickedFiles.h"
#include "tests/app/MockService.h"
#include "tests/app/TestBus.h"
#include "tests/app/TestGui.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace merrowby {
namespace {

using TestJson::json;

const char* shelf = R"({"app": "shelf", "name": "Shelf",
    "actions": {"add": {"steps": [{"files.pick": {"accept": ["pdf"], "multiple": true, "max": 2, "prompt": "Shelve"},
                                   "as": "books"},
                                  {"set": {"books": "$books"}}]}}})";

class PickStepDialogTest : public TestGui::Suite<PickStepDialogTest> {
public:
protected:
    void SetUp() override
    {
        TestGui::Suite<PickStepDialogTest>::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(connection.isConnected()) << "the private bus didn't start";
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "notes.txt"}) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4");
            paths << QFileInfo(file.fileName()).canonicalFilePath();
        }
    }
    void TearDown() override
    {
        portal.stop();
        QDBusConnection::disconnectFromBus(connection.name());
    }

    // Runs "add" as the person's own click while `answer` answers the dialog once it shows (on
    // the next turn of the loop, as a click would); the run's failure, "cancelled" or "ran".
    QString add(const std::function<void(QFileDialog*)>& answer)
    {
        host.grants = GrantSubject(QStringLiteral("shelf"), {}, {}, EventLog(dir.filePath("events")), Origin::user());
        host.filePicker = std::make_shared<PortalFilePicker>(connection);
        host.picked = picked;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* chooser = qobject_cast<QFileDialog*>(widget);
                    chooser && chooser->objectName() == QLatin1String("merrowby-chooser") && chooser->isVisible()) {
                    poll.stop();
                    dialog = chooser;
                    title = chooser->windowTitle();
                    acceptLabel = chooser->labelText(QFileDialog::Accept);
                    fileMode = chooser->fileMode();
                    filters = chooser->nameFilters();
                    answer(chooser);
                    return;
                }
        });
        poll.start();
        try {
            TestLoop::wait(ActionRunner::run(QStringLiteral("add"), {}, host, true, CancelToken()), 30000);
        } catch (const ActionCancelled&) {
            return "cancelled";
        } catch (const Error& error) {
            return error.message;
        }
        return "ran";
    }

    // Types the names into the dialog's file name field and takes them.
    static void choose(QFileDialog* chooser, const QString& folder, const QString& names)
    {
        chooser->setDirectory(folder);
        if (auto* field = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            field->setText(names);
        QMetaObject::invokeMethod(chooser, &QDialog::accept, Qt::QueuedConnection);
    }

    QTemporaryDir dir;
    QStringList paths;
    TestBus bus;
    QDBusConnection connection = bus.connect(QStringLiteral("pick-dialog-%1").arg(++count));
    MockService portal{bus.address};
    std::shared_ptr<RecordingState> state = std::make_shared<RecordingState>();
    ActionHost host = makeHost(json(shelf), state);
    std::shared_ptr<PickedFiles> picked = std::make_shared<PickedFiles>();
    QPointer<QFileDialog> dialog;
    QString title;
    QString acceptLabel;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QStringList filters;
    static inline int count = 0;
};

} // namespace

TEST_F(PickStepDialogTest, WithoutAPortalTheDialogChoosesWithTheStepsKindsAndLimits)
{
    const QString folder = dir.path();
    EXPECT_EQ(add([&](QFileDialog* chooser) {
                  chooser->setDirectory(folder);
                  // As the person sees it, kept for a look (MERROWBY_PNG_DIR, else the test's folder).
                  const QString shots = qEnvironmentVariable("MERROWBY_PNG_DIR", dir.path());
                  EXPECT_TRUE(chooser->grab().save(QDir(shots).filePath("pick-step-dialog.png")));
                  choose(chooser, folder, R"("a.pdf" "b.pdf" "c.pdf" "notes.txt")");
              }),
              "ran");
    EXPECT_EQ(title, "Choose files for Merrowby");
    EXPECT_EQ(acceptLabel, "Shelve");
    EXPECT_EQ(fileMode, QFileDialog::ExistingFiles);
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters[0].contains("*.pdf")) << filters[0].toStdString();

    // Two of the three PDFs (the step's max), the text file skipped for its kind.
    ASSERT_EQ(state->writes.size(), 1u);
    const JSONValue books = state->writes[0].second;
    ASSERT_TRUE(books.arrayValue()) << books.encoded().toStdString();
    ASSERT_EQ(books.arrayValue()->size(), 2u);
    const QDateTime now = QDateTime::currentDateTime();
    int granted = 0;
    for (const QString& path : paths)
        granted += picked->contains("shelf", path, now) ? 1 : 0;
    EXPECT_EQ(granted, 2);
    EXPECT_FALSE(picked->contains("shelf", paths[3], now));
    QByteArray logged;
    for (const QFileInfo& file : QDir(dir.filePath("events")).entryInfoList(QDir::Files)) {
        QFile in(file.filePath());
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        logged += in.readAll();
    }
    EXPECT_TRUE(logged.contains("\"files.picked\"")) << logged.constData();
    EXPECT_TRUE(logged.contains("\"count\":2")) << logged.constData();
    EXPECT_TRUE(logged.contains("\"skipped\":2")) << logged.constData();
}

TEST_F(PickStepDialogTest, APortalWhoseChooserFailsGivesWayToTheDialogWhoseCancelCancels)
{
    // The portal's answer 2: its chooser ended some other way than by the person.
    ASSERT_TRUE(portal.start(connection, QStringLiteral("org.freedesktop.portal.Desktop"),
                             QStringLiteral(MERROWBY_SOURCE_DIR "/tests/scripts/portal_file_chooser.py"),
                             QStringLiteral(R"({"code": 2})")))
        << "the mocked portal didn't start";
    EXPECT_EQ(
        add([](QFileDialog* chooser) { QMetaObject::invokeMethod(chooser, &QDialog::reject, Qt::QueuedConnection); }),
        "cancelled");
    EXPECT_EQ(portal.logged("OpenFile").size(), 1);
    EXPECT_EQ(title, "Choose files for Merrowby");
    EXPECT_TRUE(state->writes.empty());

    // Then the dialog's choice is the step's.
    EXPECT_EQ(add([&](QFileDialog* chooser) { choose(chooser, dir.path(), R"("b.pdf")"); }), "ran");
    EXPECT_TRUE(picked->contains("shelf", paths[1], QDateTime::currentDateTime()));
}

} // namespace merrowby
