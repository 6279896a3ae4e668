// The camera's microphone without the recording module: it doesn't start, which leaves the
// picture alone as a silent microphone does, and holds no sound. Its recordings with the module
// run in the camera window's tests (tests/app/capturewindows).

#include "app/capture/CameraSound.h"
#include "app/modules/Modules.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

TEST(CameraSoundWithoutItsModule, TheMicrophoneDoesntStartAndHoldsNoSound)
{
    const QTemporaryDir dir;
    const QTemporaryDir empty;
    Modules::Testing::lookIn(empty.path());
    CameraSound sound(dir.filePath(QStringLiteral("sound.m4a")));
    const bool started = sound.start();
    sound.stop();
    Modules::Testing::lookIn(QString());
    EXPECT_FALSE(started);
    EXPECT_TRUE(sound.isDone());
    EXPECT_FALSE(sound.heard());
    EXPECT_EQ(sound.heardAt(), -1);
    EXPECT_FALSE(QFileInfo::exists(sound.path()));
}

} // namespace merrowby
