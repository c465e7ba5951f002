// The PostScript names rename derives from a family: letters outside ASCII as ASCII writes them, and a
// name too long for the format cut in its family, so that the styles of one family stay apart.
#include "Followers.h"

#include <gtest/gtest.h>

using namespace quillmark;

TEST(PostScriptForm, LettersOutsideAsciiAreWrittenAsAsciiWritesThemAndTheRestIsLeftOut)
{
    const struct {
        const char* Family;
        const char* Form;
    } cases[] = {
        {"Liberation Sans", "LiberationSans"},
        {"Qm \xc5\xbdlu\xc5\xa5 141", "QmZlut141"},          // Qm Žluť 141
        {"Stra\xc3\x9f" "e", "Strasse"},                      // Straße
        {"\xc3\x86sir \xc3\x98st \xc5\x81\xc3\xb3" "d\xc5\xba", "AEsirOstLodz"}, // Æsir Øst Łódź
        {"\xef\xac\x81ne", "fine"},                           // the ligature ﬁ
        {"\xe6\x97\xa5\xe6\x9c\xac Sans", "Sans"},            // 日本: no ASCII form
        {"What? (Draft) [1]", "What?Draft1"},                 // a question mark of its own stays
        {"\xf0\x9f\x98\x80 Smile", "Smile"},                  // an emoji
    };
    for (const auto& c : cases)
        EXPECT_EQ(PostScriptForm(c.Family), c.Form) << c.Family;
}

TEST(PostScriptForm, ANameTooLongLosesTheEndOfItsFamilyAndKeepsItsStyle)
{
    const std::string family(70, 'F');
    const std::string bold = FittedPostScriptName(family + "-BoldItalic", family);
    EXPECT_EQ(bold, std::string(52, 'F') + "-BoldItalic");
    EXPECT_EQ(bold.size(), 63u);
    EXPECT_NE(FittedPostScriptName(family + "-Regular", family), FittedPostScriptName(family + "-Bold", family));
    // Short names stay as they are; one that does not begin with the family is cut at the end.
    EXPECT_EQ(FittedPostScriptName("Fam-Bold", "Fam"), "Fam-Bold");
    EXPECT_EQ(FittedPostScriptName(std::string(70, 'x'), "Fam"), std::string(63, 'x'));
}
