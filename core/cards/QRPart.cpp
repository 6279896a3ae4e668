/*
 * Stacks the code above its caption in one column; when no picture can be made, a faint square of
 * the same side takes the code's place. The drawing asks for the encoded text and the side, and
 * both are read from the part afresh, so there is no state to keep in step.
 */
#include "core/cards/Design.h"
#include "core/cards/QRPart_p.h"
#include "core/expr/Bindings.h"
#include "core/pictures/QRCode.h"
#include "core/text/DrawableText.h"
#include "core/view/View.h"

#include <algorithm>

namespace merrowby {

using namespace view;

QString QRPart::encoded() const
{
    const JSONValue written = part.value(QStringLiteral("qr"));
    const std::optional<QString> source = written.stringValue();
    const JSONValue value = source ? Bindings::evaluate(*source, context.scope) : written;
    return value.isNull() ? QString() : value.plainText();
}

double QRPart::side() const
{
    return Design::height(part.value(QStringLiteral("size")).stringValue(), 100);
}

View QRPart::body() const
{
    // Also the divisor of the shrink factor at the end: a side of 100 may shrink to 40 / 100 =
    // 0.4, and one of 40 or less not at all.
    const double size = side();
    Frame square;
    square.width = size;
    square.height = size;
    std::vector<View> rows;
    if (std::shared_ptr<const RemoteImages::Picture> code = qrCodePicture(encoded())) {
        // Without smoothing the modules keep hard edges when scaled. The padding lies outside the
        // frame, so a side of 100 makes a tile of 112.
        rows.push_back(image(Image{.resizable = true, .picture = std::move(code), .smooth = false})
                           .frame(square)
                           .accessibilityHidden()
                           .padding(tileInset)
                           .background(roundedRectangle(cornerRadius).fill(Color::white())));
    } else {
        // Nothing to encode, or too much: the faintest square, no message.
        rows.push_back(roundedRectangle(cornerRadius).fill(Color::primary().opacity(0.1)).frame(square));
    }
    if (const JSONValue* label = part.find(QStringLiteral("label")))
        rows.push_back(text(Unicode::drawable(context.text(label), false))
                           .font(Design::fixed(captionSize, Weight::regular))
                           .foreground(Color::secondary())
                           .lineLimit(1));
    // In a row too narrow for it, the code and its label shrink as one, to the smallest size.
    return vstack(HAlign::Center, spacing, std::move(rows)).shrinksToFit(std::min(1.0, leastSide / size));
}

} // namespace merrowby
