/*
 * Checks the steps that record sound or the screen, transcribe a recording or use the clipboard,
 * and records the permission each of them needs. A method takes one step as a Site, builds the
 * path of the member named after the step's kind, and reports problems against that path in the
 * shared CheckContext. Values that may be bindings go to the text checker, while literal ones are
 * held to a range or a list. Apart from the two text helpers for targets and kinds, the methods
 * keep no state of their own and can run in any order. A problem inside a step's object doesn't
 * hold back its permission, but a value that isn't an object at all does.
 */
#include "core/catalogue/Catalogue.h"
#include "core/services/SpeechToText.h"
#include "core/system/ClipboardRead.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckRecordingSteps_p.h"
#include "core/validate/CheckWords_p.h"

#include <QRegularExpression>

#include <algorithm>

namespace merrowby {

using CheckWords::indexed;
using CheckWords::joinPath;

namespace {

// Wraps a kind that has no further detail, such as a host or a name, as an exact need.
PermissionNeed needOf(Permission::Kind kind)
{
    return PermissionNeed::exact(Permission(kind));
}

// Built on the first call and returned by reference, so separate calls give the same list.
// checkClipboardWrite relies on this when it takes begin() from one call and end() from another.
const QStringList& clipboardKinds()
{
    static const QStringList kinds{QStringLiteral("text"), QStringLiteral("image"), QStringLiteral("files")};
    return kinds;
}

} // namespace

// The context is held by reference and must outlive this checker. The text and value checkers are
// built over the same one.
RecordingStepChecker::RecordingStepChecker(CheckContext& context)
    : m_context(context),
      m_texts(context),
      m_values(context)
{}

// The anchored pattern has to match the whole text: "display:2" and "window:-7" pass, while
// "window:" and "display:1.5" don't. The number's size isn't checked, and neither is whether such
// a display or window exists.
bool RecordingStepChecker::isScreenTarget(const QString& text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("(display|window):[+-]?[0-9]+")));
    return Catalogue::screenTargets().contains(text) || pattern.match(text).hasMatch();
}

// An empty object is enough, as max_seconds is optional. A value that isn't an object returns
// before the permission is recorded.
void RecordingStepChecker::checkMicStart(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    const JSONObject* recording =
        m_context.object(site.step.value(site.kind), at, QStringLiteral("{} or { \"max_seconds\": 120 }"));
    if (!recording)
        return;
    m_context.unknownKeys(*recording, {QStringLiteral("max_seconds")}, at, site.kind);
    if (const JSONValue* seconds = recording->find(QStringLiteral("max_seconds")))
        m_context.number(*seconds, joinPath(at, QStringLiteral("max_seconds")), 1, Catalogue::micMaxSeconds);
    m_context.need(needOf(Permission::Kind::MicRecord), at);
}

// Serves both stop steps, which take an empty object.
void RecordingStepChecker::checkStop(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    const JSONObject* stop = m_context.object(site.step.value(site.kind), at, QStringLiteral("{}"));
    if (!stop)
        return;
    // With no known keys listed, whatever the object holds is unknown.
    m_context.unknownKeys(*stop, {}, at, site.kind);
    // Stopping needs the same permission as starting. The choice is between two kinds only: a site
    // of any kind but "mic.record.stop" gets ScreenRecord, so a third stop step would need a case
    // of its own.
    m_context.need(
        needOf(site.kind == u"mic.record.stop" ? Permission::Kind::MicRecord : Permission::Kind::ScreenRecord), at);
}

// Each key is optional and is checked on its own, so a bad target doesn't hide a bad quality. The
// step can record two permissions: MicRecord when sound is asked for, and ScreenRecord in any case
// once the value is an object.
void RecordingStepChecker::checkScreenStart(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    const JSONObject* recording = m_context.object(site.step.value(site.kind), at,
                                                   QStringLiteral("{} or { \"target\": \"pick\", \"sound\": true }"));
    if (!recording)
        return;
    m_context.unknownKeys(*recording, Catalogue::screenRecordKeys(), at, site.kind);

    if (const JSONValue* target = recording->find(QStringLiteral("target"))) {
        const QString targetPath = joinPath(at, QStringLiteral("target"));
        const std::optional<QString> text = target->stringValue();
        // Text that starts with "$" or holds "{$" is a binding whose value isn't known yet, so
        // "$item.id" and "window:{$id}" go to the text checker. A "$" elsewhere, as in "a$b",
        // doesn't count, and such text is refused as a literal below.
        if (text && (text->startsWith(u'$') || text->contains(QStringLiteral("{$"))))
            m_texts.checkTextOrBinding(*target, targetPath, site.context);
        else if (!text || !isScreenTarget(*text))
            m_context.error(targetPath, QStringLiteral("invalid_value"),
                            QStringLiteral("'target' is \"pick\" (pick an area or a window, the default), \"display\", "
                                           "\"area\", or an id from the displays or windows source like \"$item.id\""),
                            Catalogue::screenTargets());
    }

    // The value is a switch or a microphone's id, so its type decides how it is checked. The
    // permission is decided apart from that: false adds no MicRecord need, while true, "$item.id"
    // and even the refused text "false" do.
    if (const JSONValue* sound = recording->find(QStringLiteral("sound"))) {
        const QString soundPath = joinPath(at, QStringLiteral("sound"));
        const std::optional<QString> text = sound->stringValue();
        if (!text) {
            // A value that isn't text can only be the switch, so the boolean check reports
            // numbers, lists and the like.
            m_context.boolean(*sound, soundPath);
        } else if (const QString lower = Unicode::toLower(*text); lower == u"true" || lower == u"false") {
            // Quoted booleans are caught in any letter case, "True" as well as "true". Without
            // this branch they would pass as a microphone's id.
            m_context.error(soundPath, QStringLiteral("wrong_type"),
                            QStringLiteral("'sound' is true or false (no quotes), or a microphone's id from the audio "
                                           "source"),
                            QStringList{QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("$item.id")});
        } else {
            // Any other text is an id, written out or bound.
            m_texts.checkTextOrBinding(*sound, soundPath, site.context);
        }
        // Any sound but an explicit false records from a microphone.
        if (!(sound->isBool() && !*sound->boolValue()))
            m_context.need(needOf(Permission::Kind::MicRecord), at);
    }

    // These two are plain switches with no id form, so text is accepted only as a binding.
    for (const char* name : {"system_audio", "cursor"}) {
        const QString key = QString::fromLatin1(name);
        const JSONValue* value = recording->find(key);
        if (!value)
            continue;
        const QString keyPath = joinPath(at, key);
        const std::optional<QString> text = value->stringValue();
        // The binding must be the whole value: "$cursor" goes to the text checker, while "true"
        // and "$a or b" are refused, the first for lacking the "$" and the second for its spaces.
        if (!text)
            m_context.boolean(*value, keyPath);
        else if (text->startsWith(u'$') && !text->contains(u' '))
            m_texts.checkTextOrBinding(*value, keyPath, site.context);
        else
            m_context.error(keyPath, QStringLiteral("wrong_type"),
                            u'\'' + key + QStringLiteral("' is true or false (no quotes), or a binding to one like \"$")
                                + key + u'"',
                            QStringList{QStringLiteral("true"), QStringLiteral("false"), u'$' + key});
    }

    if (const JSONValue* quality = recording->find(QStringLiteral("quality")))
        m_context.oneOf(*quality, Catalogue::screenQualities(), joinPath(at, QStringLiteral("quality")));
    if (const JSONValue* seconds = recording->find(QStringLiteral("max_seconds")))
        m_context.number(*seconds, joinPath(at, QStringLiteral("max_seconds")), 1, Catalogue::screenMaxSeconds);
    // Recorded last and whatever was wrong with the keys above, so the needs stay complete for a
    // step that also has errors.
    m_context.need(needOf(Permission::Kind::ScreenRecord), at);
}

// Unlike the recording steps, this one takes its value directly instead of in an object. Its
// language is a member of the step itself, so that path is built from site.path and not from the
// kind's path.
void RecordingStepChecker::checkTranscribe(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    const JSONValue& file = site.step.value(site.kind);
    // Any text will do here, a binding or a path written out. Whether the file exists isn't looked
    // at.
    if (file.stringValue())
        m_texts.checkTextOrBinding(file, at, site.context);
    else
        m_context.error(at, QStringLiteral("wrong_type"),
                        QStringLiteral("speech.transcribe takes an audio file path, usually \"$rec.path\" from "
                                       "mic.record.stop's 'as'"),
                        QStringList{QStringLiteral("$<step result>.path"), QStringLiteral("$args.file")});

    if (const JSONValue* language = site.step.find(QStringLiteral("language"))) {
        const QString languagePath = joinPath(site.path, QStringLiteral("language"));
        const std::optional<QString> text = language->stringValue();
        // A "$" anywhere makes this a binding, a looser test than the one for a screen target.
        // "$settings.language" goes to the text checker and "en-GB" to isLanguage. A value that
        // isn't text fails on !text, before *text is read.
        if (text && text->contains(u'$'))
            m_texts.checkTextOrBinding(*language, languagePath, site.context);
        else if (!text || !SpeechToText::isLanguage(*text))
            m_context.error(languagePath, QStringLiteral("invalid_value"),
                            QStringLiteral("'language' is a language code like \"en-GB\", \"en\" or \"pl\" (or a "
                                           "binding such as \"$settings.language\"). Leave it out to use the "
                                           "device's language"),
                            QStringList{QStringLiteral("en-GB"), QStringLiteral("en-US"), QStringLiteral("pl"),
                                        QStringLiteral("de-DE")});
    }
    // No early return comes before this, so the need is recorded even when the file has the wrong
    // type.
    m_context.need(needOf(Permission::Kind::SpeechTranscribe), at);
}

// The content kinds exclude each other, but a wrong count doesn't end the check: each member
// present is still checked for itself.
void RecordingStepChecker::checkClipboardWrite(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    const JSONObject* content = m_context.object(
        site.step.value(site.kind), at, QStringLiteral("{ \"text\": … }, { \"image\": … } or { \"files\": … }"));
    if (!content)
        return;
    m_context.unknownKeys(*content, clipboardKinds() + QStringList{QStringLiteral("plain")}, at, site.kind);
    // Counts the content kinds present and leaves 'plain' out: { text, plain } gives 1 and passes,
    // { text, image } gives 2 and {} gives 0, which are both refused.
    const qsizetype given = std::count_if(clipboardKinds().begin(), clipboardKinds().end(),
                                          [&](const QString& kind) { return content->contains(kind); });
    if (given != 1)
        m_context.error(at, QStringLiteral("invalid_value"),
                        QStringLiteral("clipboard.write takes exactly one of 'text', 'image' or 'files'"),
                        clipboardKinds());
    // Two separate checks, so { "image": …, "plain": 5 } gets an error for the type and another
    // for the missing text.
    if (const JSONValue* plain = content->find(QStringLiteral("plain"))) {
        const QString plainPath = joinPath(at, QStringLiteral("plain"));
        m_context.boolean(*plain, plainPath);
        if (!content->contains(QStringLiteral("text")))
            m_context.error(plainPath, QStringLiteral("not_for_this_kind"), QStringLiteral("'plain' goes with 'text'"));
    }
    for (const char* name : {"text", "image"}) {
        const QString key = QString::fromLatin1(name);
        if (const JSONValue* value = content->find(key))
            m_texts.checkTextOrBinding(*value, joinPath(at, key), site.context);
    }
    if (const JSONValue* files = content->find(QStringLiteral("files"))) {
        const QString filesPath = joinPath(at, QStringLiteral("files"));
        if (const JSONArray* paths = files->arrayValue()) {
            // Both ends are refused here, yet the loop below still runs, so each entry of an
            // overlong list is checked under its own index. For an empty list it does nothing.
            if (paths->empty() || paths->size() > ClipboardRead::maxCopiedFiles)
                m_context.error(filesPath, QStringLiteral("invalid_value"),
                                QStringLiteral("'files' lists 1 to %1 files").arg(ClipboardRead::maxCopiedFiles));
            for (size_t i = 0; i < paths->size(); ++i)
                m_texts.checkTextOrBinding((*paths)[i], indexed(filesPath, i), site.context);
        } else {
            // A binding to a list of paths.
            m_texts.checkTextOrBinding(*files, filesPath, site.context);
        }
    }
    m_context.need(needOf(Permission::Kind::ClipboardWrite), at);
}

// The list of kinds is checked by the shared value checker. The need is recorded whatever that
// finds.
void RecordingStepChecker::checkClipboardRead(const StepChecker::Site& site)
{
    const QString at = joinPath(site.path, site.kind);
    m_values.checkClipboardKinds(site.step.value(site.kind), at, site.kind);
    m_context.need(needOf(Permission::Kind::ClipboardRead), at);
}
} // namespace merrowby
