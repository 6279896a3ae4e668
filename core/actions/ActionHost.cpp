#include "core/actions/ActionHost.h"

#include "core/pipes/Formatters.h"

#include <cmath>
#include <utility>

namespace merrowby {

namespace {

// The sentences of services this host has no platform for.
const char* const notConnected =
    "This device isn't connected to the Merrowby site, so it can't send to your other devices";
const char* const noClipboard = "No clipboard here";
const char* const noScreenRecording = "Screen recording isn't available here";
const char* const noReminders = "Reminders aren't available here";
const char* const noSystemControls = "System controls aren't available here";

[[noreturn]] void fail(const char* message) { throw ActionFailure(QString::fromUtf8(message)); }

// A default that does nothing.
template <typename... A>
ActionHost::Service<A...> nothing()
{
    return [](A...) -> QCoro::Task<void> { co_return; };
}

// A default that fails with the service's sentence.
template <typename R, typename... A>
std::function<QCoro::Task<R>(A...)> absent(const char* message)
{
    // A plain function returning a ready coroutine: the message is static, nothing is captured
    // by reference into the frame.
    return [message](A...) -> QCoro::Task<R> {
        const char* const text = message;
        fail(text);
        co_return R{};
    };
}

template <typename... A>
ActionHost::Service<A...> absentVoid(const char* message)
{
    return [message](A...) -> QCoro::Task<void> {
        const char* const text = message;
        fail(text);
        co_return;
    };
}

} // namespace

size_t qHash(const AwakeRequest& request, size_t seed)
{
    return qHashMulti(seed, request.display, request.minutes.has_value(), request.minutes.value_or(0));
}

AwakeRequest AwakeRequest::from(const JSONValue& value)
{
    if (value.isNull())
        return {};
    const JSONObject* object = value.objectValue();
    if (!object)
        throw ActionFailure(QStringLiteral("awake.start takes {} or { \"display\": true, \"minutes\": 60 }"));
    AwakeRequest request;
    if (const JSONValue* display = object->find(QStringLiteral("display"))) {
        if (!display->isBool())
            throw ActionFailure(QStringLiteral("awake.start's display is true or false"));
        request.display = *display->boolValue();
    }
    const JSONValue* minutes = object->find(QStringLiteral("minutes"));
    if (!minutes || minutes->isNull())
        return request;
    const QString minutesMessage = QStringLiteral("awake.start's minutes is a number from 1 to 1440");
    std::optional<double> number;
    if (minutes->isNumber())
        number = minutes->numberValue();
    else if (auto text = minutes->stringValue()) {
        // A decimal numeral with nothing around it.
        if (text->trimmed() == *text)
            number = Formatters::decimalNumber(*minutes);
    }
    if (!number || !std::isfinite(*number) || *number < 1 || *number > maxMinutes)
        throw ActionFailure(minutesMessage);
    request.minutes = *number;
    return request;
}

namespace Biometric {

QCoro::Task<bool> check(QString reason)
{
    // Linux offers no device-owner policy to evaluate: the check can't run, and with no error
    // to describe the failure is the plain sentence.
    Q_UNUSED(reason);
    fail("Couldn't confirm it's you");
    co_return false;
}

} // namespace Biometric

ActionHost::ActionHost(JSONValue document, GrantSubject grants, Scope scope, Service<QString, JSONValue> setState,
                       Service<QString, QString> notify, Service<QString> refresh,
                       std::shared_ptr<HTTPSession> session, std::optional<QString> scripts)
    : document(std::move(document)),
      grants(std::move(grants)),
      scope(std::move(scope)),
      setState(std::move(setState)),
      notify(std::move(notify)),
      refresh(std::move(refresh)),
      scheduleNotice(absentVoid<std::optional<QString>, QString, QString, QDateTime>(
          "Notifications at a set time aren't available here")),
      cancelNotice(nothing<QString>()),
      scanCode(absent<std::optional<JSONValue>, QStringList>("Scanning codes isn't available here")),
      // The core has no location service yet, so the fix fails as an absent service does.
      locate(absent<JSONValue, QString>("Finding your location isn't available here")),
      keepAwake(absentVoid<std::optional<AwakeRequest>>("Keeping the device awake isn't available here")),
      authenticate([](QString reason) { return Biometric::check(std::move(reason)); }),
      session(std::move(session)),
      scripts(std::move(scripts)),
      clipboard(absentVoid<ClipboardItem>(noClipboard)),
      readClipboard(absent<ClipboardSnapshot, QStringList>(noClipboard)),
      send(absent<int, QString, JSONValue, std::optional<QString>, std::optional<QString>>(notConnected)),
      sendFile(absent<int, QString, JSONValue, QString, std::optional<QString>, std::optional<QString>>(
          notConnected)),
      sendLocal([](QString app, QString, JSONValue, int, bool optional) -> QCoro::Task<int> {
          if (!optional)
              throw ActionFailure(QStringLiteral("'") + app + QStringLiteral("' isn't installed here"));
          co_return 0;
      }),
      sendApp(absent<int, QString, QString, JSONValue, std::optional<QString>, std::optional<QString>, int>(
          notConnected)),
      askSystem(nothing<SystemAccess>()),
      // No system-control backend exists in the core yet: reading and changing fail alike.
      system{absent<JSONValue, QString>(noSystemControls),
             absent<SystemControls::Change, QString, JSONValue>(noSystemControls)},
      systemChanged(nothing<SystemControls::Change>()),
      pickFiles(absent<std::optional<QStringList>, FilePickRequest>("Choosing files isn't available here")),
      takePhoto(absent<std::optional<QByteArray>, CameraRequest>("Taking photos isn't available here")),
      recordVideo(absent<std::optional<QString>, CameraRequest>("Recording videos isn't available here")),
      share(absent<bool, ShareItem>("Sharing isn't available here")),
      startScreenRecording(absent<bool, ScreenRecordRequest>(noScreenRecording)),
      stopScreenRecording(absent<std::optional<JSONValue>>(noScreenRecording)),
      pickPhotos(absent<std::optional<std::vector<QByteArray>>, PhotoPickRequest>("Choosing photos needs an iPhone")),
      haptic(nothing<QString>()),
      playSound(nothing<QString>()),
      speak(nothing<Feedback::SpeakRequest>()),
      addReminder(absent<JSONValue, JSONValue>(noReminders)),
      completeReminder(absentVoid<JSONValue>(noReminders)),
      generate(absent<JSONValue, OnDeviceAI::Request>("The on-device model isn't available here")),
      translate(absent<QString, Translate::Request>("Translation isn't available here")),
      open(absentVoid<QUrl>("Opening links isn't available here")),
      toast(nothing<ToastNote>()),
      ask(absent<std::optional<JSONValue>, AskRequest>("Questions can't be asked here")),
      openCard(nothing<CardScreen>()),
      closeCard(nothing<>()),
      popOut(nothing<std::optional<bool>>()),
      cancelJob([](QString) -> QCoro::Task<bool> { co_return false; })
{
}
} // namespace merrowby
