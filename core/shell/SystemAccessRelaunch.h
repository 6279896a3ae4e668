#pragma once

// The hand-over between an instance of the program and the one it starts in its place (a change
// of access that applies only to a new process): "-waitFor" with the old process's id makes the
// new one wait, before anything else, until the old one is gone (at most about ten seconds),
// and "-systemAccess" makes it open the System Access window once it is up.
//
//   QProcess::startDetached(program, Relaunch::arguments(QCoreApplication::applicationPid()));
//   Relaunch::waitFor(args, exists, sleep);   // in the new instance, first thing

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace merrowby::Relaunch {

inline const QString waitForArgument = QStringLiteral("-waitFor");
inline const QString systemAccessArgument = QStringLiteral("-systemAccess");
// Checks of the old process, one sleep apart while it still exists.
inline constexpr int checks = 100;
inline constexpr int sleepMs = 100;

// Exactly "-waitFor", the process id in decimal, "-systemAccess".
QStringList arguments(std::int64_t pid);

// A signed 32-bit decimal number: an optional "+" or "-", then one digit or more, and nothing
// else, within range; none for anything else.
std::optional<std::int32_t> readNumber(const QString& text);
// The process the first "-waitFor" names; none when there is none, it comes last, or what follows
// it is no number.
std::optional<std::int32_t> waitTarget(const QStringList& arguments);
// Whether the arguments ask for the System Access window.
bool opensSystemAccess(const QStringList& arguments);
// The arguments without the hand-over's: each "-waitFor" (with its number when one follows) and
// "-systemAccess".
QStringList withoutHandOver(const QStringList& arguments);

// Makes exactly `checks` checks of the target of the arguments' "-waitFor": while `exists` says it
// is still there, `sleep` follows the check; after a failed one the next comes at once. Nothing
// without a target.
void waitFor(const QStringList& arguments, const std::function<bool(std::int32_t pid)>& exists,
             const std::function<void()>& sleep);

} // namespace merrowby::Relaunch
