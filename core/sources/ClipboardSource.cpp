#include "core/platform/FileInput.h"
#include "core/sources/Sources.h"
#include "core/system/ClipboardRead.h"

#include <QUrl>

namespace merrowby {

SourceServices::Clipboard Sources::clipboardServices(const QStringList& protectedFolders)
{
    SourceServices::Clipboard library;
    library.asked = [](JSONValue member) { return ClipboardRead::asked(member); };
    library.ignored = [](JSONValue source, Scope scope) { return ClipboardRead::ignored(source, scope); };
    library.isIgnored = [](std::optional<QString> app, QStringList ignoring) {
        return ClipboardRead::isIgnored(app, ignoring);
    };
    library.screen = [protectedFolders](QStringList files, int max) {
        QList<QUrl> urls;
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        return FileInput::screen(urls, {}, max, std::nullopt, protectedFolders).accepted;
    };
    library.value = [](ClipboardSnapshot snapshot, std::optional<QString> folder, QDateTime now) {
        return ClipboardRead::value(snapshot, folder, now);
    };
    return library;
}

} // namespace merrowby
