#pragma once

// The small records that cross the boundary between the action engine and its platform and
// that belong to the services behind it (relay, system controls, clipboard, capture, feedback,
// on-device model, translation, questions, cards). They are plain values here so that a host
// can be built and every member typed; the services that read or make them add their readers
// beside their own code.

#include "core/json/JSONValue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

#include <QCoroTask>

namespace merrowby {

namespace Relay {
// One of the user's signed-in devices.
struct Device {
    QString name;
    std::optional<QString> id;
    friend bool operator==(const Device&, const Device&) = default;
};
} // namespace Relay

namespace SystemControls {
// One applied system change, reported to the platform.
struct Change {
    QString step;
    JSONValue before;
    JSONValue after;
    std::optional<QString> device;
    std::optional<JSONValue> restore;
};
} // namespace SystemControls

// How system controls are read and changed.
struct SystemBackend {
    std::function<QCoro::Task<JSONValue>(QString what)> read;
    std::function<QCoro::Task<SystemControls::Change>(QString step, JSONValue value)> apply;
};

// One reading of the clipboard.
struct ClipboardSnapshot {
    qint64 change = 0;
    std::optional<QString> text;
    std::optional<QByteArray> image;
    QStringList files; // absolute paths
    std::optional<QString> from;
    std::optional<QString> fromID;
    bool hidden = false; // private content: concealed or transient types, a password manager
};

struct CameraRequest {
    bool front = false;
    int maxPixels = 0;
    bool video = false;
    int maxSeconds = 0;
    QString quality;
    bool sound = false;
};

struct PhotoPickRequest {
    bool multiple = false;
    int max = 0;
    int maxPixels = 0;
};

struct ShareItem {
    std::optional<QString> file; // absolute path
    std::optional<QString> url;
    std::optional<QString> text;
};

struct ScreenRecordRequest {
    QString target;
    bool sound = false;
    std::optional<QString> microphone;
    bool systemAudio = false;
    bool cursor = false;
    bool high = false;
    double maxSeconds = 0;
};

namespace Feedback {
struct SpeakRequest {
    QString text;
    std::optional<QString> voice;
    double rate = 0;
};
} // namespace Feedback

namespace OnDeviceAI {
struct Request {
    QString app;
    QString prompt;
    std::optional<JSONValue> shape;
};
} // namespace OnDeviceAI

namespace Translate {
struct Request {
    QString text;
    std::optional<QString> from;
    QString to;
};
} // namespace Translate

struct ToastNote {
    QUuid id;
    QString text;
    std::optional<QString> undo;
    JSONObject args;
};

struct AskRequest {
    QString title;
    std::optional<QString> message;
    std::optional<QString> input;
    std::optional<QString> initial;
    std::optional<QStringList> choices;
};

// One screen of an app's card stack.
struct CardScreen {
    QUuid id;
    QString card;
    JSONObject params;
};

struct NotchAlert {
    QUuid id;
    QString title;
    QString body;
    std::optional<QString> icon;
    std::optional<QString> tone;
    double seconds = 0;
    std::optional<QString> onClick;
    JSONObject args;
};
} // namespace merrowby
