#include "app/capture/DesktopScreen.h"

#include "app/capture/CodeReader.h"
#include "app/capture/ScreenCapture.h"
#include "app/capture/TextReader.h"

namespace merrowby {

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
