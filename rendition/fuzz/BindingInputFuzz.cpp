// A binding input text file is the user's (or someone else's) text: any bytes must parse line
// by line and check without a fault, and a line's code must be one of the known ones.
#include "rendition/BindingInput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const BindingText text(SplitBindingLines(bytes));
    QString base = QStringLiteral("/nonexistent-binding-base/");
    for (int i = 0; i < text.size(); ++i) {
        BindingLine line;
        const int code = ps_ParseInputLine(text, i, line, base);
        const bool known = (code >= BL_NODE && code <= BL_COMMENT) || code == BL_FILE_MISSING || code == BL_FILE_EMPTY
                           || code == BL_RELPATH_MISSING || code == BL_RELPATH_EMPTY || code == BL_UNKNOWN;
        if (!known || (code == BL_NODE && line.title.isEmpty()) || !base.endsWith(u'/'))
            __builtin_trap();
    }
    CheckBindingText(bytes, QStringLiteral("/nonexistent-binding-base"));
    return 0;
}
