#include "core/catalogue/Catalogue.h"
#include "core/surfaces/MenubarStatus.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckViews_p.h"
#include "core/validate/CheckWords_p.h"

#include <QRegularExpression>

#include <set>

namespace merrowby {

using CheckWords::didYouMean;
using CheckWords::joinPath;

namespace {

bool isBindingText(const JSONValue& value)
{
    const std::optional<QString> text = value.stringValue();
    return text && text->startsWith(u'$');
}

} // namespace

ViewChecker::ViewChecker(CheckContext& context) : m_context(context), m_texts(context) {}

void ViewChecker::checkOpenedCard(const QString& card, const QString& path, const QString& paramsHint)
{
    const Declarations& declared = m_context.declared;
    if (!declared.cardIDs.contains(card)) {
        m_context.error(path, QStringLiteral("unknown_card"),
                        QStringLiteral("Card '") + card + QStringLiteral("' doesn't exist.")
                            + didYouMean(card, declared.cardIDs),
                        declared.cardIDs);
    } else if (declared.cardParams.contains(card)) {
        m_context.error(path, QStringLiteral("card_needs_params"),
                        QStringLiteral("Card '") + card
                            + QStringLiteral("' has \"params\", so it only opens from an open_card step") + paramsHint);
    }
}

void ViewChecker::checkViews(const JSONValue& views)
{
    const JSONObject* members = m_context.object(views, QStringLiteral("views"), QStringLiteral("an object"));
    if (!members)
        return;
    m_context.unknownKeys(*members, Catalogue::viewTypes(), QStringLiteral("views"), QStringLiteral("views"));
    if (members->size() == 0)
        m_context.error(QStringLiteral("views"), QStringLiteral("no_views"),
                        QStringLiteral("Add \"menubar\", \"floating\", \"phone\" and/or \"notch\", or leave out "
                                       "\"views\" to get a menubar view of the first card"),
                        Catalogue::viewTypes());

    const BindingContext plain;
    for (const QString& type : Catalogue::viewTypes()) {
        const JSONValue* viewValue = members->find(type);
        if (!viewValue)
            continue;
        const QString path = joinPath(QStringLiteral("views"), type);
        const JSONObject* view = m_context.object(*viewValue, path, QStringLiteral("an object"));
        if (!view)
            continue;
        const QStringList allowed = Catalogue::viewKeys().value(type);
        m_context.unknownKeys(*view, allowed, path, QStringLiteral("the ") + type + QStringLiteral(" view"));
        const auto at = [&](const char* key) { return joinPath(path, QString::fromLatin1(key)); };
        const auto member = [&](const char* key) { return view->find(QString::fromLatin1(key)); };
        const bool hasLabel = view->contains(QStringLiteral("label"));

        if (const JSONValue* card = member("card")) {
            if (const std::optional<QString> id = card->stringValue())
                checkOpenedCard(*id, at("card"), QStringLiteral(" that gives them. Show a card without params here"));
            else
                m_context.wrongType(at("card"), QStringLiteral("text"), *card);
        }
        if (const JSONValue* tabs = member("tabs"); tabs && allowed.contains(QStringLiteral("tabs")))
            checkAppTabs(*tabs, at("tabs"), view->contains(QStringLiteral("card")));
        if (const JSONValue* icon = member("icon"))
            m_context.text(*icon, at("icon"), maxViewIconLength);
        if (const JSONValue* label = member("label"))
            m_texts.checkTextOrBinding(*label, at("label"), plain);
        if (const JSONValue* tone = member("label_tone"))
            m_texts.oneOfOrBinding(*tone, Catalogue::tones(), at("label_tone"), plain);
        if (const JSONValue* icon = member("label_icon")) {
            m_texts.checkSymbol(*icon, at("label_icon"), plain);
            if (!hasLabel)
                m_context.warning(at("label_icon"), QStringLiteral("icon_without_label"),
                                  QStringLiteral("\"label_icon\" is the status's icon, but this menubar view has no "
                                                 "\"label\", so there's no status to show it. Add a short \"label\" "
                                                 "or remove \"label_icon\"."));
        }
        const JSONValue* fill = member("label_fill");
        if (fill) {
            m_texts.oneOfOrBinding(*fill, Catalogue::labelFills(), at("label_fill"), plain);
            if (!hasLabel)
                m_context.warning(at("label_fill"), QStringLiteral("fill_without_label"),
                                  QStringLiteral("\"label_fill\" colours the status, but this menubar view has no "
                                                 "\"label\". Add a short \"label\" or remove \"label_fill\"."));
        }
        if (const JSONValue* text = member("label_text")) {
            m_texts.oneOfOrBinding(*text, Catalogue::labelTexts(), at("label_text"), plain);
            if (!fill) {
                m_context.warning(at("label_text"), QStringLiteral("text_without_fill"),
                                  QStringLiteral("\"label_text\" is the status's text colour on its \"label_fill\", "
                                                 "and there's no fill. Add \"label_fill\" (e.g. \"blue\") or remove "
                                                 "\"label_text\"."));
            } else if (fill->isString() && text->isString() && !isBindingText(*fill) && !isBindingText(*text)) {
                const QString fillName = *fill->stringValue();
                const QString textName = *text->stringValue();
                if (MenubarStatus::hardToRead(fillName, textName))
                    m_context.warning(at("label_text"), QStringLiteral("hard_to_read"),
                                      u'\'' + textName + QStringLiteral("' text is hard to read on a '") + fillName
                                          + QStringLiteral("' fill, so it shows as ")
                                          + MenubarStatus::autoText(fillName)
                                          + QStringLiteral(" instead. Use \"auto\" or another colour."));
            }
        }
        if (const JSONValue* chrome = member("chrome"))
            m_context.oneOf(*chrome, Catalogue::chromes(), at("chrome"));
        if (const JSONValue* pin = member("pin"))
            m_context.boolean(*pin, at("pin"));
        if (const JSONValue* width = member("width"))
            m_context.oneOf(*width, Catalogue::widths(), at("width"));
        if (const JSONValue* inMenu = member("in_menu")) {
            m_context.oneOf(*inMenu, Catalogue::inMenu(), at("in_menu"));
            if (inMenu->stringValue() == QStringLiteral("row") && !hasLabel)
                m_context.warning(at("in_menu"), QStringLiteral("row_without_label"),
                                  QStringLiteral("A \"row\" shows the app's icon, name and status, but this menubar "
                                                 "view has no \"label\", so the row shows only the name. Add a short "
                                                 "\"label\" (e.g. \"{$count} open\") or use \"card\"."));
        }
    }
}

void ViewChecker::checkAppTabs(const JSONValue& tabs, const QString& path, bool hasCard)
{
    if (hasCard)
        m_context.error(path, QStringLiteral("conflict"),
                        QStringLiteral("A view has 'card' or 'tabs', not both: with tabs the first tab is the card "
                                       "it opens on"));
    const JSONArray* elements = m_context.array(
        tabs, path,
        QStringLiteral("a list like [{ \"card\": \"today\", \"label\": \"Today\", \"icon\": \"sun.max\" }, { "
                       "\"card\": \"log\", \"label\": \"Log\" }]"));
    if (!elements)
        return;
    const qsizetype count = qsizetype(elements->size());
    if (count < minAppTabs || count > Catalogue::maxAppTabs) {
        m_context.error(path, QStringLiteral("out_of_range"),
                        QStringLiteral("App tabs are %1 to %2 cards, not %3")
                            .arg(minAppTabs)
                            .arg(Catalogue::maxAppTabs)
                            .arg(count));
        if (count == 0)
            return;
    }
    std::set<QString> seen;
    for (qsizetype i = 0; i < count; ++i) {
        const QString tabPath = path + QStringLiteral("[%1]").arg(i);
        const JSONObject* tab = m_context.object(
            (*elements)[size_t(i)], tabPath,
            QStringLiteral("a tab like { \"card\": \"today\", \"label\": \"Today\", \"icon\": \"sun.max\" }"));
        if (!tab)
            continue;
        m_context.unknownKeys(*tab, Catalogue::appTabKeys(), tabPath, QStringLiteral("an app tab"));
        m_context.requireKeys(*tab, {QStringLiteral("card"), QStringLiteral("label")}, tabPath,
                              QStringLiteral("an app tab"));
        if (const JSONValue* label = tab->find(QStringLiteral("label")))
            m_context.text(*label, joinPath(tabPath, QStringLiteral("label")), maxTabLabelLength);
        if (const JSONValue* icon = tab->find(QStringLiteral("icon")))
            m_context.text(*icon, joinPath(tabPath, QStringLiteral("icon")), maxViewIconLength);
        if (const JSONValue* card = tab->find(QStringLiteral("card"))) {
            const QString cardPath = joinPath(tabPath, QStringLiteral("card"));
            const std::optional<QString> id = m_context.text(*card, cardPath);
            if (!id)
                continue;
            checkOpenedCard(*id, cardPath, QStringLiteral(". A tab shows a card without params"));
            if (!seen.insert(*id).second)
                m_context.error(cardPath, QStringLiteral("duplicate_id"),
                                QStringLiteral("Card '") + *id + QStringLiteral("' is in two tabs"));
        }
    }
}

void ViewChecker::checkStyle(const JSONValue& style)
{
    const JSONObject* members = m_context.object(style, QStringLiteral("style"), QStringLiteral("an object"));
    if (!members)
        return;
    m_context.unknownKeys(*members, {QStringLiteral("accent"), QStringLiteral("density")}, QStringLiteral("style"),
                          QStringLiteral("style"));
    if (const JSONValue* accent = members->find(QStringLiteral("accent"))) {
        static const QRegularExpression colour(QStringLiteral("\\A#[0-9a-fA-F]{6}\\z"));
        const QString path = QStringLiteral("style.accent");
        if (const std::optional<QString> text = m_context.text(*accent, path); text && !colour.match(*text).hasMatch())
            m_context.error(path, QStringLiteral("invalid_value"),
                            QStringLiteral("'accent' is a hex colour like \"#2f6fed\""));
    }
    if (const JSONValue* density = members->find(QStringLiteral("density")))
        m_context.oneOf(*density, Catalogue::densities(), QStringLiteral("style.density"));
}
} // namespace merrowby
