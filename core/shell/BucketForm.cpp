/*
 * Checks, tests and saves an S3-compatible bucket's settings, and builds the view that edits them.
 * The constructor fills `fields` from the setting's value and then from the stored record of the
 * connection it names; the view's callbacks write the person's edits back into `fields`. Both
 * `save` and `test` start from `target`, which gives either a checked S3Target or the text to show
 * in `problem`. `save` then goes through the keyring, the store and the `m_save` callback in turn,
 * stopping at the first that fails, while `test` signs a request with the keys from `credentials`.
 * After a change the callbacks call `changed`, so that the owner can draw the view again.
 */
#include "core/shell/BucketForm.h"

#include "core/cards/Design.h"
#include "core/network/HTTPSession.h"
#include "core/shell/FormControls_p.h"
#include "core/shell/SetupView.h"
#include "core/store/StoreFiles.h"
#include "core/view/View.h"

#include <QRegularExpression>
#include <QUrl>

#include <utility>

namespace merrowby {

using view::Color;
using view::TextStyle;
using view::View;

namespace {

// A member that is missing or isn't a string reads as empty text, so a damaged value leaves a
// blank field and doesn't stop the form from opening.
QString textMember(const JSONValue& value, const char* key)
{
    const std::optional<QString> text = value[QLatin1String(key)].stringValue();
    return text.value_or(QString());
}

bool hasText(const QString& text)
{
    return !text.isEmpty();
}

} // namespace

QString BucketForm::nameProblem()
{
    return QStringLiteral("The connection name is kebab-case, like “r2-shots”");
}

QString BucketForm::endpointProblem()
{
    return QStringLiteral("The endpoint is an https:// URL");
}

QString BucketForm::noKeysProblem()
{
    return QStringLiteral("Enter the access key ID and secret");
}

BucketForm::BucketForm(const std::optional<JSONValue>& value, const StoreFiles* store, std::optional<Secrets> secrets,
                       std::function<void(JSONValue)> save, std::function<void()> cancel)
    : m_store(store),
      m_secrets(std::move(secrets)),
      m_save(std::move(save)),
      m_cancel(std::move(cancel))
{
    // These defaults stand when the setting or the record has no string to replace them, so a
    // first opening shows "s3" and "auto".
    fields.connection = QStringLiteral("s3");
    fields.region = QStringLiteral("auto");
    if (value && value->isObject()) {
        if (const std::optional<QString> name = (*value)[QStringLiteral("connection")].stringValue())
            fields.connection = *name;
        fields.bucket = textMember(*value, "bucket");
        fields.prefix = textMember(*value, "prefix");
        fields.publicBase = textMember(*value, "public_base");
    }
    if (m_store) {
        // Empty while the connections file fails its check: nothing untrusted fills the form.
        const JSONObject records = m_store->connections();
        // Looked up by the name set just above, so this has to come after the setting is read. It
        // happens once: typing another name later doesn't load that connection's endpoint, region
        // or path style.
        if (const JSONValue* record = records.find(trimmedName()); record && record->isObject()) {
            fields.endpoint = textMember(*record, "endpoint");
            // Unlike the endpoint, which turns blank when the record lacks it, a missing region
            // keeps "auto".
            if (const std::optional<QString> region = (*record)[QStringLiteral("region")].stringValue())
                fields.region = *region;
            fields.pathStyle = (*record)[QStringLiteral("path_style")].boolValue().value_or(false);
        }
    }
}

// The field keeps what was typed, blanks included; the lookups, the checks and the saved record
// all go by this trimmed name, so " r2-shots " and "r2-shots" are the same connection.
QString BucketForm::trimmedName() const
{
    return SetupSheet::trimmedBlanks(fields.connection);
}

// Without a keyring, or with a blank name, the answer is no and the keyring isn't asked. `view`
// uses this for the hint in the key fields, and `save` to decide whether empty key fields will do.
bool BucketForm::hasSavedKey() const
{
    const QString name = trimmedName();
    return m_secrets && !name.isEmpty() && m_secrets->exists(name);
}

std::variant<S3Target, QString> BucketForm::target() const
{
    // The whole name: "$" alone would let a name end in a line break.
    static const QRegularExpression kebab(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9]+(-[a-z0-9]+)*")));
    const QString name = trimmedName();
    // Lower-case letters and digits in groups joined by single hyphens: "r2-shots" passes, while
    // "R2-shots", "r2--shots" and "-r2" don't.
    if (name.isEmpty() || !kebab.match(name).hasMatch())
        return nameProblem();
    // A bucket's keys never replace another kind of connection's key under the same name.
    if (m_store) {
        const JSONObject records = m_store->connections();
        // A record without a "kind" string counts as another kind too, since an empty optional
        // never equals "s3".
        if (const JSONValue* record = records.find(name);
            record && (*record)[QStringLiteral("kind")].stringValue() != QStringLiteral("s3"))
            return u'\'' + name + QStringLiteral("' is a connection of another kind: choose another name");
    }
    const QString endpointText = SetupSheet::trimmedBlanks(fields.endpoint);
    // The scheme is compared as written: QUrl lower-cases it.
    const QUrl endpoint(endpointText, QUrl::StrictMode);
    if (!endpoint.isValid() || !endpointText.startsWith(QLatin1String("https:")) || endpoint.host().isEmpty())
        return endpointProblem();
    const QString bucket = SetupSheet::trimmedBlanks(fields.bucket);
    if (bucket.isEmpty())
        return QStringLiteral("Enter the bucket name");
    // Optional, so empty passes. Here the case of the scheme doesn't matter, but the text isn't
    // trimmed: a leading space fails the check.
    if (!fields.publicBase.isEmpty() && !fields.publicBase.toLower().startsWith(QLatin1String("https://")))
        return QStringLiteral("The public URL base starts with https://");
    // An empty public base is passed on as none, so the target can tell "not set" from a base to
    // build links with.
    return S3Target::make(name, bucket, fields.prefix,
                          fields.publicBase.isEmpty() ? std::nullopt : std::optional<QString>(fields.publicBase),
                          endpoint, fields.region, fields.pathStyle);
}

std::optional<SigV4::Credentials> BucketForm::credentials(const S3Target& target) const
{
    // A half-typed pair is passed over in favour of the saved key, whereas `save` refuses it: with
    // just an ID typed, a test still signs with what the keyring holds.
    if (hasText(fields.accessKeyID) && hasText(fields.secret))
        return SigV4::Credentials{SetupSheet::trimmedBlanks(fields.accessKeyID),
                                  SetupSheet::trimmedBlanks(fields.secret), target.region, QStringLiteral("s3")};
    if (!m_secrets)
        return std::nullopt;
    const std::optional<QString> saved = m_secrets->read(target.connection);
    if (!saved)
        return std::nullopt;
    // The region comes from the fields as they stand, so a changed region can be tested with the
    // saved key before anything is saved.
    return S3::credentials(*saved, target.region);
}

void BucketForm::save(const QDateTime& now)
{
    const std::variant<S3Target, QString> checked = target();
    if (const QString* text = std::get_if<QString>(&checked)) {
        problem = *text;
        return;
    }
    // The fields passed, so the text of an earlier attempt goes; the steps below set a new one if
    // they fail.
    problem.reset();
    const S3Target& target = std::get<S3Target>(checked);
    // With no store the save ends here quietly: the checks have run, but no key is written and
    // `m_save` isn't called.
    if (!m_store)
        return;
    // Asked before the keyring is touched, so that a connections file that can't be changed
    // doesn't leave a new key behind without a record.
    if (const std::optional<QString> changed = m_store->connectionsChangeProblem()) {
        problem = *changed;
        return;
    }
    // The key the keyring held under the name before this save wrote one, if it did.
    std::optional<QString> replaced;
    // An empty `replaced` can mean that no key was typed or that the name had none before; this
    // flag tells the two apart when the record fails to save.
    bool wroteKey = false;
    const bool typedID = hasText(fields.accessKeyID);
    const bool typedSecret = hasText(fields.secret);
    if (typedID || typedSecret) {
        // Half a pair can't be stored, even when a saved key exists: the saved one isn't split to
        // fill in the other half.
        if (typedID != typedSecret) {
            problem = QStringLiteral("Enter both the access key ID and the secret");
            return;
        }
        const QString key =
            S3::secret(SetupSheet::trimmedBlanks(fields.accessKeyID), SetupSheet::trimmedBlanks(fields.secret));
        try {
            // Thrown so that a computer without a keyring ends in the same catch as a keyring that
            // fails, with nothing written to the store.
            if (!m_secrets)
                throw ConnectionFailure{QStringLiteral("Couldn't save '") + target.connection
                                        + QStringLiteral("' to the keyring (no keyring here).")};
            // Has to come before the write, which puts the new key under the same name; afterwards
            // the old one could no longer be put back.
            replaced = m_secrets->read(target.connection);
            m_secrets->write(target.connection, key);
            wroteKey = true;
        } catch (const ConnectionFailure& failure) {
            problem = failure.message;
            return;
        }
    } else if (!hasSavedKey()) {
        // Empty key fields will do when the keyring has a key under this name, so a new region can
        // be saved without typing the keys again. A name with no saved key needs them typed.
        problem = noKeysProblem();
        return;
    }
    // Comes after the keyring so that a record isn't written for a key the keyring refused. It
    // holds the checked endpoint but no part of the key.
    if (!m_store->saveConnection(target.connection,
                                 JSONObject{{QStringLiteral("kind"), JSONValue(QStringLiteral("s3"))},
                                            {QStringLiteral("endpoint"), JSONValue(target.endpoint.toString())},
                                            {QStringLiteral("region"), JSONValue(fields.region)},
                                            {QStringLiteral("path_style"), JSONValue(fields.pathStyle)}},
                                 now)) {
        // A key without its record is half a connection: the keyring goes back to what it held.
        if (wroteKey) {
            try {
                // The key that was there before is written back; if there was none, the new one is
                // removed, so the name is as keyless as it was.
                if (replaced)
                    m_secrets->write(target.connection, *replaced);
                else
                    m_secrets->remove(target.connection);
            } catch (const ConnectionFailure&) {
                // A keyring that took the new key but refuses the old one back keeps the new.
            }
        }
        problem = QStringLiteral("Couldn't save '") + target.connection
                  + (wroteKey ? QStringLiteral("' to connections.json, so its key wasn't kept either")
                              : QStringLiteral("' to connections.json"));
        return;
    }
    // The value for the setting names the connection but leaves out its endpoint, region and path
    // style: those are in the record, where the constructor finds them by this name.
    JSONObject value{{QStringLiteral("kind"), JSONValue(QStringLiteral("s3"))},
                     {QStringLiteral("connection"), JSONValue(target.connection)},
                     {QStringLiteral("bucket"), JSONValue(target.bucket)},
                     {QStringLiteral("prefix"), JSONValue(target.prefix)}};
    // Left out when empty; the constructor reads a missing "public_base" as an empty field, so the
    // form opens the same way next time.
    if (!fields.publicBase.isEmpty())
        value.insert(QStringLiteral("public_base"), JSONValue(fields.publicBase));
    // Typed keys are not kept once saved.
    fields.accessKeyID.clear();
    fields.secret.clear();
    // Runs last, once the key and the record are stored and the typed keys cleared. The owner may
    // close the form from this callback, so nothing after it should use the form's members.
    if (m_save)
        m_save(JSONValue(std::move(value)));
}

// Just 200 counts as reached. Other codes, such as 204 or 301, fall through to the line that shows
// the bare number.
QString BucketForm::answerLine(const QString& bucket, int status)
{
    switch (status) {
    case 200:
        return QStringLiteral("✓ Reached ") + bucket;
    case 403:
        return QStringLiteral("The keys were refused for ") + bucket
               + QStringLiteral(" (403). Check they can access this bucket");
    case 404:
        return QStringLiteral("No bucket ") + bucket + QStringLiteral(" at this endpoint (404)");
    default:
        return QStringLiteral("The endpoint answered ") + QString::number(status);
    }
}

// The parameters are taken by value because the coroutine goes on after its caller has returned:
// references to the caller's pointers or callback could dangle once the request is awaited.
QCoro::Task<void> BucketForm::test(std::weak_ptr<BucketForm> weak, std::shared_ptr<HTTPSession> session,
                                   std::function<void()> changed)
{
    const std::shared_ptr<BucketForm> form = weak.lock();
    if (!form)
        co_return;
    const std::variant<S3Target, QString> checked = form->target();
    if (const QString* text = std::get_if<QString>(&checked)) {
        form->problem = *text;
        if (changed)
            changed();
        co_return;
    }
    form->problem.reset();
    const S3Target target = std::get<S3Target>(checked);
    const std::optional<SigV4::Credentials> keys = form->credentials(target);
    if (!keys) {
        form->problem = noKeysProblem();
        if (changed)
            changed();
        co_return;
    }
    // Set and announced before the await, so the view can show that a test is running while the
    // endpoint hasn't answered yet.
    form->testResult = QStringLiteral("Testing…");
    if (changed)
        changed();
    QString line;
    try {
        // A refusal such as 403 is still an answer and gets its line from `answerLine`; the catch
        // below is for a request that throws an Error and so has no status to show.
        line = answerLine(target.bucket, co_await S3::test(target, *keys, std::move(session)));
    } catch (const Error& failed) {
        line = QStringLiteral("Couldn't reach the endpoint: ") + failed.message;
    }
    // The form may have closed while the request ran: the answer has nowhere to go then.
    if (const std::shared_ptr<BucketForm> still = weak.lock()) {
        still->testResult = line;
        if (changed)
            changed();
    }
}

View BucketForm::view(const std::shared_ptr<BucketForm>& form, std::function<void()> changed,
                      std::shared_ptr<HTTPSession> session)
{
    // The callbacks below hold this weak pointer, so a view that is still around doesn't keep its
    // form alive, and a late click or edit finds nothing and does nothing.
    const std::weak_ptr<BucketForm> weak = form;
    // Read while the view is being built and not captured by the callbacks, which lock the form
    // again and reach its fields from there.
    const Fields& now = form->fields;
    const view::Font caption = Design::scaled(TextStyle::Caption);
    // Makes the edit handler for one text field from a pointer to its member:
    // `edit(&Fields::bucket)` gives a function that stores the new text in `fields.bucket` and
    // then calls `changed`.
    const auto edit = [weak, changed](QString Fields::*member) {
        return [weak, changed, member](const QString& text) {
            if (const std::shared_ptr<BucketForm> live = weak.lock()) {
                live->fields.*member = text;
                if (changed)
                    changed();
            }
        };
    };
    // Worked out anew for each view, so after an edit of the connection name the hint in the two
    // key fields follows the name now typed. It is a placeholder: the saved key itself is never
    // put into the fields.
    const QString saved = form->hasSavedKey() ? QStringLiteral("saved · type to replace") : QString();
    const auto row = [&](const QString& label, const QString& id, QString Fields::*member, const QString& placeholder,
                         bool secure) {
        view::TextInput input;
        input.text = now.*member;
        input.placeholder = placeholder;
        input.secure = secure;
        input.onEdit = edit(member);
        return view::hstack(view::VAlign::Center, 10,
                            {view::text(label).frame(view::Frame{.width = 150, .alignment = view::Alignment::trailing}),
                             FormControls::textBox(std::move(input), label)})
            .id(id);
    };

    std::vector<View> lines{
        view::text(QStringLiteral("S3-compatible bucket")).font(Design::scaled(TextStyle::Headline)),
        view::text(QStringLiteral("AWS S3, Cloudflare R2, Backblaze B2, MinIO… Use a key that can only write to this "
                                  "bucket (R2: “Object Read & Write” for one bucket; AWS: s3:PutObject on the "
                                  "prefix)."))
            .font(caption)
            .foreground(Color::secondary())
            .fixedSize(false, true),
        row(QStringLiteral("Connection name"), QStringLiteral("connection"), &Fields::connection, QString(), false),
        row(QStringLiteral("Endpoint"), QStringLiteral("endpoint"), &Fields::endpoint,
            QStringLiteral("https://<account-id>.r2.cloudflarestorage.com"), false),
        row(QStringLiteral("Region"), QStringLiteral("region"), &Fields::region,
            QStringLiteral("auto (R2) or e.g. eu-west-2"), false),
        view::hstack(view::VAlign::Center, 10,
                     {view::spacer().frame(view::Frame{.width = 150}),
                      FormControls::toggle(QStringLiteral("Path-style URLs (MinIO and some others)"), now.pathStyle,
                                           [weak, changed](bool on) {
                                               // Path style is a bool, so it can't go through
                                               // `edit`, which takes QString members; the steps are
                                               // the same.
                                               if (const std::shared_ptr<BucketForm> live = weak.lock()) {
                                                   live->fields.pathStyle = on;
                                                   if (changed)
                                                       changed();
                                               }
                                           })})
            .id(QStringLiteral("path-style")),
        row(QStringLiteral("Bucket"), QStringLiteral("bucket"), &Fields::bucket, QString(), false),
        row(QStringLiteral("Folder in the bucket"), QStringLiteral("prefix"), &Fields::prefix,
            QStringLiteral("optional, e.g. shots/"), false),
        row(QStringLiteral("Public URL base"), QStringLiteral("public-base"), &Fields::publicBase,
            QStringLiteral("optional: links use it instead of 7-day links"), false),
        row(QStringLiteral("Access key ID"), QStringLiteral("access-key-id"), &Fields::accessKeyID, saved, false),
        row(QStringLiteral("Secret access key"), QStringLiteral("secret"), &Fields::secret, saved, true),
        view::text(QStringLiteral("The keys go to your keyring only. Apps and agents never see them."))
            .font(caption)
            .foreground(Color::secondary()),
    };
    if (form->problem)
        lines.push_back(view::text(*form->problem)
                            .font(caption)
                            .foreground(Color::hue(view::Hue::Red))
                            .fixedSize(false, true)
                            .id(QStringLiteral("problem")));
    if (form->testResult)
        lines.push_back(
            view::text(*form->testResult).font(caption).fixedSize(false, true).id(QStringLiteral("test-result")));
    lines.push_back(view::hstack(view::VAlign::Center, 8,
                                 {view::button(QStringLiteral("Test"),
                                               [weak, changed, session] {
                                                   // The returned task is dropped: a QCoro task starts
                                                   // running when it is called, and what comes of it is
                                                   // shown through `problem`, `testResult` and
                                                   // `changed`.
                                                   if (weak.lock())
                                                       BucketForm::test(weak, session, changed);
                                               })
                                      .id(QStringLiteral("test")),
                                  view::spacer(),
                                  view::button(QStringLiteral("Cancel"),
                                               [weak] {
                                                   // The callback is checked first because calling an
                                                   // empty std::function throws. The fields and the
                                                   // stores are left as they are.
                                                   if (const std::shared_ptr<BucketForm> live = weak.lock();
                                                       live && live->m_cancel)
                                                       live->m_cancel();
                                               })
                                      .keyboardShortcut(QStringLiteral("Escape"))
                                      .id(QStringLiteral("cancel")),
                                  view::button(QStringLiteral("Save"),
                                               [weak, changed] {
                                                   if (const std::shared_ptr<BucketForm> live = weak.lock()) {
                                                       live->save(QDateTime::currentDateTime());
                                                       // `save` may have closed the form and ended it.
                                                       if (weak.lock() && changed)
                                                           changed();
                                                   }
                                               })
                                      .keyboardShortcut(QStringLiteral("Return"))
                                      .id(QStringLiteral("save"))}));
    return view::vstack(view::HAlign::Leading, 12, std::move(lines))
        .padding(20)
        .frame(view::Frame{.width = width, .alignment = view::Alignment::topLeading})
        .font(Design::scaled(TextStyle::Body));
}

} // namespace merrowby
