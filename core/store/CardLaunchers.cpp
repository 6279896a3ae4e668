/*
 * Builds the text of desktop entries that open an app's card, and works out which installed ones
 * need writing again. `entry` puts the app id and the look into the file under keys of their own;
 * `app` reads the id back, and `plan` compares looks and names to find what changed. `plan` gets
 * its names from `displayName`, while `entry` writes the name it is handed. Nothing here touches
 * the disk or keeps state between calls.
 */
#include "core/store/CardLaunchers.h"

#include "core/permissions/Permission.h"
#include "core/text/Unicode.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>

namespace merrowby {
namespace {

// The launcher says where it came from and how to remove it, for whoever opens the file.
const QString removalNote = QStringLiteral(
    "# A Merrowby card. Remove it in Merrowby: right-click the card in the Apps window › Remove Desktop App.");

QString withoutControls(const QString& text)
{
    // Line breaks and tabs are controls too and go without a space in their place: "a", newline,
    // "b" becomes "ab".
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c.category() != QChar::Other_Control)
            out += c;
    return out;
}

// The first `count` user-perceived characters.
QString leftCharacters(const QString& text, qsizetype count)
{
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    // The boundaries include both ends, so there is one more of them than characters: "abc" has 0,
    // 1, 2, 3, and a count of 2 cuts at index 2.
    if (qsizetype(bounds.size()) - 1 <= count)
        return text;
    return text.left(bounds[size_t(count)]);
}

} // namespace

std::optional<QString> CardLaunchers::link(const QString& app)
{
    // The id goes into the link unescaped, so one that isAppID refuses gives no link, and through
    // that no entry.
    if (!Permission::isAppID(app))
        return std::nullopt;
    return QStringLiteral("merrowby://card/") + app + QStringLiteral("?from=") + from;
}

std::optional<QString> CardLaunchers::fileName(const QString& app)
{
    if (!Permission::isAppID(app))
        return std::nullopt;
    return filePrefix + app + QStringLiteral(".desktop");
}

QString CardLaunchers::displayName(const QString& name, const QString& app, const QSet<QString>& taken)
{
    QString text = withoutControls(name);
    text.replace(u'/', u'-').replace(u':', u'-');
    text = Unicode::trimmedWithLineBreaks(text);
    // Trimming again after each dot uncovers the next one, so ". .x" ends as "x".
    while (text.startsWith(u'.'))
        text = Unicode::trimmedWithLineBreaks(text.mid(1));
    text = leftCharacters(text, maxNameCharacters);
    // Whole characters are dropped until the UTF-8 form fits, so the cut never splits a multi-byte
    // character.
    while (text.toUtf8().size() > maxNameBytes)
        text = leftCharacters(text, Unicode::graphemeCount(text) - 1);
    text = Unicode::trimmedWithLineBreaks(text);
    if (text.isEmpty())
        text = app;
    // Names that differ only in case count as the same. The suffix comes after the cuts, so it is
    // never cut off itself.
    const QString lower = Unicode::toLower(text);
    if (std::any_of(taken.begin(), taken.end(),
                    [&lower](const QString& other) { return Unicode::toLower(other) == lower; }))
        text += QStringLiteral(" (") + app + u')';
    return text;
}

std::optional<QByteArray> CardLaunchers::entry(const Launcher& launcher)
{
    const std::optional<QString> card = link(launcher.app);
    if (!card || !launcher.program.startsWith(u'/'))
        return std::nullopt;
    // Each argument is quoted first and the whole line escaped afterwards, as the value is
    // unescaped before it is split into arguments.
    const QString exec =
        DesktopEntry::quoteArgument(launcher.program) + QStringLiteral(" --open ") + DesktopEntry::quoteArgument(*card);
    QStringList lines = {
        QStringLiteral("[Desktop Entry]"),
        removalNote,
        QStringLiteral("Type=Application"),
        QStringLiteral("Version=1.4"),
        QStringLiteral("Name=") + DesktopEntry::escapeValue(launcher.name),
        QStringLiteral("Exec=") + DesktopEntry::escapeValue(exec),
    };
    if (!launcher.icon.isEmpty())
        lines << QStringLiteral("Icon=") + DesktopEntry::escapeValue(launcher.icon);
    lines << QStringLiteral("Terminal=false") << QStringLiteral("StartupNotify=false")
          << QStringLiteral("Categories=Utility;") << cardKey + u'=' + launcher.app
          << lookKey + u'=' + DesktopEntry::escapeValue(launcher.look);
    // Each action's group follows the main group; the names are single words, so they need no
    // escape in the list or in a group's header.
    QStringList names;
    // Groups are collected apart because "Actions=" must still land in the main group, ahead of
    // the first action header.
    QStringList groups;
    for (const Expose::Item& action : launcher.actions) {
        const std::optional<QString> name =
            action.app == launcher.app ? Expose::desktopName(action.app, action.action) : std::nullopt;
        // Another app's action, one without a desktop name, or a repeated name is skipped; the
        // first of a name wins.
        if (!name || names.contains(*name))
            continue;
        names << *name;
        QString label = Unicode::trimmedWithLineBreaks(withoutControls(action.label));
        if (label.isEmpty())
            label = action.action;
        const QString run = DesktopEntry::quoteArgument(launcher.program) + QStringLiteral(" --run ")
                            + DesktopEntry::quoteArgument(action.id());
        groups << QString() << QStringLiteral("[Desktop Action ") + *name + u']'
               << QStringLiteral("Name=") + DesktopEntry::escapeValue(label)
               << QStringLiteral("Exec=") + DesktopEntry::escapeValue(run);
    }
    if (!names.isEmpty())
        lines << QStringLiteral("Actions=") + names.join(u';') + u';';
    lines << groups;
    return (lines.join(u'\n') + u'\n').toUtf8();
}

QString CardLaunchers::actionsLook(const std::vector<Expose::Item>& actions)
{
    if (actions.empty())
        return {};
    QByteArray offered;
    // The separators keep id and label apart, so "ab" with "c" and "a" with "bc" hash differently.
    // Order counts too.
    for (const Expose::Item& action : actions)
        offered += (action.id() + QChar(0x1f) + action.label + QChar(0x1e)).toUtf8();
    // Eight bytes of the hash become 16 hex digits.
    return QString::fromLatin1(QCryptographicHash::hash(offered, QCryptographicHash::Sha256).left(8).toHex());
}

std::optional<QString> CardLaunchers::app(const DesktopEntry& entry)
{
    std::optional<QString> id = entry.value(cardKey);
    if (!id || !Permission::isAppID(*id))
        return std::nullopt;
    return id;
}

QMap<QString, QString> CardLaunchers::plan(const QMap<QString, Named>& installed, const QMap<QString, Named>& cards,
                                           const QSet<QString>& others)
{
    QSet<QString> taken = others;
    QStringList kept;
    for (auto it = installed.begin(); it != installed.end(); ++it) {
        if (cards.contains(it.key()))
            kept << it.key();
        else
            taken.insert(it->name); // still there until the user removes it
    }
    // QMap's keys are already in ascending plain text order.
    QMap<QString, QString> names;
    // Cards already installed under their plain name claim it before the rest choose. If "a" and
    // "b" are both called "Notes" and only "b" is installed so, "b" keeps it and "a" becomes
    // "Notes (a)".
    for (const QString& id : std::as_const(kept)) {
        const QString wanted = displayName(cards[id].name, id, {});
        if (wanted == installed[id].name) {
            names.insert(id, wanted);
            taken.insert(wanted);
        }
    }
    for (const QString& id : std::as_const(kept)) {
        if (names.contains(id))
            continue;
        const QString name = displayName(cards[id].name, id, taken);
        names.insert(id, name);
        taken.insert(name);
    }
    QMap<QString, QString> result;
    // An unchanged name and look leave the id out, so a launcher already called "Notes (a)" isn't
    // listed again while "Notes" stays taken.
    for (const QString& id : std::as_const(kept))
        if (names[id] != installed[id].name || installed[id].look != cards[id].look)
            result.insert(id, names[id]);
    return result;
}

} // namespace merrowby
