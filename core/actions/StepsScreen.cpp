// The screen and picture steps: "screen.capture" saves a screenshot in the app's temporary
// folder and gives its path, once the desktop allows screen recording; "vision.ocr" and
// "vision.codes" read the text and the codes of a picture the app may read; "scan.code" reads
// one code with the camera, from the person's own click, logging only the code's type. The
// capturing and reading are the host's.

#include "core/actions/ActionRunner.h"
#include "core/actions/StepFamilies_p.h"
#include "core/async/ActionErrors.h"
#include "core/grants/Grants.h"
#include "core/services/CaptureService.h"
#include "core/system/FileAccess.h"

namespace merrowby {

namespace ActionSteps {

namespace {

// The mode the step names; a region when it names none or no text.
QString captureMode(const JSONValue& value)
{
    const std::optional<QString> mode = value[QStringLiteral("mode")].stringValue();
    return mode ? *mode : QStringLiteral("region");
}

} // namespace

Result screenAndVision(StepCall& call)
{
    const std::shared_ptr<CaptureService> capture = call.host.capture;
    if (call.kind == QLatin1String("screen.capture")) {
        Grants::check(call.host.grants, Permission(Permission::Kind::ScreenCapture));
        Grants::checkSystem(call.host.grants, SystemAccess::ScreenRecording);
        if (!call.host.files)
            throw ActionFailure(QStringLiteral("No capture folder"));
        const QString mode = captureMode(call.resolve(call.main));
        co_return JSONValue(co_await capture->captureScreen(mode, call.host.files->tmp));
    }
    if (call.kind == QLatin1String("scan.code")) {
        Grants::checkCamera(call.host.grants);
        const QStringList types = CodeScan::types(call.resolve(call.main));
        std::optional<JSONValue> code = co_await capture->scanCode(types);
        if (!code)
            throw ActionCancelled();
        // The code's kind only: what it says stays out of the log.
        const JSONValue* type = code->member(QStringLiteral("type"));
        call.log(QStringLiteral("scan.code"), JSONValue{{QStringLiteral("type"), type ? *type : JSONValue()}});
        co_return std::move(*code);
    }
    // Reading text and reading codes are one permission.
    Grants::check(call.host.grants, Permission(Permission::Kind::VisionOCR));
    const QString path = ActionRunner::regularFile(ActionRunner::filePath(call.resolve(call.main)), call.host);
    if (call.kind == QLatin1String("vision.ocr"))
        co_return JSONValue(co_await capture->readText(path));
    co_return co_await capture->readCodes(path);
}

} // namespace ActionSteps
} // namespace merrowby
