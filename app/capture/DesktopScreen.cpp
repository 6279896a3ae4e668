#include "app/capture/DesktopScreen.h"

#include "app/capture/CodeReader.h"
#include "app/capture/ScreenCapture.h"
#include "app/capture/ScreenRecorder.h"
#include "app/capture/TextReader.h"

namespace merrowby {

DesktopScreen::DesktopScreen(std::optional<QString> recordings)
{
    if (recordings)
        m_recorder = std::make_unique<ScreenRecorder>(*recordings);
}

DesktopScreen::~DesktopScreen() = default;

QCoro::Task<bool> DesktopScreen::startScreenRecording(ScreenRecordRequest request)
{
    if (!m_recorder)
        co_return co_await CaptureService::startScreenRecording(std::move(request));
    co_return co_await m_recorder->start(std::move(request));
}

QCoro::Task<std::optional<JSONValue>> DesktopScreen::stopScreenRecording()
{
    if (!m_recorder)
        co_return co_await CaptureService::stopScreenRecording();
    co_return co_await m_recorder->stop();
}

QCoro::Task<QString> DesktopScreen::captureScreen(QString mode, QString folder)
{
    co_return co_await ScreenCapture::capture(std::move(mode), std::move(folder));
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
