#pragma once

// Where the example app documents are: the examples folder installed with the program
// (<prefix>/share/merrowby/examples beside <prefix>/bin), else the one at the root of the
// source tree the build was made from, so a development build run from build/bin finds the
// repository's examples. The preview harness lists them. The program's own icon is found the
// same way.

#include <QString>
#include <QStringList>

namespace merrowby {

namespace DevPaths {

// The root of the source tree the build was made from, as the build recorded it.
const QString& sourceRoot();
// The examples folder of an installed program in `programFolder` when that folder exists, else
// `sourceRoot` with "examples" appended.
QString examplesFolder(const QString& programFolder, const QString& sourceRoot);
// The same for this process (its program's folder and the recorded source root), worked out
// once on first use.
const QString& examplesFolder();

// The entries directly in `folder` whose name ends in exactly ".json" (folders so named too,
// hidden ones included), sorted by name in plain code-point order; an absent or unreadable
// folder gives none.
QStringList exampleFiles(const QString& folder);
// The example files of this process's examples folder.
QStringList exampleFiles();

// The program's icon file installed beside `programFolder`
// (<prefix>/share/icons/hicolor/scalable/apps/merrowby.svg) when it is there, else the one in
// `sourceRoot`'s share folder.
QString iconFile(const QString& programFolder, const QString& sourceRoot);
// The same for this process.
QString iconFile();

} // namespace DevPaths
} // namespace merrowby
