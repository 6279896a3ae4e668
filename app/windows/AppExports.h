#pragma once

// "Export All Apps…": every installed app written as "<id>.quillet" into a folder the person
// chooses, through the one bundle export of core/store (the document and its carried files,
// never settings, state, grants or keys), each export logged as "app.exported". One app failing
// doesn't stop the others; the failures are told together at the end.
//
// Main thread only.

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace merrowby {

class Library;
struct WindowContext;

namespace AppExports {

inline const QString folderPrompt = QStringLiteral("Export Here");
inline const QString folderMessage =
    QStringLiteral("Each installed app is saved as <app>.quillet. No settings, data, grants or keys.");
inline const QString someFailed = QStringLiteral("Some apps weren't exported");

// Writes every app of the library that has a store, in library order, into the folder; an
// existing file of the name is replaced. The lines of the apps that failed: the app's name, ": "
// and why.
QStringList exportAll(const Library& library, const QString& folder, const QDateTime& now);

// Asks for the folder, exports, and shows the failures in the question panel.
QCoro::Task<void> exportAllApps(Library& library, const WindowContext& windows);

} // namespace AppExports
} // namespace merrowby
