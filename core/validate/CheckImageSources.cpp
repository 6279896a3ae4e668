// Picture sources, picture clicks and selected matches.

#include "core/network/RemoteImages.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckImageSources_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::MemberPath;

using CheckWords::joinPath;

namespace {

// The text a value starts with as written: all of a plain text, a template's first piece when
// that is text, nothing for a binding.
QString leadingText(const Expression& expression)
{
    // An empty result means the start isn't known as text, which the caller's prefix tests then
    // simply don't match.
    if (const QString* text = expression.literalText())
        return *text;
    if (const auto* parts = std::get_if<std::vector<TemplatePart>>(&expression.value)) {
        if (!parts->empty() && parts->front().isText())
            return *parts->front().text();
    }
    return QString();
}

} // namespace

ImageSourceChecker::ImageSourceChecker(CheckContext& context) : m_context(context), m_texts(context), m_values(context)
{}

// Parses the value through checkTextOrBinding, then sorts it by how its text starts: an https
// address is noted for the permissions check, a bound picture sets hasBoundImage, an assets/ path
// is checked as a file, and another scheme is an error. In show_ui no remote picture is accepted,
// so nothing is noted there.
void ImageSourceChecker::checkImageSource(const JSONValue& value, const CheckWords::MemberPath& path,
                                          const BindingContext& context)
{
    const Expression* expression = m_texts.checkTextOrBinding(value, path, context);
    if (!expression)
        return;
    const QString leading = Unicode::toLower(leadingText(*expression));
    if (!m_context.showUI && leading.startsWith(QStringLiteral("https://"))) {
        // The host is read from the raw text, since a template may have its first binding after
        // the host. When no host can be read, the picture counts as bound: its host is known only
        // at run time.
        const std::optional<QString> text = value.stringValue();
        if (const std::optional<QString> host = text ? RemoteImages::hostOfPrefix(*text) : std::nullopt)
            m_context.imageHosts.push_back({*host, path});
        else
            m_context.hasBoundImage = true;
        // Leaving here keeps an accepted https address away from the scheme test at the end, which
        // would report it as remote.
        return;
    }
    if (expression->kind() == Expression::Kind::Binding && !m_context.showUI)
        m_context.hasBoundImage = true;
    if (const QString* text = expression->literalText(); text && text->startsWith(QStringLiteral("assets/")))
        m_values.checkImagePath(*text, path);
    // Reached by schemes other than https, and by https itself in show_ui. A value that is all
    // binding has an empty start and doesn't match.
    if (leading.contains(QStringLiteral("://"))) {
        if (m_context.showUI)
            m_context.error(path, QStringLiteral("remote_image"),
                            QStringLiteral("show_ui cards can't load remote images (the URL could leak what's "
                                           "typed). Use a local file"));
        else
            m_context.error(path, QStringLiteral("remote_image"),
                            QStringLiteral("Images are local files, or https URLs on a host the app declares as "
                                           "net:<host>"),
                            QStringList{QStringLiteral("https://")});
    }
}

// Does nothing for a part without on_select. Otherwise the action's name is checked and `arg` is
// recorded as an arg the action gets without the document passing it.
void ImageSourceChecker::checkPictureClick(const JSONObject& part, const CheckWords::MemberPath& path,
                                           const QString& arg)
{
    const JSONValue* select = part.find(QStringLiteral("on_select"));
    if (!select)
        return;
    const MemberPath selectPath(path, u"on_select");
    if (m_context.showUI) {
        m_context.error(selectPath, QStringLiteral("not_in_show_ui"), QStringLiteral("show_ui cards have no actions"));
    } else if (const std::optional<QString> action = select->stringValue()) {
        // Recorded only for a name that passed. The args form a set per action, so an action run
        // from both an "image" and an "item" click ends up with both.
        if (m_texts.checkActionName(*action, selectPath))
            m_context.implicitArgs[*action].insert(arg);
    } else {
        m_context.wrongType(selectPath, QStringLiteral("text"), *select);
    }
    // Compared with true, so a missing 'preview' or one that isn't a boolean raises no conflict.
    if (part.value(QStringLiteral("preview")).boolValue() == true)
        m_context.error(MemberPath(path, u"preview"), QStringLiteral("conflict"),
                        QStringLiteral("A click runs 'on_select' or shows the picture larger ('preview'), not both. "
                                       "Drop one"));
}

void ImageSourceChecker::checkSelected(const JSONValue& value, const CheckWords::MemberPath& path,
                                       const BindingContext& context)
{
    // A plain true or false needs no further check; an object is taken as a match, and the rest
    // has to be a text or binding.
    if (value.isBool())
        return;
    const JSONObject* match = value.objectValue();
    if (!match) {
        m_texts.checkTextOrBinding(value, path, context);
        return;
    }
    // One list serves as both the allowed and the required keys: a match has exactly these two.
    // The loop below skips a missing one, which requireKeys has already been given to report.
    const QStringList keys{QStringLiteral("value"), QStringLiteral("is")};
    m_context.unknownKeys(*match, keys, path, QStringLiteral("a selected match"));
    m_context.requireKeys(*match, keys, path,
                          QStringLiteral("a selected match like { \"value\": \"$item.id\", \"is\": \"$picked\" }"));
    for (const QString& key : keys) {
        if (const JSONValue* member = match->find(key))
            m_texts.checkTextOrBinding(*member, MemberPath(path, key), context);
    }
}
} // namespace merrowby
