/*
 * Reads the service's JSON replies into statuses and requests, and builds the questions and bodies
 * that answer them. Each reader walks from the reply to its "directory" or "requests" member and
 * stops with an empty result at the first step that fails. Notes and names are cut while being
 * read, so question can join a request's texts as they stand. No state is kept between calls.
 */
#include "core/shell/DirectorySubmit.h"

#include "core/text/Unicode.h"

namespace merrowby {

namespace {

std::optional<QString> textOf(const JSONValue& value, const char* key)
{
    const JSONValue* member = value.member(QString::fromUtf8(key));
    return member ? member->stringValue() : std::nullopt;
}

// Only "status" is required. A missing url or note stays empty, and "update_in_review" counts as
// false when it is absent or not a boolean, so one odd optional member doesn't cost the whole
// entry.
std::optional<DirectorySubmit::Status> readStatus(const JSONValue& value)
{
    const std::optional<QString> status = textOf(value, "status");
    if (!status)
        return std::nullopt;
    DirectorySubmit::Status result;
    result.status = *status;
    result.url = textOf(value, "url");
    if (const std::optional<QString> note = textOf(value, "note"))
        result.note = Unicode::firstGraphemes(*note, DirectorySubmit::maxStatusNote);
    const JSONValue* update = value.member(QStringLiteral("update_in_review"));
    result.updateInReview = update && update->boolValue().value_or(false);
    return result;
}

// How a submission travels and what it carries, after the words that say where it goes.
const QString terms = QStringLiteral(" without end-to-end encryption and reviewed by hand. If it's approved, anyone "
                                     "can see it and add it. Your settings, data and keys are never included.");

QString questionTitle(const QString& name)
{
    return QStringLiteral("Submit ") + name + QStringLiteral(" to the Merrowby Directory?");
}

} // namespace

// updateInReview changes the wording for "listed" alone. A status not known here is shown as the
// service sent it, so "paused" reads "Directory: paused".
QString DirectorySubmit::Status::label() const
{
    if (status == u"listed")
        return updateInReview ? QStringLiteral("In the Directory · new version in review")
                              : QStringLiteral("In the Directory");
    if (status == u"in_review")
        return QStringLiteral("In review for the Directory");
    if (status == u"not_accepted")
        return QStringLiteral("Not accepted for the Directory");
    return QStringLiteral("Directory: ") + status;
}

// Request 7 asked at 1700 gives "7@1700", and without a time "7@0". The same request asked again
// at another time gets a new key, so an answer remembered by key doesn't cover the new asking.
QString DirectorySubmit::Request::key() const
{
    return QString::number(id) + u'@' + QString::number(at.value_or(0));
}

QHash<QString, DirectorySubmit::Status> DirectorySubmit::statuses(const QByteArray& reply)
{
    // Has to outlive the loop below, since directory and entries point into it.
    const std::optional<JSONValue> document = JSONValue::parse(reply);
    const JSONValue* directory = document ? document->member(QStringLiteral("directory")) : nullptr;
    const JSONObject* entries = directory ? directory->objectValue() : nullptr;
    if (!entries)
        return {};
    QHash<QString, Status> result;
    for (const JSONObject::Member& entry : *entries)
        if (std::optional<Status> status = readStatus(entry.value))
            result.insert(entry.key, *status);
    return result;
}

// Here "directory" holds one status directly, where statuses expects an object of them keyed by
// app id.
std::optional<DirectorySubmit::Status> DirectorySubmit::submitted(const JSONValue& reply)
{
    const JSONValue* directory = reply.member(QStringLiteral("directory"));
    return directory ? readStatus(*directory) : std::nullopt;
}

QByteArray DirectorySubmit::body(const QByteArray& bundle, const std::optional<QString>& note, const QString& from)
{
    JSONObject members{{QStringLiteral("bundle"), QString::fromUtf8(bundle)}, {QStringLiteral("from"), from}};
    if (note) {
        // Trimming comes before cutting, so leading blanks don't use up the maxNote characters,
        // and a note of nothing but blanks is left out rather than sent empty.
        const QString trimmed = Unicode::trimmedWithLineBreaks(*note);
        if (!trimmed.isEmpty())
            members.insert(QStringLiteral("note"), Unicode::firstGraphemes(trimmed, maxNote));
    }
    return JSONValue(std::move(members)).encoded();
}

DirectorySubmit::Question DirectorySubmit::question(const QString& name, const QString& domain)
{
    // The shared terms begin with a space and continue the sentence, so the domain goes right
    // before them with no punctuation or space added.
    return {questionTitle(name), QStringLiteral("It's sent to ") + domain + terms};
}

QString DirectorySubmit::sent(const QString& name)
{
    return name
           + QStringLiteral(" is waiting for review. You'll get an email when it's reviewed, and its ⋯ shows where "
                            "it stands.");
}

// An element needs a whole-number "id" and string "app_id" and "name"; without one of them it is
// skipped and the rest are still read. The other members are optional.
std::vector<DirectorySubmit::Request> DirectorySubmit::requests(const QByteArray& reply)
{
    const std::optional<JSONValue> document = JSONValue::parse(reply);
    const JSONValue* list = document ? document->member(QStringLiteral("requests")) : nullptr;
    const JSONArray* elements = list ? list->arrayValue() : nullptr;
    if (!elements)
        return {};
    std::vector<Request> result;
    for (const JSONValue& element : *elements) {
        const JSONValue* id = element.member(QStringLiteral("id"));
        const std::optional<std::int64_t> number = id ? id->intValue() : std::nullopt;
        const std::optional<QString> appID = textOf(element, "app_id");
        const std::optional<QString> name = textOf(element, "name");
        if (!number || !appID || !name)
            continue;
        Request request;
        request.id = *number;
        request.appID = *appID;
        request.name = Unicode::firstGraphemes(*name, maxName);
        request.from = Unicode::firstGraphemes(textOf(element, "from").value_or(QStringLiteral("An agent")), maxFrom);
        if (const std::optional<QString> note = textOf(element, "note"))
            request.note = Unicode::firstGraphemes(*note, maxNote);
        if (const JSONValue* at = element.member(QStringLiteral("asked_at")))
            request.at = at->intValue();
        result.push_back(std::move(request));
    }
    return result;
}

// Names the agent first, then quotes its note if there is one, so the agent's words stay visibly
// apart from the program's. It ends with the same terms as the person's own submission, after "is
// sent" instead of the domain.
DirectorySubmit::Question DirectorySubmit::question(const Request& request, const QString& domain)
{
    QString message = request.from + QStringLiteral(", an agent you connected, asks to submit it.");
    if (request.note)
        message += QStringLiteral(" It says: “") + *request.note + QStringLiteral("”.");
    message += QStringLiteral(" If you say yes, the copy on ") + domain + QStringLiteral(" is sent") + terms;
    return {questionTitle(request.name), message};
}

QByteArray DirectorySubmit::answerBody(bool submit)
{
    return JSONValue({{QStringLiteral("answer"), submit ? QStringLiteral("submit") : QStringLiteral("decline")}})
        .encoded();
}

} // namespace merrowby
