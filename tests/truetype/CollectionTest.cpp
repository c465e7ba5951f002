// Faces of a font collection: each read from its own directory, tables shared between faces known as
// such, a save that changes one face's bytes alone and says which bytes it changes, and damaged
// collection headers refused cleanly.
#include "TTFHandler.h"
#include "TTFname.h"
#include "TTFUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>

using namespace quillmark;
using namespace qmtest;

namespace {

// Padding as real collections have it: a table put back where it stood finds it as it was.
constexpr std::uint8_t kPad = 0;

TTFBuffer Names(const std::string& family)
{
    return BuildNameTable({{3, 1, 0x409, 1, U16(family)}, {3, 1, 0x409, 2, U16("Regular")}});
}

// A collection of the faces given, each a list of tables; a table whose bytes another face already
// has is shared. Tables are 4-byte aligned but for misalign, which starts each one byte later, and
// kPad pads between them. version 2 has signature fields; signature adds an empty signature.
TTFBuffer Collection(const std::vector<std::vector<Table>>& faces, std::uint16_t version = 1, bool signature = false,
                     bool misalign = false)
{
    const std::size_t header = 12 + 4 * faces.size() + (version == 2 ? 12 : 0);
    std::vector<std::size_t> dirs;
    std::size_t at = header;
    for (const auto& face : faces) {
        dirs.push_back(at);
        at += 12 + 16 * face.size();
    }
    TTFBuffer out(at, 0);
    std::map<TTFBuffer, std::size_t> written;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        Set32(out, dirs[f], 0x00010000);
        Set16(out, dirs[f] + 4, static_cast<std::uint16_t>(faces[f].size()));
        for (std::size_t i = 0; i < faces[f].size(); ++i) {
            const Table& t = faces[f][i];
            auto found = written.find(t.Data);
            if (found == written.end()) {
                while (out.size() % 4 != (misalign ? 1u : 0u))
                    out.push_back(kPad);
                found = written.emplace(t.Data, out.size()).first;
                out.insert(out.end(), t.Data.begin(), t.Data.end());
            }
            const std::size_t e = dirs[f] + 12 + 16 * i;
            std::copy(t.Tag.begin(), t.Tag.end(), out.begin() + static_cast<std::ptrdiff_t>(e));
            Set32(out, e + 4, CalcTableChecksum(t.Data));
            Set32(out, e + 8, static_cast<std::uint32_t>(found->second));
            Set32(out, e + 12, static_cast<std::uint32_t>(t.Data.size()));
        }
    }
    while (out.size() % 4)
        out.push_back(kPad);
    std::uint32_t sigOffset = 0, sigLength = 0;
    if (signature) {
        sigOffset = static_cast<std::uint32_t>(out.size());
        sigLength = 8;
        Put32(out, 1);
        Put32(out, 0);
    }
    Set32(out, 0, 0x74746366);
    Set16(out, 4, version);
    Set32(out, 8, static_cast<std::uint32_t>(faces.size()));
    for (std::size_t f = 0; f < faces.size(); ++f)
        Set32(out, 12 + 4 * f, static_cast<std::uint32_t>(dirs[f]));
    if (version == 2 && signature) {
        Set32(out, 12 + 4 * faces.size(), 0x44534947);
        Set32(out, 16 + 4 * faces.size(), sigLength);
        Set32(out, 20 + 4 * faces.size(), sigOffset);
    }
    return out;
}

// Two faces sharing head and post, each with its own name, unless sharedName.
TTFBuffer TwoFaces(bool sharedName = false, std::uint16_t version = 1, bool signature = false, bool misalign = false)
{
    const TTFBuffer post(32, 7);
    return Collection({{{"head", MinimalHead()}, {"name", Names("First")}, {"post", post}},
                       {{"head", MinimalHead()}, {"name", Names(sharedName ? "First" : "Second Face")}, {"post", post}}},
                      version, signature, misalign);
}

std::string Family(const TTTFHandler& h)
{
    auto* name = dynamic_cast<TTTFnameTable*>(h.FindTable("name"));
    return name ? name->GetName(3, 1, 0x409, 1) : std::string("<no name table>");
}

void Load(TTTFHandler& h, const TTFBuffer& image, std::uint32_t face)
{
    h.Face = face;
    h.ParseFontData(&image, "name");
}

// Every byte that differs between two files, or lies past the shorter one, is inside one of ranges.
void ExpectChangesWithin(const TTFBuffer& before, const TTFBuffer& after, const std::vector<TTTFByteRange>& ranges)
{
    const auto inside = [&](std::uint64_t at) {
        for (const TTTFByteRange& r : ranges)
            if (at >= r.Offset && at < r.Offset + r.Length)
                return true;
        return false;
    };
    std::size_t outside = 0;
    for (std::size_t at = 0; at < std::max(before.size(), after.size()); ++at) {
        const bool differs = at >= before.size() || at >= after.size() || before[at] != after[at];
        if (differs && !inside(at) && outside++ < 5)
            ADD_FAILURE() << "byte " << at << " changed outside the planned ranges";
    }
}

TEST(Collection, EachFaceReadsItsOwnTablesAndKnowsWhichItShares)
{
    const TTFBuffer image = TwoFaces();
    const char* families[] = {"First", "Second Face"};
    for (std::uint32_t face = 0; face < 2; ++face) {
        SCOPED_TRACE(face);
        TTTFHandler h;
        Load(h, image, face);
        EXPECT_TRUE(h.IsCollection());
        EXPECT_EQ(h.FaceCount(), 2u);
        EXPECT_EQ(Family(h), families[face]);
        EXPECT_TRUE(h.IsSharedTable("head"));
        EXPECT_TRUE(h.IsSharedTable("post"));
        EXPECT_FALSE(h.IsSharedTable("name"));
        ASSERT_NE(h.LayoutAsRead(), nullptr);
        // Unchanged, the whole collection is written back as it was, head and all.
        TTTFMemoryOutput out;
        h.WriteFont(out);
        EXPECT_EQ(out.Bytes, image);
        // Only what this face may write is planned as changed: its decoded naming table, rendered
        // anew, and its directory; never the other face, the header or a shared table.
        const TTTFFileLayout& layout = *h.LayoutAsRead();
        const TTTFDirEntry& name = layout.Entries[1];
        const std::optional<TTTFSavePlan> plan = h.PlanSave();
        ASSERT_TRUE(plan);
        for (const TTTFByteRange& r : plan->Changed) {
            const bool inName = r.Offset >= name.Offset && r.Offset + r.Length <= layout.SlotEnds()[1];
            const bool inDirectory = r.Offset >= layout.DirectoryOffset &&
                                     r.Offset + r.Length <= layout.DirectoryOffset + layout.DirectorySize();
            EXPECT_TRUE(inName || inDirectory) << r.Offset << "+" << r.Length;
        }
    }
    TTTFHandler shared;
    Load(shared, TwoFaces(true), 1);
    EXPECT_TRUE(shared.IsSharedTable("name"));

    // A face the collection does not have, and a face of a single font past the first.
    TTTFHandler h;
    h.Face = 2;
    EXPECT_THROW(h.ParseFontData(&image, "name"), ETTFError);
    const TTFBuffer single = BuildFont({{"head", MinimalHead()}, {"name", Names("Single")}});
    TTTFHandler one;
    one.Face = 1;
    EXPECT_THROW(one.ParseFontData(&single, "name"), ETTFError);
    one.Face = 0;
    one.ParseFontData(&single, "name");
    EXPECT_FALSE(one.IsCollection());
    EXPECT_EQ(one.FaceCount(), 1u);
}

// A change of one face's names: in its slot when it fits and is its own, else at the end with only
// this face's directory pointing to it; the other face, shared tables and head stay byte for byte;
// PlanSave's ranges hold every byte that changed.
TEST(Collection, ASaveChangesItsFaceAloneAndPlanSaveSaysWhere)
{
    const struct {
        const char* name;
        bool sharedName;
        std::uint32_t face;
        std::string family;
        std::uint16_t version;
        bool signature;
        bool misalign;
        bool moves;
    } cases[] = {
        {"shorter, in its slot", false, 0, "F", 1, false, false, false},
        {"longer, to the end", false, 0, "A family far longer than the one before", 1, false, false, true},
        {"last face, longer", false, 1, "A family far longer than the one before", 1, false, false, true},
        {"shared, to the end though shorter", true, 1, "F", 1, false, false, true},
        {"shared, first face", true, 0, "F", 1, false, false, true},
        {"misaligned tables", false, 0, "F", 1, false, true, false},
        {"version 2 unsigned", false, 1, "F", 2, false, false, false},
        {"version 2 signed", false, 0, "F", 2, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TTFBuffer image = TwoFaces(c.sharedName, c.version, c.signature, c.misalign);
        TTTFHandler h;
        Load(h, image, c.face);
        const TTTFDirEntry nameBefore = [&] {
            for (const TTTFDirEntry& e : h.LayoutAsRead()->Entries)
                if (TagToString(e.Tag) == "name")
                    return e;
            return TTTFDirEntry{};
        }();
        dynamic_cast<TTTFnameTable*>(h.FindTable("name"))->SetName(3, 1, 0x409, 1, c.family);
        const std::optional<TTTFSavePlan> plan = h.PlanSave();
        ASSERT_TRUE(plan);
        TTTFMemoryOutput out;
        h.WriteFont(out);
        ExpectChangesWithin(image, out.Bytes, plan->Changed);
        EXPECT_EQ(out.Bytes.size() > image.size(), c.moves);
        // A writer that copies the file and writes only the changed ranges (or the whole blocks
        // around them) over it makes the same file.
        for (const std::uint64_t block : {0u, 16u, 4096u}) {
            TTTFPatchOutput patch(block ? WholeBlocks(plan->Changed, block, plan->FileLength) : plan->Changed);
            h.WriteFont(patch, *plan);
            EXPECT_TRUE(patch.Complete()) << block;
            TTFBuffer patched = image;
            patched.resize(plan->FileLength);
            for (const auto& [offset, bytes] : patch.Pieces())
                std::copy(bytes.begin(), bytes.end(), patched.begin() + static_cast<std::ptrdiff_t>(offset));
            EXPECT_EQ(patched, out.Bytes) << block;
        }

        const std::uint32_t other = 1 - c.face;
        TTTFHandler changed, otherBefore, otherAfter;
        Load(changed, out.Bytes, c.face);
        EXPECT_EQ(Family(changed), c.family);
        Load(otherBefore, image, other);
        Load(otherAfter, out.Bytes, other);
        EXPECT_EQ(Family(otherAfter), Family(otherBefore));
        // The other face's directory as it was, so every table of it is where and what it was.
        EXPECT_TRUE(std::equal(image.begin() + Be32(image, 12 + 4 * other),
                               image.begin() + Be32(image, 12 + 4 * other) + 12 + 16 * 3,
                               out.Bytes.begin() + Be32(image, 12 + 4 * other)));
        for (const TTTFDirEntry& e : otherBefore.LayoutAsRead()->Entries)
            EXPECT_TRUE(std::equal(image.begin() + e.Offset, image.begin() + e.Offset + e.Length,
                                   out.Bytes.begin() + e.Offset))
                << TagToString(e.Tag);
        // head, shared, is left as read: no checksum adjustment is written into another face's table.
        const TTTFDirEntry& head = changed.LayoutAsRead()->Entries[0];
        EXPECT_TRUE(std::equal(image.begin() + head.Offset, image.begin() + head.Offset + head.Length,
                               out.Bytes.begin() + head.Offset));
        for (const TTTFDirEntry& e : changed.LayoutAsRead()->Entries)
            if (TagToString(e.Tag) == "name") {
                EXPECT_EQ(e.Offset == nameBefore.Offset, !c.moves);
            }
        // The signature no longer holds: its fields are dropped, its bytes zeroed.
        if (c.signature) {
            const std::size_t fields = 12 + 4 * 2;
            const std::uint32_t sigOffset = Be32(image, fields + 8);
            for (std::size_t at = fields; at < fields + 12; ++at)
                EXPECT_EQ(out.Bytes[at], 0) << at;
            for (std::size_t at = sigOffset; at < sigOffset + 8; ++at)
                EXPECT_EQ(out.Bytes[at], 0) << at;
        } else if (c.version == 2) {
            EXPECT_TRUE(std::equal(image.begin() + 20, image.begin() + 32, out.Bytes.begin() + 20));
        }

        // Put back where it stood, the kept table gives the file back byte for byte (unsigned).
        if (c.signature)
            continue;
        TTTFHandler back;
        Load(back, out.Bytes, c.face);
        auto kept = std::make_unique<TTTFUnsupportedTable>(nameBefore.Tag);
        kept->Adopt(nameBefore, TTFBuffer(image.begin() + nameBefore.Offset,
                                          image.begin() + nameBefore.Offset + nameBefore.Length));
        for (auto& table : back.Tables)
            if (table->GetTagName() == "name")
                table = std::move(kept);
        EXPECT_TRUE(back.PlaceTable("name", nameBefore.Offset, image.size()));
        TTTFMemoryOutput again;
        back.WriteFont(again);
        EXPECT_EQ(again.Bytes, image);
        // The same through a patching writer, over the changed file, cut back to its old length.
        const std::optional<TTTFSavePlan> backPlan = back.PlanSave();
        ASSERT_TRUE(backPlan);
        TTTFPatchOutput patch(backPlan->Changed);
        back.WriteFont(patch, *backPlan);
        EXPECT_TRUE(patch.Complete());
        TTFBuffer patched = out.Bytes;
        patched.resize(backPlan->FileLength);
        for (const auto& [offset, bytes] : patch.Pieces())
            std::copy(bytes.begin(), bytes.end(), patched.begin() + static_cast<std::ptrdiff_t>(offset));
        EXPECT_EQ(patched, image);
    }
}

// Damaged headers and directories: refused with the fault named, at once, whatever face is asked for.
TEST(Collection, DamagedCollectionsAreRefusedCleanly)
{
    const TTFBuffer sound = TwoFaces();
    const std::uint32_t dir1 = Be32(sound, 16);
    const struct {
        const char* name;
        std::function<void(TTFBuffer&)> damage;
        const char* why;
    } cases[] = {
        {"count of four billion", [](TTFBuffer& b) { Set32(b, 8, 0xFFFFFFFF); }, "more than any collection holds"},
        {"count past the end", [](TTFBuffer& b) { Set32(b, 8, 0xFFFF); }, "collection header: read past the end"},
        {"no face", [](TTFBuffer& b) { Set32(b, 8, 0); }, "the collection holds no face"},
        {"header cut short", [](TTFBuffer& b) { b.resize(10); }, "read past the end"},
        {"offsets cut short", [](TTFBuffer& b) { b.resize(18); }, "collection header: read past the end"},
        {"signature fields cut off", [](TTFBuffer& b) { Set16(b, 4, 2); b.resize(24); }, "read past the end"},
        {"unknown version", [](TTFBuffer& b) { Set16(b, 4, 9); }, "unknown version 9"},
        {"offset past the end", [](TTFBuffer& b) { Set32(b, 16, 0xFFFFFFF0); }, "face 1: offset table past the end"},
        {"offset into a table", [&](TTFBuffer& b) { Set32(b, 16, static_cast<std::uint32_t>(b.size() - 40)); },
         "face 1: not a TrueType or OpenType font"},
        {"a collection in a collection", [](TTFBuffer& b) { Set32(b, 16, 0); }, "not a TrueType or OpenType font"},
        {"directory past the end", [&](TTFBuffer& b) { Set16(b, dir1 + 4, 0xFFFF); },
         "face 1: table directory past the end"},
        {"two faces on one directory", [](TTFBuffer& b) { Set32(b, 16, Be32(b, 12)); }, "directories overlap"},
        {"a directory over the header", [](TTFBuffer& b) { Set32(b, 16, 8); }, "face 1: not a TrueType or OpenType font"},
        {"another face's table past the end", [&](TTFBuffer& b) { Set32(b, dir1 + 12 + 16 + 12, 0x7FFFFFFF); },
         "reaches past the end of the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTFBuffer image = sound;
        c.damage(image);
        for (std::uint32_t face : {0u, 1u}) {
            TTTFHandler h;
            h.Face = face;
            const auto start = std::chrono::steady_clock::now();
            try {
                h.ParseFontData(&image, "name");
                ADD_FAILURE() << "face " << face << " loaded";
            } catch (const ETTFError& e) {
                EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
            }
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
            EXPECT_TRUE(h.Tables.empty());
        }
    }

    // Tables of two faces that overlap without being one table: read, but never written, since the
    // other face could not be kept as it is.
    TTFBuffer overlapping = sound;
    const std::uint32_t dir0 = Be32(sound, 12);
    Set32(overlapping, dir1 + 12 + 32 + 8, Be32(sound, dir0 + 12 + 32 + 8) + 4); // face 1's post inside face 0's
    Set32(overlapping, dir1 + 12 + 32 + 12, 8);
    TTTFHandler h;
    Load(h, overlapping, 0);
    EXPECT_EQ(h.LayoutAsRead(), nullptr);
    EXPECT_FALSE(h.PlanSave());
    TTTFMemoryOutput out;
    EXPECT_THROW(h.WriteFont(out), ETTFError);
    EXPECT_TRUE(h.IsSharedTable("name")); // every table counts as shared: nothing of it is written
}

} // namespace
