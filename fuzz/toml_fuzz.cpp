// Any bytes, read as the parse pipe hands text to the TOML reader: it gives a value or a line
// and a sentence, never a crash, a hang or unbounded memory.

#include "core/formats/TOMLText.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const merrowby::Result<merrowby::JSONValue> read = merrowby::TOMLText::parse(text);
    if (read)
        (void)read->encoded(false);
    else if (!read.error().startsWith(QStringLiteral("Line ")))
        __builtin_trap();
    return 0;
}
