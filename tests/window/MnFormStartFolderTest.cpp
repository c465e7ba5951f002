// Where the window's file browser starts: the working folder, or somewhere that exists when the
// working folder has been removed.
#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "TFileListBox.h"
#include "TRecordingServices.h"
#include "UMForm.h"
#include "QtTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <unistd.h>

using namespace quillmark;
using qmtest::TempDir;
namespace fs = std::filesystem;

TEST(MnFormStartFolder, StartsInTheWorkingFolder)
{
    TempDir dir;
    qmtest::WriteFile(dir / "a.ttf", std::string("x"));
    const fs::path saved = fs::current_path();
    fs::current_path(dir.Path());
    TRecordingServices services;
    TMnForm form(&services);
    fs::current_path(saved);
    EXPECT_EQ(form.DirTree->Directory(), QDir::cleanPath(qmtest::Q(dir.Path())));
    EXPECT_EQ(form.FilesList->count(), 1);
    EXPECT_EQ(form.FilesList->ItemIndex(), -1);
}

TEST(MnFormStartFolder, AWorkingFolderRemovedBeforeTheStartLeavesABrowsableFolder)
{
    const fs::path saved = fs::current_path();
    {
        TempDir dir;
        fs::create_directory(dir / "gone");
        fs::current_path(dir / "gone");
        fs::remove(dir / "gone");
        TRecordingServices services;
        TMnForm form(&services);
        ASSERT_EQ(chdir(saved.c_str()), 0);

        // Not an empty folder list the user cannot leave: a folder that is there, with its drive.
        const QString folder = form.DirTree->Directory();
        EXPECT_FALSE(folder.isEmpty());
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        EXPECT_GE(form.DirTree->count(), 1);
        EXPECT_EQ(form.FilesList->Directory(), folder);
        QStringList drives;
        for (int i = 0; i < form.DriveList->count(); ++i)
            drives.append(form.DriveList->itemText(i));
        EXPECT_EQ(form.DriveList->Drive(), TDriveComboBox::DriveOf(drives, folder));
        EXPECT_EQ(services.Beeps, 0);
    }
    EXPECT_EQ(fs::current_path(), saved);
}
