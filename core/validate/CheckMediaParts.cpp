// Image, gallery, avatar, message and player parts.

#include "core/catalogue/Catalogue.h"
#include "core/platform/LiveCamera.h"
#include "core/validate/CheckMediaParts_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::MemberPath;

using CheckWords::joinPath;

namespace {

// Checks the parts that show pictures and media, one method per kind, each taking the part, its
// path and its binding context from a site. The kind's own value is checked through the image or
// text checker, then the optional keys one by one, so a single part can gather several findings.
// The checkers all work on the same context, which also collects facts about the whole card: that
// it has a message, a bound image or a need for the camera. Most checks stand alone, but a
// message's style decides which of its keys are allowed, and a player's source decides whether
// shape is.
constexpr double maxGalleryLimit = 100;
constexpr double maxMessageLines = 40;

// Works on a copy, so the caller's context keeps its own inTemplate. A gallery needs both: its
// list of pictures belongs to the surrounding context, while thumb and selected are read for each
// row.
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

// Only text can name a camera, and the name itself is dropped here. Both "camera" and
// "camera:desk" count, whichever camera is meant.
bool MediaPartChecker::isCamera(const JSONValue& value)
{
    const std::optional<QString> text = value.stringValue();
    return text && LiveCamera::name(*text).has_value();
}

// The size, fit and shape words go through oneOf, which gets no binding context, so they are
// written out in the card. alt goes through the text checker instead and may be bound.
void MediaPartChecker::checkImage(const PartChecker::Site& site)
{
    const auto at = [&](QStringView key) { return MemberPath(site.path, key); };
    // Looked up without copying the key.
    const auto find = [&](QStringView key) { return site.part.find(QString::fromRawData(key.data(), key.size())); };

    m_images.checkImageSource(site.part.value(site.kind), MemberPath(site.path, site.kind), site.context);
    if (const JSONValue* height = find(u"height"))
        m_context.oneOf(*height, Catalogue::sizes(), at(u"height"));
    if (const JSONValue* width = find(u"width"))
        m_context.oneOf(*width, Catalogue::sizes(), at(u"width"));
    if (const JSONValue* fit = find(u"fit"))
        m_context.oneOf(*fit, Catalogue::imageFits(), at(u"fit"));
    if (const JSONValue* shape = find(u"shape"))
        m_context.oneOf(*shape, Catalogue::imageShapes(), at(u"shape"));
    if (const JSONValue* alt = find(u"alt"))
        m_texts.checkTextOrBinding(*alt, at(u"alt"), site.context);
    if (const JSONValue* preview = find(u"preview"))
        m_context.boolean(*preview, at(u"preview"));
    m_images.checkPictureClick(site.part, site.path, QStringLiteral("image"));
}

void MediaPartChecker::checkGallery(const PartChecker::Site& site)
{
    const auto at = [&](QStringView key) { return MemberPath(site.path, key); };
    // Looked up without copying the key.
    const auto find = [&](QStringView key) { return site.part.find(QString::fromRawData(key.data(), key.size())); };
    const JSONValue pictures = site.part.value(site.kind);
    const MemberPath mainPath(site.path, site.kind);
    const BindingContext rows = withRows(site.context);

    // Uses the outer context, not rows, because the list is read once, before there is a row to
    // bind to.
    m_values.checkListValue(pictures, mainPath, site.context);
    if (const JSONArray* list = pictures.arrayValue()) {
        // Each picture is reported at the gallery's own value.
        for (const JSONValue& picture : *list)
            m_images.checkImageSource(picture, mainPath, site.context);
    } else {
        // Anything but a written-out list lands here, as the pictures themselves can't be looked
        // at one by one.
        m_context.hasBoundImage = true;
    }
    // Checked in the row context, so a binding to the row's item is judged as one inside a
    // template.
    if (const JSONValue* thumb = find(u"thumb")) {
        m_texts.checkTextOrBinding(*thumb, at(u"thumb"), rows);
        m_images.checkImageSource(*thumb, at(u"thumb"), rows);
    }
    if (const JSONValue* selected = find(u"selected"))
        m_images.checkSelected(*selected, at(u"selected"), rows);
    if (const JSONValue* limit = find(u"limit"))
        m_context.number(*limit, at(u"limit"), 1, maxGalleryLimit, true);
    if (const JSONValue* height = find(u"height"))
        m_context.oneOf(*height, Catalogue::sizes(), at(u"height"));
    if (const JSONValue* preview = find(u"preview"))
        m_context.boolean(*preview, at(u"preview"));
    // The last argument differs from an image's: a gallery click is about an item, where an image
    // click is about the image.
    m_images.checkPictureClick(site.part, site.path, QStringLiteral("item"));
}

// An avatar shows a picture or, failing that, initials, so at least one source has to be there.
// With "avatar": null and no name, the finding is a missing_key at name; with a picture, name may
// be left out. Unlike an image's height and width, size here may be a binding, as may hue and
// status.
void MediaPartChecker::checkAvatar(const PartChecker::Site& site)
{
    const auto at = [&](QStringView key) { return MemberPath(site.path, key); };
    // Looked up without copying the key.
    const auto find = [&](QStringView key) { return site.part.find(QString::fromRawData(key.data(), key.size())); };
    const JSONValue picture = site.part.value(site.kind);

    if (!picture.isNull())
        m_images.checkImageSource(picture, MemberPath(site.path, site.kind), site.context);
    if (const JSONValue* name = find(u"name"))
        m_texts.checkTextOrBinding(*name, at(u"name"), site.context);
    else if (picture.isNull())
        m_context.error(at(u"name"), QStringLiteral("missing_key"),
                        QStringLiteral("An avatar with no image needs 'name': its initials are what it shows, e.g. "
                                       "\"name\": \"$item.name\""));
    if (const JSONValue* size = find(u"size"))
        m_texts.oneOfOrBinding(*size, Catalogue::sizes(), at(u"size"), site.context);
    if (const JSONValue* hue = find(u"hue"))
        m_texts.oneOfOrBinding(*hue, Catalogue::hues(), at(u"hue"), site.context);
    if (const JSONValue* status = find(u"status"))
        m_texts.oneOfOrBinding(*status, Catalogue::tones(), at(u"status"), site.context);
}

// Checks the keys shared by bubbles and notes first, then splits on style for the keys that only a
// note may have. The split has to stay last, because the note branch returns.
void MediaPartChecker::checkMessage(const PartChecker::Site& site)
{
    const JSONObject& part = site.part;
    const auto at = [&](QStringView key) { return MemberPath(site.path, key); };
    // Looked up without copying the key.
    const auto find = [&](QStringView key) { return part.find(QString::fromRawData(key.data(), key.size())); };
    const JSONValue text = part.value(site.kind);
    // The pointer tells a missing media from one that is present but null; neither can stand in
    // for the text. So null text with "media": "$photo" skips the text check, while null text with
    // null media still goes through it. Text that is not null is checked whether or not there is
    // media.
    const JSONValue* media = find(u"media");

    // A message may be a picture alone.
    if (!(text.isNull() && media && !media->isNull()))
        m_texts.checkTextOrBinding(text, MemberPath(site.path, site.kind), site.context);
    m_context.hasMessage = true;
    if (const JSONValue* from = find(u"from"))
        m_texts.oneOfOrBinding(*from, Catalogue::messageSenders(), at(u"from"), site.context);
    if (const JSONValue* name = find(u"name"))
        m_texts.checkTextOrBinding(*name, at(u"name"), site.context);
    // A null avatar or media is treated like a missing key, so a card can state that there is no
    // picture.
    for (QStringView key : {u"avatar", u"media"}) {
        const JSONValue* picture = find(key);
        if (picture && !picture->isNull())
            m_images.checkImageSource(*picture, at(key), site.context);
    }
    if (const JSONValue* time = find(u"time"))
        m_texts.checkTextOrBinding(*time, at(u"time"), site.context);
    if (const JSONValue* status = find(u"status"))
        m_texts.checkTextOrBinding(*status, at(u"status"), site.context);
    if (const JSONValue* tone = find(u"tone"))
        m_texts.oneOfOrBinding(*tone, Catalogue::tones(), at(u"tone"), site.context);
    if (const JSONValue* markdown = find(u"markdown")) {
        if (!markdown->isBool())
            m_context.wrongType(at(u"markdown"), QStringLiteral("true or false"), *markdown);
        else if (markdown->boolValue() == true)
            m_context.hasMessage = true;
    }
    const JSONValue* style = find(u"style");
    if (style)
        m_context.oneOf(*style, Catalogue::messageStyles(), at(u"style"));
    if (const JSONValue* title = find(u"title"))
        m_texts.checkTextOrBinding(*title, at(u"title"), site.context);
    if (const JSONValue* lines = find(u"lines"))
        m_context.number(*lines, at(u"lines"), 1, maxMessageLines, true);
    if (const JSONValue* hue = find(u"hue"))
        m_texts.oneOfOrBinding(*hue, Catalogue::hues(), at(u"hue"), site.context);

    const JSONValue* on = find(u"on");
    const JSONValue* args = find(u"args");
    // A missing style, or one other than the word note, goes on to the loop at the end of the
    // method.
    if (style && style->stringValue() == QStringLiteral("note")) {
        if (!on) {
            // args has nothing to feed without on, so it is reported alone. When both are there in
            // show_ui, the finding on on covers the pair.
            if (args)
                m_context.error(at(u"args"), QStringLiteral("not_for_this_kind"),
                                QStringLiteral("'args' goes with the note's 'on': the action a click on it runs"));
        } else if (m_context.showUI) {
            m_context.error(at(u"on"), QStringLiteral("not_in_show_ui"),
                            QStringLiteral("show_ui cards have no actions"));
        } else {
            // The click only points at the part's own values, and args stays null when the note
            // has none.
            ButtonChecker::Click click;
            click.on = on;
            click.args = args;
            m_buttons.checkClick(click, site.path, site.context);
        }
        // Without this return the loop below would report the title, hue, on and args of a proper
        // note.
        return;
    }
    // Only the presence of on and args is reported here; their contents are not checked outside a
    // note. title and hue have already had their values checked above, so a misplaced one with a
    // bad value gets two findings.
    for (QStringView key : {u"title", u"hue", u"on", u"args"}) {
        if (find(key))
            m_context.error(at(key), QStringLiteral("not_for_this_kind"),
                            u'\'' + key.toString() + QStringLiteral("' is for a note: add \"style\": \"note\""));
    }
}

// Decides once whether the source is a live camera, then uses that for both the permission and the
// shape rule.
void MediaPartChecker::checkPlayer(const PartChecker::Site& site)
{
    const auto at = [&](QStringView key) { return MemberPath(site.path, key); };
    const JSONValue source = site.part.value(site.kind);
    const MemberPath mainPath(site.path, site.kind);
    const bool camera = isCamera(source);

    m_texts.checkTextOrBinding(source, mainPath, site.context);
    if (const JSONValue* height = site.part.find(QStringLiteral("height")))
        m_context.oneOf(*height, Catalogue::sizes(), at(u"height"));
    // The need is recorded at the source's path, and is for the camera as a kind, whatever name
    // follows "camera:". A show_ui card records no such need here.
    if (camera && !m_context.showUI)
        m_context.need(PermissionNeed::exact(Permission(Permission::Kind::Camera)), mainPath);
    // With "player": "camera" the shape must be one of the image shapes. With a file such as
    // "clip.mp4" the key itself is the finding, and its value isn't looked at.
    if (const JSONValue* shape = site.part.find(QStringLiteral("shape"))) {
        if (camera)
            m_context.oneOf(*shape, Catalogue::imageShapes(), at(u"shape"));
        else
            m_context.error(at(u"shape"), QStringLiteral("camera_only"),
                            QStringLiteral("shape is for a live camera player (\"player\": \"camera\"); a file plays "
                                           "in a rounded rectangle. Remove shape here"));
    }
}
} // namespace merrowby
