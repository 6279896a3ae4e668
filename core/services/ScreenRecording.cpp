// What the engine, the recorder and the documents agree on about screen recordings: the
// start step's arguments, the encoder's frames and the note of a recording nobody stopped.

#include "core/services/CaptureService.h"
#include "core/text/SpacesAndTabs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace {

// An optional sign, then decimal digits, within 0 to 4294967295.
std::optional<quint32> unsigned32(const QString& text)
{
    qsizetype at = 0;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        ++at;
    // An empty text or a lone sign has no digits and gives none; past this point text[0] exists.
    if (at == text.size())
        return std::nullopt;
    bool negative = text[0] == u'-';
    quint64 number = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < u'0' || text[at] > u'9')
            return std::nullopt;
        number = number * 10 + quint64(text[at].unicode() - u'0');
        // Checked after every digit, so the 64-bit number can't overflow however long the text is.
        // 4294967295 passes and 4294967296 gives none.
        if (number > 0xFFFFFFFFull)
            return std::nullopt;
    }
    // "-0" is still 0, but "-1" gives none.
    if (negative && number != 0)
        return std::nullopt;
    return quint32(number);
}

std::optional<quint32> idAfter(const QString& target, QLatin1String prefix)
{
    if (!target.startsWith(prefix) || target.size() == prefix.size())
        return std::nullopt;
    return unsigned32(target.mid(prefix.size()));
}

const QLatin1String displayPrefix("display:");
const QLatin1String windowPrefix("window:");

QString notePath(const QString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(ScreenRecordNote::fileName));
}

std::optional<JSONValue> readNote(const QString& folder)
{
    QFile file(notePath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return JSONValue::parse(file.readAll());
}

} // namespace

// Never fails: a value that isn't an object, or a member of the wrong type, leaves the default in
// place. The target is only trimmed here, so whether it is one must be asked of isTarget().
ScreenRecordRequest ScreenRecordRequest::from(const JSONValue& value)
{
    ScreenRecordRequest request;
    if (!value.isObject())
        return request;
    if (const JSONValue* target = value.member(QStringLiteral("target")))
        request.target = target->isNull() ? QString() : Unicode::trimmedOfSpacesAndTabs(target->plainText());
    // A boolean switches the sound on or off. A text names a microphone and switches the sound on
    // with it; a blank text changes nothing.
    if (const JSONValue* sound = value.member(QStringLiteral("sound"))) {
        if (const std::optional<bool> on = sound->boolValue())
            request.sound = *on;
        else if (const std::optional<QString> name = sound->stringValue()) {
            const QString microphone = Unicode::trimmedOfSpacesAndTabs(*name);
            if (!microphone.isEmpty()) {
                request.microphone = microphone;
                request.sound = true;
            }
        }
    }
    request.systemAudio = value[QStringLiteral("system_audio")].boolValue().value_or(false);
    request.cursor = value[QStringLiteral("cursor")].boolValue().value_or(true);
    request.high = value[QStringLiteral("quality")].stringValue() == QStringLiteral("high");
    // An infinite or NaN limit keeps the default instead of being clamped; a finite one is held in
    // range, so 0 becomes 1.
    if (const std::optional<double> seconds = value[QStringLiteral("max_seconds")].numberValue();
        seconds && std::isfinite(*seconds))
        request.maxSeconds = std::clamp(*seconds, 1.0, maxSecondsLimit);
    return request;
}

bool ScreenRecordRequest::isTarget(const QString& target)
{
    if (target == QLatin1String("pick") || target == QLatin1String("display") || target == QLatin1String("area"))
        return true;
    // The id must be there and fit 32 bits: "window:12" is a target, while "window", "window:" and
    // "window:x" are not.
    return idAfter(target, displayPrefix).has_value() || idAfter(target, windowPrefix).has_value();
}

// Doesn't check the target: whatever isn't a known word or a window reads as "display", so the
// answer means something only for a text isTarget() accepts.
QString ScreenRecordRequest::targetKind() const
{
    if (target == QLatin1String("pick") || target == QLatin1String("display") || target == QLatin1String("area"))
        return target;
    if (target.startsWith(windowPrefix))
        return QStringLiteral("window");
    return QStringLiteral("display");
}

std::optional<quint32> ScreenRecordRequest::displayID() const
{
    return idAfter(target, displayPrefix);
}

std::optional<quint32> ScreenRecordRequest::windowID() const
{
    return idAfter(target, windowPrefix);
}

ScreenRecordFormat ScreenRecordFormat::of(double width, double height, bool high)
{
    const double w = width <= 2 ? 2 : width;
    const double h = height <= 2 ? 2 : height;
    // Unless high, the picture shrinks to fit 1920 by 1080, or 1080 by 1920 when upright, and
    // never grows. 2560 by 1600 gives min(1, 0.75, 0.675), so it becomes 1728 by 1080.
    const double scale = high ? 1.0 : std::min({1.0, 1920.0 / std::max(w, h), 1080.0 / std::min(w, h)});
    // Rounds down to an even number, at least 2, so 1081 becomes 1080. The small addition keeps a
    // product that lands just under a whole number, such as 539.9999999, from losing two pixels.
    const auto even = [scale](double side) { return std::max(2, 2 * int(std::floor(side * scale / 2 + 0.000001))); };
    ScreenRecordFormat format;
    format.width = even(w);
    format.height = even(h);
    format.fps = high ? 60 : 30;
    // Judged on the rounded size and in either orientation: 3840 by 2160 stays without it, 5120 by
    // 2880 gets it.
    format.hevc =
        high && (std::max(format.width, format.height) > 4096 || std::min(format.width, format.height) > 2304);
    return format;
}

namespace ScreenRecordNote {

const QStringList& reasons()
{
    static const QStringList words{"menu", "limit", "off", "quit"};
    return words;
}

// Writes through QSaveFile, which replaces the old note only at commit, so a failed write leaves
// the earlier note whole. Failures aren't reported.
void keep(JSONValue value, const QString& reason, const QString& folder)
{
    if (!value.isObject())
        return;
    value = value.merging({{QStringLiteral("stopped_by"), reason}});
    QDir().mkpath(folder);
    QSaveFile file(notePath(folder));
    if (file.open(QIODevice::WriteOnly))
        if (file.write(value.encoded()) >= 0)
            file.commit();
}

namespace {

// The note is a file anyone could have written: the recording it names counts only when it is a
// regular file of the recordings folder itself, never a link, a folder or anything elsewhere.
bool inFolderItself(const QString& path, const QString& folder)
{
    // The parent folders are compared by canonical path, so the same folder reached through a link
    // still matches. A recordings folder that doesn't exist has an empty canonical path and
    // matches nothing. The note's own name is refused, so it can't name itself as the recording.
    const QFileInfo target(path);
    const QString inFolder = QFileInfo(folder).canonicalFilePath();
    return !target.isSymLink() && target.isFile() && !inFolder.isEmpty()
           && QFileInfo(target.absolutePath()).canonicalFilePath() == inFolder
           && target.fileName() != QLatin1String(fileName);
}

} // namespace

std::optional<JSONValue> take(const QString& folder)
{
    if (!QFileInfo::exists(notePath(folder)))
        return std::nullopt;
    const std::optional<JSONValue> note = readNote(folder);
    // Removed before its content is judged, so an unreadable note, or one naming a file elsewhere,
    // is dropped too and isn't met again on the next call.
    QFile::remove(notePath(folder));
    if (!note)
        return std::nullopt;
    const std::optional<QString> path = (*note)[QStringLiteral("path")].stringValue();
    if (!path || !inFolderItself(*path, folder))
        return std::nullopt;
    return note;
}

void forget(const QString& folder, bool deleteFile)
{
    // The recording goes first because its path is known only from the note, which is removed last
    // in every case. A path that fails the folder check leaves its file alone.
    if (deleteFile)
        if (const std::optional<JSONValue> note = readNote(folder))
            if (const std::optional<QString> path = (*note)[QStringLiteral("path")].stringValue())
                if (inFolderItself(*path, folder))
                    QFile::remove(QFileInfo(*path).absoluteFilePath());
    QFile::remove(notePath(folder));
}

} // namespace ScreenRecordNote
} // namespace merrowby
