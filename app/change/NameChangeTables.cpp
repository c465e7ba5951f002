#include "NameChangeTables.h"

namespace quillmark {

const TTTFChangeTables& NameChangeTables()
{
    // Existing change logs hold content digests taken without exactly the rewritten tables: this list
    // never changes, or fonts would no longer find their logs.
    static const TTTFChangeTables kTables{
        {"name", "CFF "},
        // Glyphs, metrics, layout features, hinting, colour and bitmaps: never looked into, nor changed.
        {"glyf", "loca", "hmtx", "vmtx", "GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern", "cmap",
         "post", "gvar", "HVAR", "VVAR", "MVAR", "CBDT", "CBLC", "EBDT", "EBLC", "sbix", "SVG ", "COLR",
         "CPAL", "fpgm", "prep", "cvt ", "hdmx", "LTSH", "VDMX", "DSIG", "morx", "kerx"},
    };
    return kTables;
}

void LoadForNameChange(TTTFHandler& font)
{
    font.ChangeTables = NameChangeTables();
    font.LeaveInFileFrom = kLeaveInFileFrom;
}

} // namespace quillmark
