#include "ui/view/Fonts.h"

#include <cmath>

#include <QFile>
#include <QFontDatabase>

#include "core/cards/Design.h"
#include "core/view/Symbols.h"

namespace merrowby {

namespace ui {

QStringList loadFontFile(const QString& path)
{
    if (!QFile::exists(path))
        return {};
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return {};
    return QFontDatabase::applicationFontFamilies(id);
}

namespace {

// The card font: the Debian package names its family "Inter"; cards ask for it under the name
// the design uses, so that name is made to find the package's face.
bool registerCardFont()
{
    const QString wanted = Design::fontFamily();
    const QStringList families = loadFontFile(QString::fromLatin1(kCardFontFile));
    if (!families.isEmpty()) {
        if (!families.contains(wanted))
            QFont::insertSubstitution(wanted, families.first());
        return true;
    }
    return QFontDatabase::families().contains(wanted);
}

} // namespace

bool installFonts()
{
    static const bool symbols = [] {
        Design::setFontRegistration(registerCardFont);
        const QStringList families = loadFontFile(QString::fromLatin1(kSymbolFontFile));
        return families.contains(QString::fromLatin1(view::Symbols::kFontFamily))
               || QFontDatabase::families().contains(QString::fromLatin1(view::Symbols::kFontFamily));
    }();
    return symbols;
}

QFont toQFont(const view::Font& f, int weight)
{
    QFont q;
    if (!f.family.isEmpty())
        q.setFamily(f.family);
    if (f.monospaced) {
        // A style hint alone keeps a named family: the fixed-pitch face is named outright.
        q.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        q.setStyleHint(QFont::Monospace);
    }
    q.setPixelSize(std::max(1, int(std::lround(f.size))));
    q.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    q.setItalic(f.italic);
    return q;
}

} // namespace ui
} // namespace merrowby
