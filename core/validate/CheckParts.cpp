#include "core/validate/CheckParts_p.h"

#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::KindlessKeys;
using CheckWords::joinPath;
using CheckWords::kindlessKeys;
using CheckWords::quotedList;

namespace {

// The columns of a 12-column grid that a part's "span" may take.
constexpr double minSpan = 1;
constexpr double maxSpan = 12;

// How the kind-key messages show where a part's kind should be.
const QString kindHint = QStringLiteral(
    " The kind is a key whose value is the main value, e.g. { \"stat\": \"$mrr\", \"label\": "
    "\"MRR\" }");

QStringList allowedKeys(const QString& kind)
{
    const bool container = Catalogue::containers().contains(kind);
    return QStringList{kind}
           + (container ? Catalogue::containerProps() : Catalogue::components()).value(kind)
           + Catalogue::commonPartProps();
}

} // namespace

PartChecker::PartChecker(CheckContext& context) : m_context(context), m_texts(context) {}

void PartChecker::checkPart(const JSONValue& part, const QString& path, [[maybe_unused]] int depth,
                            const BindingContext& context)
{
    const JSONObject* members = m_context.object(
        part, path,
        QStringLiteral("a part like { \"text\": \"Hello\" } or { \"column\": [...] }"));
    if (!members)
        return;

    const QStringList kinds = Catalogue::kinds(*members);
    if (kinds.isEmpty()) {
        const KindlessKeys found = kindlessKeys(*members, Catalogue::partKinds());
        m_context.error(path, QStringLiteral("unknown_component"),
                        QStringLiteral("This part has no component kind (keys: ")
                            + quotedList(found.keys) + QStringLiteral(").") + found.suggestion
                            + kindHint,
                        Catalogue::partKinds());
        return;
    }
    if (kinds.size() > 1) {
        m_context.error(path, QStringLiteral("ambiguous_component"),
                        QStringLiteral("This part names several kinds (") + quotedList(kinds)
                            + QStringLiteral("). Use one kind per part; nest parts inside "
                                             "row/column/grid"),
                        Catalogue::partKinds());
        return;
    }

    const QString& kind = kinds.front();
    m_context.unknownKeys(*members, allowedKeys(kind), path, QStringLiteral("a ") + kind);

    if (const JSONValue* when = members->find(QStringLiteral("when")))
        m_texts.checkTextOrBinding(*when, joinPath(path, QStringLiteral("when")), context);
    if (const JSONValue* grow = members->find(QStringLiteral("grow")))
        m_context.boolean(*grow, joinPath(path, QStringLiteral("grow")));
    if (const JSONValue* span = members->find(QStringLiteral("span")))
        m_context.number(*span, joinPath(path, QStringLiteral("span")), minSpan, maxSpan, true);

    // Still to come, each with its own check: a part's platforms list, its context menu and
    // drag, the containers' layout keys and children, and the checks of every other kind.
}
} // namespace merrowby
