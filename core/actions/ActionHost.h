#pragma once

// The one interface between the action engine and its platform: the app's document, grants and
// scope, plain values, and one service per concern (core/services). The platform builds one
// host per run with the members every platform gives, replaces the services it supplies with
// subclasses of its own and leaves the rest at their base, which fails with an ActionFailure
// naming what is missing or does nothing. The engine reaches the outside world no other way.
// Most services are only declared here, so a step file includes the header of the one it uses.
//
// The host shares ownership of its services, so each outlives the calls the engine awaits on it.
// Who started a run is the Origin in the grant subject; the run's log records write its text as
// their "via".

#include "core/expr/Scope.h"
#include "core/grants/GrantRecord.h"
#include "core/json/JSONValue.h"
#include "core/network/Secrets.h"
#include "core/services/RelayService.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class HTTPSession; // the network layer's session that fetches go through
struct FileAccess; // where an app's steps may read and write
class PickedFiles; // files the user picked or dropped per app

class AuthService;
class AwakeService;
class CaptureService;
class ClipboardService;
class FeedbackService;
class FilePickerService;
class IntelligenceService;
class JobService;
class NotchService;
class NotificationService;
class PersonalDataService;
class StateService;
class SystemService;
class WindowService;

struct ActionHost {
    // `state` and `notifications` are never null.
    ActionHost(JSONValue document, GrantSubject grants, Scope scope, std::shared_ptr<StateService> state,
               std::shared_ptr<NotificationService> notifications, std::shared_ptr<HTTPSession> session,
               std::optional<QString> scripts);

    JSONValue document;                      // the app's whole document
    GrantSubject grants;                     // app id, permissions, origin (`via`), log
    Scope scope;                             // the roots the run starts from
    std::shared_ptr<HTTPSession> session;    // what fetches go through
    std::optional<QString> scripts;          // the app's scripts folder
    std::shared_ptr<const FileAccess> files; // none by default
    std::optional<QString> appFolder;
    std::optional<QString> drawingsFolder;
    bool keepsKeys = false;          // handed to the keeping of files
    std::optional<QString> deviceID; // this device's id with the relay
    int hops = 0;                    // app-to-app hops that led to this run
    std::optional<std::vector<Relay::Device>> devices;
    std::optional<QString> recordings;   // folder for recordings
    std::shared_ptr<PickedFiles> picked; // none until the picked-files record exists
    QStringList protectedFolders;        // never taken as picked files (keys, this program's store)
    std::optional<Secrets> signInTokens; // the app's sign-ins for fetches; none: a signed-in fetch asks to sign in

    // The services. The first two are given at construction; the last two stay empty on a
    // platform without them; the rest start as their base implementation. Only the last two are
    // ever null.
    std::shared_ptr<StateService> state;                // state keys and source refreshes
    std::shared_ptr<NotificationService> notifications; // now, at a set time, cancelled
    std::shared_ptr<ClipboardService> clipboard;
    std::shared_ptr<RelayService> relay;     // other devices and other apps
    std::shared_ptr<SystemService> system;   // system controls and accesses
    std::shared_ptr<CaptureService> capture; // camera, codes, screen recording, photos
    std::shared_ptr<FilePickerService> filePicker;
    std::shared_ptr<FeedbackService> feedback;         // haptics, sounds, speech
    std::shared_ptr<PersonalDataService> personal;     // reminders, location
    std::shared_ptr<IntelligenceService> intelligence; // the on-device model, translation
    std::shared_ptr<WindowService> windows;            // links, toasts, questions, cards, sharing
    std::shared_ptr<AwakeService> awake;
    std::shared_ptr<AuthService> auth;   // the device-owner check
    std::shared_ptr<JobService> jobs;    // progress, stopping other jobs
    std::shared_ptr<NotchService> notch; // none when the platform has no notch
};
} // namespace merrowby
