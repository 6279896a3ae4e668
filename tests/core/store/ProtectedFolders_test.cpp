/*
 * Checks that file input is refused for files in the store and key folders, by direct path or
 * through a link, and accepted for ordinary neighbours. The list of protected folders is worked
 * out while HOME and XDG_DATA_HOME point into a temporary tree; the variables are then put back,
 * and the planted files are tested against that list.
 */
#include "core/platform/FileInput.h"
#include "core/store/StoreFiles.h"
#include "tests/core/store/StoreTestSupport.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using namespace StoreTestSupport;

// The store under a temporary XDG_DATA_HOME (itself reached through a link) and a temporary
// home: what lies in the store, the former store, the keyrings, ~/.ssh or ~/.gnupg is never
// taken as file input, however it is reached.
TEST(ProtectedFolders, TheStoreAndKeyStoresAreNeverTaken)
{
    QTemporaryDir temp;
    // Links in the temporary folder's own path are resolved here, leaving just the ones this test
    // plants.
    const QString top = QFileInfo(temp.path()).canonicalFilePath();
    const QByteArray home = qgetenv("HOME");
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    QDir().mkpath(top + "/real-data/Merrowby");
    link(top + "/real-data", top + "/data");
    qputenv("HOME", QFile::encodeName(top + "/home"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(top + "/data"));
    const StoreFiles store(StoreFiles::defaultRoot(), Integrity::memory());
    const QStringList protectedFolders = store.protectedFolders();
    qputenv("HOME", home);
    // An unset variable reads as null; putting that back would leave it set but empty, which is a
    // different state.
    if (data.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", data);

    put(top + "/real-data/Merrowby/apps/notes/app.json", "{}");
    put(top + "/real-data/Pellinor/apps/old/app.json", "{}");
    put(top + "/home/.ssh/id_ed25519", "k");
    put(top + "/home/.gnupg/pubring.kbx", "k");
    put(top + "/home/.local/share/keyrings/login.keyring", "k");
    // This name merely begins with ".ssh", so comparing paths as bare text prefixes would wrongly
    // refuse it.
    put(top + "/home/.sshkeys/notes.txt", "fine");
    put(top + "/home/Desktop/photo.png", "fine");
    link(top + "/data/Merrowby/apps/notes/app.json", top + "/home/Desktop/app.json");
    // Here the link is a folder on the way, not the file itself: Desktop/keys/id_ed25519 really
    // lies in .ssh.
    link(top + "/home/.ssh", top + "/home/Desktop/keys");

    const QString taken = "is inside Merrowby's own data or a key store";
    const struct {
        const char* path;
        std::optional<QString> refusal;
    } cases[] = {
        {"/real-data/Merrowby/apps/notes/app.json", taken},
        {"/data/Merrowby/apps/notes/app.json", taken},
        {"/home/Desktop/app.json", taken},
        {"/real-data/Pellinor/apps/old/app.json", taken},
        {"/home/.ssh/id_ed25519", taken},
        {"/home/Desktop/keys/id_ed25519", taken},
        {"/home/.gnupg/pubring.kbx", taken},
        {"/home/.local/share/keyrings/login.keyring", taken},
        {"/home/.sshkeys/notes.txt", std::nullopt},
        {"/home/Desktop/photo.png", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileInput::refusal(QUrl::fromLocalFile(top + c.path), protectedFolders), c.refusal);
    }
}

} // namespace
} // namespace merrowby
