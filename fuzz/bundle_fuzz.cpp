// Any bytes, read as a bundle that arrived from a file, a link or another device: a reading ends
// in contents within the bundle's limits or in one sentence, never a crash, a hang or memory
// beyond the limits.

#include "core/store/AppFiles.h"
#include "core/store/Bundles.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace merrowby;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Result<Bundles::Contents> read = Bundles::read(bytes);
    if (!read) {
        // A sentence may name an entry, whatever characters its name holds.
        if (read.error().isEmpty())
            __builtin_trap();
        return 0;
    }
    if (read->files.size() > Bundles::maxFiles)
        __builtin_trap();
    for (auto it = read->files.cbegin(); it != read->files.cend(); ++it)
        if (AppFiles::pathProblem(it.key()) || it.key() == u"icon.png" || it.value().size() > Bundles::maxEntry)
            __builtin_trap();
    if (read->icon && read->icon->size() > Bundles::maxEntry)
        __builtin_trap();
    return 0;
}
