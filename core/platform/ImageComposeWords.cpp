/*
 * Builds the fixed word lists once each, on first call, and hands out references to them that stay
 * valid until the program's statics are destroyed.
 */
#include "core/platform/ImageComposeWords.h"

namespace merrowby {

namespace ImageComposeWords {

namespace {

// Latin-1 maps each byte to one character, so a word added to these lists must stay within it: an
// accented letter stored as UTF-8 would come out as two characters.
QStringList words(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* word : list)
        out.append(QString::fromLatin1(word));
    return out;
}

} // namespace

const QStringList& keys()
{
    static const QStringList value =
        words({"image", "background", "padding", "corners", "shadow", "aspect", "format", "max_px"});
    return value;
}

const QStringList& backgroundKeys()
{
    static const QStringList value = words({"hue", "gradient", "angle", "image", "blur"});
    return value;
}

const QStringList& paddings()
{
    static const QStringList value = words({"none", "s", "m", "l", "xl"});
    return value;
}

const QStringList& corners()
{
    static const QStringList value = words({"none", "s", "m", "l"});
    return value;
}

const QStringList& aspects()
{
    static const QStringList value = words({"auto", "1:1", "4:3", "16:9", "9:16"});
    return value;
}

const QStringList& formats()
{
    static const QStringList value = words({"png", "jpg"});
    return value;
}

} // namespace ImageComposeWords
} // namespace merrowby
