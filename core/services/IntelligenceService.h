#pragma once

// What the on-device model does: generating text or values, and translating. The requests are
// checked here, before any platform work, so every platform refuses the same values alike.

#include "core/async/Cancellation.h"
#include "core/json/JSONValue.h"
#include "core/services/AIShape.h"

#include <QCoroTask>
#include <QMutex>
#include <QSet>
#include <QString>

#include <optional>

namespace merrowby {

namespace OnDeviceAI {

inline constexpr int maxPrompt = 8192; // bytes of UTF-8 in a trimmed prompt

struct Request {
    QString app;
    QString prompt;               // trimmed
    std::optional<AIShape> shape; // none: free text
};

// An ai.generate step's resolved value as a request of `app`: the value itself, or its "prompt"
// member when it is an object, as plain text and trimmed; its "shape" parsed when not null.
// Throws ActionFailure with the sentence of an empty or long prompt, or of a shape's problem.
Request request(const JSONValue& value, const QString& app);

// The apps with a generation under way, one set for the whole process.
class Running {
public:
    static Running& shared();
    // Adds the app; false when it was already there, the set then unchanged.
    bool add(const QString& app);
    void remove(const QString& app);
    bool contains(const QString& app) const;

private:
    mutable QMutex m_lock;
    QSet<QString> m_apps;
};

} // namespace OnDeviceAI

namespace Translate {

inline constexpr int maxText = 8192; // bytes of UTF-8

struct Request {
    QString text;                // as given, not trimmed
    std::optional<QString> from; // none: recognised from the text
    QString to;
};

// A translate step's resolved text and its resolved "from" and "to" (none when the step has
// none). Throws ActionFailure, checking the text's size, then "to", then "from".
Request request(const JSONValue& text, const std::optional<JSONValue>& from, const std::optional<JSONValue>& to);
// The English name of a language code ("French", "Portuguese (Brazil)") as ICU gives it, or the
// code itself.
QString languageName(const QString& code);
// Whether two language codes name the same language at their shortest ("en" and "en-US").
bool sameLanguage(const QString& one, const QString& other);

// How this computer can translate from one language into another.
struct Availability {
    enum class Status { Installed, Supported, Unsupported };
    Status status = Status::Unsupported;
    QString mode;    // Installed: what translates the pair
    QString package; // Supported: what the person installs to translate it

    friend bool operator==(const Availability&, const Availability&) = default;
};

} // namespace Translate

// The steps' model and translator. The base is a system with neither: generating fails with its
// "ai_unavailable: …" sentence and translating with "translate_unavailable: …", after the work
// that needs neither (a blank text, a text already in the target language). A platform
// overrides the model's `respond` and the translator's three operations.
class IntelligenceService {
public:
    virtual ~IntelligenceService() = default;

    // One request on the model, at most one at a time per app: the app's id is held from the
    // start until the generation answers, fails or is stopped through `cancel`. Without a
    // shape the answer is a text; with one, the model's JSON fitted to the shape.
    QCoro::Task<JSONValue> generate(OnDeviceAI::Request request, CancelToken cancel = {});
    // The translated text: a blank text as the empty text, a text already in the target language
    // as it is, else the text through the installed pair from the given or recognised language.
    virtual QCoro::Task<QString> translate(Translate::Request request, CancelToken cancel = {});

protected:
    // The model's answer as text: free text, or the JSON text of a shaped answer. The base has
    // no model.
    virtual QCoro::Task<QString> respond(OnDeviceAI::Request request, CancelToken cancel);
    // The dominant language of a text as a language code; none when it can't tell. The base
    // recognises none.
    virtual std::optional<QString> recognise(const QString& text);
    // How the pair translates here. The base can translate none.
    virtual Translate::Availability availability(const QString& source, const QString& target);
    // The text, untrimmed, through an installed pair's mode; the translator's own failure
    // passes unchanged. Only called for a mode `availability` named.
    virtual QCoro::Task<QString> translateWith(QString mode, QString text, CancelToken cancel);
};
} // namespace merrowby
