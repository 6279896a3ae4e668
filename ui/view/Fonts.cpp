#include "ui/view/Fonts.h"

#include "core/cards/Design.h"
#include "core/view/Symbols.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>

#include <cmath>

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
    const QStringList families = loadFontFile(QString::fromLatin1(cardFontFile));
    if (!families.isEmpty()) {
        if (!families.contains(wanted))
            QFont::insertSubstitution(wanted, families.first());
        return true;
    }
    return QFontDatabase::families().contains(wanted);
}

// Whether the face draws the ten digits at one width.
bool digitsShareAWidth(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(QChar(u'0'));
    for (char16_t digit = u'1'; digit <= u'9'; ++digit)
        if (std::abs(metrics.horizontalAdvance(QChar(digit)) - zero) > 0.01)
            return false;
    return true;
}

// A face with equal-width digits for the font: its own when its figures are, else the system
// face, else the fixed-pitch one. Qt 6.4 has no way to ask a face for its tabular figures, so a
// face with proportional ones gives way. Known answers are kept per family.
void useEqualWidthDigits(QFont& font)
{
    if (!qGuiApp)
        return;
    static QMutex lock;
    static QHash<QString, QString> chosen;
    const QString asked = font.family();
    {
        const QMutexLocker locked(&lock);
        if (const auto found = chosen.constFind(asked); found != chosen.constEnd()) {
            if (!found->isEmpty())
                font.setFamily(*found);
            return;
        }
    }
    QString family; // empty: the face asked for will do
    if (!digitsShareAWidth(font)) {
        const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        family = fixed.family();
        for (const QFont& candidate : {QFontDatabase::systemFont(QFontDatabase::GeneralFont), QFont()}) {
            QFont tried = font;
            tried.setFamily(candidate.family());
            if (digitsShareAWidth(tried)) {
                family = candidate.family();
                break;
            }
        }
    }
    const QMutexLocker locked(&lock);
    chosen.insert(asked, family);
    if (!family.isEmpty())
        font.setFamily(family);
}

} // namespace

bool installFonts()
{
    static const bool symbols = [] {
        Design::setFontRegistration(registerCardFont);
        const QStringList families = loadFontFile(QString::fromLatin1(symbolFontFile));
        return families.contains(QString::fromLatin1(view::Symbols::fontFamily))
               || QFontDatabase::families().contains(QString::fromLatin1(view::Symbols::fontFamily));
    }();
    return symbols;
}

QFont toQFont(const view::Font& wanted, int weight)
{
    QFont font;
    if (!wanted.family.isEmpty())
        font.setFamily(wanted.family);
    if (wanted.monospaced) {
        // A style hint alone keeps a named family: the fixed-pitch face is named outright.
        font.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        font.setStyleHint(QFont::Monospace);
    }
    font.setPixelSize(std::max(1, int(std::lround(wanted.size))));
    font.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    font.setItalic(wanted.italic);
    if (wanted.monospacedDigits && !wanted.monospaced)
        useEqualWidthDigits(font);
    return font;
}

} // namespace ui
} // namespace merrowby
