#include "core/platform/SystemControls.h"

#include "core/text/Unicode.h"

namespace merrowby {

namespace SystemControls {

namespace {

using Kind = Permission::Kind;

struct Word {
    const char* word;
    QStringList platforms;
    std::optional<Kind> read;
};

const std::vector<Word>& words()
{
    static const std::vector<Word> table{
        {"audio", {"macos"}, Kind::AudioRead},         {"network", {"macos", "ios"}, Kind::NetworkRead},
        {"power", {"macos", "ios"}, Kind::PowerRead},  {"wifi", {"macos"}, Kind::WifiRead},
        {"bluetooth", {"macos"}, Kind::BluetoothRead}, {"usage", {"macos"}, Kind::UsageRead},
        {"displays", {"macos"}, Kind::DisplaysRead},   {"windows", {"macos"}, Kind::WindowsRead},
        {"device", {"macos", "ios"}, std::nullopt},    {"media", {"macos"}, Kind::MediaRead},
    };
    return table;
}

} // namespace

const QStringList& sources()
{
    static const QStringList value = [] {
        QStringList list;
        for (const Word& w : words())
            list << QString::fromLatin1(w.word);
        return list;
    }();
    return value;
}

const QHash<QString, QStringList>& platforms()
{
    static const QHash<QString, QStringList> value = [] {
        QHash<QString, QStringList> map;
        for (const Word& w : words())
            map.insert(QString::fromLatin1(w.word), w.platforms);
        return map;
    }();
    return value;
}

const QStringList& polled()
{
    static const QStringList value{QStringLiteral("usage"), QStringLiteral("windows"), QStringLiteral("device")};
    return value;
}

const QStringList& watched()
{
    static const QStringList value = [] {
        QStringList list;
        for (const QString& word : sources())
            if (!polled().contains(word))
                list << word;
        return list;
    }();
    return value;
}

const QStringList& open()
{
    static const QStringList value{QStringLiteral("device")};
    return value;
}

const QStringList& steps()
{
    static const QStringList value{
        "audio.volume.set", "audio.mute", "audio.input.mute",  "audio.output.set",     "audio.input.set",
        "wifi.power",       "wifi.join",  "bluetooth.connect", "bluetooth.disconnect", "display.sleep",
        "wallpaper.set",    "media.play", "media.pause",       "media.toggle",         "media.next",
        "media.previous",   "media.seek"};
    return value;
}

std::optional<Permission> readPermission(const QString& word)
{
    for (const Word& w : words())
        if (word == QLatin1String(w.word))
            return w.read ? std::optional<Permission>(Permission(*w.read)) : std::nullopt;
    return std::nullopt;
}

std::optional<Granted> granted(const Permission& permission)
{
    for (const Word& w : words())
        if (w.read && *w.read == permission.kind)
            return Granted{QString::fromLatin1(w.word), {}};
    const QStringList& all = steps();
    switch (permission.kind) {
    case Kind::AudioControl:
        return Granted{std::nullopt, all.mid(0, 5)};
    case Kind::WifiControl:
        return Granted{std::nullopt, {"wifi.power", "wifi.join"}};
    case Kind::BluetoothControl:
        return Granted{std::nullopt, {"bluetooth.connect", "bluetooth.disconnect"}};
    case Kind::PowerControl:
        return Granted{std::nullopt, {"display.sleep"}};
    case Kind::WallpaperControl:
        return Granted{std::nullopt, {"wallpaper.set"}};
    case Kind::MediaControl:
        return Granted{std::nullopt, all.mid(11)};
    default:
        return std::nullopt;
    }
}

std::optional<Permission> permission(const QString& step)
{
    for (Kind kind : {Kind::AudioControl, Kind::WifiControl, Kind::BluetoothControl, Kind::PowerControl,
                      Kind::WallpaperControl, Kind::MediaControl}) {
        const Permission control(kind);
        if (granted(control)->steps.contains(step))
            return control;
    }
    return std::nullopt;
}

std::optional<bool> onOff(const JSONValue& value, std::optional<bool> current)
{
    if (const std::optional<bool> flag = value.boolValue())
        return flag;
    const std::optional<QString> text = value.stringValue();
    if (!text)
        return std::nullopt;
    const QString word = Unicode::toLower(*text);
    if (word == u"on" || word == u"true")
        return true;
    if (word == u"off" || word == u"false")
        return false;
    if (word == u"toggle" && current)
        return !*current;
    return std::nullopt;
}

const QStringList& onOffValues()
{
    static const QStringList words{QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("\"on\""),
                                   QStringLiteral("\"off\""), QStringLiteral("\"toggle\"")};
    return words;
}

std::optional<QString> name(const JSONValue& value)
{
    std::optional<QString> text;
    if (value.isString())
        text = value.stringValue();
    else if (const std::optional<double> number = value.numberValue())
        text = JSONValue::numberText(*number);
    else if (value.isObject()) {
        text = value["id"].stringValue();
        if (!text)
            text = value["name"].stringValue();
    }
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace SystemControls

namespace Wallpaper {
const QStringList& fits()
{
    static const QStringList value{QStringLiteral("fill"), QStringLiteral("fit"), QStringLiteral("stretch"),
                                   QStringLiteral("center")};
    return value;
}
} // namespace Wallpaper

namespace Media {
const QStringList& steps()
{
    static const QStringList value = SystemControls::steps().mid(11);
    return value;
}
} // namespace Media
} // namespace merrowby
