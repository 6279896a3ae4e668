#pragma once

// The form in which the person sets up an S3-compatible bucket for one storage setting: the
// connection's name, endpoint, region, path style, bucket, folder, public URL base and key pair.
// Test sends a signed HEAD for the bucket; Save writes the key pair to the keyring, the
// connection's record (kind "s3", never a key) to the store, and hands the setting's value to
// its owner. The form never closes itself: its owner does, from `save` or `cancel`.
//
//   auto form = std::make_shared<BucketForm>(value, &store, secrets, save, cancel);
//   host.setView(BucketForm::view(form, redraw, session));

#include "core/json/JSONValue.h"
#include "core/network/S3Target.h"
#include "core/network/Secrets.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace merrowby {

class HTTPSession;
class StoreFiles;

namespace view {
class View;
}

class BucketForm {
public:
    inline constexpr static double width = 460;

    // What the person types; each opening starts from the setting and the stored record.
    struct Fields {
        QString connection;
        QString endpoint;
        QString region;
        bool pathStyle = false;
        QString bucket;
        QString prefix;
        QString publicBase;
        QString accessKeyID; // always starts empty
        QString secret;      // always starts empty
    };

    // `value` is the setting's current value; `store` none disables prefilling and saving;
    // `secrets` none is a computer without a keyring. Only reads.
    BucketForm(const std::optional<JSONValue>& value, const StoreFiles* store, std::optional<Secrets> secrets,
               std::function<void(JSONValue)> save, std::function<void()> cancel);

    Fields fields;
    std::optional<QString> testResult;
    std::optional<QString> problem;

    // The target the fields name, or the first problem with them.
    std::variant<S3Target, QString> target() const;
    // The keys a test signs with: the typed pair when both hold text, else the saved one.
    std::optional<SigV4::Credentials> credentials(const S3Target& target) const;
    // Whether the keyring holds a key for the (trimmed) name now typed.
    bool hasSavedKey() const;
    // Save: checks, then keyring item, connection record and the setting value, in that order;
    // every check comes before the keyring is written, and a record the store doesn't write
    // puts the keyring back as it was. Problems land in `problem`.
    void save(const QDateTime& now);

    // Test: checks the fields and keys, then asks the endpoint; the answer's line lands in
    // `testResult` when the form still exists. `changed` is called after each change.
    static QCoro::Task<void> test(std::weak_ptr<BucketForm> form, std::shared_ptr<HTTPSession> session,
                                  std::function<void()> changed);
    // The line for a status the bucket answered with.
    static QString answerLine(const QString& bucket, int status);

    // The form's view; edits change `form` and call `changed`.
    static view::View view(const std::shared_ptr<BucketForm>& form, std::function<void()> changed,
                           std::shared_ptr<HTTPSession> session);

    // The texts of its checks.
    static QString nameProblem();
    static QString endpointProblem();
    static QString noKeysProblem();

private:
    QString trimmedName() const;
    // The stored record under a name, when there is a store and a trusted record.
    const StoreFiles* m_store;
    std::optional<Secrets> m_secrets;
    std::function<void(JSONValue)> m_save;
    std::function<void()> m_cancel;
};

} // namespace merrowby
