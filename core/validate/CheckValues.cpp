// Checks of values that many sections share: the args a caller passes to an action, values
// that must give a list or a number, and pictures the app carries under "assets/".

#include "core/validate/CheckValues_p.h"

#include "core/store/AppFiles.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckWords_p.h"

#include <algorithm>

namespace merrowby {

using CheckWords::didYouMean;
using CheckWords::joinPath;
using CheckWords::quotedList;

namespace {

// The picture types an app may carry and show, in the order messages list them.
const QStringList& pictureTypes()
{
    static const QStringList types{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                   QStringLiteral("gif"), QStringLiteral("webp")};
    return types;
}

QStringList sortedByCodePoints(QStringList words)
{
    return Unicode::sortedByCodePoints(std::move(words));
}

// The lower-cased text after the last full stop of the path's last piece; "" when none.
QString extensionOf(const QString& path)
{
    const QString last = path.section(u'/', -1);
    const qsizetype dot = last.lastIndexOf(u'.');
    return dot < 0 ? QString() : Unicode::toLower(last.mid(dot + 1));
}

} // namespace

ValueChecker::ValueChecker(CheckContext& context) : m_context(context), m_texts(context) {}

void ValueChecker::checkActionArgs(const JSONValue* args, const QString& action, const QString& path,
                                   const BindingContext& context)
{
    const QMap<QString, QString> declared = m_context.declared.actionArgs.value(action);
    const QStringList declaredNames = sortedByCodePoints(declared.keys());
    const QString argsPath = joinPath(path, QStringLiteral("args"));

    std::set<QString> passed;
    if (args) {
        if (const JSONObject* members = args->objectValue()) {
            for (const QString& arg : sortedByCodePoints(members->keys())) {
                const QString argPath = argsPath + u'.' + arg;
                passed.insert(arg);
                if (!declared.contains(arg))
                    m_context.error(argPath, QStringLiteral("unknown_arg"),
                                    QStringLiteral("Action '") + action + QStringLiteral("' has no arg '") + arg
                                        + QStringLiteral("'.")
                                        + (declaredNames.isEmpty() ? QStringLiteral(" Declare it in the action's "
                                                                                    "\"args\".")
                                                                   : didYouMean(arg, declaredNames)),
                                    declaredNames);
                m_texts.checkTextsDeep(members->value(arg), argPath, context);
            }
        } else {
            m_context.wrongType(argsPath, QStringLiteral("an object"), *args);
        }
    }

    // Every declared arg must be passed: declarations have no defaults.
    QStringList missing;
    for (const QString& name : declaredNames) {
        if (!passed.count(name))
            missing.append(name);
    }
    if (missing.isEmpty())
        return;
    const QString& first = missing.first();
    m_context.error(argsPath, QStringLiteral("missing_args"),
                    QStringLiteral("Action '") + action + QStringLiteral("' needs args ") + quotedList(missing)
                        + QStringLiteral(", e.g. \"args\": { \"") + first + QStringLiteral("\": \"$item.") + first
                        + QStringLiteral("\" }"),
                    declaredNames);
}

void ValueChecker::checkListValue(const JSONValue& value, const QString& path, const BindingContext& context)
{
    if (const std::optional<QString> text = value.stringValue()) {
        const std::optional<Expression> expression = m_texts.checkTextOrBinding(value, path, context);
        // A text that doesn't parse has had its finding from the binding check.
        if (expression && expression->kind() != Expression::Kind::Binding)
            m_context.error(path, QStringLiteral("expected_binding"),
                            QStringLiteral("Expected a binding to a list like \"$items\", found '") + *text + u'\'');
    } else if (const JSONArray* elements = value.arrayValue()) {
        for (size_t i = 0; i < elements->size(); ++i)
            m_texts.checkTextsDeep((*elements)[i], path + QStringLiteral("[%1]").arg(i), context);
    } else {
        m_context.wrongType(path, QStringLiteral("a binding to a list, like \"$items\""), value);
    }
}

void ValueChecker::checkNumberOrBinding(const JSONValue& value, const QString& path, const BindingContext& context)
{
    if (value.isNumber())
        return;
    const std::optional<QString> text = value.stringValue();
    if (text && text->startsWith(u'$')) {
        m_texts.checkTextOrBinding(value, path, context);
        return;
    }
    // The message names the value by its key (with any index written after it).
    const QStringList pieces = path.split(u'.', Qt::SkipEmptyParts);
    const QString name = pieces.isEmpty() ? QString() : pieces.last();
    m_context.error(path, QStringLiteral("invalid_value"), u'\'' + name + QStringLiteral("' is a number or a binding"));
}

void ValueChecker::checkImagePath(const QString& image, const QString& path)
{
    if (const std::optional<QString> problem = AppFiles::pathProblem(image)) {
        m_context.error(path, QStringLiteral("invalid_path"), *problem,
                        QStringList{QStringLiteral("assets/<name>.png"), QStringLiteral("assets/<folder>/<name>.gif")});
        return;
    }
    if (!pictureTypes().contains(extensionOf(image))) {
        QStringList dotted;
        for (const QString& type : pictureTypes())
            dotted.append(u'.' + type);
        m_context.error(path, QStringLiteral("invalid_value"),
                        u'\'' + image + QStringLiteral("' isn't an image: images in assets/ are ") + dotted.join(u' ')
                            + QStringLiteral(" files"),
                        dotted);
        return;
    }
    // Without the app's files (a check of the document alone) nothing can be missing.
    if (m_context.files.isEmpty() || m_context.files.contains(image))
        return;
    QStringList pictures;
    for (auto file = m_context.files.cbegin(); file != m_context.files.cend(); ++file) {
        if (file.key().startsWith(QStringLiteral("assets/")) && pictureTypes().contains(extensionOf(file.key())))
            pictures.append(file.key());
    }
    m_context.warning(path, QStringLiteral("missing_asset"),
                      QStringLiteral("This image won't show: the app has no file '") + image
                          + QStringLiteral("'. Send it in create_app/update_app 'files', e.g. { \"") + image
                          + QStringLiteral("\": { \"base64\": \"…\" } }"),
                      pictures.isEmpty() ? std::nullopt : std::optional<QStringList>(sortedByCodePoints(pictures)));
}
} // namespace merrowby
