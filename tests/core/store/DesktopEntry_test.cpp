/*
 * Checks how DesktopEntry turns the bytes of one entry into keys, localized names, flags, lists
 * and program arguments, all in memory. parse gives a Result that holds an entry or an error, and
 * the accessors are then called on the entry. Exec is decoded in two layers, value escapes first
 * and argument quoting second; the last test writes both layers in the opposite order and reads
 * them back.
 */
#include "core/store/DesktopEntry.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

// Adds the group header to the body. If parsing fails, the failure is recorded and an entry
// without keys is returned, so the test goes on instead of reading a failed Result.
DesktopEntry entry(const QByteArray& body)
{
    Result<DesktopEntry> parsed = DesktopEntry::parse("[Desktop Entry]\n" + body);
    EXPECT_TRUE(parsed.ok()) << parsed.error().toStdString();
    return parsed ? *parsed : *DesktopEntry::parse("[Desktop Entry]\n");
}

TEST(DesktopEntry, ReadsTheMainGroupAndItsEscapes)
{
    const DesktopEntry read = *DesktopEntry::parse("# comment\n\n[Desktop Entry]\r\nName = Notes \nName=Second\n"
                                                   "Comment=a\\sb\\nc\\\\d\\te\n[Desktop Action New]\nName=Other\n");
    EXPECT_EQ(read.value("Name"), "Notes"); // the first of a repeated key, blanks around "=" dropped
    EXPECT_EQ(read.value("Comment"), "a b\nc\\d\te");
    EXPECT_EQ(read.value("Missing"), std::nullopt);
}

TEST(DesktopEntry, RefusesWhatIsNoEntry)
{
    // In order: no group, another group first, a line without "=", an unclosed header, a byte that
    // can't occur in UTF-8, the main group twice, and one byte more than maxBytes.
    for (const QByteArray& text :
         {QByteArray("Name=x\n"), QByteArray("[Other]\nName=x\n[Desktop Entry]\nName=y\n"),
          QByteArray("[Desktop Entry]\nName x\n"), QByteArray("[Desktop Entry\nName=x\n"),
          QByteArray("[Desktop Entry]\nName=\xff\n"), QByteArray("[Desktop Entry]\nName=a\n[Desktop Entry]\nName=b\n"),
          QByteArray(DesktopEntry::maxBytes + 1, '#')})
        EXPECT_FALSE(DesktopEntry::parse(text).ok()) << text.left(40).toStdString();
}

TEST(DesktopEntry, LocalizedNamesFollowTheMatchingOrder)
{
    const DesktopEntry read = entry("Name=Plain\nName[de]=Deutsch\nName[de_AT]=Austria\nName[de@euro]=Euro\n"
                                    "Name[sr_RS@latin]=Latin\n");
    // The encoding is ignored, and country is tried before modifier. de_AT@euro has no key of its
    // own and takes de_AT; de_CH@euro finds no de_CH and takes de@euro; without any match the
    // plain Name is used.
    const std::vector<std::pair<QString, QString>> cases = {
        {"de_AT.UTF-8@euro", "Austria"},
        {"de_CH@euro", "Euro"},
        {"de_CH.UTF-8", "Deutsch"},
        {"sr_RS@latin", "Latin"},
        {"fr_FR", "Plain"},
        {"", "Plain"},
        {"C", "Plain"},
    };
    for (const auto& [locale, name] : cases)
        EXPECT_EQ(read.localized("Name", locale), name) << locale.toStdString();
}

TEST(DesktopEntry, FlagsAndLists)
{
    const DesktopEntry read = entry("NoDisplay=true\nHidden=True\nOnlyShowIn=GNOME;;XFCE;\nKeywords=a\\;b;c");
    EXPECT_TRUE(read.flag("NoDisplay"));
    EXPECT_FALSE(read.flag("Hidden")); // only the exact "true"
    // Empty items are dropped, so neither the double nor the closing semicolon adds one.
    EXPECT_EQ(read.list("OnlyShowIn"), QStringList({"GNOME", "XFCE"}));
    // The file holds a\;b;c: the escaped semicolon belongs to the item and does not split it.
    EXPECT_EQ(read.list("Keywords"), QStringList({"a;b", "c"}));
}

TEST(DesktopEntry, ExecBecomesArgumentsWithoutAShell)
{
    // File and URL codes expand to nothing, but the text around them stays, as in "--file=". %i
    // becomes two arguments, and shell signs such as $( and | are plain words. In the sh case the
    // file holds \\"hi\\", which value unescaping turns into \"hi\" and unquoting into "hi".
    const std::vector<std::pair<QByteArray, QStringList>> cases = {
        {"Exec=vim %F", {"vim"}},
        {"Exec=firefox --new %u", {"firefox", "--new"}},
        {"Exec=app --file=%f --x", {"app", "--file=", "--x"}},
        {"Exec=\"/opt/my app/run\" \"a;b\" 100%%", {"/opt/my app/run", "a;b", "100%"}},
        {"Exec=sh -c \"echo \\\\\"hi\\\\\" \\\\$HOME\"", {"sh", "-c", "echo \"hi\" $HOME"}},
        {"Exec=app %i %c %k", {"app", "--icon", "pic", "Tool", "/a/tool.desktop"}},
        {"Exec=app $(rm -rf ~) ; x | y", {"app", "$(rm", "-rf", "~)", ";", "x", "|", "y"}},
        {"Exec=app\\twith\\stabs", {"app", "with", "tabs"}},
    };
    for (const auto& [line, argv] : cases) {
        // Name and Icon are there for %c and %i, and the path passed in is what %k gives.
        Result<QStringList> got = entry("Name=Tool\nIcon=pic\n" + line).arguments("C", "/a/tool.desktop");
        ASSERT_TRUE(got.ok()) << line.toStdString() << ": " << got.error().toStdString();
        EXPECT_EQ(*got, argv) << line.toStdString();
    }
    // An open quote, an unknown code, a lone % and a missing Exec are errors. So is a line that
    // leaves no program to run, such as a bare %U.
    for (const QByteArray& line : {QByteArray("Exec=app \"open"), QByteArray("Exec=app %z"), QByteArray("Exec=app 5%"),
                                   QByteArray("Exec=%U"), QByteArray("Exec=  "), QByteArray("Name=x")})
        EXPECT_FALSE(entry(line).arguments("C", {}).ok()) << line.toStdString();
}

TEST(DesktopEntry, WrittenValuesReadBack)
{
    // The leading space must be written as an escape, since the parser drops blanks after "=". A
    // raw line feed would end the value and start a new line of the file.
    for (const QString& text : {QString("plain"), QString(" lead\nline\\back\ttab\rcr"), QString("Café ☕")}) {
        const QByteArray file = "[Desktop Entry]\nName=" + DesktopEntry::escapeValue(text).toUtf8() + "\n";
        EXPECT_FALSE(DesktopEntry::escapeValue(text).contains(u'\n'));
        EXPECT_EQ(DesktopEntry::parse(file)->value("Name"), text) << text.toStdString();
    }
    const QStringList argv = {"/home/a b/bin/merrowby", "--open", "merrowby://card/x-y?from=mac-app", "50%",
                              "say \"hi\" $x `y` \\z"};
    QStringList words;
    // Quote each argument first, then escape the joined line as a value; reading undoes the
    // escapes before the quotes. "50%" comes back whole only if its % is written doubled.
    for (const QString& argument : argv)
        words << DesktopEntry::quoteArgument(argument);
    const QByteArray file = "[Desktop Entry]\nExec=" + DesktopEntry::escapeValue(words.join(u' ')).toUtf8() + "\n";
    EXPECT_EQ(*DesktopEntry::parse(file)->arguments("C", {}), argv) << file.toStdString();
    EXPECT_EQ(DesktopEntry::quoteArgument("--open"), "--open");
}

} // namespace
} // namespace merrowby
