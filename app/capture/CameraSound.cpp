/*
 * Records a microphone through the recording module, which is looked up when start() runs; without
 * the module, start() logs the reason and returns false.
 */
#include "app/capture/CameraSound.h"

#include "app/modules/Modules.h"

#include <QLoggingCategory>

#include <utility>

Q_LOGGING_CATEGORY(lcCameraSound, "merrowby.capture")

namespace merrowby {

CameraSound::CameraSound(QString path) : m_path(std::move(path)) {}

CameraSound::~CameraSound() = default;

bool CameraSound::start()
{
    // One microphone per object: it stays set after stop() or a failed start, so a later call is
    // refused.
    if (m_microphone)
        return false;
    RecordingModule* recording = Modules::find<RecordingModule>();
    if (!recording) {
        // The video goes on silent, as with a microphone that gives nothing; the log says why.
        const Modules::Opened opened =
            Modules::open(QString::fromLatin1(RecordingModule::module), RecordingModule::version);
        qCWarning(lcCameraSound).noquote() << QStringLiteral("Camera videos are recorded without sound: ")
                                                  + Modules::reason(QStringLiteral("the recording module"), opened);
        return false;
    }
    m_microphone = recording->cameraMicrophone(m_path);
    return m_microphone->start();
}

void CameraSound::stop()
{
    // Harmless before start() or when the module was not found, as no microphone was made.
    if (m_microphone)
        m_microphone->stop();
}

} // namespace merrowby
