/*
 * Hands each call on to the code that does the work, adding what this object was made with: the
 * app, its recordings folder and the area picker. The one decision made here is what a missing
 * recordings folder means.
 */
#include "app/capture/DesktopScreen.h"

#include "app/capture/CodeReader.h"
#include "app/capture/ScreenCapture.h"
#include "app/capture/ScreenRecorder.h"
#include "app/capture/TextReader.h"
#include "core/async/ActionErrors.h"

namespace merrowby {

DesktopScreen::DesktopScreen(QString app, std::optional<QString> recordings, AreaPick pick)
    : m_app(std::move(app)),
      m_recordings(std::move(recordings)),
      m_pick(std::move(pick))
{}

DesktopScreen::~DesktopScreen() = default;

QCoro::Task<bool> DesktopScreen::startScreenRecording(ScreenRecordRequest request)
{
    if (!m_recordings)
        throw ActionFailure(QStringLiteral("No recordings folder"));
    co_return co_await ScreenRecorder::shared().start(m_app, std::move(request), *m_recordings, m_pick);
}

QCoro::Task<std::optional<JSONValue>> DesktopScreen::stopScreenRecording()
{
    // Starting throws without a folder, but stopping is no error: this object can't have started a
    // recording, so there is none to give.
    if (!m_recordings)
        co_return std::nullopt;
    co_return co_await ScreenRecorder::shared().stopAndCollect(m_app, *m_recordings);
}

QCoro::Task<QString> DesktopScreen::captureScreen(QString mode, QString folder)
{
    co_return co_await ScreenCapture::capture(std::move(mode), std::move(folder), m_pick);
}

QCoro::Task<QString> DesktopScreen::readText(QString path)
{
    co_return co_await TextRecognition::text(std::move(path));
}

QCoro::Task<JSONValue> DesktopScreen::readCodes(QString path)
{
    co_return co_await CodeReading::read(std::move(path));
}

} // namespace merrowby
