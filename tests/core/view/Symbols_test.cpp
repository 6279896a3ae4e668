// Every symbol name the program itself draws has a glyph: the names its code passes to the view
// tree and the symbol table, the approval sheet's symbols, and the icons of the catalogue's and the
// examples' documents. A name the table lacks draws nothing, so a missing one is a blank row.

#include "core/catalogue/AgentCatalogue.h"
#include "core/grants/Grants.h"
#include "core/permissions/Permission.h"
#include "core/view/Symbols.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using Found = QMap<QString, QStringList>; // symbol name → where it was found

const QRegularExpression& symbolName()
{
    static const QRegularExpression name(QStringLiteral(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)*)")re"));
    return name;
}

// The text without its line comments, which name symbols in prose ("the key symbol (…)").
QString withoutComments(const QString& source)
{
    QStringList lines = source.split(u'\n');
    for (QString& line : lines)
        if (line.trimmed().startsWith(QLatin1String("//")))
            line.clear();
    return lines.join(u'\n');
}

// The symbol names in the program's sources: the literal names inside the arguments of symbol(),
// Symbols::glyph(), ::exists() and ::codePoint(), and the literals set as a symbol or icon.
void inSources(Found& found)
{
    static const QRegularExpression call(
        QStringLiteral(R"re((?<![\w.])(?:symbol|Symbols::glyph|Symbols::exists|Symbols::codePoint)\s*\()re"));
    static const QRegularExpression assigned(
        QStringLiteral(R"re(\b(?:symbol|icon)\s*=\s*(?:u|QStringLiteral\()?("[^"]*"))re"),
        QRegularExpression::CaseInsensitiveOption);
    for (const char* layer : {"core", "ui", "app"}) {
        QDirIterator files(QStringLiteral(MERROWBY_SOURCE_DIR "/") + QLatin1String(layer),
                           {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.endsWith(QLatin1String("/core/view/Symbols.cpp")))
                continue;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            const QString source = withoutComments(QString::fromUtf8(file.readAll()));
            const QString where = path.mid(int(qstrlen(MERROWBY_SOURCE_DIR)) + 1);
            for (auto it = call.globalMatch(source); it.hasNext();) {
                // The whole argument list, to its closing parenthesis.
                const qsizetype start = it.next().capturedEnd();
                qsizetype end = start;
                for (int depth = 1; end < source.size() && depth > 0; ++end)
                    depth += source[end] == u'(' ? 1 : source[end] == u')' ? -1 : 0;
                for (auto names = symbolName().globalMatch(QStringView(source).mid(start, end - start));
                     names.hasNext();)
                    found[names.next().captured(1)] << where;
            }
            for (auto it = assigned.globalMatch(source); it.hasNext();)
                if (const auto name = symbolName().match(it.next().captured(1)); name.hasMatch())
                    found[name.captured(1)] << where;
        }
    }
}

// The icons and symbols of documents, also where a text holds a document as escaped JSON.
void inDocuments(Found& found, const QString& text, const QString& where)
{
    static const QRegularExpression member(
        QStringLiteral(R"re(\\*"(?:icon|symbol)\\*"\s*:\s*\\*"([a-z][a-z0-9]*(?:\.[a-z0-9]+)*)\\*")re"));
    for (auto it = member.globalMatch(text); it.hasNext();)
        found[it.next().captured(1)] << where;
}

TEST(Symbols, EveryNameTheProgramUsesHasAGlyph)
{
    Found found;
    inSources(found);

    for (int kind = 0; kind < Permission::kindCount; ++kind) {
        const QString text = Permission(Permission::Kind(kind)).string();
        if (Permission::parse(text))
            found[Grants::symbol(text)] << text;
    }
    for (const Permission& permission :
         {Permission::cli(QStringLiteral("ls")), Permission::script(QStringLiteral("tidy")),
          Permission::net(QStringLiteral("example.com")), Permission::netSetting(QStringLiteral("host")),
          Permission::filesWrite(QStringLiteral("folder")), Permission::filesRead(QStringLiteral("folder")),
          Permission::inbox(QStringLiteral("notes")), Permission::listen(8080), Permission::send(QStringLiteral("*")),
          Permission::uses(Permission::signIns().constFirst()), Permission::shortcut(QStringLiteral("Tidy"))})
        found[Grants::symbol(permission.string())] << permission.string();
    found[Grants::symbol(QStringLiteral("no-such-permission"))] << QStringLiteral("an unknown permission");

    inDocuments(found, QString::fromUtf8(AgentCatalogue::resource()), QStringLiteral("the catalogue"));
    QDirIterator examples(QStringLiteral(MERROWBY_SOURCE_DIR "/examples"), {QStringLiteral("*.json")}, QDir::Files,
                          QDirIterator::Subdirectories);
    while (examples.hasNext()) {
        QFile file(examples.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        inDocuments(found, QString::fromUtf8(file.readAll()), file.fileName());
    }

    // The walk finds the names it must: one from each kind of place.
    for (const char* known : {"tray.2", "battery.75percent", "cup.and.saucer", "questionmark.circle"})
        EXPECT_TRUE(found.contains(QLatin1String(known))) << known;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        EXPECT_TRUE(view::Symbols::exists(it.key()))
            << it.key().toStdString() << " has no glyph (" << it.value().constFirst().toStdString() << ")";
    }
}

} // namespace
} // namespace merrowby
