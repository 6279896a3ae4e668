#include "app/tray/TrayIcons.h"

#include "core/view/Symbols.h"
#include "ui/view/Fonts.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPen>

#include <cmath>

namespace merrowby {

namespace {

// Digits of one width: a ticking label stays put inside its pill.
QFont titleFont()
{
    const view::Font font = view::Font::system(12, view::Weight::semibold).withMonospacedDigits();
    return ui::toQFont(font, font.weight);
}

QFont symbolFont(double pixels)
{
    QFont font(QString::fromLatin1(view::Symbols::fontFamily));
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    return font;
}

QColor toQColor(const view::Color& colour, view::ColorScheme scheme)
{
    const view::Rgba c = colour.resolve(scheme);
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a));
}

} // namespace

QColor TrayIcons::plainColour()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::palette().color(QPalette::WindowText)
               : QColor(Qt::black);
}

std::vector<QImage> TrayIcons::symbol(const QString& name, const QColor& colour)
{
    const QString glyph = view::Symbols::glyph(name);
    if (glyph.isEmpty())
        return {};
    std::vector<QImage> pictures;
    for (const int scale : {1, 2}) {
        const int px = side * scale;
        QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(symbolFont(px * 0.82));
        painter.setPen(colour);
        painter.drawText(QRectF(0, 0, px, px), Qt::AlignCenter, glyph);
        painter.end();
        pictures.push_back(image);
    }
    return pictures;
}

StatusItemLook::Measure TrayIcons::measure()
{
    StatusItemLook::Measure m;
    m.title = [](const QString& label) { return QFontMetricsF(titleFont()).horizontalAdvance(label); };
    m.icon = 13;
    return m;
}

std::vector<QImage> TrayIcons::pill(const StatusItemLook& look, view::ColorScheme scheme, bool highContrast)
{
    if (!look.pill || !look.colours)
        return {};
    const QColor fill = toQColor(look.colours->fill, scheme);
    const QColor text = toQColor(look.colours->text, scheme);
    const StatusItemLook::Measure m = measure();
    std::vector<QImage> pictures;
    for (const int scale : {1, 2}) {
        const double width = look.pillWidth;
        const double height = StatusItemLook::pillHeight;
        QImage image(int(std::ceil(width * scale)), int(std::ceil(height * scale)),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(scale, scale);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), height / 2, height / 2);
        painter.fillPath(path, fill);
        if (highContrast) {
            QColor outline = text;
            outline.setAlphaF(0.6f);
            painter.strokePath(path, QPen(outline, 1));
        }
        double x = StatusItemLook::pillPadding;
        if (!look.symbol.isEmpty()) {
            painter.setFont(symbolFont(m.icon));
            painter.setPen(text);
            painter.drawText(QRectF(x, (height - m.icon) / 2, m.icon, m.icon), Qt::AlignCenter,
                             view::Symbols::glyph(look.symbol));
            x += m.icon + (look.label.isEmpty() ? 0 : StatusItemLook::iconGap);
        }
        if (!look.label.isEmpty()) {
            painter.setFont(titleFont());
            painter.setPen(text);
            painter.drawText(QRectF(x, 0, width - x, height), Qt::AlignVCenter | Qt::AlignLeft, look.label);
        }
        painter.end();
        pictures.push_back(image);
    }
    return pictures;
}

} // namespace merrowby
