// The camera's microphone without the recording module: it doesn't start, which leaves the
// picture alone as a silent microphone does, and holds no sound. Its recordings with the module
// run in the camera window's tests (tests/app/capturewindows).

#include "app/capture/CameraSound.h"
#include "app/modules/Modules.h"

#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

QStringList* capturedSoundLog = nullptr;

void captureSoundLog(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (capturedSoundLog && context.category && QLatin1String(context.category) == QLatin1String("merrowby.capture"))
        capturedSoundLog->append(message);
}

} // namespace

// The video goes on silent, and the log says why for each.
TEST(CameraSoundWithoutItsModule, TheMicrophoneDoesntStartAndHoldsNoSound)
{
    const QTemporaryDir dir;
    const QTemporaryDir empty;
    Modules::Testing::lookIn(empty.path());
    QStringList log;
    capturedSoundLog = &log;
    const QtMessageHandler previous = qInstallMessageHandler(captureSoundLog);
    CameraSound sound(dir.filePath(QStringLiteral("sound.m4a")));
    const bool started = sound.start();
    sound.stop();
    CameraSound again(dir.filePath(QStringLiteral("again.m4a")));
    const bool startedAgain = again.start();
    qInstallMessageHandler(previous);
    capturedSoundLog = nullptr;
    Modules::Testing::lookIn(QString());
    EXPECT_FALSE(started);
    EXPECT_FALSE(startedAgain);
    const QString why =
        QStringLiteral("Camera videos are recorded without sound: the recording module isn't installed");
    EXPECT_EQ(log, (QStringList{why, why}));
    EXPECT_TRUE(sound.isDone());
    EXPECT_FALSE(sound.heard());
    EXPECT_EQ(sound.heardAt(), -1);
    EXPECT_FALSE(QFileInfo::exists(sound.path()));
}

} // namespace merrowby
