// The clipboard steps: "clipboard.write" puts a text, a picture or files the app may read on the
// clipboard; "clipboard.read" reads the kinds it asks for, only from the person's own click,
// and hands copied files to the app's later steps as if the person had picked them. Neither
// logs what was copied: the read's event names only the kind of content. A write takes up to
// 100 readable files, never folders; copied files read back are screened before they are
// granted as picked. Both go through the host's `clipboard`.

#include "core/actions/ActionRunner.h"
#include "core/actions/StepFamilies_p.h"
#include "core/async/ActionErrors.h"
#include "core/grants/Grants.h"
#include "core/grants/PickedFiles.h"
#include "core/platform/FileInput.h"
#include "core/services/ClipboardService.h"
#include "core/system/ClipboardRead.h"
#include "core/system/FileAccess.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

namespace merrowby {

namespace ActionSteps {

namespace {

// The paths of a "files" member: a single value counts as a list of one; texts and objects
// with a "path" text give a path, anything else is skipped.
QStringList copiedPaths(const JSONValue& files)
{
    JSONArray single;
    const JSONArray* list = files.arrayValue();
    if (!list) {
        single.push_back(files);
        list = &single;
    }
    QStringList paths;
    for (const JSONValue& entry : *list) {
        if (const std::optional<QString> text = entry.stringValue())
            paths.append(*text);
        else if (const std::optional<QString> path = entry[QStringLiteral("path")].stringValue();
                 entry.isObject() && path)
            paths.append(*path);
    }
    return paths;
}

// The item the resolved value asks for: "image" before "files" before "text".
ClipboardItem itemToWrite(const JSONValue& value, const ActionHost& host)
{
    if (const JSONValue* image = value.member(QStringLiteral("image")))
        return ClipboardItem{ClipboardItem::Image{ActionRunner::readableFile(image->plainText(), host)}};
    if (const JSONValue* files = value.member(QStringLiteral("files"))) {
        const QStringList paths = copiedPaths(*files);
        if (paths.isEmpty())
            throw ActionFailure(QStringLiteral("No files to copy"));
        if (paths.size() > ClipboardRead::maxCopiedFiles)
            throw ActionFailure(
                QStringLiteral("At most %1 files can be copied at once").arg(ClipboardRead::maxCopiedFiles));
        QStringList readable;
        for (const QString& path : paths)
            readable.append(ActionRunner::readableFile(path, host));
        for (const QString& path : readable)
            if (QFileInfo(path).isDir())
                throw ActionFailure(QStringLiteral("clipboard.write copies files, not folders"));
        return ClipboardItem{ClipboardItem::Files{readable}};
    }
    const JSONValue* text = value.member(QStringLiteral("text"));
    return ClipboardItem{ClipboardItem::Text{text ? text->plainText() : QString()}};
}

QCoro::Task<void> writeClipboard(StepCall& call)
{
    Grants::check(call.host.grants, Permission(Permission::Kind::ClipboardWrite));
    ClipboardItem item = itemToWrite(call.resolve(call.main), call.host);
    co_await call.host.clipboard->write(std::move(item));
}

QCoro::Task<JSONValue> readClipboard(StepCall& call)
{
    Grants::checkClipboardRead(call.host.grants);
    const QStringList kinds = ClipboardRead::asked(call.main);
    ClipboardSnapshot snapshot = co_await call.host.clipboard->read(kinds);
    call.cancel.throwIfCancelled();

    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!snapshot.files.isEmpty()) {
        QList<QUrl> urls;
        for (const QString& path : snapshot.files)
            urls.append(QUrl::fromLocalFile(path));
        // Files from protected places, and those past the limit, are left out without a word.
        snapshot.files =
            FileInput::screen(urls, {}, ClipboardRead::maxCopiedFiles, std::nullopt, call.host.protectedFolders)
                .accepted;
        if (!snapshot.files.isEmpty()) {
            const std::shared_ptr<PickedFiles> picked = call.host.picked ? call.host.picked : PickedFiles::shared();
            picked->grant(call.host.grants.app, snapshot.files, now);
        }
    }
    const std::optional<QString> folder = call.host.files && !call.host.files->tmp.isEmpty()
                                              ? std::optional<QString>(call.host.files->tmp)
                                              : std::nullopt;
    JSONValue value = ClipboardRead::value(snapshot, folder, now);
    const JSONValue* kind = value.member(QStringLiteral("kind"));
    call.log(QStringLiteral("clipboard.read"), JSONValue{{QStringLiteral("kind"), kind ? *kind : JSONValue()}});
    co_return value;
}

} // namespace

Result clipboard(StepCall& call)
{
    if (call.kind == QLatin1String("clipboard.write")) {
        co_await writeClipboard(call);
        co_return std::nullopt;
    }
    co_return co_await readClipboard(call);
}

} // namespace ActionSteps
} // namespace merrowby
