// QR codes as a card draws them: every code drawn offscreen, light and dark, is read back by a
// real decoder (zbarimg) as the very bytes of its text, long and non-ASCII texts included.
// Pictures are kept under $MERROWBY_PNG_DIR, else /tmp/merrowby-qr.

#include "core/cards/CardContext.h"
#include "core/cards/PartView.h"
#include "core/expr/Scope.h"
#include "core/json/JSONValue.h"
#include "tests/core/pictures/ZbarRead.h"
#include "ui/view/Offscreen.h"

#include <QDir>
#include <QProcess>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using ZbarRead::decoded;
using ZbarRead::pngDir;

// The text is put in the scope as the root `text` and the part only names it as `$text`, so no
// case has to be escaped into the part itself.
view::View qrPart(const QString& text, const char* size)
{
    const JSONObject roots{{"text", JSONValue(text)}};
    const CardContext context(Scope(roots, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc()),
                              CardWidth::Default, std::nullopt, false, {}, {}, {}, {}, {});
    const JSONObject part{{"qr", JSONValue(QStringLiteral("$text"))},
                          {"size", JSONValue(QString::fromLatin1(size))},
                          {"label", JSONValue(QStringLiteral("Scan me"))}};
    return PartView{JSONValue(part), context}.body();
}

TEST(QRCodeCard, EveryDrawnCodeReadsBackAsItsText)
{
    // `left(700)` below counts UTF-16 units, and a rocket takes two, so the cut must not split
    // one. Ten repeats of 15 units and 34 of 16 make 694, so the cut falls just after the next
    // "Zürich": 1097 bytes in UTF-8.
    QString mixed;
    for (int i = 0; i < 60; ++i)
        mixed += QStringLiteral("Zürich→東京 %1 🚀 ").arg(i);
    const struct {
        const char* file;
        QString text;
        const char* size;
    } cases[] = {
        {"card-short", QStringLiteral("A"), "xs"},
        {"card-link", QStringLiteral("https://example.org/pair?code=7KQ2-M9XD&device=Laptop"), "m"},
        {"card-unicode", QStringLiteral("Grüße aus Köln – 東京 🚀\nzweite Zeile"), "l"},
        {"card-bidi", QStringLiteral("\u202Eevil\u202C \u05E9\u05DC\u05D5\u05DD \u0007 tab\tend"), "m"},
        {"card-long", mixed.left(700), "xl"},
        {"card-largest", QString(2331, u'x'), "xl"},
    };
    for (const auto& c : cases) {
        for (const view::ColorScheme scheme : {view::ColorScheme::Light, view::ColorScheme::Dark}) {
            const bool dark = scheme == view::ColorScheme::Dark;
            // Names the case and scheme in a failure, as the same assertions run for each picture.
            SCOPED_TRACE(std::string(c.file) + (dark ? " dark" : " light"));
            ui::RenderOptions options;
            options.width = 300;
            options.scale = 2;
            options.environment.colorScheme = scheme;
            const QImage image = ui::renderImage(qrPart(c.text, c.size), options);
            // A failed ASSERT leaves the whole test, later cases included, while a wrong reading
            // below is noted and the loop goes on.
            ASSERT_FALSE(image.isNull());
            // The scheme is part of the name, as in card-short-dark.png, so the dark picture
            // doesn't replace the light one.
            const QString path =
                pngDir() + QStringLiteral("/%1-%2.png").arg(QLatin1String(c.file), dark ? "dark" : "light");
            ASSERT_TRUE(image.save(path, "PNG"));
            // The decoder reads the saved file, so saving comes first. Bytes are compared, not
            // strings, so a wrong encoding can't pass.
            EXPECT_EQ(decoded(path), c.text.toUtf8());
        }
    }
}

} // namespace
} // namespace merrowby
