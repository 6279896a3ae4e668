#pragma once

// The desktop's own settings tools and its shell's script, as the wallpaper and the desktop's
// panels reach them: gsettings, xfconf-query and KDE Plasma's evaluateScript, each bounded by
// `toolTimeout` and run with only what finds the session's settings and display, through
// core/process's runner.

#include <QCoroTask>
#include <QDBusConnection>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby::DesktopTools {

constexpr double toolTimeout = 10; // seconds a settings tool or the shell's script may take

inline const QString gsettings = QStringLiteral("/usr/bin/gsettings");
inline const QString xfconfQuery = QStringLiteral("/usr/bin/xfconf-query");

// The environment a desktop tool is run with: what finds the session's settings and display.
QMap<QString, QString> toolEnvironment();
// The tool's trimmed standard output; none when it can't start, fails or takes too long.
QCoro::Task<std::optional<QString>> runTool(QString program, QStringList arguments);

// A settings value's text without the quotes gsettings prints around a string.
QString unquoted(const QString& text);
// A string as gsettings reads one.
QString quoted(QString text);
// The strings of a list as gsettings prints one (['a', 'b']); empty for "@as []".
QStringList strings(const QString& printed);
// A list of strings as gsettings reads one.
QString stringList(const QStringList& items);

// A text as a script's string: JSON's quoting, and the two line ends that JSON leaves alone.
QString scriptString(const QString& text);
// The script's printed text; none when the shell isn't there or refused.
QCoro::Task<std::optional<QString>> plasmaScript(QDBusConnection bus, QString script);

// The names held on the bus now, those of the desktop's own programs among them; empty when the
// bus doesn't answer.
QCoro::Task<QStringList> busNames(QDBusConnection bus);

} // namespace merrowby::DesktopTools
