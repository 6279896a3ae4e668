#include "core/services/IntelligenceService.h"

#include "core/async/ActionErrors.h"
#include "core/services/SpeechToText.h"
#include "core/text/SpacesAndTabs.h"

#include <QLocale>
#include <QMutexLocker>
#include <QRegularExpression>
#include <unicode/locid.h>

namespace merrowby {

namespace OnDeviceAI {

Request request(const JSONValue& value, const QString& app)
{
    const JSONValue* member = value.isObject() ? value.member(QStringLiteral("prompt")) : nullptr;
    const QString prompt =
        (value.isObject() ? (member ? member->plainText() : QString()) : value.plainText()).trimmed();
    if (prompt.isEmpty())
        throw ActionFailure(QStringLiteral("ai.generate's prompt is empty"));
    if (const qsizetype bytes = prompt.toUtf8().size(); bytes > maxPrompt)
        throw ActionFailure(QStringLiteral("ai.generate's prompt is %1 bytes; the most is %2. Send less text, like the "
                                           "first part")
                                .arg(bytes)
                                .arg(maxPrompt));
    Request made{app, prompt, std::nullopt};
    const JSONValue* shape = value.isObject() ? value.member(QStringLiteral("shape")) : nullptr;
    if (shape && !shape->isNull()) {
        std::variant<AIShape, AIShape::Problem> parsed = AIShape::parse(*shape);
        if (const AIShape::Problem* problem = std::get_if<AIShape::Problem>(&parsed))
            throw ActionFailure(QStringLiteral("ai.generate's shape")
                                + (problem->path.isEmpty() ? QString() : QStringLiteral(" at ") + problem->path)
                                + QStringLiteral(": ") + problem->message);
        made.shape = std::get<AIShape>(std::move(parsed));
    }
    return made;
}

Running& Running::shared()
{
    static Running* instance = new Running;
    return *instance;
}

bool Running::add(const QString& app)
{
    const QMutexLocker locked(&m_lock);
    if (m_apps.contains(app))
        return false;
    m_apps.insert(app);
    return true;
}

void Running::remove(const QString& app)
{
    const QMutexLocker locked(&m_lock);
    m_apps.remove(app);
}

bool Running::contains(const QString& app) const
{
    const QMutexLocker locked(&m_lock);
    return m_apps.contains(app);
}

} // namespace OnDeviceAI

namespace Translate {

namespace {

// Spaces and tabs only: a line break stays and makes the code wrong.
QString optionText(const std::optional<JSONValue>& value)
{
    return Unicode::trimmedOfSpacesAndTabs(value ? value->plainText() : QString());
}

// The locale a code names; none when the system knows no such language.
std::optional<QLocale> localeOf(const QString& code)
{
    QLocale locale(code);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return std::nullopt;
    return locale;
}

// The region a code names itself ("BR" of "pt-BR", "419" of "es-419"); empty when it names none.
QString regionOf(const QString& code)
{
    static const QRegularExpression region(QStringLiteral("[-_]([A-Za-z]{2}|[0-9]{3})(?=[-_]|$)"));
    const QRegularExpressionMatch match = region.match(code);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Whether the locale holds the region its code names: a region the system doesn't know is
// replaced by the language's usual one.
bool holdsRegion(const QLocale& locale, const QString& code)
{
    const QString region = regionOf(code);
    return region.isEmpty() || QLocale::territoryToCode(locale.territory()).compare(region, Qt::CaseInsensitive) == 0;
}

} // namespace

Request request(const JSONValue& text, const std::optional<JSONValue>& from, const std::optional<JSONValue>& to)
{
    Request made;
    made.text = text.plainText();
    if (const qsizetype bytes = made.text.toUtf8().size(); bytes > maxText)
        throw ActionFailure(QStringLiteral("translate's text is %1 bytes; the most is %2").arg(bytes).arg(maxText));
    made.to = optionText(to);
    if (!SpeechToText::isLanguage(made.to))
        throw ActionFailure(QStringLiteral("translate's 'to' is a language code like \"fr\" or \"pt-BR\", not '")
                            + made.to + u'\'');
    QString source = optionText(from);
    // Only the word in lower case asks for recognition.
    if (source == u"auto")
        source.clear();
    if (!source.isEmpty() && !SpeechToText::isLanguage(source))
        throw ActionFailure(QStringLiteral("translate's 'from' is \"auto\" or a language code like \"en\", not '")
                            + source + u'\'');
    if (!source.isEmpty())
        made.from = source;
    return made;
}

QString languageName(const QString& code)
{
    // ICU reads language tags with hyphens; "zh_Hant_TW" is the same tag.
    QByteArray tag = code.toUtf8();
    tag.replace('_', '-');
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(tag.constData(), status);
    if (U_FAILURE(status) || locale.isBogus() || !*locale.getLanguage())
        return code;
    icu::UnicodeString name;
    locale.getDisplayName(icu::Locale::getEnglish(), name);
    if (name.isEmpty())
        return code;
    return QString(reinterpret_cast<const QChar*>(name.getBuffer()), name.length());
}

bool sameLanguage(const QString& one, const QString& other)
{
    const std::optional<QLocale> first = localeOf(one);
    const std::optional<QLocale> second = localeOf(other);
    if (!first || !second || !holdsRegion(*first, one) || !holdsRegion(*second, other)) {
        // Codes the system doesn't know wholly are the same only as written.
        QString left = one.toLower();
        QString right = other.toLower();
        return left.replace(u'_', u'-') == right.replace(u'_', u'-');
    }
    // The shortest tags: the likely region and script left out.
    return first->bcp47Name() == second->bcp47Name();
}

} // namespace Translate

QCoro::Task<JSONValue> IntelligenceService::generate(OnDeviceAI::Request request, CancelToken cancel)
{
    const QString app = request.app;
    if (!OnDeviceAI::Running::shared().add(app))
        throw ActionFailure(
            QStringLiteral("ai.generate is already running here: wait for it to finish (show $running.<action>)"));
    // However the generation ends, the app may generate again.
    struct Release {
        QString app;
        ~Release() { OnDeviceAI::Running::shared().remove(app); }
    } const release{app};

    const std::optional<AIShape> shape = request.shape;
    QString answer;
    try {
        // Named, not a temporary in the awaited expression: GCC 12 destroys those twice.
        QCoro::Task<QString> responding = respond(std::move(request), cancel);
        answer = co_await std::move(responding);
    } catch (const ActionFailure&) {
        // The engine's own sentence, such as that no model is here, stands even in a stopped run.
        throw;
    } catch (const TaskCancelled&) {
        throw ActionFailure(QStringLiteral("ai.generate was stopped"));
    } catch (const std::exception& other) {
        if (cancel.isCancelled())
            throw ActionFailure(QStringLiteral("ai.generate was stopped"));
        throw ActionFailure(QStringLiteral("ai.generate failed: ") + QString::fromUtf8(other.what()));
    }
    if (cancel.isCancelled())
        throw ActionFailure(QStringLiteral("ai.generate was stopped"));
    if (!shape)
        co_return JSONValue(answer);
    const std::optional<JSONValue> parsed = JSONValue::parse(answer.toUtf8());
    if (!parsed)
        throw ActionFailure(QStringLiteral(
            "ai.generate: the model's answer wasn't in the shape. Try again, or make the shape simpler"));
    co_return shape->fit(*parsed);
}

QCoro::Task<QString> IntelligenceService::respond(OnDeviceAI::Request, CancelToken)
{
    // No on-device model on this system, for any reason the system could name.
    throw ActionFailure(QStringLiteral("ai_unavailable: the local model isn't available"));
    co_return QString();
}

QCoro::Task<QString> IntelligenceService::translate(Translate::Request request, CancelToken cancel)
{
    // A blank text needs no translator.
    if (request.text.trimmed().isEmpty())
        co_return QString();
    const std::optional<QString> source = request.from ? request.from : recognise(request.text);
    if (!source)
        throw ActionFailure(
            QStringLiteral("translate couldn't tell which language the text is in: give 'from', like \"en\""));
    if (Translate::sameLanguage(*source, request.to))
        co_return request.text;
    const Translate::Availability pair = availability(*source, request.to);
    switch (pair.status) {
    case Translate::Availability::Status::Installed: {
        // Named, not a temporary in the awaited expression: GCC 12 destroys those twice.
        QCoro::Task<QString> translating = translateWith(pair.mode, std::move(request.text), std::move(cancel));
        co_return co_await std::move(translating);
    }
    case Translate::Availability::Status::Supported:
        throw ActionFailure(QStringLiteral("translate_unavailable: install ") + Translate::languageName(*source)
                            + QStringLiteral(" and ") + Translate::languageName(request.to)
                            + QStringLiteral(" for translation first: the Debian package ") + pair.package);
    case Translate::Availability::Status::Unsupported:
        break;
    }
    throw ActionFailure(QStringLiteral("translate_unavailable: this computer can't translate ")
                        + Translate::languageName(*source) + QStringLiteral(" to ")
                        + Translate::languageName(request.to));
}

std::optional<QString> IntelligenceService::recognise(const QString&)
{
    return std::nullopt;
}

Translate::Availability IntelligenceService::availability(const QString&, const QString&)
{
    return {};
}

QCoro::Task<QString> IntelligenceService::translateWith(QString mode, QString, CancelToken)
{
    // Never named by the base's availability.
    throw ActionFailure(QStringLiteral("translate_unavailable: no translator for ") + mode);
    co_return QString();
}

} // namespace merrowby
