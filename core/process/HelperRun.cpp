/*
 * Runs a request through a launcher program that works on copies. run() has prepare() build a run
 * folder, copy the policy's items there and rewrite the request, then hands that request to
 * ProcessRunner::launch, calls writeBack() for the writable items and removes the folder. The
 * Staged list ties these steps together: mapped() turns real paths into copy paths with it, and
 * replaced() turns them back in the output. The stamps taken right after copying must precede the
 * launch, because writeBack() compares both the copy and the real file with them.
 */
#include "core/process/HelperRun.h"

#include "core/async/OffThread.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QUuid>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace merrowby {

namespace {

// The returned temporary lives until the end of the full expression, so native(x).constData() may
// be passed straight to a system call but must not be kept in a pointer.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Describes a link itself, not its target, so a link counts as neither a regular file nor a folder
// in the code below.
bool lstatOf(const QString& path, struct stat& st)
{
    return ::lstat(native(path).constData(), &st) == 0;
}

// True for a dangling link too, since the link itself is there.
bool exists(const QString& path)
{
    struct stat st {};
    return lstatOf(path, st);
}

// Folds seconds and nanoseconds into one number: 1 s and 5 ns give 1000000005. Sub-second
// precision lets two writes within the same second differ.
HelperRun::Stamp stampOf(const struct stat& st)
{
    return HelperRun::Stamp{quint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// "/a/b" gives "b". Without a slash lastIndexOf is -1, so mid(0) returns the whole text.
QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// An empty `rel` stands for the root itself and must not leave a trailing slash.
QString joined(const QString& folder, const QString& rel)
{
    return rel.isEmpty() ? folder : folder + QLatin1Char('/') + rel;
}

// Takes the error number as an argument, so that callers can save errno before clean-up calls that
// may overwrite it.
[[noreturn]] void fail(const QString& what, const QString& path, int error)
{
    throw ProcessFailure(what + QLatin1Char(' ') + path + QStringLiteral(": ")
                         + QString::fromLocal8Bit(std::strerror(error)));
}

// Every item under `root`, folders before their contents, links not followed; false when the
// walk was stopped. A folder that can't be listed adds nothing.
bool walk(const QString& root, const QString& rel,
          const std::function<bool(const QString& rel, const struct stat& st)>& visit)
{
    const QStringList names =
        QDir(joined(root, rel))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString child = rel.isEmpty() ? name : rel + QLatin1Char('/') + name;
        struct stat st {};
        // An item that vanished between listing and lstat is skipped, not treated as an error.
        if (!lstatOf(joined(root, child), st))
            continue;
        // A false from `visit` ends the whole walk, since every level of the recursion passes it
        // up. The folder is visited before the recursion below, which lets writeBack() create it
        // before its files arrive.
        if (!visit(child, st))
            return false;
        if (S_ISDIR(st.st_mode) && !walk(root, child, visit))
            return false;
    }
    return true;
}

void copyFile(const QString& from, const QString& to, const struct stat& st)
{
    // O_NOFOLLOW makes the open fail if the file was replaced by a link after the caller's lstat.
    const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        fail(QStringLiteral("Couldn't read"), from, errno);
    // O_EXCL refuses an existing target, so the unlink after a failed copy removes only a file
    // created here. The process umask still applies to the mode.
    const int out = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        fail(QStringLiteral("Couldn't create"), to, error);
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        // One write may take only part of the block: of 65536 bytes read, a write of 40000 leaves
        // 25536 for the next turn. An interrupted write leaves `written` as it is and is tried
        // again; -1 marks a failed read or write.
        ssize_t written = got < 0 ? -1 : 0;
        while (written >= 0 && written < got) {
            const ssize_t put = ::write(out, buffer + written, size_t(got - written));
            if (put < 0 && errno != EINTR)
                written = -1;
            else if (put > 0)
                written += put;
        }
        // errno is saved before the closes, which may change it, and the partial copy is removed
        // so that nobody takes it for a whole file.
        if (written < 0) {
            const int error = errno;
            ::close(in);
            ::close(out);
            ::unlink(native(to).constData());
            fail(QStringLiteral("Couldn't copy"), from, error);
        }
    }
    // The copy keeps the file's time: change detection compares it with the real file's.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    ::close(in);
    ::close(out);
}

// Copies a file, a link or a folder with all it holds to `to`, which doesn't exist yet, keeping
// sizes and modification times. Sockets, pipes and devices are left out.
void copyItem(const QString& from, const QString& to)
{
    struct stat st {};
    if (!lstatOf(from, st))
        fail(QStringLiteral("Couldn't read"), from, errno);
    if (S_ISREG(st.st_mode)) {
        copyFile(from, to, st);
    } else if (S_ISLNK(st.st_mode)) {
        // readlink adds no terminating zero, and left(length) makes a terminated string of it. The
        // link's text is copied as it stands, so the new link still names the original target.
        QByteArray target(qsizetype(PATH_MAX), Qt::Uninitialized);
        const ssize_t length = ::readlink(native(from).constData(), target.data(), size_t(target.size()));
        if (length < 0 || ::symlink(target.left(length).constData(), native(to).constData()) != 0)
            fail(QStringLiteral("Couldn't copy"), from, errno);
    } else if (S_ISDIR(st.st_mode)) {
        // The owner's permissions are added so that the contents can be created inside: a folder
        // with mode 0555 is copied as 0755 before the umask.
        if (::mkdir(native(to).constData(), (st.st_mode & 07777) | S_IRWXU) != 0)
            fail(QStringLiteral("Couldn't create"), to, errno);
        const QStringList names =
            QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : names)
            copyItem(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name);
        // Set after the contents, because creating entries changes the folder's modification time.
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, native(to).constData(), times, AT_SYMLINK_NOFOLLOW);
    }
}

// Copies without failing: the write-back ignores what it can't copy.
bool copiedQuietly(const QString& from, const QString& to)
{
    // Only ProcessFailure is turned into false; other exceptions, such as a failed allocation,
    // still pass through.
    try {
        copyItem(from, to);
        return true;
    } catch (const ProcessFailure&) {
        return false;
    }
}

void removeFolder(const QString& path)
{
    QDir(path).removeRecursively();
}

// Plain text replacement, so a copy's path is also found in the middle of a line: "<run
// folder>/f0/notes/a.txt" becomes "/home/u/notes/a.txt" when /home/u/notes was staged as f0.
QString replaced(QString text, const std::vector<HelperRun::Staged>& staged)
{
    for (const HelperRun::Staged& entry : staged)
        text.replace(entry.copy, entry.real);
    return text;
}

struct Prepared {
    QString runFolder;
    std::vector<HelperRun::Staged> staged;
    ProcessRequest request;
};

Prepared prepare(const ProcessRequest& request, const SandboxPolicy& policy, const SandboxHelpers& helpers,
                 const QString& tmp, const QString& runTmp)
{
    const QString data = policy.network ? helpers.netData : helpers.plainData;
    const QString runs = data + QStringLiteral("/runs");
    if (!QDir().mkpath(runs))
        fail(QStringLiteral("Couldn't create"), runs, errno);
    // Anyone may enter a run folder they know, nobody may list the others.
    if (::chmod(native(runs).constData(), 0300) != 0)
        fail(QStringLiteral("Couldn't protect"), runs, errno);
    Prepared prepared;
    prepared.runFolder = runs + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (::mkdir(native(prepared.runFolder).constData(), 0700) != 0)
        fail(QStringLiteral("Couldn't create"), prepared.runFolder, errno);

    // Staged paths are kept in resolved form, so both folders are resolved before being compared
    // with them.
    const QString tmpReal = SandboxPolicy::real(tmp);
    const QString runTmpReal = SandboxPolicy::real(runTmp);
    // Files of the app's temporary folder the request names, other than the run's own folder,
    // which is staged whole below.
    QStringList extra;
    const auto consider = [&](const QString& text) {
        const QString resolved = SandboxPolicy::real(text);
        if (SandboxPolicy::isInside(resolved, tmpReal) && !SandboxPolicy::isInside(resolved, runTmpReal)
            && exists(resolved))
            extra << resolved;
    };
    for (const QString& arg : request.args)
        consider(arg);
    for (const QString& value : request.env)
        consider(value);

    struct Item {
        QString path;
        bool writeBack;
    };
    std::vector<Item> items;
    for (const QString& path : policy.readAllowed)
        items.push_back({path, false});
    for (const QString& path : policy.readFolders)
        items.push_back({path, false});
    for (const QString& path : extra)
        items.push_back({path, false});
    // The app's temporary folder isn't copied as a whole: only the run's own folder and the files
    // picked out above come from it.
    for (const QString& path : policy.writeAllowed)
        if (path != tmpReal)
            items.push_back({path, true});
    items.push_back({runTmpReal, true});

    try {
        // Each item gets a numbered folder of its own, so two items with the same last name, such
        // as /a/data and /b/data, don't collide. A missing item is skipped and leaves a gap in the
        // numbers.
        for (size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            if (!exists(item.path))
                continue;
            // Checked before copying, per item and not for the sum. Exactly 209715200 bytes still
            // pass, one more is refused.
            if (HelperRun::size(item.path, HelperRun::maxStaged) > HelperRun::maxStaged)
                throw ProcessFailure(QStringLiteral("The folder ") + lastComponent(item.path)
                                     + QStringLiteral(" is bigger than 200 MB, too big for the sandbox on this "
                                                      "computer. Turn on Trusted in the app's ⋯ menu to run it"));
            const QString folder = prepared.runFolder + QStringLiteral("/f") + QString::number(i);
            if (::mkdir(native(folder).constData(), 0700) != 0)
                fail(QStringLiteral("Couldn't create"), folder, errno);
            const QString copy = folder + QLatin1Char('/') + lastComponent(item.path);
            copyItem(item.path, copy);
            // The stamps come from the copy, which carries the real file's modification time, so
            // they can later be compared with either side.
            prepared.staged.push_back(
                HelperRun::Staged{item.path, copy, item.writeBack,
                                  item.writeBack ? HelperRun::stamps(copy) : QHash<QString, HelperRun::Stamp>{}});
        }
    } catch (...) {
        // The caller gets no Prepared when this throws and so couldn't find the folder to remove
        // it.
        removeFolder(prepared.runFolder);
        throw;
    }

    ProcessRequest& rewritten = prepared.request;
    rewritten = request;
    QStringList args;
    // An argument is mapped only when the whole text is a staged path or lies below one; other
    // arguments pass unchanged.
    for (const QString& arg : request.args)
        args << HelperRun::mapped(arg, prepared.staged);
    for (auto it = rewritten.env.begin(); it != rewritten.env.end(); ++it)
        it.value() = HelperRun::mapped(it.value(), prepared.staged);
    rewritten.env.insert(QStringLiteral("HOME"), prepared.runFolder);
    if (request.cwd) {
        // Resolved first, because mapped() compares text and a path through a link wouldn't match
        // a staged one. A folder that doesn't exist after mapping gives way to the run folder.
        const QString cwd = HelperRun::mapped(SandboxPolicy::real(*request.cwd), prepared.staged);
        rewritten.cwd = exists(cwd) ? cwd : prepared.runFolder;
    }
    // Starts again from the request's own value, not the one mapped in the loop above, so that it
    // can be resolved first, and ends it with a slash.
    if (const auto tmpdir = request.env.constFind(QStringLiteral("TMPDIR")); tmpdir != request.env.constEnd())
        rewritten.env.insert(tmpdir.key(), HelperRun::mapped(SandboxPolicy::real(tmpdir.value()), prepared.staged)
                                               + QLatin1Char('/'));
    rewritten.executable = policy.network ? helpers.net : helpers.plain;
    // The launcher becomes the executable and gets the real program as its first argument, with
    // that program's own arguments after it.
    rewritten.args = QStringList{request.executable} + args;
    return prepared;
}

} // namespace

namespace HelperRun {

std::optional<Stamp> stamp(const QString& path)
{
    struct stat st {};
    if (!lstatOf(path, st) || !S_ISREG(st.st_mode))
        return std::nullopt;
    return stampOf(st);
}

QHash<QString, Stamp> stamps(const QString& path)
{
    // A missing path, or one that is a link, gives an empty result unless that link leads to a
    // folder the listing can enter.
    QHash<QString, Stamp> found;
    if (const std::optional<Stamp> file = stamp(path)) {
        found.insert(QString(), *file);
        return found;
    }
    walk(path, QString(), [&](const QString& rel, const struct stat& st) {
        if (S_ISREG(st.st_mode))
            found.insert(rel, stampOf(st));
        return true;
    });
    return found;
}

qint64 size(const QString& path, qint64 limit)
{
    // The limit plays no part for a single file; the caller compares the returned size itself.
    if (const std::optional<Stamp> file = stamp(path))
        return qint64(file->size);
    qint64 total = 0;
    walk(path, QString(), [&](const QString&, const struct stat& st) {
        if (S_ISREG(st.st_mode))
            total += st.st_size;
        // The result may be a partial sum, good only for the comparison with `limit`: files of 6,
        // 5 and 4 bytes with a limit of 10 stop at 11.
        return total <= limit;
    });
    return total;
}

QString mapped(const QString& path, const std::vector<Staged>& staged)
{
    std::vector<const Staged*> byLength;
    for (const Staged& entry : staged)
        byLength.push_back(&entry);
    // Longest real path first, so the deepest item wins: with /a/b and /a/b/c both staged,
    // /a/b/c/d goes to the copy of /a/b/c plus "/d". Being stable, the sort lets the first copy
    // win when one path was staged twice.
    std::stable_sort(byLength.begin(), byLength.end(),
                     [](const Staged* a, const Staged* b) { return a->real.size() > b->real.size(); });
    for (const Staged* entry : byLength) {
        // The slash keeps a mere name prefix from matching: /a/bc isn't inside /a/b.
        const QString prefix = entry->real.endsWith(QLatin1Char('/')) ? entry->real : entry->real + QLatin1Char('/');
        if (path == entry->real || path.startsWith(prefix))
            return entry->copy + path.mid(entry->real.size());
    }
    return path;
}

bool writeBack(const QString& copy, const QString& real, const QHash<QString, Stamp>& before,
               const SandboxPolicy& policy)
{
    const QString root = SandboxPolicy::real(real);
    if (const std::optional<Stamp> now = stamp(copy)) {
        // An untouched copy succeeds before the policy and the real file are looked at, so a file
        // the program only read never counts as a conflict.
        const auto staged = before.constFind(QString());
        if (staged == before.constEnd() || *now == staged.value())
            return true;
        if (policy.deniesWrite(root))
            return false;
        // The real file must still match the staged stamp; if it was deleted, edited or replaced
        // by a link meanwhile, it stays as it is.
        const std::optional<Stamp> current = stamp(real);
        if (!current || *current != staged.value())
            return false;
        // Through a sibling and one rename, so the real file is never half written.
        const QString sibling =
            real + QStringLiteral(".merrowby-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!copiedQuietly(copy, sibling))
            return false;
        if (::rename(native(sibling).constData(), native(real).constData()) == 0)
            return true;
        ::unlink(native(sibling).constData());
        return false;
    }
    // Only what the copy holds is visited, so a file the program deleted from it stays in the real
    // folder.
    walk(copy, QString(), [&](const QString& rel, const struct stat& st) {
        const QString src = joined(copy, rel);
        const QString dst = joined(real, rel);
        const QString resolved = SandboxPolicy::real(dst);
        // A link in the real folder that leads elsewhere, or a place the run may not write.
        if (!SandboxPolicy::isInside(resolved, root) || policy.deniesWrite(resolved))
            return true;
        if (S_ISDIR(st.st_mode)) {
            if (!exists(dst))
                QDir().mkpath(dst);
            return true;
        }
        // Links the program made or changed aren't carried over.
        if (!S_ISREG(st.st_mode))
            return true;
        const Stamp now = stampOf(st);
        // Three stamps decide. Staged at size 10, now 12 in the copy and still 10 with the same
        // time in the real folder: the copy goes back. If the real one is 11 by now, it stays. A
        // file without a staged stamp is new and goes back only where the name is free.
        const auto staged = before.constFind(rel);
        if (staged != before.constEnd() && staged.value() == now)
            return true;
        struct stat target {};
        if (!lstatOf(dst, target)) {
            copiedQuietly(src, dst);
            return true;
        }
        // A file of that name added to the real folder meanwhile, or one changed on both sides,
        // keeps the real version.
        if (!S_ISREG(target.st_mode) || staged == before.constEnd() || stampOf(target) != staged.value())
            return true;
        ::unlink(native(dst).constData());
        copiedQuietly(src, dst);
        return true;
    });
    return true;
}

QCoro::Task<ProcessOutput> run(ProcessRequest request, SandboxPolicy policy, SandboxHelpers helpers, QString tmp,
                               QString runTmp, CancelToken cancel)
{
    // Refused before anything is copied, so there is no run folder to clean up yet.
    if (!policy.signIns.isEmpty())
        throw ProcessFailure(QStringLiteral("'uses:") + policy.signIns.first()
                             + QStringLiteral("' needs the Seatbelt sandbox, which this computer doesn't run. Turn on "
                                              "Trusted in the app's ⋯ menu to run it"));
    // The copying and the write-back touch the disk: off the thread that waits.
    std::optional<Prepared> prepared;
    // Carries a staging failure out of the off-thread work, to be rethrown here once the await is
    // over.
    std::exception_ptr failure;
    co_await offThread([&] {
        try {
            prepared = prepare(request, policy, helpers, tmp, runTmp);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);

    ProcessOutput output;
    try {
        // launch() and not ProcessRunner::run(), which throws on a non-zero status: the changes of
        // a program that exits with 1 are still written back. A timeout or a cancel throws, and
        // its copies are dropped unwritten.
        output = co_await ProcessRunner::launch(prepared->request, std::move(cancel));
    } catch (...) {
        removeFolder(prepared->runFolder);
        throw;
    }

    QStringList conflicts;
    co_await offThread([&] {
        // One conflict doesn't stop the others from being written back. The run folder is removed
        // before the conflict is reported, and the message names only the first one.
        for (const Staged& entry : prepared->staged)
            if (entry.writeBack && !writeBack(entry.copy, entry.real, entry.before, policy))
                conflicts << entry.real;
        removeFolder(prepared->runFolder);
    });
    if (!conflicts.isEmpty())
        throw ProcessFailure(lastComponent(conflicts.first())
                             + QStringLiteral(" changed while this ran, so the change wasn't kept. Try again"));

    // Output that isn't valid UTF-8 keeps its bytes untouched, since a round trip through QString
    // would replace the invalid ones.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString out = decoder(output.out);
    if (!decoder.hasError())
        output.out = replaced(out, prepared->staged).toUtf8();
    output.stderrTail = replaced(output.stderrTail, prepared->staged);
    co_return output;
}

} // namespace HelperRun
} // namespace merrowby
