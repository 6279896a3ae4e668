#pragma once

// The build stamp every stamped build carries beside its programs: the source commit it was
// built from, that commit's time and the build's time. It lives in a small JSON file of the
// install (`AppInstall::stampPath`), written by the build from git; a build made outside a git
// checkout has none. The status menu shows the running program's stamp as a short label, and
// the agent bridge compares an installed copy's stamp with its own before it starts that copy
// (`AppInstall::launch`).

#include <QString>

#include <optional>

class QLocale;
class QTimeZone;

namespace merrowby {

class JSONValue;

struct BuildStamp {
    QString commit;        // the commit id, ending in "-dirty" when the build had uncommitted changes
    qint64 commitTime = 0; // seconds since 1970
    qint64 buildTime = 0;  // seconds since 1970

    // The keys of the stamp file's object, exactly.
    static constexpr char commitKey[] = "MerrowbyGitCommit";
    static constexpr char commitTimeKey[] = "MerrowbyGitCommitTime";
    static constexpr char buildTimeKey[] = "MerrowbyBuildTime";
    // What the status menu shows for a program without a stamp.
    static constexpr char unknownLabel[] = "Build unknown";

    // The stamp of the file's object: none unless all three keys are present, the commit a
    // text and both times whole numbers (a time written as a text gives none).
    static std::optional<BuildStamp> fromInfo(const JSONValue& info);

    // The first 7 characters of the commit (all of it when shorter), with "-dirty" after
    // them when the commit ends so.
    QString shortCommit() const;
    // "Build " + the short commit + " · " + the build time as the locale's abbreviated date
    // and short time in that zone.
    QString label(const QLocale& locale, const QTimeZone& zone) const;

    friend bool operator==(const BuildStamp&, const BuildStamp&) = default;

    // The stamp that belongs to the program or bridge at `executable` (read from its install's
    // stamp file); none when the file is missing, unreadable or holds no stamp.
    static std::optional<BuildStamp> read(const QString& executable);
    // The status menu's and `--version`'s label of the running program: its stamp's label in the
    // user's locale and time zone, or "Build unknown". The stamp is read at the first call and
    // kept. Any thread.
    static QString runningLabel();
};

} // namespace merrowby
