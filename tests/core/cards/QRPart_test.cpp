// The QR code part: what it encodes, its size, caption and placeholder, and the cache of
// recent codes behind it.

#include "core/cards/PartView.h"
#include "core/cards/QRPart_p.h"
#include "core/pictures/QRCode.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;

const auto drawPart = [](const JSONObject& object, const CardContext& context) {
    return PartView{object, context}.body();
};

JSONObject roots()
{
    return JSONObject{{"url", JSONValue(QStringLiteral("https://example.org/a"))}, {"none", JSONValue()}};
}

const view::Image* codeOf(const Drawn& drawn)
{
    const auto found =
        view::findAll(drawn.inspector.root(), [](const view::Element& e) { return e.kind() == view::Kind::Image; });
    return found.empty() ? nullptr : found.front()->as<view::Image>();
}

TEST(QRPart, WhatIsEncoded)
{
    const struct {
        const char* part;
        QString text;
    } cases[] = {
        {R"({"qr": "$url"})", "https://example.org/a"},
        {R"({"qr": "go to {$url}"})", "go to https://example.org/a"},
        {R"({"qr": 42})", "42"},
        {R"({"qr": true})", "true"},
        {R"({"qr": {"b": 1, "a": [1, "x"]}})", R"({"a":[1,"x"],"b":1})"},
        {R"({"qr": "Grüße ✓"})", "Grüße ✓"},
        // Nothing to encode: the empty text, and so the placeholder.
        {R"({"qr": null})", ""},
        {R"({"qr": "$none"})", ""},
        {R"({"qr": ""})", ""},
        // A text that doesn't parse counts as null: never the raw text encoded.
        {R"({"qr": "{$url"})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        const JSONValue part = *JSONValue::parse(QByteArray(c.part));
        CardContext context =
            CardTesting::context(std::make_shared<CardTesting::Calls>(), CardTesting::scopeWith(roots()));
        EXPECT_EQ((QRPart{*part.objectValue(), context}.encoded()), c.text);
        const Drawn drawn(c.part, drawPart, roots());
        const view::Image* code = codeOf(drawn);
        EXPECT_EQ(code != nullptr, !c.text.isEmpty());
        if (code) {
            EXPECT_EQ(code->picture, qrCodePicture(c.text));
            EXPECT_FALSE(code->smooth); // modules stay sharp when scaled
        }
    }
}

TEST(QRPart, SizeTileAndCaption)
{
    const struct {
        const char* part;
        double side;
        std::optional<QString> caption;
    } cases[] = {
        {R"({"qr": "x"})", 100, std::nullopt},
        {R"({"qr": "x", "size": "xl"})", 240, std::nullopt},
        {R"({"qr": "x", "size": "xs"})", 40, std::nullopt},
        {R"({"qr": "x", "size": "xxl"})", 100, std::nullopt},
        {R"({"qr": "x", "size": 160})", 100, std::nullopt},
        {R"({"qr": "x", "size": "$s"})", 100, std::nullopt}, // literal only
        {R"({"qr": "x", "label": "Scan {$url}"})", 100, "Scan https://example.org/a"},
        {R"({"qr": "x", "label": null})", 100, "—"},
        {R"({"qr": null, "size": "l", "label": 7})", 160, "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        const Drawn drawn(c.part, drawPart, roots());
        const auto frames = PartDrawing::modifiers<view::Frame>(drawn.inspector.root());
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back()->width, c.side);
        EXPECT_EQ(frames.back()->height, c.side);
        EXPECT_EQ(drawn.texts(), c.caption ? QStringList{*c.caption} : QStringList{});
        if (codeOf(drawn)) {
            // The white tile: the code padded 6 points all round.
            const auto paddings = PartDrawing::modifiers<view::mod::Padding>(drawn.inspector.root());
            ASSERT_FALSE(paddings.empty());
            EXPECT_EQ(paddings.back()->insets.top, QRPart::tileInset);
            EXPECT_EQ(paddings.back()->insets.leading, QRPart::tileInset);
        }
    }
}

TEST(QRCodeCache, KeepsTheThirtyTwoTextsUsedLast)
{
    QStringList texts;
    for (int i = 0; i <= QRCode::recentCodes; ++i)
        texts.append(QStringLiteral("cache-%1").arg(i));
    std::vector<std::shared_ptr<const RemoteImages::Picture>> first;
    for (int i = 0; i < QRCode::recentCodes; ++i)
        first.push_back(qrCodePicture(texts[i]));
    EXPECT_EQ(recentQRCodeTexts(), texts.mid(0, QRCode::recentCodes));
    // Drawn again: the same picture, and now the newest.
    EXPECT_EQ(qrCodePicture(texts[0]), first[0]);
    // The 33rd evicts the least recently used: the second, not the first.
    qrCodePicture(texts[QRCode::recentCodes]);
    const QStringList kept = recentQRCodeTexts();
    EXPECT_EQ(kept.size(), QRCode::recentCodes);
    EXPECT_TRUE(kept.contains(texts[0]));
    EXPECT_FALSE(kept.contains(texts[1]));
    EXPECT_EQ(kept.back(), texts[QRCode::recentCodes]);
    EXPECT_NE(qrCodePicture(texts[1]), first[1]); // made again
    // The key is the exact text.
    EXPECT_NE(qrCodePicture(QStringLiteral("Cache-0")), first[0]);
    // A kept code is one pixel a module (a 21-module symbol and its quiet zone), the view scaling
    // it, so 32 large codes stay small.
    const std::shared_ptr<const RemoteImages::Picture> small = qrCodePicture(QStringLiteral("x"));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->image().size(), QSize(21 + 2 * QRCode::quietModules, 21 + 2 * QRCode::quietModules));
    // Nothing to encode, or more than a code holds, is never kept.
    EXPECT_FALSE(qrCodePicture(QString()));
    EXPECT_FALSE(qrCodePicture(QString(2332, u'x')));
    EXPECT_FALSE(recentQRCodeTexts().contains(QString(2332, u'x')));
}

} // namespace
} // namespace merrowby
