/*
 * Explains a failed run from its error output: which bound it reached, or which path or network
 * access the sandbox blocked and how to allow it. Fixed marker phrases decide whether a text is
 * about paths, the network, processes or memory. For path errors, blocked() gets candidates from
 * mentionedPaths(), resolves each and asks the policy about it, and the first denied one becomes
 * the answer; network phrases are tried after that.
 */
#include "core/process/Sandbox.h"

#include <QRegularExpression>

#include <algorithm>

namespace merrowby {

namespace {

const QStringList& pathMarkers()
{
    // A missing file counts as well, because a place the sandbox hides can look absent to the
    // program instead of forbidden.
    static const QStringList markers{"Operation not permitted", "Permission denied", "Read-only file system",
                                     "No such file or directory"};
    return markers;
}

const QStringList& networkMarkers()
{
    static const QStringList markers{"Temporary failure in name resolution",
                                     "Could not resolve host",
                                     "nodename nor servname",
                                     "Network is unreachable",
                                     "Failed to connect",
                                     "Could not connect",
                                     "Couldn't connect"};
    return markers;
}

// What shells and runtimes print when a fork fails for a process limit.
const QStringList& processMarkers()
{
    static const QStringList markers{"Cannot fork", "fork: retry", "Resource temporarily unavailable"};
    return markers;
}

// What they print when an allocation fails.
const QStringList& memoryMarkers()
{
    static const QStringList markers{"out of memory", "MemoryError", "std::bad_alloc", "Cannot allocate memory"};
    return markers;
}

bool mentionsAny(const QString& text, const QStringList& markers)
{
    return std::any_of(markers.begin(), markers.end(),
                       [&](const QString& marker) { return text.contains(marker, Qt::CaseInsensitive); });
}

QString quoted(const char* text)
{
    return QLatin1Char('"') + QString::fromUtf8(text) + QLatin1Char('"');
}

QString writeFix()
{
    return QStringLiteral("Apps write only to $TMPDIR, caches and folders the user picked for a ")
           + quoted("files.write:<setting>")
           + QStringLiteral(" permission. Write there, or the user can turn on Trusted in the app's ⋯ menu");
}

QString networkFix()
{
    return QStringLiteral("Scripts get the network only when the app declares a ") + quoted("net:<host>")
           + QStringLiteral(" permission for the host they reach (or a ") + quoted("uses:")
           + QStringLiteral(" sign-in)");
}

QString shown(const QString& path, const QString& home)
{
    // The slash keeps sibling folders apart: with home "/home/ann", "/home/ann/.ssh/id" becomes
    // "~/.ssh/id" while "/home/anna/x" stays whole.
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

void collect(const QRegularExpression& pattern, const QString& text, QStringList& into)
{
    for (const QRegularExpressionMatch& match : pattern.globalMatch(text))
        into << match.captured(1);
}

} // namespace

namespace Sandbox {

std::optional<QString> pastBound(const QString& text, const QString& name)
{
    // Process phrases win when a text holds both kinds. "fork: retry: Resource temporarily
    // unavailable" gives the sentence with 256 processes; the memory sentence shows 2, since
    // maxMemory is shifted back from bytes to GiB.
    if (mentionsAny(text, processMarkers()))
        return name + QStringLiteral(" reached the bound of ") + QString::number(maxProcesses)
               + QStringLiteral(" processes one run may have at once, so it couldn't start more");
    if (mentionsAny(text, memoryMarkers()))
        return name + QStringLiteral(" reached the bound of ") + QString::number(maxMemory >> 30)
               + QStringLiteral(" GiB of memory each process of a run may use, so it couldn't take more");
    return std::nullopt;
}

QStringList mentionedPaths(const QString& text)
{
    QStringList paths;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        for (const QString& marker : pathMarkers()) {
            // The marker must directly follow a colon and a space, with the path before it: "sh:
            // 1: cannot create /etc/x: Permission denied" is cut to "cannot create /etc/x", then
            // to "/etc/x". A line such as "[Errno 13] Permission denied: '/etc/x'" doesn't match
            // here and is left to the quoted patterns.
            const qsizetype at = line.indexOf(QStringLiteral(": ") + marker);
            if (at < 0)
                continue;
            QString last = line.left(at).split(QStringLiteral(": ")).last();
            // A shell names the path after its own words ("cannot create /x"); the program's
            // own path at the start of the line is never what was refused.
            if (!last.startsWith(QLatin1Char('/')) && last.contains(QStringLiteral(" /")))
                last = last.mid(last.lastIndexOf(QStringLiteral(" /")) + 1);
            if (last.startsWith(QLatin1Char('/')))
                paths << last;
            break;
        }
    }
    // Quoted paths may hold spaces, bare ones end at the first. "'/a/my file'" therefore gives
    // "/a/my file" and later also "/a/my", so the bare pattern has to run last for the full path
    // to be tried first.
    static const QRegularExpression single(QStringLiteral("'(/[^']+)'"));
    static const QRegularExpression doubled(QStringLiteral("\"(/[^\"]+)\""));
    static const QRegularExpression bare(QStringLiteral("(/[^\\s:'\"`,;()]+)"));
    collect(single, text, paths);
    collect(doubled, text, paths);
    collect(bare, text, paths);
    return paths;
}

QString blockHint(const QString& path, const QString& home)
{
    // isInside() compares text only, so the folder is resolved here just as the caller must have
    // resolved the path; a linked .ssh folder would otherwise not match.
    if (SandboxPolicy::isInside(path, SandboxPolicy::real(home + QStringLiteral("/.ssh"))))
        return QStringLiteral("To use the user's SSH keys for git, declare ") + quoted("uses:git-ssh");
    if (SandboxPolicy::isInside(path, SandboxPolicy::real(home + QStringLiteral("/.config/gh"))))
        return QStringLiteral("To use the GitHub CLI's sign-in, declare ") + quoted("uses:gh");
    return QStringLiteral("Apps can't read keys, browser data or Merrowby's own files. If the app really needs this, "
                          "the user can turn on Trusted in its ⋯ menu");
}

std::optional<Block> blocked(const QString& text, const SandboxPolicy& policy, const QString& home)
{
    bool pathError = false;
    // Without this gate, any path in ordinary error text, such as a usage line, could be reported
    // as blocked merely because the policy denies it.
    for (const QString& marker : pathMarkers())
        pathError = pathError || text.contains(marker);
    if (pathError) {
        for (const QString& path : mentionedPaths(text)) {
            const QString resolved = SandboxPolicy::real(path);
            // Reading is asked first because read-denied places refuse writes too, and a key file
            // needs the hint about its sign-in, not the advice on writable folders. The message
            // shows the path as the program printed it, while the checks use the resolved one.
            if (policy.deniesRead(resolved))
                return Block{QStringLiteral("reading ") + shown(path, home), blockHint(resolved, home)};
            if (policy.deniesWrite(resolved))
                return Block{QStringLiteral("writing ") + shown(path, home), writeFix()};
        }
    }
    // A run that has the network can still fail to connect for outside reasons, so its connection
    // errors aren't put down to the sandbox.
    if (policy.network)
        return std::nullopt;
    for (const QString& marker : networkMarkers())
        if (text.contains(marker, Qt::CaseInsensitive))
            return Block{QStringLiteral("the network"), networkFix()};
    return std::nullopt;
}

} // namespace Sandbox
} // namespace merrowby
