/*
 * Exercises the loader that opens optional modules at run time, and the services that depend on
 * it. Modules are opened directly through Modules::open to check which object comes back, and
 * indirectly through text recognition, code reading and calendars to check the sentence a user
 * would get on failure. The folder the loader searches is shared by the whole process, so a test
 * that changes it does so through a ModulesIn guard, and tests using that guard can't overlap in
 * one process. Real modules have to be built in the usual folder before these tests run.
 */
#include "app/capture/CodeReader.h"
#include "app/capture/TextReader.h"
#include "app/modules/CalendarsModule.h"
#include "app/modules/CodeReadingModule.h"
#include "app/modules/Modules.h"
#include "app/modules/RecordingModule.h"
#include "app/modules/SpeechModule.h"
#include "app/modules/TextRecognitionModule.h"
#include "app/personal/EvolutionCalendars.h"
#include "core/store/FileOps.h"
#include "tests/core/TestJson.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace merrowby {

namespace {

// Points the loader at a folder for one test, and back at the usual place after it.
class ModulesIn {
public:
    // The guard has to be a named local: a temporary would be destroyed at the end of its own
    // statement, and the loader would be back at the usual place before the test used it.
    explicit ModulesIn(const QString& folder) { Modules::Testing::lookIn(folder); }
    ~ModulesIn() { Modules::Testing::lookIn(QString()); }
    // A copy would reset the folder when it was destroyed, while the first guard was still meant
    // to hold.
    ModulesIn(const ModulesIn&) = delete;
    ModulesIn& operator=(const ModulesIn&) = delete;
};

QString picture(const QTemporaryDir& folder)
{
    // The file goes away with the folder, so the caller keeps the QTemporaryDir alive as long as
    // it uses the path.
    const QString path = folder.filePath(QStringLiteral("blank.png"));
    QImage blank(64, 64, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_TRUE(blank.save(path));
    return path;
}

using TestLoop::failureOf;

} // namespace

TEST(ModulesLoader, EachBuiltModuleOpensOnceForEveryThread)
{
    // The usual place: build/lib/merrowby beside build/tests.
    EXPECT_TRUE(QFile::exists(Modules::folder() + QStringLiteral("/libmerrowby-textrecognition.so")))
        << qPrintable(Modules::folder());
    // Each name is paired with the version constant this test was compiled with, the one a module
    // must match to open.
    const std::vector<std::pair<const char*, int>> modules{
        {TextRecognitionModule::module, TextRecognitionModule::version},
        {CodeReadingModule::module, CodeReadingModule::version},
        {CalendarsModule::module, CalendarsModule::version},
        {SpeechModule::module, SpeechModule::version},
        {RecordingModule::module, RecordingModule::version},
    };
    for (const auto& [name, version] : modules) {
        SCOPED_TRACE(name);
        // Several threads asking at once get the one object.
        std::vector<Module*> seen(8, nullptr);
        // The results have their full size before any thread starts, so each thread writes only
        // its own element and no lock is needed.
        std::vector<std::thread> threads;
        // The index is copied because the loop goes on changing it while the threads run.
        for (size_t at = 0; at < seen.size(); ++at)
            threads.emplace_back([&seen, at, name = name, version = version] {
                seen[at] = Modules::open(QString::fromLatin1(name), version).object;
            });
        for (std::thread& thread : threads)
            thread.join();
        // Without this check, eight failed opens would all be null, compare equal and pass.
        ASSERT_NE(seen.front(), nullptr);
        for (Module* object : seen)
            EXPECT_EQ(object, seen.front());
        EXPECT_EQ(Modules::open(QString::fromLatin1(name), version).object, seen.front());
    }
}

// Without its module each step fails with the sentence of its service, the module's reason after
// the colon; with it again, it runs.
TEST(ModulesLoader, AMissingModuleFailsItsStepWithItsSentence)
{
    TestLoop::ensureApp();
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    const QString path = picture(pictures);
    struct Case {
        const char* name;
        std::function<void()> call;
        QString sentence;
    };
    // Steps are kept as functions so that the same call can run with and without its module. The
    // first two are run again by index further down, so new cases go after them.
    const std::vector<Case> cases{
        {"text of a picture", [&] { TestLoop::wait(TextRecognition::text(path), 60000); },
         QStringLiteral("Couldn't read text: text recognition isn't installed")},
        {"codes of a picture", [&] { TestLoop::wait(CodeReading::read(path), 60000); },
         QStringLiteral("Couldn't read codes: code reading isn't installed")},
        {"codes of a camera's frame", [&] { CodeReading::find(QImage(path)); },
         QStringLiteral("Couldn't read codes: code reading isn't installed")},
        // Calendars keep the sentence of a session without the store.
        {"calendar events",
         [] { TestLoop::wait(EvolutionCalendars().events(TestJson::json("{}"), QDateTime::currentDateTime()), 60000); },
         QStringLiteral("Calendars aren't available here")},
        {"reminders", [] { TestLoop::wait(EvolutionCalendars().reminders(TestJson::json("{}")), 60000); },
         QStringLiteral("Reminders aren't available here")},
        {"a new reminder",
         [] { TestLoop::wait(EvolutionCalendars().addReminder(TestJson::json(R"({"title": "Milk"})")), 60000); },
         QStringLiteral("Reminders aren't available here")},
        {"calendar names", [] { TestLoop::wait(EvolutionCalendars().names(false), 60000); },
         QStringLiteral("Calendars aren't available here")},
    };
    {
        // Declared before the guard, so it is destroyed after it: the loader has left this folder
        // by the time it is removed.
        QTemporaryDir empty;
        ASSERT_TRUE(empty.isValid());
        const ModulesIn nowhere(empty.path());
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name);
            EXPECT_EQ(failureOf(test.call), test.sentence);
        }
        // So no scanner is offered.
        EXPECT_FALSE(CodeReading::available());
    }
    // Having failed to find the module a moment ago must not stick once the folder changes back.
    EXPECT_TRUE(CodeReading::available());
    // The usual folder again: a blank picture reads as no text and no codes.
    EXPECT_EQ(failureOf(cases[0].call), QString());
    EXPECT_EQ(failureOf(cases[1].call), QString());
}

// A file that isn't a module, and a module of another version, are refused with the detail
// logged and the step's sentence saying it couldn't be opened.
TEST(ModulesLoader, ABrokenOrMismatchedModuleIsRefused)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile broken(folder.filePath(QStringLiteral("libmerrowby-textrecognition.so")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a shared library");
    broken.close();
    // A real module under its own name, so the refusal below can only come from the version asked
    // for.
    ASSERT_TRUE(QFile::copy(Modules::folder() + QStringLiteral("/libmerrowby-codereading.so"),
                            folder.filePath(QStringLiteral("libmerrowby-codereading.so"))));
    const ModulesIn elsewhere(folder.path());

    const Modules::Opened garbage =
        Modules::open(QString::fromLatin1(TextRecognitionModule::module), TextRecognitionModule::version);
    EXPECT_EQ(garbage.object, nullptr);
    // Missing is kept apart from unusable: the file is there, so the sentence says "couldn't be
    // opened" where an absent one gives "isn't installed".
    EXPECT_FALSE(garbage.missing);
    EXPECT_FALSE(garbage.problem.isEmpty());
    // The picture doesn't exist either, yet the failure reported is the module's.
    EXPECT_EQ(failureOf([] { TextRecognition::pieces(QStringLiteral("/nowhere.png")); }),
              QStringLiteral("Couldn't read text: text recognition couldn't be opened"));

    // One above the built version: a module built as 3 would be asked for as 4.
    const Modules::Opened newer =
        Modules::open(QString::fromLatin1(CodeReadingModule::module), CodeReadingModule::version + 1);
    EXPECT_EQ(newer.object, nullptr);
    EXPECT_FALSE(newer.missing);
    EXPECT_TRUE(newer.problem.contains(QStringLiteral("version"))) << qPrintable(newer.problem);
}

} // namespace merrowby
