#include "app/capture/CameraSound.h"

#include "app/modules/Modules.h"

#include <QLoggingCategory>

#include <atomic>
#include <utility>

Q_LOGGING_CATEGORY(lcCameraSound, "merrowby.capture")

namespace merrowby {

CameraSound::CameraSound(QString path) : m_path(std::move(path)) {}

CameraSound::~CameraSound() = default;

bool CameraSound::start()
{
    if (m_microphone)
        return false;
    RecordingModule* recording = Modules::find<RecordingModule>();
    if (!recording) {
        // The video goes on silent, as with a microphone that gives nothing; the module stays
        // missing for the process, so saying it once is enough.
        static std::atomic<bool> said = false;
        if (!said.exchange(true))
            qCWarning(lcCameraSound).noquote()
                << QStringLiteral("Camera videos are recorded without sound: the recording module isn't installed");
        return false;
    }
    m_microphone = recording->cameraMicrophone(m_path);
    return m_microphone->start();
}

void CameraSound::stop()
{
    if (m_microphone)
        m_microphone->stop();
}

} // namespace merrowby
