#include "core/messaging/E2EBundles.h"

namespace merrowby::E2ESync {

QString sealBundle(QByteArrayView bundle, const Keys& keys, const QString& app, const QString& hash)
{
    const std::optional<E2E::Epoch> current = keys.keyring.current();
    if (!current)
        throw Failure::notPaired();
    const std::optional<E2E::Key> key = keys.keyring.key(current->epoch);
    if (!key)
        throw Failure::notPaired();
    const QByteArray aad = E2E::bundleAAD(app, keys.publicID, hash);
    return E2E::seal(bundle, E2E::subkey(*key, E2E::Purpose::Bundle), current->epoch, aad);
}

QString bundleText(QByteArrayView bundle, const std::optional<Keys>& keys, bool strict, const QString& app,
                   const QString& hash)
{
    if (strict) {
        if (!keys || !keys->paired())
            throw Failure::notPaired();
        return sealBundle(bundle, *keys, app, hash);
    }
    return QString::fromUtf8(bundle);
}

QByteArray openBundle(const QString& text, const std::optional<Keys>& keys, bool strict, const QString& app,
                      const std::optional<QString>& fromID, const std::optional<QString>& hash)
{
    if (E2E::isEnvelope(text)) {
        if (!keys || !keys->paired())
            throw Failure::notPaired();
        if (!fromID || !hash)
            throw Failure(QStringLiteral("The site didn't say which device sent this. Send it again from there."),
                          QStringLiteral("malformed"));
        try {
            const QByteArray aad = E2E::bundleAAD(app, *fromID, *hash);
            return E2E::open(text, keys->keyring, E2E::Purpose::Bundle, aad);
        } catch (const E2E::Failure& failure) {
            const QString reason = failure.reason();
            throw Failure(QStringLiteral("This couldn't be opened with your devices' key (") + reason
                              + QStringLiteral("), so it wasn't added. Send it again from your device."),
                          reason);
        }
    }
    if (strict)
        throw Failure(QStringLiteral("This wasn't sent end-to-end encrypted, so it can't be trusted to come from your "
                                     "device. Send it again from there."),
                      QStringLiteral("not_encrypted"));
    return text.toUtf8();
}

} // namespace merrowby::E2ESync
