// A failed Apply says why: "Access denied." exactly where access was denied (a font without write
// permission, a read-only file system, either come about after the font was shown: one that was so
// when picked keeps Apply disabled), its own cause otherwise (a name too long for the format, a full
// disk), always with the same title and icon, the font as it was and the edits kept.
#include "ChangeLogStore.h"
#include "FontNames.h"
#include "TDirectoryListBox.h"
#include "TFileListBox.h"
#include "MnFormFixture.h"
#include "Workflow.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <optional>

using namespace quillmark;
using namespace qmtest;

namespace {

class MnFormApplyMessages : public MnFormTest {
protected:
    void SetUp() override
    {
        Source = RealFonts().front();
        MnFormTest::SetUp();
    }

    fs::path CopyFont(const fs::path& folder) { return CopyWritable(Source, folder / "Font.ttf"); }

    // Selects the font in its folder, lets prepare() change the fields, types into the last field
    // and applies; the message shown, if any.
    std::optional<TRecordingServices::TMessage> Apply(const fs::path& font, const std::function<void()>& prepare)
    {
        if (!Form->DirTree->SetDirectory(Q(font.parent_path())))
            return std::nullopt;
        TFileListBox* files = Form->FilesList;
        files->SetItemIndex(0);
        if (files->FileName() != QString::fromStdString(font.filename().string()))
            return std::nullopt;
        prepare();
        Form->TrademarkEdit->setFocus();
        QTest::keyClicks(Form->TrademarkEdit, "!");
        Services.Clear();
        QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
        if (Services.Messages.size() != 1)
            return std::nullopt;
        return Services.Messages[0];
    }

    fs::path Source;
};

} // namespace

TEST_F(MnFormApplyMessages, EachCauseIsToldAccessDeniedOnlyWhereItWas)
{
    const auto size = fs::file_size(Source);
    // Room for the font but not for the new copy written beside it; and a second one made read-only.
    SmallTmpfs full(Fonts / "full", size * 3 / 2);
    SmallTmpfs readOnly(Fonts / "ro", size * 3);
    if (!full.Mounted() || !readOnly.Mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and mount rights)";
    const fs::path onFullDisk = CopyFont(Fonts / "full");
    const fs::path onReadOnlyDisk = CopyFont(Fonts / "ro");
    fs::create_directory(Fonts / "locked");
    const fs::path locked = CopyFont(Fonts / "locked");
    // Both refusals come after the font was picked, as when another program changes it meanwhile.
    const auto lock = [&locked] {
        fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    };
    const auto remountReadOnly = [&readOnly] { ASSERT_TRUE(readOnly.MakeReadOnly()); };
    fs::create_directory(Fonts / "long");
    const fs::path longNames = CopyFont(Fonts / "long");

    // Two names of 20,000 characters take 80,000 bytes as UTF-16: past the 65,535 bytes a naming
    // table can reach, though each field holds its text.
    const auto overlongNames = [this] {
        Form->CopyrightNoticeEdit->setText(QString(20000, 'c'));
        Form->FullFontNameEdit->setText(QString(20000, 'f'));
    };
    const struct {
        const char* Case;
        fs::path Font;
        std::function<void()> Prepare;
        const char* Text;
    } cases[] = {
        {"no write permission", locked, lock, "Could not apply changes. Access denied."},
        {"read-only file system", onReadOnlyDisk, remountReadOnly, "Could not apply changes. Access denied."},
        // The record that passes the limit is named, and the limit; how many bytes depends on the font.
        {"names too long for the format", longNames, overlongNames,
         "Could not apply changes. Cannot set the names: 3/1/1033/1 English (United States), Family: the strings "
         "before it take * bytes; the naming table's strings must start within its first 65,535 bytes."},
        {"disk full", onFullDisk, [] {}, "Could not apply changes. There is not enough space left on the disk."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const TTFBuffer before = ReadFile(c.Font);
        const auto message = Apply(c.Font, c.Prepare);
        ASSERT_TRUE(message.has_value());
        EXPECT_EQ(message->Title, "Error");
        const std::string text = c.Text, shown = message->Text.toStdString();
        if (const auto star = text.find('*'); star != std::string::npos) {
            EXPECT_TRUE(shown.starts_with(text.substr(0, star)) && shown.ends_with(text.substr(star + 1))) << shown;
        } else {
            EXPECT_EQ(shown, text);
        }
        EXPECT_EQ(message->Icon, TMessageIcon::Information);
        EXPECT_EQ(ReadFile(c.Font), before);
        EXPECT_EQ(FilesIn(c.Font.parent_path()), 1u);
        // The edits stay, ready for another try.
        EXPECT_TRUE(Form->TrademarkEdit->text().endsWith('!'));
        EXPECT_TRUE(Form->ApplyChangesBtn->isEnabled());
        EXPECT_TRUE(Form->UndoChangesBtn->isEnabled());
    }

    // The same fonts apply once the cause is gone.
    fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
    const auto saved = Apply(locked, [] {});
    EXPECT_FALSE(saved.has_value());
    EXPECT_TRUE(Services.Messages.empty());
    TFontNames names;
    EXPECT_EQ(ReadFontNames(locked.string(), names), msMarked);
}
