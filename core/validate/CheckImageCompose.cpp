/*
 * Checks the value of an image.compose step: first its shape and key names, then the members it
 * has. Findings go into the shared CheckContext and don't end the walk, so one pass can report
 * several; only a value that yields no object stops it early. checkImageCompose hands a
 * 'background' to checkBackground, which works the same way one level down and adds rules between
 * members, such as an angle needing a gradient. Words, texts and bindings go to TextChecker;
 * ValueChecker takes numbers or bindings, lists and asset paths.
 */
#include "core/catalogue/Catalogue.h"
#include "core/platform/ImageComposeWords.h"
#include "core/validate/CheckImageCompose_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::MemberPath;

using CheckWords::indexed;
using CheckWords::joinPath;

namespace {

// Serves twice: as the shape shown when the value isn't an object, and at the end of the finding
// for a missing 'image'.
const QString example = QStringLiteral("{ \"image\": \"$shot.path\", \"background\": { \"gradient\": [\"purple\", "
                                       "\"orange\"] }, \"padding\": \"l\" }");

// The finding in checkBackground spells out "2 to 4" as text, so a change to either limit has to
// be made there too.
constexpr size_t minGradientHues = 2;
constexpr size_t maxGradientHues = 4;

// A value that isn't text has no stringValue and so counts as no binding.
bool isBindingText(const JSONValue& value)
{
    const std::optional<QString> text = value.stringValue();
    return text && text->startsWith(u'$');
}

} // namespace

ImageComposeChecker::ImageComposeChecker(CheckContext& context)
    : m_context(context),
      m_texts(context),
      m_values(context)
{}

void ImageComposeChecker::checkImageCompose(const JSONValue& value, const CheckWords::MemberPath& path,
                                            const BindingContext& context)
{
    const JSONObject* members = m_context.object(value, path, example);
    if (!members)
        return;
    m_context.unknownKeys(*members, ImageComposeWords::keys(), path, QStringLiteral("image.compose"));

    const MemberPath imagePath(path, u"image");
    // 'image' is the one required member; the others are checked only when present.
    if (const JSONValue* image = members->find(QStringLiteral("image"))) {
        m_texts.checkTextOrBinding(*image, imagePath, context);
        // Judges the text as written. "$shot.path" has neither a scheme nor the assets/ prefix, so
        // a binding passes here, while "assets/beach.jpg" is refused even though it would do as a
        // background.
        const std::optional<QString> text = image->stringValue();
        // The picture must be one a step may read; the app's own assets are for backgrounds.
        if (text && (text->contains(QStringLiteral("://")) || text->startsWith(QStringLiteral("assets/"))))
            m_context.error(imagePath, QStringLiteral("invalid_value"),
                            QStringLiteral("image.compose takes a picture a step may read: a capture, a photo, a "
                                           "dropped, picked or received file, usually a binding like \"$shot.path\". "
                                           "An assets/ file can be the background"),
                            QStringList{QStringLiteral("$shot.path"), QStringLiteral("$picked.path")});
    } else {
        m_context.error(imagePath, QStringLiteral("missing_key"),
                        QStringLiteral("image.compose needs 'image', e.g. ") + example);
    }

    if (const JSONValue* background = members->find(QStringLiteral("background")))
        checkBackground(*background, MemberPath(path, u"background"), context);

    // Members that take one word from a fixed list or a binding. Findings come out in the order of
    // this table. A new word member needs a row here and its key in ImageComposeWords::keys(), or
    // unknownKeys would report it.
    const std::pair<const char*, const QStringList&> words[] = {
        {"padding", ImageComposeWords::paddings()},
        {"corners", ImageComposeWords::corners()},
        {"aspect", ImageComposeWords::aspects()},
        {"format", ImageComposeWords::formats()},
    };
    for (const auto& [key, allowed] : words) {
        const QString name = QString::fromLatin1(key);
        if (const JSONValue* word = members->find(name))
            m_texts.oneOfOrBinding(*word, allowed, MemberPath(path, name), context);
    }

    // A literal has to be a real boolean. The test for '$' comes first because checkTextOrBinding
    // also accepts plain text: "yes" has to end as a wrong type, not pass as a text.
    if (const JSONValue* shadow = members->find(QStringLiteral("shadow"))) {
        const MemberPath shadowPath(path, u"shadow");
        if (isBindingText(*shadow))
            m_texts.checkTextOrBinding(*shadow, shadowPath, context);
        else if (!shadow->isBool())
            m_context.wrongType(shadowPath, QStringLiteral("true or false"), *shadow);
    }

    // The pixel limits can be held only against a number written in the document; a binding gets
    // its value later, so just its form is checked.
    if (const JSONValue* pixels = members->find(QStringLiteral("max_px"))) {
        const MemberPath pixelsPath(path, u"max_px");
        if (pixels->isNumber())
            m_context.number(*pixels, pixelsPath, ImageComposeWords::minPixels, ImageComposeWords::maxPixels, true);
        else
            m_values.checkNumberOrBinding(*pixels, pixelsPath, context);
    }
}

void ImageComposeChecker::checkBackground(const JSONValue& value, const CheckWords::MemberPath& path,
                                          const BindingContext& context)
{
    const JSONObject* members =
        m_context.object(value, path,
                         QStringLiteral("{ \"hue\": \"blue\" }, { \"gradient\": [\"purple\", \"orange\"], \"angle\": "
                                        "135 } or { \"image\": \"assets/beach.jpg\", \"blur\": 0.3 }"));
    if (!members)
        return;
    m_context.unknownKeys(*members, ImageComposeWords::backgroundKeys(), path, QStringLiteral("a background"));

    const QString hue = QStringLiteral("hue");
    const QString gradient = QStringLiteral("gradient");
    const QString image = QStringLiteral("image");
    // Collects the kinds present so the finding can name them: a background with 'hue' and 'image'
    // reads "not hue and image". The members are still checked one by one after a conflict.
    QStringList kinds;
    for (const QString& key : {hue, gradient, image}) {
        if (members->contains(key))
            kinds.append(key);
    }
    if (kinds.size() > 1)
        m_context.error(path, QStringLiteral("conflict"),
                        QStringLiteral("A background is one of 'hue', 'gradient' or 'image', not ")
                            + kinds.join(QStringLiteral(" and ")));

    // The same hue names serve a plain background and the stops of a gradient.
    const QStringList& hues = Catalogue::hues();
    if (const JSONValue* tint = members->find(hue))
        m_texts.oneOfOrBinding(*tint, hues, MemberPath(path, hue), context);

    if (const JSONValue* colours = members->find(gradient)) {
        const MemberPath gradientPath(path, gradient);
        // A written list is checked for its length and stop by stop, even when the length is
        // wrong, so five stops with one bad hue give two findings. Anything but an array goes to
        // checkListValue.
        if (const JSONArray* stops = colours->arrayValue()) {
            if (stops->size() < minGradientHues || stops->size() > maxGradientHues)
                m_context.error(gradientPath, QStringLiteral("out_of_range"),
                                QStringLiteral("A gradient is 2 to 4 hues, e.g. [\"purple\", \"orange\"]"));
            for (size_t i = 0; i < stops->size(); ++i)
                m_texts.oneOfOrBinding((*stops)[i], hues, MemberPath::element(gradientPath, i), context);
        } else {
            m_values.checkListValue(*colours, gradientPath, context);
        }
    }

    if (const JSONValue* angle = members->find(QStringLiteral("angle"))) {
        const MemberPath anglePath(path, u"angle");
        m_values.checkNumberOrBinding(*angle, anglePath, context);
        // The mere presence of 'gradient' satisfies this, even if its own value was faulted above.
        if (!members->contains(gradient))
            m_context.error(anglePath, QStringLiteral("not_for_this_kind"),
                            QStringLiteral("'angle' turns a gradient: add \"gradient\""));
    }

    if (const JSONValue* picture = members->find(image)) {
        const MemberPath picturePath(path, image);
        m_texts.checkTextOrBinding(*picture, picturePath, context);
        // Only a path written out under assets/ can be looked up now; a binding has no known file
        // yet.
        if (const std::optional<QString> text = picture->stringValue();
            text && text->startsWith(QStringLiteral("assets/")))
            m_values.checkImagePath(*text, picturePath);
    }

    if (const JSONValue* blur = members->find(QStringLiteral("blur"))) {
        const MemberPath blurPath(path, u"blur");
        // Both ends are allowed: 0 and 1 pass, 1.5 is reported. A binding has no numberValue, so
        // it skips the range and gets only the check below.
        if (const std::optional<double> amount = blur->numberValue(); amount && (*amount < 0 || *amount > 1))
            m_context.error(blurPath, QStringLiteral("out_of_range"),
                            QStringLiteral("blur is 0 (sharp) to 1 (very soft)"));
        m_values.checkNumberOrBinding(*blur, blurPath, context);
        if (!members->contains(image))
            m_context.error(blurPath, QStringLiteral("not_for_this_kind"),
                            QStringLiteral("'blur' softens a background picture: add \"image\""));
    }
}
} // namespace merrowby
