// The file steps over the folders the person chose for the app: "files.list" lists one,
// "files.info" describes a file, "files.keep" keeps a copy with the app, "files.rename" and
// "files.move" rename or move a file within the chosen folders, "files.save" writes a text or a
// copy of a readable file into a chosen folder or uploads it to a chosen bucket. Each checks the grant of the folder
// setting it touches; a folder is always named by its setting, never by a path the app supplies.
// A save to a bucket setting checks its name, takes the connection's keys through
// Grants::checkUpload and uploads through S3::save with the host's session, linked for the
// step's "expires".

#include "core/actions/ActionRunner.h"
#include "core/actions/StepFamilies_p.h"
#include "core/async/ActionErrors.h"
#include "core/expr/Bindings.h"
#include "core/grants/Grants.h"
#include "core/grants/PickedFiles.h"
#include "core/network/S3Target.h"
#include "core/platform/FileInput.h"
#include "core/platform/Platforms.h"
#include "core/store/FileOps.h"
#include "core/store/KeptFiles.h"
#include "core/system/FileAccess.h"

#include <QDateTime>
#include <QUrl>

#include <cmath>

namespace merrowby {

namespace ActionSteps {

namespace {

// The chosen folder of a folder setting.
QString chosenFolder(const ActionHost& host, const QString& key)
{
    if (host.files)
        if (const auto found = host.files->folders.constFind(key); found != host.files->folders.cend())
            return found.value();
    throw ActionFailure(QStringLiteral("Choose a folder for '") + key + QStringLiteral("' first (⋯ › Settings…)"));
}

const JSONValue& memberOrNull(const JSONValue& value, const char* key)
{
    static const JSONValue none;
    const JSONValue* found = value.member(QString::fromUtf8(key));
    return found ? *found : none;
}

JSONValue list(StepCall& call)
{
    const QString key = ActionRunner::folderSetting(call.main, call.kind);
    Grants::checkFolder(call.host.grants, key, false);
    return FileOps::list(chosenFolder(call.host, key), FileOps::maxList);
}

JSONValue info(StepCall& call)
{
    const QString file = ActionRunner::regularFile(ActionRunner::filePath(call.resolve(call.main)), call.host);
    if (const FileAccess* files = call.host.files.get())
        if (const std::optional<QString> key = files->folderKey(file)) {
            // A step output and a file the person handed over need no folder grant.
            const bool inTmp = !files->tmp.isEmpty() && FileAccess::isInside(file, files->tmp);
            const bool handedOver =
                call.host.picked
                && call.host.picked->contains(call.host.grants.app, file, QDateTime::currentDateTimeUtc());
            if (!inTmp && !handedOver)
                Grants::checkFolder(call.host.grants, *key, false);
        }
    return FileInput::info(file);
}

JSONValue keep(StepCall& call)
{
    if (!call.host.files || !call.host.files->kept)
        throw ActionFailure(QStringLiteral("This ")
                            + (Platforms::current() == Platforms::ios ? QStringLiteral("card") : QStringLiteral("app"))
                            + QStringLiteral(" can't keep files on this device"));
    const QString file = ActionRunner::regularFile(ActionRunner::filePath(call.resolve(call.main)), call.host);
    JSONValue kept;
    try {
        kept = KeptFiles::keep(file, *call.host.files->kept, call.host.keepsKeys);
    } catch (const CapabilityFailure& failure) {
        throw ActionFailure(failure.message);
    }
    call.log(QStringLiteral("files.kept"), JSONValue{{QStringLiteral("size"), memberOrNull(kept, "size")}});
    return kept;
}

JSONValue rename(StepCall& call)
{
    const JSONValue value = call.resolve(call.main);
    const QString file = ActionRunner::movableFile(ActionRunner::filePath(memberOrNull(value, "file")), call.host);
    const JSONValue* name = value.member(QStringLiteral("name"));
    return FileOps::rename(file, name ? name->plainText() : QString());
}

JSONValue move(StepCall& call)
{
    const QString key = ActionRunner::folderSetting(memberOrNull(call.main, "to"), call.kind);
    Grants::checkFolder(call.host.grants, key, true);
    const QString folder = chosenFolder(call.host, key);
    const JSONValue value = call.resolve(call.main);
    const QString file = ActionRunner::movableFile(ActionRunner::filePath(memberOrNull(value, "file")), call.host);
    return FileOps::move(file, folder);
}

// The setting "to" names, read as written: one whole binding of "settings" (pipes ignored).
QString saveTarget(const JSONValue& main)
{
    if (const std::optional<QString> text = memberOrNull(main, "to").stringValue()) {
        const Bindings::ParseResult parsed = Bindings::parse(*text);
        const Binding* binding = parsed ? parsed.expression->bindingValue() : nullptr;
        if (binding && binding->root == QLatin1String("settings") && !binding->path.isEmpty())
            return binding->path.first();
    }
    throw ActionFailure(QStringLiteral("files.save 'to' must be $settings.<folder setting>"));
}

// How long a bucket link stays valid when the step gives no whole number of seconds: 7 days.
inline constexpr qint64 defaultLinkLifetime = 604800;

// The step's "expires" as written: a whole JSON number, else the default (a text doesn't count).
qint64 linkLifetime(const JSONValue& step)
{
    if (const std::optional<double> seconds = memberOrNull(step, "expires").numberValue())
        if (std::isfinite(*seconds) && std::floor(*seconds) == *seconds && std::fabs(*seconds) < 1e15)
            return static_cast<qint64>(*seconds);
    return defaultLinkLifetime;
}

QCoro::Task<JSONValue> save(StepCall& call)
{
    const QString key = saveTarget(call.main);
    Grants::check(call.host.grants, Permission::filesWrite(key));
    const JSONValue value = call.resolve(call.main);
    const JSONValue* dataMember = value.member(QStringLiteral("data"));
    const QString data = dataMember ? dataMember->plainText() : QString();
    const JSONValue* nameMember = value.member(QStringLiteral("name"));
    const QString name = nameMember ? nameMember->plainText() : QString();
    const std::shared_ptr<const FileAccess> files = call.host.files;
    if (!files)
        throw ActionFailure(QStringLiteral("No file access"));

    if (const auto folder = files->folders.constFind(key); folder != files->folders.cend()) {
        const QString saved = FilesSave::save(data, folder.value(), name, *files);
        if (!files->storage.contains(key))
            co_return JSONValue(saved);
        co_return JSONValue{{QStringLiteral("kind"), QStringLiteral("folder")},
                            {QStringLiteral("path"), saved},
                            {QStringLiteral("key"), saved.section(u'/', -1)},
                            {QStringLiteral("url"), QUrl::fromLocalFile(saved).toString()}};
    }
    if (const auto bucket = files->buckets.constFind(key); bucket != files->buckets.cend()) {
        const std::optional<QString> plain = FilesSave::plainName(name);
        if (!plain)
            throw ActionFailure(QStringLiteral("'") + name + QStringLiteral("' isn't a plain file name"));
        const S3Target target = bucket.value();
        const QUrl url = S3::objectURL(target, target.prefix + *plain);
        SigV4::Credentials credentials = Grants::checkUpload(call.host.grants, key, target, url);
        // A path the app may read uploads that file; any other text is uploaded as it stands.
        std::optional<QString> file = files->readable(data);
        std::optional<QByteArray> bytes;
        if (!file)
            bytes = data.toUtf8();
        if (!call.host.session)
            throw ActionFailure(QStringLiteral("Uploading isn't available here"));
        co_return co_await S3::save(std::move(file), std::move(bytes), *plain, target, std::move(credentials),
                                    linkLifetime(call.step), call.host.session);
    }
    throw ActionFailure(QStringLiteral("Choose where '") + key + QStringLiteral("' saves first (⋯ › Settings…)"));
}

} // namespace

Result files(StepCall& call)
{
    if (call.kind == QLatin1String("files.save"))
        co_return co_await save(call);
    using Handler = JSONValue (*)(StepCall&);
    static const QHash<QString, Handler> handlers{
        {QStringLiteral("files.list"), &list}, {QStringLiteral("files.info"), &info},
        {QStringLiteral("files.keep"), &keep}, {QStringLiteral("files.rename"), &rename},
        {QStringLiteral("files.move"), &move},
    };
    co_return handlers.value(call.kind)(call);
}

} // namespace ActionSteps
} // namespace merrowby
