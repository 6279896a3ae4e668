/*
 * Checks the argument of steps that control the computer: volume, mute, Wi-Fi, display sleep,
 * wallpaper, media and device selection. checkSystemStep notes the permission, checks a bound text
 * once, then branches on the kind to a helper or an inline test. Helpers therefore skip a value
 * that is itself a binding, but must check bindings inside an object's members themselves.
 * Findings go to the shared context and nothing is returned, so one step can yield several.
 */
#include "core/platform/SystemControls.h"
#include "core/validate/CheckSystemSteps_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::MemberPath;

using CheckWords::joinPath;

namespace {

// A text that holds a binding anywhere is checked as one rather than read as a word.
bool isBindingText(const JSONValue& value)
{
    // A value that is not text is never a binding. The "$" may stand anywhere, so "$args.level"
    // and "Desk $args.name" both count.
    const std::optional<QString> text = value.stringValue();
    return text && text->contains(u'$');
}

// Worded as the end of a sentence, because it is used both as the expected form in a wrong-type
// finding and after "wallpaper.set takes ".
const QString wallpaperExpected =
    QStringLiteral("a picture's path, usually a binding like \"$args.item.path\" or a picked file like \"$picked\", or "
                   "{ \"image\": \"$args.item.path\", \"screen\": \"all\", \"fit\": \"fill\" }");

const QStringList& wallpaperAllowed()
{
    static const QStringList value{QStringLiteral("$args.item.path"), QStringLiteral("$picked")};
    return value;
}

// What a device or network step names, as its message says it.
QString namedThing(const QString& kind)
{
    // The order of tests matters only in that the last return is the fallback: any kind that is
    // neither audio nor wifi.join is described as a paired device. A new kind that names something
    // else needs its own line above it.
    if (kind.startsWith(u"audio."))
        return QStringLiteral("a device's name or id (from a { \"system\": \"audio\" } source's outputs or inputs)");
    if (kind == u"wifi.join")
        return QStringLiteral("a Wi-Fi network's name, one this computer has joined before");
    return QStringLiteral("a paired device's name or address (from a { \"system\": \"bluetooth\" } source's devices)");
}

// The limit itself is allowed, so callers use this only for values strictly below it. With n =
// -120 and min = -100 the text reads "-120 is too small; the minimum is -100".
QString tooSmall(double n, double min)
{
    return JSONValue::numberText(n) + QStringLiteral(" is too small; the minimum is ") + JSONValue::numberText(min);
}

QString tooLarge(double n, double max)
{
    return JSONValue::numberText(n) + QStringLiteral(" is too large; the maximum is ") + JSONValue::numberText(max);
}

} // namespace

SystemStepChecker::SystemStepChecker(CheckContext& context) : m_context(context), m_texts(context) {}

void SystemStepChecker::checkSystemStep(const QString& kind, const JSONValue& value, const CheckWords::MemberPath& path,
                                        const BindingContext& context)
{
    // The control permission is needed whatever the value holds.
    if (const std::optional<Permission> permission = SystemControls::permission(kind))
        m_context.need(PermissionNeed::exact(*permission), path);
    // A bound text is checked here for all kinds. The branches below use the flag, or test again,
    // only to avoid judging the unresolved text as a literal; checking it a second time would
    // repeat its findings.
    const bool binding = isBindingText(value);
    if (binding)
        m_texts.checkTextOrBinding(value, path, context);

    // Kinds are matched by exact name first, then against the media steps, and whatever is left is
    // taken to name a device or network. A new kind without a branch would fall into that last
    // case and be asked for a name.
    if (kind == u"audio.volume.set") {
        if (!binding)
            checkVolume(value, path, context);
    } else if (kind == u"audio.mute" || kind == u"audio.input.mute" || kind == u"wifi.power") {
        if (binding || SystemControls::onOff(value, false))
            return;
        QString message = kind + QStringLiteral(" takes true (on), false (off) or \"toggle\"");
        // Covers audio.mute and audio.input.mute but not wifi.power. The hint is there because
        // "on" for a mute step means silence.
        if (kind.endsWith(u".mute"))
            message += QStringLiteral(". true mutes");
        m_context.error(path, QStringLiteral("invalid_value"), message, SystemControls::onOffValues());
    } else if (kind == u"display.sleep") {
        // The allowed list is empty, so any member is an unknown key and only {} passes. A binding
        // is text and not an object, so it gets the wrong-type finding.
        if (const JSONObject* members = value.objectValue())
            m_context.unknownKeys(*members, {}, path, kind);
        else
            m_context.wrongType(path, QStringLiteral("{}"), value);
    } else if (kind == u"wallpaper.set") {
        checkWallpaper(value, path, context);
    } else if (Media::steps().contains(kind)) {
        checkMediaStep(kind, value, path, context);
    } else {
        // The steps that name a device or a network.
        if (binding || (value.isString() && SystemControls::name(value)))
            return;
        // Reached by values that are not text and by text that SystemControls::name does not
        // accept.
        m_context.error(path, QStringLiteral("wrong_type"),
                        kind + QStringLiteral(" takes ") + namedThing(kind)
                            + QStringLiteral(", as text or a binding like \"$args.name\""),
                        QStringList{QStringLiteral("\"MacBook Pro Speakers\""), QStringLiteral("$args.name")});
    }
}

// Called only for values that are not bindings. There are two forms: a plain level, or an object
// whose "by" changes the present level.
void SystemStepChecker::checkVolume(const JSONValue& value, const CheckWords::MemberPath& path,
                                    const BindingContext& context)
{
    static constexpr double maxLevel = 100;
    // An object without "by" does not enter this branch. It goes on to the level test, where it is
    // not a number and gets the message that shows both forms.
    if (const JSONObject* members = value.objectValue(); members && members->contains(QStringLiteral("by"))) {
        const QString by = QStringLiteral("by");
        m_context.unknownKeys(*members, {by}, path, QStringLiteral("audio.volume.set"));
        const JSONValue& step = *members->find(by);
        const MemberPath byPath(path, by);
        if (isBindingText(step)) {
            m_texts.checkTextOrBinding(step, byPath, context);
        } else if (const std::optional<double> n = step.numberValue()) {
            // A change may be as large as the whole scale in either direction, ends included: -100
            // and 100 pass, while -101 and 101 are out of range.
            if (*n < -maxLevel)
                m_context.error(byPath, QStringLiteral("out_of_range"), tooSmall(*n, -maxLevel));
            else if (*n > maxLevel)
                m_context.error(byPath, QStringLiteral("out_of_range"), tooLarge(*n, maxLevel));
        } else {
            m_context.wrongType(byPath, QStringLiteral("a number"), step);
        }
        // Without this return the object would also be read as a level and get a second,
        // misleading finding.
        return;
    }
    const std::optional<double> level = value.numberValue();
    if (!level) {
        m_context.error(path, QStringLiteral("wrong_type"),
                        QStringLiteral("audio.volume.set takes a level 0–100 (30, or a binding like \"$args.level\"), "
                                       "or { \"by\": 10 } to turn it up (negative turns it down)"),
                        QStringList{QStringLiteral("0–100"), QStringLiteral("{ \"by\": -10 }")});
        return;
    }
    // Both ends are valid levels: 0 and 100 pass, -1 and 101 do not.
    if (*level < 0)
        m_context.error(path, QStringLiteral("out_of_range"), tooSmall(*level, 0));
    else if (*level > maxLevel)
        m_context.error(path, QStringLiteral("out_of_range"), tooLarge(*level, maxLevel));
}

// Accepts a picture alone or an object with the picture and optional screen and fit. Both forms
// end in checkWallpaperPicture, so the rules for the picture are the same.
void SystemStepChecker::checkWallpaper(const JSONValue& value, const CheckWords::MemberPath& path,
                                       const BindingContext& context)
{
    // checkSystemStep has already checked this text as a binding.
    if (isBindingText(value))
        return;
    if (const JSONObject* members = value.objectValue()) {
        const QString word = QStringLiteral("wallpaper.set");
        const QString image = QStringLiteral("image");
        const QString screen = QStringLiteral("screen");
        const QString fit = QStringLiteral("fit");
        m_context.unknownKeys(*members, {image, screen, fit}, path, word);
        // A missing image does not end the check; screen and fit are still looked at, so their
        // findings appear in the same run.
        m_context.requireKeys(*members, {image}, path, word);
        if (const JSONValue* picture = members->find(image))
            checkWallpaperPicture(*picture, MemberPath(path, image), context);
        if (const JSONValue* which = members->find(screen)) {
            const MemberPath screenPath(path, screen);
            // Any literal text is accepted for the screen. Only its type is checked here, since
            // the text is not compared with a list.
            if (isBindingText(*which))
                m_texts.checkTextOrBinding(*which, screenPath, context);
            else if (!which->isString())
                m_context.wrongType(screenPath, QStringLiteral("text"), *which);
        }
        if (const JSONValue* how = members->find(fit)) {
            const MemberPath fitPath(path, fit);
            if (isBindingText(*how)) {
                m_texts.checkTextOrBinding(*how, fitPath, context);
            } else if (const std::optional<QString> text = how->stringValue()) {
                // Surrounding spaces and capitals are ignored, so " Fill " is compared as "fill".
                // The words in fits() must be lower case to match.
                if (!Wallpaper::fits().contains(text->trimmed().toLower()))
                    m_context.error(fitPath, QStringLiteral("invalid_value"),
                                    QStringLiteral("'fit' is one of ") + Wallpaper::fits().join(QStringLiteral(", ")),
                                    Wallpaper::fits());
            } else {
                m_context.wrongType(fitPath, QStringLiteral("text"), *how);
            }
        }
        return;
    }
    if (value.isString()) {
        checkWallpaperPicture(value, path, context);
        return;
    }
    m_context.wrongType(path, wallpaperExpected, value);
}

// The path is that of the whole value for the short form and of "image" for the object form, so
// findings point at the text that was written.
void SystemStepChecker::checkWallpaperPicture(const JSONValue& value, const CheckWords::MemberPath& path,
                                              const BindingContext& context)
{
    const std::optional<QString> text = value.stringValue();
    if (!text || text->trimmed().isEmpty()) {
        m_context.error(path, QStringLiteral("wrong_type"), QStringLiteral("wallpaper.set takes ") + wallpaperExpected,
                        wallpaperAllowed());
        return;
    }
    // For the short form a bound text has already been turned away in checkWallpaper, so this
    // branch serves the "image" member. The tests below look at literal text only.
    if (text->contains(u'$')) {
        m_texts.checkTextOrBinding(value, path, context);
        return;
    }
    // "://" counts anywhere in the text but "assets/" only at its start, so "assets/a.png" is
    // refused while "/home/me/assets/a.png" passes this test.
    if (text->contains(QStringLiteral("://")) || text->startsWith(QStringLiteral("assets/")))
        m_context.error(path, QStringLiteral("invalid_value"),
                        QStringLiteral("wallpaper.set shows a file on this computer the app may read: a capture, a "
                                       "file the user dropped or picked, a received one or one in a folder they "
                                       "chose. Bind it, like \"$args.item.path\"; web addresses and assets/ files "
                                       "don't work"),
                        wallpaperAllowed());
}

// media.seek accepts a bare position or an object; the other media kinds accept only an object,
// possibly empty. All of them may name a player with "app".
void SystemStepChecker::checkMediaStep(const QString& kind, const JSONValue& value, const CheckWords::MemberPath& path,
                                       const BindingContext& context)
{
    const bool seek = kind == u"media.seek";
    const JSONObject* members = value.objectValue();
    // Only seek may be a binding as a whole. For another media kind a bound text is not an object
    // and ends in the wrong-type finding below.
    if (seek && isBindingText(value))
        return;
    if (seek && !members) {
        if (const std::optional<double> seconds = value.numberValue()) {
            // A bare number is a position from the start, so 0 passes and -5 does not. No upper
            // limit is tested.
            if (*seconds < 0)
                m_context.error(path, QStringLiteral("out_of_range"), tooSmall(*seconds, 0));
            return;
        }
        m_context.error(
            path, QStringLiteral("wrong_type"),
            QStringLiteral("media.seek takes seconds from the start (30, or a binding), { \"to\": 30 } or "
                           "{ \"by\": -15 } to go back"),
            QStringList{QStringLiteral("30"), QStringLiteral("{ \"by\": -15 }"), QStringLiteral("{ \"to\": 0 }")});
        return;
    }
    if (!members) {
        m_context.error(
            path, QStringLiteral("wrong_type"),
            kind + QStringLiteral(" takes {} (the player the media source shows) or { \"app\": \"Spotify\" }"),
            QStringList{QStringLiteral("{}"), QStringLiteral("{ \"app\": \"Music\" }"),
                        QStringLiteral("{ \"app\": \"Spotify\" }")});
        return;
    }
    const QString to = QStringLiteral("to");
    const QString by = QStringLiteral("by");
    const QString app = QStringLiteral("app");
    // The allowed keys depend on the kind, so a "to" or "by" on any media step other than seek is
    // reported as unknown.
    m_context.unknownKeys(*members, seek ? QStringList{to, by, app} : QStringList{app}, path, kind);
    if (const JSONValue* player = members->find(app)) {
        const MemberPath appPath(path, app);
        if (isBindingText(*player))
            m_texts.checkTextOrBinding(*player, appPath, context);
        else
            m_context.oneOf(*player, {QStringLiteral("Music"), QStringLiteral("Spotify")}, appPath);
    }
    if (!seek)
        return;
    const bool hasTo = members->contains(to);
    const bool hasBy = members->contains(by);
    // Neither finding returns. When both keys are present their values are still checked below, so
    // a bad number shows up in the same run as the conflict.
    if (hasTo && hasBy)
        m_context.error(path, QStringLiteral("invalid_value"),
                        QStringLiteral("media.seek takes 'to' or 'by', not both"));
    else if (!hasTo && !hasBy)
        m_context.error(path, QStringLiteral("missing_key"),
                        QStringLiteral("media.seek needs 'to' (seconds from the start) or 'by' (seconds to move, "
                                       "negative goes back)"));
    // The position has a minimum of 0 while the "by" below has none, because a move may go
    // backwards: { "by": -15 } passes and { "to": -15 } is out of range. Each find() is
    // dereferenced only after contains() has confirmed the key.
    if (hasTo)
        checkSeconds(*members->find(to), MemberPath(path, to), 0, context);
    if (hasBy)
        checkSeconds(*members->find(by), MemberPath(path, by), std::nullopt, context);
}

// Checks one member of a seek object. An empty min means that any number is accepted, and a min
// given is itself allowed.
void SystemStepChecker::checkSeconds(const JSONValue& value, const CheckWords::MemberPath& path,
                                     std::optional<double> min, const BindingContext& context)
{
    if (isBindingText(value)) {
        m_texts.checkTextOrBinding(value, path, context);
        return;
    }
    const std::optional<double> seconds = value.numberValue();
    if (!seconds)
        m_context.wrongType(path, QStringLiteral("a number"), value);
    else if (min && *seconds < *min)
        m_context.error(path, QStringLiteral("out_of_range"), tooSmall(*seconds, *min));
}
} // namespace merrowby
