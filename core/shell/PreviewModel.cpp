#include "core/shell/PreviewModel.h"

#include "core/catalogue/Catalogue.h"
#include "core/expr/AppScope.h"
#include "core/expr/Scope.h"
#include "core/shell/ShowUIView.h"
#include "core/shell/WindowGeometry.h"
#include "core/time/TimeZones.h"
#include "core/validate/Validator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>

namespace merrowby {

namespace {

// The bytes of a file, none when it can't be opened. A regular file too large for any document
// is mapped rather than read, so a huge file costs no memory; anything else is read up to the
// limit and one byte more, so a device that never ends stops there.
struct Bytes {
    QByteArray data;
    std::unique_ptr<QFile> mapped; // holds the mapping `data` points into
};

Bytes readBytes(const QString& path)
{
    Bytes bytes;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return bytes;
    if (!file->isSequential() && file->size() > PreviewModel::readLimit) {
        if (uchar* at = file->map(0, file->size())) {
            bytes.data = QByteArray::fromRawData(reinterpret_cast<const char*>(at), qsizetype(file->size()));
            bytes.mapped = std::move(file);
            return bytes;
        }
    }
    bytes.data = file->read(PreviewModel::readLimit + 1);
    return bytes;
}

// A document too large for the validator isn't read further: it shows its finding, no cards.
JSONValue decoded(const QByteArray& data)
{
    if (data.size() > Catalogue::maxAppBytes)
        return JSONValue();
    return JSONValue::parse(data).value_or(JSONValue());
}

// The member when it is an object, else an empty one.
JSONObject objectMember(const JSONValue& value, const QString& key)
{
    const JSONValue* member = value.member(key);
    const JSONObject* object = member ? member->objectValue() : nullptr;
    return object ? *object : JSONObject();
}

QString compact(const JSONValue& value)
{
    return QString::fromUtf8(value.encoded(false));
}

} // namespace

PreviewModel::PreviewModel(QString path) : m_path(std::move(path)) {}

std::shared_ptr<PreviewModel> PreviewModel::read(const QString& path)
{
    std::shared_ptr<PreviewModel> model(new PreviewModel(path));
    const Bytes bytes = readBytes(path);
    model->m_document = decoded(bytes.data);
    const JSONValue& document = model->m_document;

    // A request carries a card and no app; anything else, even null, is an app document.
    model->m_isShowUI = !document.member(QStringLiteral("app")) && document.member(QStringLiteral("card"));
    if (model->m_isShowUI) {
        model->m_validation = Validator::checkShowUI(document);
        // Its fields answer into "ui", which starts empty whatever the request held.
        model->m_state = ShowUI::roots(document);
        return model;
    }
    model->m_validation = Validator::check(bytes.data, {});
    model->m_state = AppScope::defaults(document);

    const QFileInfo file(path);
    const QString samplePath = file.dir().filePath(QStringLiteral("samples/") + file.fileName());
    const Bytes sampleBytes = readBytes(samplePath);
    const JSONValue sample = decoded(sampleBytes.data);
    for (const JSONObject::Member& member : objectMember(sample, QStringLiteral("state")))
        model->m_state.insert(member.key, member.value);
    model->m_settings = objectMember(sample, QStringLiteral("settings"));
    model->m_meta = objectMember(sample, QStringLiteral("meta"));
    return model;
}

std::vector<PreviewModel::Card> PreviewModel::cards() const
{
    std::vector<Card> cards;
    if (m_isShowUI) {
        cards.push_back({QStringLiteral("show_ui"), m_document[QStringLiteral("card")], std::nullopt});
        return cards;
    }
    const JSONValue* list = m_document.member(QStringLiteral("cards"));
    const JSONArray* elements = list ? list->arrayValue() : nullptr;
    if (!elements)
        return cards;
    for (const JSONValue& element : *elements) {
        Card card{element[QStringLiteral("id")].stringValue().value_or(QStringLiteral("?")),
                  element[QStringLiteral("layout")], std::nullopt};
        if (const JSONValue* footer = element.member(QStringLiteral("footer")))
            card.footer = *footer;
        cards.push_back(std::move(card));
    }
    return cards;
}

CardContext PreviewModel::context(CardWidth width) const
{
    // A request's card reads its own state; an app's the roots an installed app's cards read,
    // with nothing running and no jobs.
    JSONObject roots =
        m_isShowUI ? m_state : AppScope::roots(m_document, m_state, m_settings, m_meta, {}, std::nullopt);
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    Scope scope(std::move(roots), QLocale(), TimeZones::system(), now);
    const CardContext::Style style = CardContext::style(m_document);

    // The handlers change the model; the context only reads it.
    const std::weak_ptr<PreviewModel> weak = std::const_pointer_cast<PreviewModel>(shared_from_this());
    auto onAction = [weak](const QString& action, const JSONObject& args) {
        if (const std::shared_ptr<PreviewModel> model = weak.lock())
            model->setEvent(QStringLiteral("Action '") + action + QStringLiteral("' with args ")
                            + compact(JSONValue(args)));
    };
    auto onSubmit = [weak](const QString& button) {
        const std::shared_ptr<PreviewModel> model = weak.lock();
        if (!model)
            return;
        const JSONValue* ui = model->m_state.find(QStringLiteral("ui"));
        // What the agent's panel would answer; the button's name goes in as it is.
        model->setEvent(QStringLiteral("show_ui answer: { \"status\": \"submitted\", \"button\": \"") + button
                        + QStringLiteral("\", \"values\": ") + compact(ui ? *ui : JSONValue(JSONObject()))
                        + QStringLiteral(" }"));
    };
    auto onOpenURL = [weak](const QUrl& url) {
        if (const std::shared_ptr<PreviewModel> model = weak.lock())
            model->setEvent(QStringLiteral("Open ") + url.toString(QUrl::FullyEncoded));
    };
    auto onWrite = [weak](const QString& key, const QStringList& path, const JSONValue& value) {
        if (const std::shared_ptr<PreviewModel> model = weak.lock())
            model->write(key, path, value);
    };
    return CardContext(std::move(scope), width, style.accent, style.compact, {}, std::move(onAction),
                       std::move(onSubmit), std::move(onOpenURL), std::move(onWrite));
}

void PreviewModel::setEvent(QString event)
{
    m_lastEvent = std::move(event);
    m_changed.notify();
}

void PreviewModel::write(const QString& key, const QStringList& path, const JSONValue& value)
{
    ShowUI::write(m_state, key, path, value);
    m_changed.notify();
}

} // namespace merrowby
