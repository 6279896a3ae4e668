#pragma once

// The one interface between the action engine and its platform. The platform builds one host
// per run with the eight members every platform gives, assigns the services it supplies and
// leaves the rest at their defaults: a default fails with an ActionFailure naming the missing
// service, does nothing, or (for the core's own services) runs that service. The engine
// reaches the outside world no other way.
//
// Service members are coroutine functions. A platform lambda that captures state must keep
// it alive beyond the call: the engine awaits each call while the host lives.

#include "core/actions/HostRecords.h"
#include "core/async/ActionErrors.h"
#include "core/expr/Scope.h"
#include "core/grants/GrantRecord.h"
#include "core/grants/SystemAccess.h"
#include "core/json/JSONValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace merrowby {

class HTTPSession; // the network layer's session that fetches go through
struct FileAccess; // where an app's steps may read and write
class PickedFiles; // files the user picked or dropped per app

// What the keep-awake step asks for.
struct AwakeRequest {
    static constexpr double maxMinutes = 1440; // one day

    bool display = false;                // also keep the display awake
    std::optional<double> minutes;       // none: until stopped

    // The argument of "awake.start": null or {} give the plain request; throws ActionFailure.
    static AwakeRequest from(const JSONValue& value);

    friend bool operator==(const AwakeRequest&, const AwakeRequest&) = default;
};
size_t qHash(const AwakeRequest& request, size_t seed = 0);

// What a file picker is asked to show.
struct FilePickRequest {
    QStringList accept; // kinds, extensions or type identifiers; empty: anything
    bool multiple = false;
    std::optional<QString> prompt;

    friend bool operator==(const FilePickRequest&, const FilePickRequest&) = default;
};

// What the clipboard write step puts on the clipboard.
struct ClipboardItem {
    struct Text {
        QString text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Image {
        QString file; // absolute path
        friend bool operator==(const Image&, const Image&) = default;
    };
    struct Files {
        QStringList files; // absolute paths
        friend bool operator==(const Files&, const Files&) = default;
    };
    std::variant<Text, Image, Files> value;

    friend bool operator==(const ClipboardItem&, const ClipboardItem&) = default;
};

namespace Biometric {
// The device-owner check behind `authenticate`. This system has none to offer, so it fails
// with "Couldn't confirm it's you".
QCoro::Task<bool> check(QString reason);
} // namespace Biometric

struct ActionHost {
    template <typename... A>
    using Service = std::function<QCoro::Task<void>(A...)>;
    template <typename R, typename... A>
    using Returning = std::function<QCoro::Task<R>(A...)>;

    ActionHost(JSONValue document, GrantSubject grants, Scope scope, Service<QString, JSONValue> setState,
               Service<QString, QString> notify, Service<QString> refresh, std::shared_ptr<HTTPSession> session,
               std::optional<QString> scripts);

    JSONValue document;                           // the app's whole document
    GrantSubject grants;                          // app id, permissions, origin (`via`), log
    Scope scope;                                  // the roots the run starts from
    Service<QString, JSONValue> setState;         // (key, value)
    Service<QString, QString> notify;             // (title, body): shows a notification now
    Service<QString> refresh;                     // (source name)
    Service<std::optional<QString>, QString, QString, QDateTime> scheduleNotice; // (id, title, body, at)
    Service<QString> cancelNotice;                // (id)
    Returning<std::optional<JSONValue>, QStringList> scanCode; // code types; none: gave up
    Returning<JSONValue, QString> locate;         // accuracy
    Service<std::optional<AwakeRequest>> keepAwake; // a request starts, none stops
    Returning<bool, QString> authenticate;        // reason shown to the user
    std::shared_ptr<HTTPSession> session;         // what fetches go through
    std::optional<QString> scripts;               // the app's scripts folder
    std::shared_ptr<const FileAccess> files;      // none by default
    std::optional<QString> appFolder;
    std::optional<QString> drawingsFolder;
    bool keepsKeys = false;                       // handed to the keeping of files
    Service<ClipboardItem> clipboard;
    Returning<ClipboardSnapshot, QStringList> readClipboard;
    // (inbox, value, device id (none: every other device), alert) -> devices reached
    Returning<int, QString, JSONValue, std::optional<QString>, std::optional<QString>> send;
    // (inbox, value, file path, device id, alert) -> devices reached
    Returning<int, QString, JSONValue, QString, std::optional<QString>, std::optional<QString>> sendFile;
    // (app id, inbox, value, hops, optional send) -> deliveries
    Returning<int, QString, QString, JSONValue, int, bool> sendLocal;
    // (app id, inbox, value, device id, alert, hops) -> devices reached
    Returning<int, QString, QString, JSONValue, std::optional<QString>, std::optional<QString>, int> sendApp;
    std::optional<QString> deviceID;              // this device's id with the relay
    int hops = 0;                                 // app-to-app hops that led to this run
    std::optional<std::vector<Relay::Device>> devices;
    std::optional<QString> recordings;            // folder for recordings
    Service<SystemAccess> askSystem;
    SystemBackend system;
    Service<SystemControls::Change> systemChanged;
    Returning<std::optional<QStringList>, FilePickRequest> pickFiles; // paths; none: gave up
    Returning<std::optional<QByteArray>, CameraRequest> takePhoto;
    Returning<std::optional<QString>, CameraRequest> recordVideo;     // video path
    Returning<bool, ShareItem> share;
    Returning<bool, ScreenRecordRequest> startScreenRecording;        // no: gave up
    Returning<std::optional<JSONValue>> stopScreenRecording;          // none: nothing recording
    Returning<std::optional<std::vector<QByteArray>>, PhotoPickRequest> pickPhotos;
    Service<QString> haptic;
    Service<QString> playSound;
    Service<Feedback::SpeakRequest> speak;
    Returning<JSONValue, JSONValue> addReminder;
    Service<JSONValue> completeReminder;
    Returning<JSONValue, OnDeviceAI::Request> generate;
    Returning<QString, Translate::Request> translate;
    // (shortcut name, input, timeout seconds); empty when the platform has no Shortcuts
    Returning<JSONValue, QString, std::optional<QString>, double> runShortcut;
    std::shared_ptr<PickedFiles> picked;          // none until the picked-files record exists
    Service<QUrl> open;
    Service<ToastNote> toast;
    Returning<std::optional<JSONValue>, AskRequest> ask; // none: gave up
    Service<CardScreen> openCard;
    Service<> closeCard;
    Service<std::optional<bool>> popOut;          // none toggles, yes opens, no closes
    Service<NotchAlert> notch;                    // empty when the platform has no notch
    Service<int, int> progress;                   // (done, total); empty without job progress
    Returning<bool, QString> cancelJob;           // (action)
};
} // namespace merrowby
