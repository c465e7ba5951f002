#include "TTFcff.h"

#include "TTFUtils.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <cstdint>
#include <limits>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmark {

namespace {

constexpr const char* kStandardStrings[kCFFStandardStrings] = {
    ".notdef", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one",
    "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal",
    "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright",
    "asciicircum", "underscore", "quoteleft", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l",
    "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright",
    "asciitilde", "exclamdown", "cent", "sterling", "fraction", "yen", "florin", "section", "currency",
    "quotesingle", "quotedblleft", "guillemotleft", "guilsinglleft", "guilsinglright", "fi", "fl", "endash",
    "dagger", "daggerdbl", "periodcentered", "paragraph", "bullet", "quotesinglbase", "quotedblbase",
    "quotedblright", "guillemotright", "ellipsis", "perthousand", "questiondown", "grave", "acute",
    "circumflex", "tilde", "macron", "breve", "dotaccent", "dieresis", "ring", "cedilla", "hungarumlaut",
    "ogonek", "caron", "emdash", "AE", "ordfeminine", "Lslash", "Oslash", "OE", "ordmasculine", "ae",
    "dotlessi", "lslash", "oslash", "oe", "germandbls", "onesuperior", "logicalnot", "mu", "trademark",
    "Eth", "onehalf", "plusminus", "Thorn", "onequarter", "divide", "brokenbar", "degree", "thorn",
    "threequarters", "twosuperior", "registered", "minus", "eth", "multiply", "threesuperior", "copyright",
    "Aacute", "Acircumflex", "Adieresis", "Agrave", "Aring", "Atilde", "Ccedilla", "Eacute", "Ecircumflex",
    "Edieresis", "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave", "Ntilde", "Oacute", "Ocircumflex",
    "Odieresis", "Ograve", "Otilde", "Scaron", "Uacute", "Ucircumflex", "Udieresis", "Ugrave", "Yacute",
    "Ydieresis", "Zcaron", "aacute", "acircumflex", "adieresis", "agrave", "aring", "atilde", "ccedilla",
    "eacute", "ecircumflex", "edieresis", "egrave", "iacute", "icircumflex", "idieresis", "igrave", "ntilde",
    "oacute", "ocircumflex", "odieresis", "ograve", "otilde", "scaron", "uacute", "ucircumflex", "udieresis",
    "ugrave", "yacute", "ydieresis", "zcaron", "exclamsmall", "Hungarumlautsmall", "dollaroldstyle",
    "dollarsuperior", "ampersandsmall", "Acutesmall", "parenleftsuperior", "parenrightsuperior",
    "twodotenleader", "onedotenleader", "zerooldstyle", "oneoldstyle", "twooldstyle", "threeoldstyle",
    "fouroldstyle", "fiveoldstyle", "sixoldstyle", "sevenoldstyle", "eightoldstyle", "nineoldstyle",
    "commasuperior", "threequartersemdash", "periodsuperior", "questionsmall", "asuperior", "bsuperior",
    "centsuperior", "dsuperior", "esuperior", "isuperior", "lsuperior", "msuperior", "nsuperior",
    "osuperior", "rsuperior", "ssuperior", "tsuperior", "ff", "ffi", "ffl", "parenleftinferior",
    "parenrightinferior", "Circumflexsmall", "hyphensuperior", "Gravesmall", "Asmall", "Bsmall", "Csmall",
    "Dsmall", "Esmall", "Fsmall", "Gsmall", "Hsmall", "Ismall", "Jsmall", "Ksmall", "Lsmall", "Msmall",
    "Nsmall", "Osmall", "Psmall", "Qsmall", "Rsmall", "Ssmall", "Tsmall", "Usmall", "Vsmall", "Wsmall",
    "Xsmall", "Ysmall", "Zsmall", "colonmonetary", "onefitted", "rupiah", "Tildesmall", "exclamdownsmall",
    "centoldstyle", "Lslashsmall", "Scaronsmall", "Zcaronsmall", "Dieresissmall", "Brevesmall", "Caronsmall",
    "Dotaccentsmall", "Macronsmall", "figuredash", "hypheninferior", "Ogoneksmall", "Ringsmall",
    "Cedillasmall", "questiondownsmall", "oneeighth", "threeeighths", "fiveeighths", "seveneighths",
    "onethird", "twothirds", "zerosuperior", "foursuperior", "fivesuperior", "sixsuperior", "sevensuperior",
    "eightsuperior", "ninesuperior", "zeroinferior", "oneinferior", "twoinferior", "threeinferior",
    "fourinferior", "fiveinferior", "sixinferior", "seveninferior", "eightinferior", "nineinferior",
    "centinferior", "dollarinferior", "periodinferior", "commainferior", "Agravesmall", "Aacutesmall",
    "Acircumflexsmall", "Atildesmall", "Adieresissmall", "Aringsmall", "AEsmall", "Ccedillasmall",
    "Egravesmall", "Eacutesmall", "Ecircumflexsmall", "Edieresissmall", "Igravesmall", "Iacutesmall",
    "Icircumflexsmall", "Idieresissmall", "Ethsmall", "Ntildesmall", "Ogravesmall", "Oacutesmall",
    "Ocircumflexsmall", "Otildesmall", "Odieresissmall", "OEsmall", "Oslashsmall", "Ugravesmall",
    "Uacutesmall", "Ucircumflexsmall", "Udieresissmall", "Yacutesmall", "Thornsmall", "Ydieresissmall",
    "001.000", "001.001", "001.002", "001.003", "Black", "Bold", "Book", "Light", "Medium", "Regular",
    "Roman", "Semibold",
};

// DICT operators this file needs; an escaped operator (12 x) is 0x0C00 | x.
constexpr std::uint16_t kOpFullName = 2;
constexpr std::uint16_t kOpFamilyName = 3;
constexpr std::uint16_t kOpCharset = 15;
constexpr std::uint16_t kOpEncoding = 16;
constexpr std::uint16_t kOpCharStrings = 17;
constexpr std::uint16_t kOpPrivate = 18;
constexpr std::uint16_t kOpSubrs = 19;
constexpr std::uint16_t kOpFDArray = 0x0C24;
constexpr std::uint16_t kOpFDSelect = 0x0C25;

// A DICT may stack at most this many operands before an operator.
constexpr std::size_t kMaxOperands = 48;
// SIDs are 16-bit and stop short of 65000.
constexpr std::size_t kMaxSID = 64999;
// Offsets are written as 32-bit signed integers.
constexpr std::size_t kMaxOffset = std::numeric_limits<std::int32_t>::max();
// Reading a table parses at most this many bytes per byte of the table (DICTs, and INDEXes up to
// their data). A real table parses each of its bytes once at most; a hostile one could point many
// DICTs at the same large bytes and make the work grow with the square of its size.
constexpr std::size_t kWorkPerByte = 2;

// One INDEX of the table: where it lies and where each of its objects lies, all within the table.
struct TIndex {
    std::size_t Start = 0;
    std::size_t End = 0;
    std::uint8_t OffSize = 0;
    std::vector<std::pair<std::size_t, std::size_t>> Items; // [begin, end)
};

struct TOperand {
    bool Real = false;
    std::int64_t Int = 0;
    TTFImage Raw; // as encoded, so an operand that does not change is written back unchanged
};

struct TDictEntry {
    std::uint16_t Op = 0;
    std::vector<TOperand> Operands;
    TTFImage Raw; // operands and operator as encoded
};

using TDict = std::vector<TDictEntry>;

std::string OpName(std::uint16_t op)
{
    return op >= 0x0C00 ? "operator 12 " + std::to_string(op & 0xFF) : "operator " + std::to_string(op);
}

// Reads an INDEX at the reader's position and leaves the reader after it.
TIndex ReadIndex(TTFReader& r, const char* what)
{
    TIndex index;
    index.Start = r.Position();
    const std::uint16_t count = r.ReadU16();
    if (count == 0) {
        index.End = r.Position();
        return index;
    }
    index.OffSize = r.ReadU8();
    if (index.OffSize < 1 || index.OffSize > 4)
        r.Fail(std::string(what) + " has offset size " + std::to_string(index.OffSize));
    const TTFImage offsets = r.ReadBytes((std::size_t{count} + 1) * index.OffSize);
    const std::size_t base = r.Position() - 1; // offsets count from 1
    auto offsetAt = [&](std::size_t i) {
        std::size_t v = 0;
        for (std::size_t k = 0; k < index.OffSize; ++k)
            v = (v << 8) | offsets[i * index.OffSize + k];
        return v;
    };
    std::size_t previous = offsetAt(0);
    if (previous != 1)
        r.Fail(std::string(what) + " does not start its data at offset 1");
    index.Items.reserve(count);
    for (std::size_t i = 1; i <= count; ++i) {
        const std::size_t next = offsetAt(i);
        if (next < previous)
            r.Fail(std::string(what) + " has offsets out of order");
        index.Items.emplace_back(base + previous, base + next);
        previous = next;
    }
    r.Skip(previous - 1);
    index.End = r.Position();
    return index;
}

// Reads the DICT in [begin, end) of the table.
TDict ReadDict(TTFImage cff, std::size_t begin, std::size_t end, const std::string& what)
{
    TTFReader r = TTFReader(cff, "'CFF ' table").Sub(begin, end - begin, "'CFF ' table " + what);
    TDict dict;
    TDictEntry entry;
    std::size_t entryStart = 0;
    while (r.Position() < r.Size()) {
        const std::size_t at = r.Position();
        const std::uint8_t b0 = r.ReadU8();
        TOperand operand;
        if (b0 <= 21) {
            entry.Op = b0 == 12 ? static_cast<std::uint16_t>(0x0C00 | r.ReadU8()) : b0;
            entry.Raw = cff.subspan(begin + entryStart, r.Position() - entryStart);
            dict.push_back(std::move(entry));
            entry = TDictEntry{};
            entryStart = r.Position();
            continue;
        }
        if (b0 >= 32 && b0 <= 246) {
            operand.Int = b0 - 139;
        } else if (b0 >= 247 && b0 <= 250) {
            operand.Int = (b0 - 247) * 256 + r.ReadU8() + 108;
        } else if (b0 >= 251 && b0 <= 254) {
            operand.Int = -(b0 - 251) * 256 - r.ReadU8() - 108;
        } else if (b0 == 28) {
            operand.Int = r.ReadS16();
        } else if (b0 == 29) {
            operand.Int = static_cast<std::int32_t>(r.ReadU32());
        } else if (b0 == 30) {
            operand.Real = true;
            for (;;) {
                const std::uint8_t nibbles = r.ReadU8();
                if ((nibbles >> 4) == 0xF || (nibbles & 0xF) == 0xF)
                    break;
            }
        } else {
            r.Fail("reserved byte " + std::to_string(b0));
        }
        operand.Raw = cff.subspan(begin + at, r.Position() - at);
        if (entry.Operands.size() == kMaxOperands)
            r.Fail("more than " + std::to_string(kMaxOperands) + " operands before an operator");
        entry.Operands.push_back(operand);
    }
    if (!entry.Operands.empty())
        r.Fail("ends in operands without an operator");
    return dict;
}

const TDictEntry* Find(const TDict& dict, std::uint16_t op)
{
    for (const auto& e : dict)
        if (e.Op == op)
            return &e;
    return nullptr;
}

// The whole table as read: the INDEXes before the data, and the first font's DICTs.
struct TLayout {
    std::size_t HeaderSize = 0;
    TIndex Names, TopDicts, Strings, GlobalSubrs;
    TDict Top;
    std::size_t HeadEnd() const { return GlobalSubrs.End; }
    // Font DICTs of a CID-keyed font, and the FDArray they stand in.
    TIndex FDArray;
    std::vector<TDict> FontDicts;
};

class TParser {
public:
    explicit TParser(TTFImage cff) : Cff(cff), R(cff, "'CFF ' table"), WorkLeft(kWorkPerByte * cff.size()) {}

    TLayout Parse()
    {
        TLayout l;
        const std::uint8_t major = R.ReadU8();
        R.ReadU8(); // minor
        l.HeaderSize = R.ReadU8();
        R.ReadU8(); // offSize of absolute offsets: nothing here reads it
        if (major != 1)
            R.Fail("version " + std::to_string(major) + " is not 1");
        if (l.HeaderSize < 4)
            R.Fail("header size " + std::to_string(l.HeaderSize) + " is below 4");
        R.Seek(l.HeaderSize);
        l.Names = Index("Name INDEX");
        l.TopDicts = Index("Top DICT INDEX");
        l.Strings = Index("String INDEX");
        l.GlobalSubrs = Index("Global Subr INDEX");
        // An OpenType font's CFF table holds exactly one font; with more, offsets could be shared.
        if (l.Names.Items.size() != 1)
            R.Fail("holds " + std::to_string(l.Names.Items.size()) + " fonts, not one");
        if (l.TopDicts.Items.size() != 1)
            R.Fail("has " + std::to_string(l.TopDicts.Items.size()) + " Top DICTs for one font");
        Layout = &l;
        l.Top = Dict(l.TopDicts.Items[0].first, l.TopDicts.Items[0].second, "Top DICT");
        CheckOffsets(l.Top, "Top DICT");
        for (std::uint16_t op : {kOpFullName, kOpFamilyName})
            if (const TDictEntry* e = Find(l.Top, op))
                SID(*e, l);
        if (const TDictEntry* e = Find(l.Top, kOpFDArray)) {
            R.Seek(static_cast<std::size_t>(e->Operands[0].Int));
            l.FDArray = Index("FDArray");
            for (const auto& [begin, end] : l.FDArray.Items) {
                l.FontDicts.push_back(Dict(begin, end, "Font DICT"));
                CheckOffsets(l.FontDicts.back(), "Font DICT");
            }
        }
        return l;
    }

    // The SID of a FullName or FamilyName entry, checked against the strings there are.
    std::size_t SID(const TDictEntry& e, const TLayout& l) const
    {
        if (e.Operands.size() != 1 || e.Operands[0].Real || e.Operands[0].Int < 0 ||
            static_cast<std::size_t>(e.Operands[0].Int) >= kCFFStandardStrings + l.Strings.Items.size())
            R.Fail("Top DICT " + OpName(e.Op) + " names no string");
        return static_cast<std::size_t>(e.Operands[0].Int);
    }

private:
    // Takes count bytes of parsing from what the table may cost, or refuses the table.
    void Spend(std::size_t count)
    {
        if (count > WorkLeft)
            R.Fail("too much work to read (hostile or damaged)");
        WorkLeft -= count;
    }

    // An INDEX at the reader's position, its count and offsets paid for once walked: one INDEX
    // cannot walk more than the table holds.
    TIndex Index(const char* what)
    {
        TIndex index = ReadIndex(R, what);
        Spend((index.Items.empty() ? index.End : index.Items.front().first) - index.Start);
        return index;
    }

    TDict Dict(std::size_t begin, std::size_t end, const std::string& what)
    {
        Spend(end - begin);
        return ReadDict(Cff, begin, end, what);
    }

    // Every offset into the data after the INDEXes must point there, so that block can move as one.
    // A second entry of the same offset operator is refused: only one of them would be followed.
    void CheckOffsets(const TDict& dict, const std::string& what)
    {
        std::vector<std::uint16_t> seen;
        for (const auto& e : dict) {
            std::size_t operands = 1;
            switch (e.Op) {
            case kOpCharset:
            case kOpEncoding:
            case kOpCharStrings:
            case kOpFDArray:
            case kOpFDSelect:
                break;
            case kOpPrivate:
                operands = 2;
                break;
            default:
                continue;
            }
            if (std::find(seen.begin(), seen.end(), e.Op) != seen.end())
                R.Fail(what + " has " + OpName(e.Op) + " twice");
            seen.push_back(e.Op);
            if (e.Operands.size() != operands)
                R.Fail(what + " " + OpName(e.Op) + " has " + std::to_string(e.Operands.size()) + " operands");
            for (const auto& o : e.Operands)
                if (o.Real || o.Int < 0)
                    R.Fail(what + " " + OpName(e.Op) + " has an operand that is no offset or size");
            const auto value = static_cast<std::size_t>(e.Operands.back().Int);
            if (!PointsIntoData(e))
                continue;
            if (value < Layout->HeadEnd() || value >= Cff.size())
                R.Fail(what + " " + OpName(e.Op) + " points outside the data after the INDEXes");
            if (e.Op == kOpPrivate) {
                const auto size = static_cast<std::size_t>(e.Operands[0].Int);
                if (size > Cff.size() - value)
                    R.Fail(what + " Private DICT reaches past the end");
                // Font DICTs may share a Private DICT: it is checked once, not once per Font DICT.
                if (!CheckedPrivates.emplace(value, size).second)
                    continue;
                // Local subroutines are found from the Private DICT and move with it; they must lie
                // in the data too.
                const TDict priv = Dict(value, value + size, "Private DICT");
                if (const TDictEntry* subrs = Find(priv, kOpSubrs)) {
                    if (subrs->Operands.size() != 1 || subrs->Operands[0].Real || subrs->Operands[0].Int < 0 ||
                        static_cast<std::size_t>(subrs->Operands[0].Int) >= Cff.size() - value)
                        R.Fail("Private DICT Subrs points outside the data after the INDEXes");
                }
            }
            if (e.Op == kOpCharStrings) {
                R.Seek(value);
                Index("CharStrings INDEX");
            }
        }
    }

    TTFImage Cff;
    mutable TTFReader R;
    const TLayout* Layout = nullptr;
    std::size_t WorkLeft;
    std::set<std::pair<std::size_t, std::size_t>> CheckedPrivates; // (offset, size)

public:
    // Whether an entry's last operand is an offset into the data: charset and Encoding also take the
    // numbers of predefined ones, and an empty Private DICT may have any offset.
    static bool PointsIntoData(const TDictEntry& e)
    {
        switch (e.Op) {
        case kOpCharset:
            return e.Operands.back().Int > 2;
        case kOpEncoding:
            return e.Operands.back().Int > 1;
        case kOpPrivate:
            return e.Operands[0].Int > 0;
        case kOpCharStrings:
        case kOpFDArray:
        case kOpFDSelect:
            return true;
        default:
            return false;
        }
    }
};

std::string StringOf(TTFImage cff, const TLayout& l, std::size_t sid)
{
    if (sid < kCFFStandardStrings)
        return kStandardStrings[sid];
    const auto& [begin, end] = l.Strings.Items[sid - kCFFStandardStrings];
    return std::string(cff.begin() + static_cast<std::ptrdiff_t>(begin), cff.begin() + static_cast<std::ptrdiff_t>(end));
}

void PutInt(TTFBuffer& out, std::int64_t v)
{
    if (v >= -107 && v <= 107) {
        out.push_back(static_cast<std::uint8_t>(v + 139));
    } else if (v >= 108 && v <= 1131) {
        out.push_back(static_cast<std::uint8_t>(247 + ((v - 108) >> 8)));
        out.push_back(static_cast<std::uint8_t>((v - 108) & 0xFF));
    } else if (v >= -1131 && v <= -108) {
        out.push_back(static_cast<std::uint8_t>(251 + ((-v - 108) >> 8)));
        out.push_back(static_cast<std::uint8_t>((-v - 108) & 0xFF));
    } else if (v >= -32768 && v <= 32767) {
        out.push_back(28);
        out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    } else {
        out.push_back(29);
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
    }
}

// Offsets always take five bytes, so a DICT's size does not depend on where the data lands.
void PutOffset(TTFBuffer& out, std::size_t v)
{
    if (v > kMaxOffset)
        throw ETTFError("'CFF ' table: renamed table larger than 2 GiB", EOVERFLOW);
    out.push_back(29);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
}

void PutOperator(TTFBuffer& out, std::uint16_t op)
{
    if (op >= 0x0C00)
        out.push_back(12);
    out.push_back(static_cast<std::uint8_t>(op & 0xFF));
}

void Append(TTFBuffer& out, TTFImage bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// An INDEX of the given objects, with the smallest offset size that holds them but no smaller than
// keepOffSize, so an INDEX whose objects keep their sizes is written back as it was.
void PutIndex(TTFBuffer& out, const std::vector<TTFImage>& items, std::uint8_t keepOffSize)
{
    if (items.size() > 0xFFFF)
        throw ETTFError("'CFF ' table: an INDEX would hold more than 65535 objects", EOVERFLOW);
    out.push_back(static_cast<std::uint8_t>(items.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(items.size() & 0xFF));
    if (items.empty())
        return;
    std::size_t total = 1;
    for (const auto& item : items)
        total += item.size();
    std::uint8_t offSize = 1;
    while (offSize < 4 && total >= (std::size_t{1} << (8 * offSize)))
        ++offSize;
    if (total > kMaxOffset)
        throw ETTFError("'CFF ' table: an INDEX would be larger than 2 GiB", EOVERFLOW);
    offSize = std::max(offSize, keepOffSize);
    out.push_back(offSize);
    std::size_t offset = 1;
    auto putOffset = [&] {
        for (int k = offSize - 1; k >= 0; --k)
            out.push_back(static_cast<std::uint8_t>((offset >> (8 * k)) & 0xFF));
    };
    putOffset();
    for (const auto& item : items) {
        offset += item.size();
        putOffset();
    }
    for (const auto& item : items)
        Append(out, item);
}

std::vector<TTFImage> ItemsOf(TTFImage cff, const TIndex& index)
{
    std::vector<TTFImage> items;
    items.reserve(index.Items.size());
    for (const auto& [begin, end] : index.Items)
        items.push_back(cff.subspan(begin, end - begin));
    return items;
}

// A DICT written back: entries that do not change keep their bytes. With a shift, every offset into
// the data moves by it and is written in five bytes; replaced entries take their new operands.
struct TDictWriter {
    std::optional<std::ptrdiff_t> Shift;
    std::optional<std::size_t> FDArrayAt; // where a rewritten FDArray now lies

    void Write(TTFBuffer& out, const TDict& dict) const
    {
        for (const auto& e : dict) {
            if (!Shift || !TParser::PointsIntoData(e)) {
                Append(out, e.Raw);
                continue;
            }
            for (std::size_t i = 0; i + 1 < e.Operands.size(); ++i)
                Append(out, e.Operands[i].Raw);
            const auto offset = static_cast<std::size_t>(e.Operands.back().Int);
            PutOffset(out, e.Op == kOpFDArray && FDArrayAt ? *FDArrayAt
                                                            : static_cast<std::size_t>(
                                                                  static_cast<std::ptrdiff_t>(offset) + *Shift));
            PutOperator(out, e.Op);
        }
    }
};

void CheckFontName(const std::string& name)
{
    if (name.size() > kCFFMaxFontName)
        throw ETTFError("'CFF ' table: a FontName holds at most 127 characters");
    for (unsigned char c : name)
        if (!IsPostScriptNameChar(c))
            throw ETTFError("'CFF ' table: the FontName \"" + name + "\" is no PostScript name");
}

// The INDEXes before the data of a renamed table: the Name INDEX with the new FontName, the Top DICT
// with the new FullName and FamilyName, and the String INDEX with the strings they add. Its items are
// views into the table, the names given and the bytes of replaced entries, which it keeps.
class TRenamedHead {
public:
    TRenamedHead(TTFImage cff, const TLayout& l)
        : Cff(cff), L(l), FontNames(ItemsOf(cff, l.Names)), Top(l.Top), Strings(ItemsOf(cff, l.Strings)),
          OldStrings(Strings.size())
    {
        Replaced.reserve(2); // FullName and FamilyName: Top's views into them stay valid
    }
    TRenamedHead(const TRenamedHead&) = delete;
    TRenamedHead& operator=(const TRenamedHead&) = delete;

    // An empty name leaves the FontName as it is.
    void SetFontName(const std::string& name)
    {
        if (name.empty())
            return;
        CheckFontName(name);
        FontNames[0] = TTFImage(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
    }

    // An absent name leaves its entry as it is, and so does the name the entry already gives.
    void SetTopNames(const TParser& parser, const TCFFNames& names)
    {
        for (const auto& [op, text] :
             {std::pair{kOpFullName, &names.FullName}, std::pair{kOpFamilyName, &names.FamilyName}}) {
            if (!*text)
                continue;
            // A copy: clang 14 cannot capture a structured binding.
            const auto wanted = op;
            auto it = std::find_if(Top.begin(), Top.end(), [&](const TDictEntry& e) { return e.Op == wanted; });
            if (it != Top.end() && StringOf(Cff, L, parser.SID(*it, L)) == **text)
                continue;
            TTFBuffer& bytes = Replaced.emplace_back();
            PutInt(bytes, static_cast<std::int64_t>(SidFor(**text)));
            PutOperator(bytes, op);
            TDictEntry entry{op, {}, TTFImage(bytes)};
            if (it != Top.end())
                *it = entry;
            else
                Top.push_back(entry);
        }
    }

    // Header, Name INDEX, Top DICT INDEX, String INDEX (as read when nothing was added) and Global
    // Subrs INDEX, the Top DICT's offsets written by writer.
    TTFBuffer Write(const TDictWriter& writer) const
    {
        const TTFImage header = Cff.subspan(0, L.HeaderSize);
        TTFBuffer out(header.begin(), header.end());
        PutIndex(out, FontNames, L.Names.OffSize);
        TTFBuffer topBytes;
        writer.Write(topBytes, Top);
        PutIndex(out, {TTFImage(topBytes)}, L.TopDicts.OffSize);
        if (Strings.size() == OldStrings)
            Append(out, Cff.subspan(L.Strings.Start, L.Strings.End - L.Strings.Start));
        else
            PutIndex(out, Strings, L.Strings.OffSize);
        Append(out, Cff.subspan(L.GlobalSubrs.Start, L.GlobalSubrs.End - L.GlobalSubrs.Start));
        return out;
    }

private:
    // New strings are only ever added: a SID may also stand in the charset or another DICT, and
    // replacing its string would rename a glyph or a notice as well.
    std::size_t SidFor(const std::string& text)
    {
        for (std::size_t sid = 0; sid < kCFFStandardStrings; ++sid)
            if (text == kStandardStrings[sid])
                return sid;
        const TTFImage bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        for (std::size_t i = 0; i < Strings.size(); ++i)
            if (std::equal(Strings[i].begin(), Strings[i].end(), bytes.begin(), bytes.end()))
                return kCFFStandardStrings + i;
        if (kCFFStandardStrings + Strings.size() > kMaxSID)
            throw ETTFError("'CFF ' table: no SID left for a new string", EOVERFLOW);
        Strings.push_back(bytes);
        return kCFFStandardStrings + Strings.size() - 1;
    }

    TTFImage Cff;
    const TLayout& L;
    std::vector<TTFImage> FontNames;
    TDict Top;
    std::vector<TTFBuffer> Replaced; // the bytes of replaced Top DICT entries
    std::vector<TTFImage> Strings;
    std::size_t OldStrings;
};

// The data after the head, for a head of headSize whose offsets writer moves: the same bytes, but for
// each Font DICT's Private offset, which moves too. Where the rewritten DICTs keep their sizes they go
// back in place; otherwise a new FDArray follows the data (writer is told where) and the old one is
// left unused.
TTFBuffer MovedData(TTFImage cff, const TLayout& l, TDictWriter& writer, std::size_t headSize)
{
    const TTFImage data = cff.subspan(l.HeadEnd());
    TTFBuffer moved(data.begin(), data.end());
    if (l.FontDicts.empty())
        return moved;
    std::vector<TTFBuffer> fontDicts;
    bool sameSizes = true;
    for (std::size_t i = 0; i < l.FontDicts.size(); ++i) {
        writer.Write(fontDicts.emplace_back(), l.FontDicts[i]);
        const auto& [begin, end] = l.FDArray.Items[i];
        sameSizes = sameSizes && fontDicts.back().size() == end - begin;
    }
    if (sameSizes) {
        for (std::size_t i = 0; i < fontDicts.size(); ++i)
            std::copy(fontDicts[i].begin(), fontDicts[i].end(),
                      moved.begin() + static_cast<std::ptrdiff_t>(l.FDArray.Items[i].first - l.HeadEnd()));
    } else {
        writer.FDArrayAt = headSize + moved.size();
        std::vector<TTFImage> views(fontDicts.begin(), fontDicts.end());
        PutIndex(moved, views, l.FDArray.OffSize);
    }
    return moved;
}

} // namespace

TCFFNames ReadCFFNames(TTFImage cff)
{
    TParser parser(cff);
    const TLayout l = parser.Parse();
    TCFFNames names;
    const auto& [begin, end] = l.Names.Items[0];
    names.FontName.assign(cff.begin() + static_cast<std::ptrdiff_t>(begin), cff.begin() + static_cast<std::ptrdiff_t>(end));
    if (const TDictEntry* e = Find(l.Top, kOpFullName))
        names.FullName = StringOf(cff, l, parser.SID(*e, l));
    if (const TDictEntry* e = Find(l.Top, kOpFamilyName))
        names.FamilyName = StringOf(cff, l, parser.SID(*e, l));
    return names;
}

TTFBuffer RenameCFF(TTFImage cff, const TCFFNames& names)
{
    TParser parser(cff);
    const TLayout l = parser.Parse();
    TRenamedHead head(cff, l);
    head.SetFontName(names.FontName);
    head.SetTopNames(parser, names);

    TTFBuffer out = head.Write(TDictWriter{});
    if (out.size() == l.HeadEnd()) {
        Append(out, cff.subspan(l.HeadEnd()));
        return out;
    }

    // The head changed size: the data moves with it, and the offsets into it are written anew.
    TDictWriter writer{std::ptrdiff_t{0}, std::nullopt};
    const std::size_t headSize = head.Write(writer).size();
    writer.Shift = static_cast<std::ptrdiff_t>(headSize) - static_cast<std::ptrdiff_t>(l.HeadEnd());
    const TTFBuffer moved = MovedData(cff, l, writer, headSize);
    out = head.Write(writer);
    if (out.size() != headSize)
        throw ETTFError("'CFF ' table: the rewritten INDEXes changed size twice");
    Append(out, moved);
    if (out.size() > kMaxOffset)
        throw ETTFError("'CFF ' table: renamed table larger than 2 GiB", EOVERFLOW);
    return out;
}

} // namespace quillmark
