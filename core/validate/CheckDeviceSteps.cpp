/*
 * Checks the value of one device-facing step and reports what it finds through the shared
 * CheckContext. checkStep is the way in: it picks a checker by the step's kind, and that checker
 * looks at the members one after another, reporting each problem at the path of the member
 * concerned. Most errors don't end the check, so one pass can report several; a checker returns
 * early once the value's shape leaves nothing more to look into. Values that may hold bindings go
 * to m_texts, built on the same context. Most kinds also record the permission that the step will
 * need.
 */
#include "core/catalogue/Catalogue.h"
#include "core/services/FeedbackService.h"
#include "core/services/SpeechToText.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckDeviceSteps_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::MemberPath;

using CheckWords::joinPath;
using CheckWords::quotedList;
using Kind = Permission::Kind;

namespace {

// A speech rate: half to twice the normal pace.
constexpr double minRate = 0.5;
constexpr double maxRate = 2;

// Both ends count as inside. A value that intValue can't give as an integer fails before the
// bounds are compared, so callers get the same false for a wrong type as for a number out of
// range, and one message covers both.
bool isWholeIn(const JSONValue& value, qint64 min, qint64 max)
{
    const std::optional<int64_t> n = value.intValue();
    return n && *n >= min && *n <= max;
}

} // namespace

// The context is held by reference, so it must outlive the checker. m_texts gets the same one,
// which keeps its findings together with those made here.
DeviceStepChecker::DeviceStepChecker(CheckContext& context) : m_context(context), m_texts(context) {}

// A kind that matches no branch passes with no finding and no permission, so a new device step
// needs its own branch here. The photo and camera checkers aren't given the binding context,
// because they check their members as fixed values.
void DeviceStepChecker::checkStep(const QString& kind, const JSONValue& value, const CheckWords::MemberPath& path,
                                  const BindingContext& context)
{
    if (kind == u"photos.pick") {
        checkPhotosPick(value, path);
    } else if (kind == u"camera.take") {
        checkCameraTake(value, path);
    } else if (kind == u"share") {
        checkShare(value, path, context);
    } else if (kind == u"haptic" || kind == u"sound") {
        // The two kinds share a checker because they differ just in the list of names they accept.
        checkFeedback(kind, value, path, context);
    } else if (kind == u"speak") {
        checkSpeak(value, path, context);
    } else if (kind == u"notify") {
        checkNotify(value, path, context);
    } else if (kind == u"open") {
        // The permission is recorded whatever the text check finds. It names no address, since the
        // value may be a binding that is filled in later.
        m_texts.checkTextOrBinding(value, path, context);
        m_context.need(PermissionNeed::exact(Permission(Kind::OpenURL)), path);
    }
}

// The arg calls fill the lowest marker left, so they must keep the order what, min, max, default.
// `what` goes in first and the result is searched again for the next marker, so it has to be plain
// words without a % marker of its own.
void DeviceStepChecker::checkPixels(const JSONValue& value, const CheckWords::MemberPath& path, const QString& what,
                                    qint64 min, qint64 max, qint64 fallback)
{
    if (isWholeIn(value, min, max))
        return;
    m_context.error(path, QStringLiteral("invalid_value"),
                    QStringLiteral("'max_px' is %1 long side in pixels, a whole number from %2 to %3 (default %4)")
                        .arg(what)
                        .arg(min)
                        .arg(max)
                        .arg(fallback));
}

// Each member is optional, so {} passes without a finding. Unlike checkCameraTake, this records no
// permission.
void DeviceStepChecker::checkPhotosPick(const JSONValue& value, const CheckWords::MemberPath& path)
{
    const JSONObject* members =
        m_context.object(value, path, QStringLiteral("{} or { \"multiple\": true, \"max\": 10, \"max_px\": 4096 }"));
    if (!members)
        return;
    // An unknown key doesn't stop the check: the known members beside it are still looked at.
    m_context.unknownKeys(*members, Catalogue::photosPickKeys(), path, QStringLiteral("photos.pick"));
    const JSONValue* multiple = members->find(QStringLiteral("multiple"));
    // The pointer is kept because 'max' below depends on whether "multiple" is there and true.
    if (multiple)
        m_context.boolean(*multiple, MemberPath(path, u"multiple"));
    if (const JSONValue* max = members->find(QStringLiteral("max"))) {
        const MemberPath maxPath(path, u"max");
        m_context.number(*max, maxPath, 1, Catalogue::photosMaxCount, true);
        // Comparing the optional with true treats a missing, false or non-boolean "multiple"
        // alike: { "max": 5 } and { "multiple": false, "max": 5 } both end here. The test doesn't
        // depend on the range check above, so one 'max' can be wrong in both ways.
        if (!multiple || multiple->boolValue() != true)
            m_context.error(maxPath, QStringLiteral("not_for_this_kind"),
                            QStringLiteral("'max' caps how many photos come at once, so it goes with \"multiple\": "
                                           "true"));
    }
    if (const JSONValue* pixels = members->find(QStringLiteral("max_px")))
        checkPixels(*pixels, MemberPath(path, u"max_px"), QStringLiteral("each photo's"),
                    Catalogue::photosPixelRange.lower, Catalogue::photosPixelRange.upper,
                    Catalogue::photosDefaultPixels);
}

// Photo and video share this step, and "mode" decides which of the size and length keys fit. Each
// key's own value is checked in either mode, so a key that is both misplaced and out of range gets
// a finding for each.
void DeviceStepChecker::checkCameraTake(const JSONValue& value, const CheckWords::MemberPath& path)
{
    const JSONObject* members =
        m_context.object(value, path, QStringLiteral("{} or { \"camera\": \"front\", \"max_px\": 2048 }"));
    if (!members)
        return;
    m_context.unknownKeys(*members, Catalogue::cameraTakeKeys(), path, QStringLiteral("camera.take"));
    if (const JSONValue* camera = members->find(QStringLiteral("camera"))) {
        // A value that isn't text gives no word and gets the same error as an unknown word.
        const std::optional<QString> word = camera->stringValue();
        if (!word || !Catalogue::cameras().contains(*word))
            m_context.error(MemberPath(path, u"camera"), QStringLiteral("invalid_value"),
                            QStringLiteral("'camera' is \"back\" (the default) or \"front\""), Catalogue::cameras());
    }
    // Looked up before "mode" is read, because the pointer serves twice: for the range check here
    // and for the photo-only check below.
    const JSONValue* pixels = members->find(QStringLiteral("max_px"));
    const MemberPath pixelsPath(path, u"max_px");
    if (pixels)
        checkPixels(*pixels, pixelsPath, QStringLiteral("the photo's"), Catalogue::cameraPixelRange.lower,
                    Catalogue::cameraPixelRange.upper, Catalogue::cameraDefaultPixels);
    // Photo is the default. A "mode" that isn't text, or is a word other than "video", leaves this
    // false, so the keys beside it are then judged as a photo's.
    bool video = false;
    if (const JSONValue* mode = members->find(QStringLiteral("mode"))) {
        m_context.oneOf(*mode, Catalogue::cameraModes(), MemberPath(path, u"mode"));
        video = mode->stringValue() == QStringLiteral("video");
    }
    if (video) {
        // Presence alone counts here: 'max_px' is refused for a video even when its number is in
        // the photo range.
        if (pixels)
            m_context.error(pixelsPath, QStringLiteral("photo_only"),
                            QStringLiteral("'max_px' is for a photo; a video's size is 'quality' (low, medium or "
                                           "high)"),
                            QStringList{QStringLiteral("quality")});
    } else {
        // Each key present gets its own error, whatever its value. Without "mode", {
        // "max_seconds": 10, "sound": false } gives two video_only errors, one for each key.
        for (const char* key : {"max_seconds", "quality", "sound"}) {
            const QString name = QString::fromLatin1(key);
            if (members->contains(name))
                m_context.error(MemberPath(path, name), QStringLiteral("video_only"),
                                u'\'' + name + QStringLiteral("' is for a video: add \"mode\": \"video\""),
                                QStringList{QStringLiteral("mode")});
        }
    }
    if (const JSONValue* seconds = members->find(QStringLiteral("max_seconds"))) {
        // The message takes its numbers from the same range as the test, so the two can't drift
        // apart when the catalogue changes.
        if (!isWholeIn(*seconds, Catalogue::videoSecondsRange.lower, Catalogue::videoSecondsRange.upper))
            m_context.error(MemberPath(path, u"max_seconds"), QStringLiteral("invalid_value"),
                            QStringLiteral("'max_seconds' is the longest the video may run, a whole number from %1 to "
                                           "%2 (default %3)")
                                .arg(Catalogue::videoSecondsRange.lower)
                                .arg(Catalogue::videoSecondsRange.upper)
                                .arg(Catalogue::videoDefaultSeconds));
    }
    if (const JSONValue* quality = members->find(QStringLiteral("quality")))
        m_context.oneOf(*quality, Catalogue::videoQualities(), MemberPath(path, u"quality"));
    if (const JSONValue* sound = members->find(QStringLiteral("sound")))
        m_context.boolean(*sound, MemberPath(path, u"sound"));
    // Recorded even when members above had errors, but not for a value that isn't an object, as
    // that returned at the top.
    m_context.need(PermissionNeed::exact(Permission(Kind::Camera)), path);
    // A video records sound, or could be told to, whatever "sound" says now.
    if (video)
        m_context.need(PermissionNeed::exact(Permission(Kind::MicRecord)), path);
}

// One object may carry several things to share at once. Each is text or a binding, and the
// permission is recorded whichever of them are there.
void DeviceStepChecker::checkShare(const JSONValue& value, const CheckWords::MemberPath& path,
                                   const BindingContext& context)
{
    const JSONObject* members = m_context.object(
        value, path, QStringLiteral("{ \"file\": \"$clip.path\" } or { \"url\": \"$saved.url\", \"text\": \"…\" }"));
    if (!members)
        return;
    m_context.unknownKeys(*members, Catalogue::shareKeys(), path, QStringLiteral("share"));
    // Just an empty object counts as having nothing to share. One that holds nothing but an
    // unknown key isn't empty and is left to unknownKeys.
    if (members->isEmpty())
        m_context.error(path, QStringLiteral("missing_key"), QStringLiteral("share needs 'file', 'url' or 'text'"),
                        Catalogue::shareKeys());
    // Going by code points puts the findings in an order that doesn't depend on how the author
    // arranged the keys. Members with unknown keys are checked here too, unlike in checkNotify.
    for (const JSONObject::Member* member : members->byCodePoints())
        m_texts.checkTextOrBinding(member->value, MemberPath(path, member->key), context);
    m_context.need(PermissionNeed::exact(Permission(Kind::Share)), path);
}

// Accepts a listed name or text with a binding; the rest, a number for instance, falls through to
// the error at the end.
void DeviceStepChecker::checkFeedback(const QString& kind, const JSONValue& value, const CheckWords::MemberPath& path,
                                      const BindingContext& context)
{
    // A kind other than "haptic" means sounds, which holds because checkStep sends just these two
    // here.
    const QStringList& names = kind == u"haptic" ? Feedback::haptics() : Feedback::sounds();
    const std::optional<QString> text = value.stringValue();
    // Text with a $ anywhere is treated as a binding. Its final value isn't known yet, so it can't
    // be compared with the names and must leave before that test.
    if (text && text->contains(u'$')) {
        m_texts.checkTextOrBinding(value, path, context);
        return;
    }
    if (text && names.contains(*text))
        return;
    // The example in the message uses the first name, so the list must not be empty. With the
    // names a and b, a wrong haptic reads: haptic takes one of a, b, e.g. { "haptic": "a" }.
    m_context.error(path, QStringLiteral("invalid_value"),
                    kind + QStringLiteral(" takes one of ") + names.join(QStringLiteral(", "))
                        + QStringLiteral(", e.g. { \"") + kind + QStringLiteral("\": \"") + names.first()
                        + QStringLiteral("\" }"),
                    names);
}

// Takes a plain value or an object with members. Arrays and null are turned away first; what is
// neither those nor an object, numbers included, goes to the text check in the last branch.
void DeviceStepChecker::checkSpeak(const JSONValue& value, const CheckWords::MemberPath& path,
                                   const BindingContext& context)
{
    if (value.isArray() || value.isNull()) {
        m_context.error(path, QStringLiteral("wrong_type"),
                        QStringLiteral("speak takes text, or { \"text\": \"…\", \"voice\": \"en-GB\", \"rate\": 1 }"));
    } else if (const JSONObject* members = value.objectValue()) {
        const QString text = QStringLiteral("text");
        const QString voice = QStringLiteral("voice");
        const QString rate = QStringLiteral("rate");
        // The allowed keys are the same strings that the lookups below use. A new member has to be
        // added to this list as well, or it is looked up and still treated as unknown.
        m_context.unknownKeys(*members, {text, voice, rate}, path, QStringLiteral("speak"));
        const MemberPath textPath(path, text);
        if (const JSONValue* said = members->find(text))
            m_texts.checkTextOrBinding(*said, textPath, context);
        else
            m_context.error(textPath, QStringLiteral("missing_key"),
                            QStringLiteral("speak needs 'text', e.g. { \"speak\": { \"text\": \"Build finished\" } }"));
        if (const JSONValue* language = members->find(voice)) {
            const MemberPath voicePath(path, voice);
            const std::optional<QString> code = language->stringValue();
            // The binding test comes first because text such as "$lang" would otherwise be judged
            // as a language code. After it, a value that isn't text and a code that isLanguage
            // refuses share one error.
            if (code && code->contains(u'$'))
                m_texts.checkTextOrBinding(*language, voicePath, context);
            else if (!code || !SpeechToText::isLanguage(*code))
                m_context.error(voicePath, QStringLiteral("invalid_value"),
                                QStringLiteral("'voice' is a language code like \"en-GB\" or \"pl\" (or a binding). "
                                               "Leave it out for the device's language"),
                                QStringList{QStringLiteral("en-GB"), QStringLiteral("en-US"), QStringLiteral("pl"),
                                            QStringLiteral("de-DE")});
        }
        if (const JSONValue* pace = members->find(rate))
            m_context.number(*pace, MemberPath(path, rate), minRate, maxRate);
    } else {
        m_texts.checkTextOrBinding(value, path, context);
    }
    // Each branch reaches this line, the wrong_type one included, so the permission is recorded
    // even while the value is still wrong.
    m_context.need(PermissionNeed::exact(Permission(Kind::Speak)), path);
}

// Plain text is the short form. The object form either shows or schedules a notification, or takes
// a waiting one back with 'cancel', and the two uses can't be mixed.
void DeviceStepChecker::checkNotify(const JSONValue& value, const CheckWords::MemberPath& path,
                                    const BindingContext& context)
{
    // Recorded before the shape is looked at, because the short form returns early.
    m_context.need(PermissionNeed::exact(Permission(Kind::Notify)), path);
    const JSONObject* members = value.objectValue();
    if (!members) {
        m_texts.checkTextOrBinding(value, path, context);
        return;
    }
    m_context.unknownKeys(*members, Catalogue::notifyKeys(), path, QStringLiteral("notify"));
    const QString cancel = QStringLiteral("cancel");
    const QString at = QStringLiteral("at");
    // 'cancel' alone passes, and without it a title or body is required. With { "cancel": "a",
    // "title": "T", "id": "b" } the size is 3, so this is a conflict that names "id" and "title"
    // as the keys to drop.
    if (!members->contains(cancel)) {
        if (!members->contains(QStringLiteral("title")) && !members->contains(QStringLiteral("body")))
            m_context.error(path, QStringLiteral("invalid_value"),
                            QStringLiteral("notify needs a 'title' and/or 'body'"));
    } else if (members->size() > 1) {
        // Sorted so that the message doesn't depend on the order in which the keys were written;
        // 'cancel' is taken out because it is the key to keep.
        QStringList others = Unicode::sortedByCodePoints(members->keys());
        others.removeAll(cancel);
        m_context.error(path, QStringLiteral("conflict"),
                        QStringLiteral("A notify with 'cancel' only takes back the waiting notification with that id; "
                                       "drop ")
                            + quotedList(others) + QStringLiteral(", or use a separate notify step to schedule one"),
                        QStringList{cancel});
    }
    // This runs apart from the 'cancel' test: { "cancel": "a", "id": "b" } gets the conflict on
    // the step and this error on 'id'.
    if (members->contains(QStringLiteral("id")) && !members->contains(at))
        m_context.error(MemberPath(path, u"id"), QStringLiteral("invalid_value"),
                        QStringLiteral("'id' names a notification scheduled with 'at' (so a later notify with the same "
                                       "id replaces it, or 'cancel' takes it back); add \"at\": a time like "
                                       "\"$ends_at\""));
    // A number is accepted as it is, with no range check here; other values must pass as text or a
    // binding.
    if (const JSONValue* when = members->find(at); when && !when->isNumber())
        m_texts.checkTextOrBinding(*when, MemberPath(path, at), context);
    for (const JSONObject::Member* member : members->byCodePoints()) {
        // 'at' was handled above, where a number is allowed, so it must not go through the text
        // check here. Keys outside the catalogue's list were already given to unknownKeys and are
        // skipped.
        if (member->key != at && Catalogue::notifyKeys().contains(member->key))
            m_texts.checkTextOrBinding(member->value, MemberPath(path, member->key), context);
    }
}
} // namespace merrowby
