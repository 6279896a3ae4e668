#pragma once

// The ai.generate step's model on Linux: a local model server on this computer that speaks
// Ollama's HTTP API, at the address and with the model chosen in Settings › General (the
// server's first model until one is chosen). Only a loopback address is taken, so prompts never
// leave the computer. The server is asked what it has (GET /api/tags) before every generation:
// no answer is the model being off, no model its not being ready. A generation is POST /api/chat
// without streaming; a shaped one sends the shape's schema as the request's format and in the
// prompt.
//
// On the thread that owns the HTTP session (the main thread in the program).

#include "core/async/Cancellation.h"
#include "core/services/IntelligenceService.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QSettings;

namespace merrowby {

class HTTPSession;

namespace LocalModel {

inline const QString defaultServer = QStringLiteral("http://127.0.0.1:11434");
// The settings keys of Settings › General's "Language model" row.
inline const QString serverKey = QStringLiteral("languageModel/server");
inline const QString modelKey = QStringLiteral("languageModel/model");

// The server of a setting: an http address (the scheme may be left out) on a loopback host
// (127.x.x.x, ::1 or localhost), without a user, query or fragment; none for any other text.
std::optional<QUrl> server(const QString& setting);
// The server as the texts show it: "127.0.0.1:11434".
QString shown(const QUrl& server);

struct Choice {
    QUrl server;
    QString model; // empty: the first the server lists
};
// What the settings choose: the default server while they name none or an unusable one.
Choice chosen(const QSettings& settings);

// The models the server lists, in its order; none when nothing there answers as a model server.
QCoro::Task<std::optional<QStringList>> models(QUrl server, std::shared_ptr<HTTPSession> session,
                                               CancelToken cancel = {});

// The model's answer to one request: free text, or the JSON text of a shaped answer. Fails with
// the step's sentences: "ai_unavailable: …" when the server is off, has no model or lacks the
// chosen one; the prompt too long for the model; "ai.generate failed: " and the server's own
// error otherwise.
QCoro::Task<QString> respond(Choice choice, OnDeviceAI::Request request, std::shared_ptr<HTTPSession> session,
                             CancelToken cancel = {});

} // namespace LocalModel
} // namespace merrowby
