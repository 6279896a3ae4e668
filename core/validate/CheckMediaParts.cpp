// Image, gallery, avatar, message and player parts.

#include "core/validate/CheckMediaParts_p.h"

#include "core/catalogue/Catalogue.h"
#include "core/platform/LiveCamera.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::joinPath;

namespace {

constexpr double maxGalleryLimit = 100;
constexpr double maxMessageLines = 40;

BindingContext withRows(const BindingContext& context)
{
    BindingContext rows = context;
    rows.inTemplate = true;
    return rows;
}

} // namespace

MediaPartChecker::MediaPartChecker(CheckContext& context)
    : m_context(context),
      m_texts(context),
      m_values(context),
      m_images(context),
      m_buttons(context)
{}

bool MediaPartChecker::isCamera(const JSONValue& value)
{
    const std::optional<QString> text = value.stringValue();
    return text && LiveCamera::name(*text).has_value();
}

void MediaPartChecker::checkImage(const PartChecker::Site& site)
{
    const auto at = [&](const char* key) { return joinPath(site.path, QString::fromLatin1(key)); };
    const auto find = [&](const char* key) { return site.part.find(QString::fromLatin1(key)); };

    m_images.checkImageSource(site.part.value(site.kind), joinPath(site.path, site.kind), site.context);
    if (const JSONValue* height = find("height"))
        m_context.oneOf(*height, Catalogue::sizes(), at("height"));
    if (const JSONValue* width = find("width"))
        m_context.oneOf(*width, Catalogue::sizes(), at("width"));
    if (const JSONValue* fit = find("fit"))
        m_context.oneOf(*fit, Catalogue::imageFits(), at("fit"));
    if (const JSONValue* shape = find("shape"))
        m_context.oneOf(*shape, Catalogue::imageShapes(), at("shape"));
    if (const JSONValue* alt = find("alt"))
        m_texts.checkTextOrBinding(*alt, at("alt"), site.context);
    if (const JSONValue* preview = find("preview"))
        m_context.boolean(*preview, at("preview"));
    m_images.checkPictureClick(site.part, site.path, QStringLiteral("image"));
}

void MediaPartChecker::checkGallery(const PartChecker::Site& site)
{
    const auto at = [&](const char* key) { return joinPath(site.path, QString::fromLatin1(key)); };
    const auto find = [&](const char* key) { return site.part.find(QString::fromLatin1(key)); };
    const JSONValue pictures = site.part.value(site.kind);
    const QString mainPath = joinPath(site.path, site.kind);
    const BindingContext rows = withRows(site.context);

    m_values.checkListValue(pictures, mainPath, site.context);
    if (const JSONArray* list = pictures.arrayValue()) {
        // Each picture is reported at the gallery's own value.
        for (const JSONValue& picture : *list)
            m_images.checkImageSource(picture, mainPath, site.context);
    } else {
        m_context.hasBoundImage = true;
    }
    if (const JSONValue* thumb = find("thumb")) {
        m_texts.checkTextOrBinding(*thumb, at("thumb"), rows);
        m_images.checkImageSource(*thumb, at("thumb"), rows);
    }
    if (const JSONValue* selected = find("selected"))
        m_images.checkSelected(*selected, at("selected"), rows);
    if (const JSONValue* limit = find("limit"))
        m_context.number(*limit, at("limit"), 1, maxGalleryLimit, true);
    if (const JSONValue* height = find("height"))
        m_context.oneOf(*height, Catalogue::sizes(), at("height"));
    if (const JSONValue* preview = find("preview"))
        m_context.boolean(*preview, at("preview"));
    m_images.checkPictureClick(site.part, site.path, QStringLiteral("item"));
}

void MediaPartChecker::checkAvatar(const PartChecker::Site& site)
{
    const auto at = [&](const char* key) { return joinPath(site.path, QString::fromLatin1(key)); };
    const auto find = [&](const char* key) { return site.part.find(QString::fromLatin1(key)); };
    const JSONValue picture = site.part.value(site.kind);

    if (!picture.isNull())
        m_images.checkImageSource(picture, joinPath(site.path, site.kind), site.context);
    if (const JSONValue* name = find("name"))
        m_texts.checkTextOrBinding(*name, at("name"), site.context);
    else if (picture.isNull())
        m_context.error(at("name"), QStringLiteral("missing_key"),
                        QStringLiteral("An avatar with no image needs 'name': its initials are what it shows, e.g. "
                                       "\"name\": \"$item.name\""));
    if (const JSONValue* size = find("size"))
        m_texts.oneOfOrBinding(*size, Catalogue::sizes(), at("size"), site.context);
    if (const JSONValue* hue = find("hue"))
        m_texts.oneOfOrBinding(*hue, Catalogue::hues(), at("hue"), site.context);
    if (const JSONValue* status = find("status"))
        m_texts.oneOfOrBinding(*status, Catalogue::tones(), at("status"), site.context);
}

void MediaPartChecker::checkMessage(const PartChecker::Site& site)
{
    const JSONObject& part = site.part;
    const auto at = [&](const char* key) { return joinPath(site.path, QString::fromLatin1(key)); };
    const auto find = [&](const char* key) { return part.find(QString::fromLatin1(key)); };
    const JSONValue text = part.value(site.kind);
    const JSONValue* media = find("media");

    // A message may be a picture alone.
    if (!(text.isNull() && media && !media->isNull()))
        m_texts.checkTextOrBinding(text, joinPath(site.path, site.kind), site.context);
    m_context.hasMessage = true;
    if (const JSONValue* from = find("from"))
        m_texts.oneOfOrBinding(*from, Catalogue::messageSenders(), at("from"), site.context);
    if (const JSONValue* name = find("name"))
        m_texts.checkTextOrBinding(*name, at("name"), site.context);
    for (const char* key : {"avatar", "media"}) {
        const JSONValue* picture = find(key);
        if (picture && !picture->isNull())
            m_images.checkImageSource(*picture, at(key), site.context);
    }
    if (const JSONValue* time = find("time"))
        m_texts.checkTextOrBinding(*time, at("time"), site.context);
    if (const JSONValue* status = find("status"))
        m_texts.checkTextOrBinding(*status, at("status"), site.context);
    if (const JSONValue* tone = find("tone"))
        m_texts.oneOfOrBinding(*tone, Catalogue::tones(), at("tone"), site.context);
    if (const JSONValue* markdown = find("markdown")) {
        if (!markdown->isBool())
            m_context.wrongType(at("markdown"), QStringLiteral("true or false"), *markdown);
        else if (markdown->boolValue() == true)
            m_context.hasMessage = true;
    }
    const JSONValue* style = find("style");
    if (style)
        m_context.oneOf(*style, Catalogue::messageStyles(), at("style"));
    if (const JSONValue* title = find("title"))
        m_texts.checkTextOrBinding(*title, at("title"), site.context);
    if (const JSONValue* lines = find("lines"))
        m_context.number(*lines, at("lines"), 1, maxMessageLines, true);
    if (const JSONValue* hue = find("hue"))
        m_texts.oneOfOrBinding(*hue, Catalogue::hues(), at("hue"), site.context);

    const JSONValue* on = find("on");
    const JSONValue* args = find("args");
    if (style && style->stringValue() == QStringLiteral("note")) {
        if (!on) {
            if (args)
                m_context.error(at("args"), QStringLiteral("not_for_this_kind"),
                                QStringLiteral("'args' goes with the note's 'on': the action a click on it runs"));
        } else if (m_context.showUI) {
            m_context.error(at("on"), QStringLiteral("not_in_show_ui"),
                            QStringLiteral("show_ui cards have no actions"));
        } else {
            JSONObject click;
            click.insert(QStringLiteral("on"), *on);
            if (args)
                click.insert(QStringLiteral("args"), *args);
            m_buttons.checkButton(click, site.path, site.context);
        }
        return;
    }
    for (const char* key : {"title", "hue", "on", "args"}) {
        if (find(key))
            m_context.error(at(key), QStringLiteral("not_for_this_kind"),
                            u'\'' + QString::fromLatin1(key)
                                + QStringLiteral("' is for a note: add \"style\": \"note\""));
    }
}

void MediaPartChecker::checkPlayer(const PartChecker::Site& site)
{
    const auto at = [&](const char* key) { return joinPath(site.path, QString::fromLatin1(key)); };
    const JSONValue source = site.part.value(site.kind);
    const QString mainPath = joinPath(site.path, site.kind);
    const bool camera = isCamera(source);

    m_texts.checkTextOrBinding(source, mainPath, site.context);
    if (const JSONValue* height = site.part.find(QStringLiteral("height")))
        m_context.oneOf(*height, Catalogue::sizes(), at("height"));
    if (camera && !m_context.showUI)
        m_context.need(PermissionNeed::exact(Permission(Permission::Kind::Camera)), mainPath);
    if (const JSONValue* shape = site.part.find(QStringLiteral("shape"))) {
        if (camera)
            m_context.oneOf(*shape, Catalogue::imageShapes(), at("shape"));
        else
            m_context.error(at("shape"), QStringLiteral("camera_only"),
                            QStringLiteral("shape is for a live camera player (\"player\": \"camera\"); a file plays "
                                           "in a rounded rectangle. Remove shape here"));
    }
}
} // namespace merrowby
