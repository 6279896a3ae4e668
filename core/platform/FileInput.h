#pragma once

// What a file picker or a drop zone may be told to accept, and how many files and how large.

#include <QString>
#include <QStringList>

namespace merrowby {

namespace FileInput {

// The file kinds a picker understands, in the order agents are shown them.
const QStringList& kinds();
// One entry of an accept list: a kind exactly as listed, "." and 1 to 16 ASCII letters or
// digits, or a type identifier like "public.json" (dotted groups of letters, digits and "-").
bool isAcceptEntry(const QString& entry);

inline constexpr int maxFiles = 100;
inline constexpr double minMegabytes = 0.01;
inline constexpr double maxMegabytes = 10240;

} // namespace FileInput
} // namespace merrowby
