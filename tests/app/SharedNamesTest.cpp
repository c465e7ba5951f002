// A change that gives a font the unique identifier or PostScript name of another font of its folder
// warns of it, naming the others, and still goes through.
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace qmtest;

namespace {

const std::string kTool = QM_BIN_DIR "/quillmark-names";

} // namespace

TEST(SharedNames, ANameAnotherFontOfTheFolderHasIsWarnedOfAndTheChangeStillGoesThrough)
{
    TempDir dir;
    const fs::path a = dir / "A.ttf", b = dir / "B.ttf", c = dir / "C.ttf";
    fs::copy_file(RealFont("DejaVuSans.ttf"), a);
    fs::copy_file(RealFont("DejaVuSans-Bold.ttf"), b);
    fs::copy_file(RealFont("DejaVuSans.ttf"), c);
    // A collection's face counts as a font of the folder too.
    const std::vector<fs::path> collections = PackageFonts({"fonts-wqy-microhei"}, ".ttc");
    ASSERT_FALSE(collections.empty());
    fs::copy_file(collections.front(), dir / "W.ttc");
    const std::string changes = (dir / "changes").string();
    const auto tool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), kTool);
        args.insert(args.end(), {"--changes", changes});
        return qmtest::Run(args);
    };
    const struct {
        std::vector<std::string> Args;
        std::string Says; // empty: no warning
    } cases[] = {
        {{"set", b.string(), "--postscript", "DejaVuSans"},
         "B.ttf: warning: PostScript name (name ID 6, English (US)): \"DejaVuSans\" is also the PostScript name of "
         "A.ttf, C.ttf in its folder"},
        {{"set", b.string(), "--unique-id", "WenQuanYi - Micro Hei"},
         "B.ttf: warning: Unique identifier (name ID 3, English (US)): \"WenQuanYi - Micro Hei\" is also the "
         "unique identifier of W.ttc#0, W.ttc#1 in its folder"},
        // A family renamed on one of two copies: its new names are its own.
        {{"rename", a.string(), "--family", "Qm Own"}, ""},
        // Names other than the identity are not compared.
        {{"set", c.string(), "--copyright", "Nobody"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args[0] + " " + c.Args[2]);
        const CommandResult r = tool(c.Args);
        EXPECT_EQ(r.ExitCode, 0) << r.Output;
        if (c.Says.empty()) {
            EXPECT_EQ(r.Output.find("warning"), std::string::npos) << r.Output;
        } else {
            EXPECT_NE(r.Output.find(c.Says), std::string::npos) << r.Output;
        }
    }
}
