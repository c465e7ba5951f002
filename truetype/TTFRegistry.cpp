/*
 * Pairs each known table tag with a function that makes an empty object of its class, returned
 * through the common base so that callers need not know the class.
 */
#include "TTFTable.h"
#include "TTFcmap.h"
#include "TTFname.h"

namespace quillmark {

namespace {
template <typename T>
std::unique_ptr<TTTFAbstractTable> Make()
{
    return std::make_unique<T>();
}
} // namespace

// Tags are padded to four characters, as in "cvt ". The size is fixed here and in the header: an
// extra row does not compile, and a missing one leaves null pointers at the end.
const std::array<TTableRegistryRow, 24> TableRegistry = {{
    {"cmap", &Make<TTTFcmapTable>},
    {"cvt ", &Make<TTTFcvtTable>},
    {"EBDT", &Make<TTTFEBDTTable>},
    {"EBLC", &Make<TTTFEBLCTable>},
    {"EBSC", &Make<TTTFEBSCTable>},
    {"fpgm", &Make<TTTFfpgmTable>},
    {"gasp", &Make<TTTFgaspTable>},
    {"glyf", &Make<TTTFglyfTable>},
    {"hdmx", &Make<TTTFhdmxTable>},
    {"head", &Make<TTTFheadTable>},
    {"hhea", &Make<TTTFhheaTable>},
    {"hmtx", &Make<TTTFhmtxTable>},
    {"kern", &Make<TTTFkernTable>},
    {"loca", &Make<TTTFlocaTable>},
    {"LTSH", &Make<TTTFLTSHTable>},
    {"maxp", &Make<TTTFmaxpTable>},
    {"name", &Make<TTTFnameTable>},
    {"OS/2", &Make<TTTFOS2Table>},
    {"PCLT", &Make<TTTFPCLTTable>},
    {"post", &Make<TTTFpostTable>},
    {"prep", &Make<TTTFprepTable>},
    {"VDMX", &Make<TTTFVDMXTable>},
    {"vhea", &Make<TTTFvheaTable>},
    {"vmtx", &Make<TTTFvmtxTable>},
}};

} // namespace quillmark
