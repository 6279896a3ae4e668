/*
 * Reads the build stamp beside a program and turns it into a short label. Data goes from read
 * through fromInfo, which accepts only a complete object, to label, which formats it for a locale
 * and zone. A failure in reading ends in an empty optional, and runningLabel turns that into the
 * fixed unknown text.
 */
#include "core/messaging/BuildStamp.h"

#include "core/json/JSONValue.h"
#include "core/messaging/AppInstall.h"
#include "core/time/IcuTime.h"
#include "core/time/TimeZones.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>
#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace merrowby {

namespace {

// The stamp file is a few hundred bytes; anything much larger is not one.
constexpr qint64 largestFile = 64 * 1024;

} // namespace

std::optional<BuildStamp> BuildStamp::fromInfo(const JSONValue& info)
{
    const JSONValue* commit = info.member(QLatin1StringView(commitKey));
    const JSONValue* commitTime = info.member(QLatin1StringView(commitTimeKey));
    const JSONValue* buildTime = info.member(QLatin1StringView(buildTimeKey));
    if (!commit || !commitTime || !buildTime)
        return std::nullopt;
    const std::optional<QString> text = commit->stringValue();
    const std::optional<int64_t> committed = commitTime->intValue();
    const std::optional<int64_t> built = buildTime->intValue();
    if (!text || !committed || !built)
        return std::nullopt;
    return BuildStamp{*text, *committed, *built};
}

QString BuildStamp::shortCommit() const
{
    static const QString dirty = QStringLiteral("-dirty");
    // For "0123456789-dirty" this gives "0123456-dirty": the suffix lies past the cut, so it has
    // to be added back.
    return commit.left(7) + (commit.endsWith(dirty) ? dirty : QString());
}

QString BuildStamp::label(const QLocale& locale, const QTimeZone& zone) const
{
    QString when;
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, IcuTime::locale(locale)));
    if (format) {
        // ICU takes ownership of the zone here, hence the release; deleting it on this side too
        // would free it twice.
        format->adoptTimeZone(IcuTime::zone(zone).release());
        icu::UnicodeString written;
        // UDate counts milliseconds while the stamp counts seconds, so 1700000000 becomes
        // 1700000000000.
        format->format(UDate(double(buildTime) * 1000.0), written);
        when = QString(reinterpret_cast<const QChar*>(written.getBuffer()), written.length());
    }
    return QStringLiteral("Build ") + shortCommit() + QStringLiteral(" \u00B7 ") + when;
}

std::optional<BuildStamp> BuildStamp::read(const QString& executable)
{
    if (executable.isEmpty())
        return std::nullopt;
    QFile file(AppInstall::stampPath(executable));
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestFile)
        return std::nullopt;
    const QByteArray bytes = file.read(largestFile);
    // A failed read returns an empty or short array, so only the error state tells it from a short
    // file.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    const std::optional<JSONValue> info = JSONValue::parse(bytes);
    return info ? fromInfo(*info) : std::nullopt;
}

QString BuildStamp::runningLabel()
{
    // Read once: a rebuild in place rewrites the file under a program that keeps running. The
    // kernel's name for this process's executable, links resolved, works before (and without)
    // a QCoreApplication.
    static const std::optional<BuildStamp> stamp = read(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    // Only the stamp is kept; the label is formatted anew at each call, so a changed default
    // locale or time zone shows.
    return stamp ? stamp->label(QLocale(), TimeZones::system()) : QString::fromLatin1(unknownLabel);
}

} // namespace merrowby
