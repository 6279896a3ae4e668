#include "app/capture/CameraSound.h"

#include "app/modules/Modules.h"

#include <utility>

namespace merrowby {

CameraSound::CameraSound(QString path) : m_path(std::move(path)) {}

CameraSound::~CameraSound() = default;

bool CameraSound::start()
{
    if (m_microphone)
        return false;
    RecordingModule* recording = Modules::find<RecordingModule>();
    if (!recording)
        return false;
    m_microphone = recording->cameraMicrophone(m_path);
    return m_microphone->start();
}

void CameraSound::stop()
{
    if (m_microphone)
        m_microphone->stop();
}

} // namespace merrowby
