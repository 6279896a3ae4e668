// Making bundles: the export of an installed app's files with their manifest, refused while a
// text holds something that looks like a secret key, the single-JSON form, and the ids and
// names of copies installed beside an app of the same id.

#include "core/catalogue/Catalogue.h"
#include "core/platform/Platforms.h"
#include "core/store/AppFiles.h"
#include "core/store/Bundles.h"
#include "core/text/Unicode.h"

#include <QStringConverter>

#include <algorithm>

namespace merrowby {

namespace {

// More letters or digits than this right after a prefix make it look like a real key.
constexpr qsizetype mostCharactersOfNoSecret = 7;
// Ids and names of copies.
constexpr qsizetype longestCopyID = 40;
constexpr qsizetype longestCopyName = 40;
constexpr qsizetype longestSlug = 20;
constexpr qsizetype longestBaseID = 30;
constexpr qsizetype longestLabelInName = 30;

qsizetype lettersOrDigitsAt(const QString& text, qsizetype start)
{
    qsizetype count = 0;
    for (qsizetype at = start; at < text.size();) {
        const char32_t c = Unicode::codePointAt(text, at);
        if (!Unicode::isAlphabetic(c) && !Unicode::hasNumericType(c))
            break;
        ++count;
        at += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    return count;
}

std::optional<QString> utf8Text(const QByteArray& bytes)
{
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString withoutTrailingDashes(QString text)
{
    while (text.endsWith(u'-'))
        text.chop(1);
    return text;
}

} // namespace

std::optional<QString> Bundles::secret(const QString& text)
{
    // The validator refuses apps by the same prefixes.
    for (const QString& prefix : Catalogue::secretPrefixes()) {
        for (qsizetype at = text.indexOf(prefix); at >= 0; at = text.indexOf(prefix, at + 1))
            if (lettersOrDigitsAt(text, at + prefix.size()) > mostCharactersOfNoSecret)
                return prefix;
    }
    return std::nullopt;
}

Result<Bundles::Files> Bundles::exportApp(const QByteArray& app, const Files& files,
                                          const std::optional<QByteArray>& icon, const std::optional<QString>& readme,
                                          const QDateTime& now)
{
    JSONParseError error;
    const auto document = JSONValue::parse(app, &error);
    if (!document)
        return failed(error.message);
    Files bundle{{QStringLiteral("app.json"), app}};
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (it.key() != u"icon.png" && !AppFiles::pathProblem(it.key()))
            bundle.insert(it.key(), it.value());
    if (icon)
        bundle.insert(QStringLiteral("icon.png"), *icon);
    if (readme)
        bundle.insert(QStringLiteral("README.md"), readme->toUtf8());
    for (auto it = bundle.cbegin(); it != bundle.cend(); ++it) {
        const auto text = utf8Text(it.value());
        if (!text)
            continue;
        if (const auto prefix = secret(*text))
            return failed(it.key() + QStringLiteral(" contains something that looks like a secret ('") + *prefix
                          + QStringLiteral("\u2026'), so the app can't be exported. Move it to a Connection first"));
    }
    JSONObject hashes;
    for (auto it = bundle.cbegin(); it != bundle.cend(); ++it)
        hashes.insert(it.key(), AppFiles::sha256(it.value()));
    JSONArray connections;
    for (const QString& name : Connections::used(*document, std::nullopt))
        connections.push_back(name);
    auto copied = [&](const char* key) {
        const JSONValue* member = document->member(QString::fromLatin1(key));
        return member ? *member : JSONValue();
    };
    const JSONValue manifest{
        {QStringLiteral("format"), format},
        {QStringLiteral("app_id"), copied("app")},
        {QStringLiteral("name"), copied("name")},
        {QStringLiteral("version"), copied("version")},
        {QStringLiteral("schema"), copied("schema")},
        {QStringLiteral("exported_at"), double(now.toSecsSinceEpoch())},
        {QStringLiteral("from"), "export"},
        {QStringLiteral("connections"), connections},
        {QStringLiteral("files"), hashes},
    };
    bundle.insert(QStringLiteral("manifest.json"), manifest.encoded(true));
    return bundle;
}

Result<QByteArray> Bundles::json(const Files& files)
{
    const auto app =
        files.contains(QStringLiteral("app.json")) ? JSONValue::parse(files[QStringLiteral("app.json")]) : std::nullopt;
    if (!app)
        return failed(QStringLiteral("The bundle has no app.json"));
    JSONObject carried;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString& path = it.key();
        if (path == u"app.json" || path == u"manifest.json" || path == u"README.md")
            continue;
        if (path.startsWith(QStringLiteral("scripts/")))
            carried.insert(path, QString::fromUtf8(it.value()));
        else
            carried.insert(path, JSONValue{{QStringLiteral("base64"), QString::fromLatin1(it.value().toBase64())}});
    }
    JSONObject bundle{
        {QStringLiteral("quillet"), format}, {QStringLiteral("app"), *app}, {QStringLiteral("files"), carried}};
    if (files.contains(QStringLiteral("manifest.json")))
        if (const auto manifest = JSONValue::parse(files[QStringLiteral("manifest.json")]))
            bundle.insert(QStringLiteral("manifest"), *manifest);
    return JSONValue(bundle).encoded(true);
}

QString Bundles::slug(const QString& text)
{
    // Diacritics folded away: decomposed, then the combining marks dropped.
    const QString decomposed = text.toLower().normalized(QString::NormalizationForm_D);
    QString slug;
    for (const QChar c : decomposed) {
        if (slug.size() >= longestSlug)
            break;
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            slug.append(c);
        else if (!slug.isEmpty() && !slug.endsWith(u'-'))
            slug.append(u'-');
    }
    return withoutTrailingDashes(slug);
}

QString Bundles::baseID(const QString& id)
{
    return withoutTrailingDashes(id.left(longestBaseID));
}

QString Bundles::freeID(const QString& id, const QSet<QString>& taken)
{
    const QString base = baseID(id);
    for (qint64 n = 2;; ++n) {
        QString candidate = base + u'-' + QString::number(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

JSONValue Bundles::copy(const JSONValue& document, const std::optional<QString>& label, const QSet<QString>& taken)
{
    const auto id = document["app"].stringValue();
    if (!document.isObject() || !id)
        return document;
    const QString labelSlug = label ? slug(*label) : QString();
    const QString base = withoutTrailingDashes(
        labelSlug.isEmpty() ? baseID(*id) : id->left(std::max<qsizetype>(3, longestCopyID - 1 - labelSlug.size())));
    const QString first =
        base + u'-' + (labelSlug.isEmpty() ? QStringLiteral("copy") : labelSlug.left(longestCopyID - 1 - base.size()));
    QString candidate = first;
    for (qint64 n = 2; taken.contains(candidate) || candidate == *id; ++n) {
        const QString number = QString::number(n);
        candidate = withoutTrailingDashes(first.left(longestCopyID - 1 - number.size())) + u'-' + number;
    }
    JSONObject members = *document.objectValue();
    members.insert(QStringLiteral("app"), candidate);
    const JSONValue* copyOf = document.member(QStringLiteral("copy_of"));
    members.insert(QStringLiteral("copy_of"), copyOf ? *copyOf : JSONValue(*id));
    if (const auto name = document["name"].stringValue()) {
        const QString labelText = labelSlug.isEmpty() ? QStringLiteral("copy") : label->trimmed();
        members.insert(
            QStringLiteral("name"),
            (*name + QStringLiteral(" (") + labelText.left(longestLabelInName) + u')').left(longestCopyName));
    }
    return JSONValue(members);
}

JSONValue Bundles::asCopy(const JSONValue& document, const JSONValue& other)
{
    if (!document.isObject())
        return document;
    JSONObject members = *document.objectValue();
    for (const char* key : {"app", "name", "copy_of"}) {
        const QString name = QString::fromLatin1(key);
        if (const JSONValue* value = other.member(name))
            members.insert(name, *value);
        else
            members.remove(name);
    }
    return JSONValue(members);
}

QStringList Bundles::copies(const QString& id, const QMap<QString, JSONValue>& documents)
{
    QStringList found;
    for (auto it = documents.cbegin(); it != documents.cend(); ++it)
        if (it.key() != id && it.value()["copy_of"].stringValue() == id)
            found.append(it.key());
    return found; // a QMap's keys ascend already
}

} // namespace merrowby
