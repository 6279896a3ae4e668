/*
 * Checks the steps that capture the screen, read pictures or codes, find the location, generate or
 * translate text and make random values. Each check takes the step's main value from the member
 * named by site.kind, reports problems at its path, and, for all but random, records the
 * permission the step needs in the context. A value with a binding is unknown until the run, so it
 * goes to the TextChecker, while written values are compared with the catalogue or with what the
 * services themselves accept. The checks keep no state of their own and don't depend on each
 * other's order.
 */
#include "core/catalogue/Catalogue.h"
#include "core/services/AIShape.h"
#include "core/services/CaptureService.h"
#include "core/services/Reminders.h"
#include "core/services/SpeechToText.h"
#include "core/system/RandomValues.h"
#include "core/validate/CheckCaptureSteps_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::indexed;
using CheckWords::joinPath;

namespace {

// The steps here need a permission as a whole, so the kind alone describes it.
PermissionNeed needOf(Permission::Kind kind)
{
    return PermissionNeed::exact(Permission(kind));
}

// A '$' anywhere counts, so "{$kind}" is a binding here as well as "$kind"; checkIfBinding below
// takes only a leading '$'. Anything that isn't a string, a list included, gives false and goes on
// to the check for written values.
bool holdsBinding(const JSONValue& value)
{
    const std::optional<QString> text = value.stringValue();
    return text && text->contains(u'$');
}

} // namespace

CaptureStepChecker::CaptureStepChecker(CheckContext& context) : m_context(context), m_texts(context) {}

// The permission is recorded last: a missing or unknown mode still records it, but a value that
// isn't an object returns before that.
void CaptureStepChecker::checkScreenCapture(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    const JSONObject* capture =
        m_context.object(site.step.value(site.kind), at, QStringLiteral("{ \"mode\": \"region\" }"));
    if (!capture)
        return;
    m_context.unknownKeys(*capture, {QStringLiteral("mode")}, at, site.kind);
    const QString modePath = joinPath(at, QStringLiteral("mode"));
    if (const JSONValue* mode = capture->find(QStringLiteral("mode")))
        m_context.oneOf(*mode, Catalogue::captureModes(), modePath);
    else
        m_context.error(modePath, QStringLiteral("missing_key"), QStringLiteral("screen.capture needs 'mode'"),
                        Catalogue::captureModes());
    m_context.need(needOf(Permission::Kind::ScreenCapture), at);
}

// Both the path and the value come from site.kind, so one check serves the steps that read text
// and those that read codes.
void CaptureStepChecker::checkVision(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    m_texts.checkTextOrBinding(site.step.value(site.kind), at, site.context);
    // Reading text and reading codes are one permission.
    m_context.need(needOf(Permission::Kind::VisionOCR), at);
}

void CaptureStepChecker::checkScanCode(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    // Recorded before the value is looked at, so the permission is known even when the step's
    // options are wrong. checkLocation, checkGenerate and checkTranslate do the same.
    m_context.need(needOf(Permission::Kind::Camera), at);
    const JSONObject* scan =
        m_context.object(site.step.value(site.kind), at, QStringLiteral("{} or { \"types\": [\"qr\"] }"));
    if (!scan)
        return;
    m_context.unknownKeys(*scan, {QStringLiteral("types")}, at, site.kind);
    const JSONValue* types = scan->find(QStringLiteral("types"));
    if (!types)
        return;
    const QString typesPath = joinPath(at, QStringLiteral("types"));
    // The list can be bound only as a whole. An element such as "$kind" inside a written list
    // isn't resolved; it is compared as it stands and gets the error below.
    if (holdsBinding(*types)) {
        m_texts.checkTextOrBinding(*types, typesPath, site.context);
        return;
    }
    const JSONArray* list = m_context.array(*types, typesPath, QStringLiteral("a list like [\"qr\", \"ean13\"]"));
    if (!list)
        return;
    if (list->empty())
        m_context.error(typesPath, QStringLiteral("invalid_value"),
                        QStringLiteral("Leave 'types' out to read every type, or name at least one"),
                        CodeScan::types());
    for (size_t i = 0; i < list->size(); ++i) {
        const JSONValue& type = (*list)[i];
        const std::optional<QString> word = type.stringValue();
        // An element may be something other than text, which leaves `word` empty, so the message
        // uses plainText() instead of the word. Each bad element gets its own error at its index.
        if (!word || !CodeScan::types().contains(*word))
            m_context.error(indexed(typesPath, i), QStringLiteral("invalid_value"),
                            u'\'' + type.plainText() + QStringLiteral("' isn't a code type scan.code reads"),
                            CodeScan::types());
    }
}

void CaptureStepChecker::checkLocation(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    m_context.need(needOf(Permission::Kind::Location), at);
    const JSONObject* location =
        m_context.object(site.step.value(site.kind), at, QStringLiteral("{} or { \"accuracy\": \"city\" }"));
    if (!location)
        return;
    m_context.unknownKeys(*location, {QStringLiteral("accuracy")}, at, site.kind);
    const JSONValue* accuracy = location->find(QStringLiteral("accuracy"));
    if (!accuracy)
        return;
    const QString accuracyPath = joinPath(at, QStringLiteral("accuracy"));
    if (holdsBinding(*accuracy)) {
        m_texts.checkTextOrBinding(*accuracy, accuracyPath, site.context);
        return;
    }
    const std::optional<QString> word = accuracy->stringValue();
    // A number, null or list leaves `word` empty and gets the same error as an unknown word, which
    // names both choices.
    if (!word || !Location::accuracies().contains(*word))
        m_context.error(accuracyPath, QStringLiteral("invalid_value"),
                        QStringLiteral("location.get's accuracy is \"best\" (default) or \"city\" (about a kilometre)"),
                        Location::accuracies());
}

// The step has two forms: the prompt alone, or an object with 'prompt' and an optional 'shape'.
// Whatever isn't an object is treated as a prompt, so checkPrompt is the one to report a number or
// a list.
void CaptureStepChecker::checkGenerate(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    m_context.need(needOf(Permission::Kind::AiGenerate), at);
    const JSONValue& value = site.step.value(site.kind);
    const JSONObject* request = value.objectValue();
    if (!request) {
        checkPrompt(value, at, site.context);
        return;
    }
    m_context.unknownKeys(*request, {QStringLiteral("prompt"), QStringLiteral("shape")}, at, site.kind);
    const QString promptPath = joinPath(at, QStringLiteral("prompt"));
    if (const JSONValue* prompt = request->find(QStringLiteral("prompt")))
        checkPrompt(*prompt, promptPath, site.context);
    else
        m_context.error(promptPath, QStringLiteral("missing_key"),
                        QStringLiteral("ai.generate needs 'prompt', e.g. { \"prompt\": \"Summarise: {$args.text}\", "
                                       "\"shape\": { \"summary\": \"text\" } }"));
    // A null shape asks for free text, as the step reads it.
    const JSONValue* shape = request->find(QStringLiteral("shape"));
    if (!shape || shape->isNull())
        return;
    // The shape is judged by the parser in AIShape itself, so there is no second set of rules to
    // keep in step. Only a problem is used here; a parsed shape is dropped.
    const std::variant<AIShape, AIShape::Problem> parsed = AIShape::parse(*shape);
    if (const AIShape::Problem* problem = std::get_if<AIShape::Problem>(&parsed)) {
        QString where = joinPath(at, QStringLiteral("shape"));
        // The problem's path is relative to the shape and is joined by how it starts: "[0]" gives
        // "shape[0]", "total" gives "shape.total", and an empty path leaves the error on the shape
        // itself.
        if (!problem->path.isEmpty())
            where += problem->path.startsWith(u'[') ? problem->path : u'.' + problem->path;
        m_context.error(where, QStringLiteral("invalid_shape"), problem->message, Catalogue::argTypes());
    }
}

void CaptureStepChecker::checkPrompt(const JSONValue& value, const QString& path, const BindingContext& context)
{
    const std::optional<QString> prompt = value.stringValue();
    if (!prompt) {
        m_context.wrongType(path, QStringLiteral("text"), value);
        return;
    }
    // The limit is in UTF-8 bytes, not characters, so "é" counts as 2. It covers the prompt as
    // written: "{$args.text}" counts as 12 bytes, however long the text that replaces it. A prompt
    // of exactly maxPromptBytes passes, and one that is too long still has its bindings checked
    // below.
    const qsizetype bytes = prompt->toUtf8().size();
    if (bytes > maxPromptBytes)
        m_context.error(path, QStringLiteral("too_long"),
                        QStringLiteral("The prompt is %1 bytes; the most is %2").arg(bytes).arg(maxPromptBytes));
    m_texts.checkTextOrBinding(value, path, context);
}

void CaptureStepChecker::checkTranslate(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    m_context.need(needOf(Permission::Kind::Translate), at);
    const JSONValue& text = site.step.value(site.kind);
    // text() is the type check, so a value that isn't text is not passed on to the binding check
    // as well.
    if (m_context.text(text, at))
        m_texts.checkTextOrBinding(text, at, site.context);
    // 'to' and 'from' stand beside the step's main member, not inside it, so their paths start
    // from site.path and not from `at`.
    const QString toPath = joinPath(site.path, QStringLiteral("to"));
    if (const JSONValue* to = site.step.find(QStringLiteral("to")))
        checkLanguageCode(*to, toPath, false, site.context);
    else
        m_context.error(toPath, QStringLiteral("missing_key"),
                        QStringLiteral("translate needs 'to', a language code like \"fr\" or \"pt-BR\""),
                        QStringList{"fr", "de", "es", "pt-BR"});
    // 'from' may be left out, and it alone may be "auto": the text's language can be detected, but
    // the language to translate into has to be named.
    if (const JSONValue* from = site.step.find(QStringLiteral("from")))
        checkLanguageCode(*from, joinPath(site.path, QStringLiteral("from")), true, site.context);
}

void CaptureStepChecker::checkLanguageCode(const JSONValue& value, const QString& path, bool allowAuto,
                                           const BindingContext& context)
{
    const std::optional<QString> code = value.stringValue();
    if (!code) {
        m_context.wrongType(path, QStringLiteral("text"), value);
        return;
    }
    // This must come before the language test, which would refuse a binding such as "$lang" as a
    // bad code.
    if (code->contains(u'$')) {
        m_texts.checkTextOrBinding(value, path, context);
        return;
    }
    if (SpeechToText::isLanguage(*code) || (allowAuto && *code == u"auto"))
        return;
    m_context.error(path, QStringLiteral("invalid_value"),
                    u'\'' + *code + QStringLiteral("' isn't a language code like \"fr\" or \"pt-BR\"")
                        + (allowAuto ? QStringLiteral(" (or \"auto\")") : QString()),
                    allowAuto ? QStringList{"auto", "en", "fr", "de"} : QStringList{"fr", "de", "es", "pt-BR"});
}

// True means the value was handled as a binding, even if the text check reported it, so the caller
// must then skip its check for written values. Text with a binding further in, like "{$n}", gives
// false and is judged as written.
bool CaptureStepChecker::checkIfBinding(const JSONValue& value, const QString& path, const BindingContext& context)
{
    const std::optional<QString> text = value.stringValue();
    if (!text || !text->startsWith(u'$'))
        return false;
    m_texts.checkTextOrBinding(value, path, context);
    return true;
}

// Needs no permission. The kind, the numbers and 'chars' may each be a binding or a written value,
// and are checked one by one without regard to which of them the chosen kind uses.
void CaptureStepChecker::checkRandom(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    const JSONValue& kind = site.step.value(site.kind);
    if (!checkIfBinding(kind, at, site.context))
        m_context.oneOf(kind, RandomValues::kinds(), at);

    // A missing member is skipped, so all four numbers are optional, and a bound one is left
    // without a range check because its value comes with the run.
    const auto whole = [&](const char* name, RandomValues::Range range) {
        const QString key = QString::fromLatin1(name);
        const JSONValue* value = site.step.find(key);
        const QString path = joinPath(site.path, key);
        if (value && !checkIfBinding(*value, path, site.context))
            m_context.number(*value, path, range.lower, range.upper, true);
    };
    whole("length", RandomValues::lengthRange);
    whole("count", RandomValues::countRange);
    whole("min", RandomValues::numberRange);
    whole("max", RandomValues::numberRange);
    if (const JSONValue* chars = site.step.find(QStringLiteral("chars"))) {
        const QString path = joinPath(site.path, QStringLiteral("chars"));
        if (!checkIfBinding(*chars, path, site.context))
            m_context.oneOf(*chars, RandomValues::charsetNames(), path);
    }
    // min above max is left to the run, which knows both values.
    if (!site.step.contains(QStringLiteral("as")))
        m_context.error(joinPath(site.path, QStringLiteral("as")), QStringLiteral("missing_key"),
                        QStringLiteral("random needs 'as', the name later steps read it by: { \"random\": \"uuid\", "
                                       "\"as\": \"id\" }, then { \"set\": { \"id\": \"$id\" } }"));
}
} // namespace merrowby
