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
    const Modules::Opened opened =
        Modules::open(QString::fromLatin1(RecordingModule::module), RecordingModule::version);
    if (!opened.object)
        return false;
    m_microphone = static_cast<RecordingModule*>(opened.object)->cameraMicrophone(m_path);
    return m_microphone->start();
}

void CameraSound::stop()
{
    if (m_microphone)
        m_microphone->stop();
}

} // namespace merrowby
