// The drive picker, folder list and file list, alone and bound together, on real folders.
#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "TFileListBox.h"
#include "QtTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QTextDocument>

#include <sys/stat.h>

using namespace quillmark;
using qmtest::Q;
using qmtest::TempDir;
namespace fs = std::filesystem;

namespace {

QStringList Texts(const QListWidget& list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out.append(list.item(i)->text().trimmed());
    return out;
}

void Touch(const fs::path& p)
{
    qmtest::WriteFile(p, std::string("x"));
}

} // namespace

TEST(DriveComboBox, ParsesMountsRootFirstWithoutPseudoFileSystems)
{
    const QByteArray mounts =
        "overlay /home ext4 rw 0 0\n"
        "proc /proc proc rw,nosuid 0 0\n"
        "sysfs /sys sysfs ro 0 0\n"
        "tmpfs /dev/shm tmpfs rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "cgroup2 /sys/fs/cgroup cgroup2 ro 0 0\n"
        "/dev/sda1 / ext4 rw 0 0\n"
        "tmpfs /tmp tmpfs rw 0 0\n"
        "/dev/sdb1 /media/My\\040Disk vfat rw 0 0\n"
        "/dev/sdc1 /run/media/ann/USB vfat rw 0 0\n"
        "/dev/sda1 /etc/hosts ext4 rw 0 0\n"
        "/dev/loop3 /snap/core/123 squashfs ro 0 0\n"
        "/dev/sda2 /home ext4 rw 0 0\n"
        "garbage\n"
        "\n";
    const QStringList drives =
        TDriveComboBox::ParseDrives(mounts, [](const QString& path) { return path != "/etc/hosts"; });
    EXPECT_EQ(drives, (QStringList{"/", "/home", "/media/My Disk", "/run/media/ann/USB", "/tmp"}));

    // The root is offered even when the table does not list it, and nothing else is invented.
    EXPECT_EQ(TDriveComboBox::ParseDrives("", [](const QString&) { return true; }), QStringList{"/"});
}

TEST(DriveComboBox, DriveOfPicksTheLongestMountAbove)
{
    const QStringList drives{"/", "/home", "/home/ann/data", "/tmp"};
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/share", "/"},           {"/home", "/home"},
        {"/home/ann", "/home"},        {"/home/ann/data/x", "/home/ann/data"},
        {"/homework", "/"},            {"/tmp/", "/tmp"},
        {"/home/ann/database", "/home"},
    };
    for (const auto& [path, drive] : cases)
        EXPECT_EQ(TDriveComboBox::DriveOf(drives, path), drive) << path;
}

TEST(DriveComboBox, ListsTheMachinesDrivesRootFirst)
{
    TDriveComboBox drives;
    ASSERT_GE(drives.count(), 1);
    EXPECT_EQ(drives.itemText(0), "/");
    EXPECT_EQ(drives.Drives(), TDriveComboBox::UserVisibleDrives());
    // A file manager shows no mount but root outside the user's media folders and home folder:
    // no system, sandbox or snap mount is offered.
    QFile table(QStringLiteral("/proc/self/mounts"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const QString home = QDir::homePath();
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        const QString point = QString::fromUtf8(fields[1]);
        const bool userMount = point.startsWith("/media/") || point.startsWith("/run/media/") ||
                               point.startsWith(home + '/');
        if (point != "/" && !userMount) {
            EXPECT_FALSE(drives.Drives().contains(point)) << point.toStdString();
        }
    }
}

TEST(DirectoryListBox, ShowsAncestorsThenSubfoldersAndOpensThem)
{
    TempDir dir;
    for (const char* sub : {"b", "A", "c", ".fonts"})
        fs::create_directory(dir / sub);
    Touch(dir / "x.ttf");

    TDirectoryListBox list;
    ASSERT_TRUE(list.SetDirectory(Q(dir.Path())));
    const QString root = QDir::cleanPath(Q(dir.Path()));
    EXPECT_EQ(list.Directory(), root);

    QStringList expected{"/"};
    expected += root.split('/', Qt::SkipEmptyParts);
    const int ancestors = static_cast<int>(expected.size());
    // Dot folders are not offered, as hidden files are not.
    expected += QStringList{"A", "b", "c"};
    EXPECT_EQ(Texts(list), expected);
    EXPECT_EQ(list.currentRow(), ancestors - 1); // the current folder
    EXPECT_EQ(list.ItemFolder(0), "/");
    EXPECT_EQ(list.ItemFolder(ancestors - 1), root);
    EXPECT_EQ(list.ItemFolder(ancestors), root + "/A");

    // A double click opens a subfolder; Enter on an ancestor goes back up.
    QSignalSpy changes(&list, &TDirectoryListBox::Change);
    list.show();
    const QRect r = list.visualItemRect(list.item(ancestors + 1));
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(list.Directory(), root + "/b");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(Texts(list).last(), "b"); // no subfolders, so the current folder ends the list

    list.setCurrentRow(ancestors - 1);
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(list.Directory(), root);
    EXPECT_EQ(changes.count(), 2);

    // Folders that are not there, files and empty paths change nothing.
    EXPECT_FALSE(list.SetDirectory(root + "/missing"));
    EXPECT_FALSE(list.SetDirectory(root + "/x.ttf"));
    EXPECT_FALSE(list.SetDirectory(""));
    EXPECT_EQ(list.Directory(), root);
    EXPECT_EQ(changes.count(), 2);

    // Opening a folder removed since the list was read leaves the folder and reads it afresh.
    fs::remove(dir / "c");
    list.OpenItem(ancestors + 2);
    EXPECT_EQ(list.Directory(), root);
    EXPECT_FALSE(Texts(list).contains("c"));

    // A dot folder asked for by its path opens, and shows at the end of the chain.
    fs::create_directory(dir / ".fonts" / "inner");
    ASSERT_TRUE(list.SetDirectory(root + "/.fonts"));
    EXPECT_EQ(list.Directory(), root + "/.fonts");
    EXPECT_EQ(Texts(list).mid(ancestors), (QStringList{".fonts", "inner"}));
    EXPECT_EQ(list.currentRow(), ancestors);
}

TEST(FileListBox, MatchesItsMaskIgnoringCase)
{
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"arial.ttf", "*.ttf", true},      {"ARIAL.TTF", "*.ttf", true},
        {"Arial.Ttf", "*.TTF", true},      {"arial.ttf.bak", "*.ttf", false},
        {"arialttf", "*.ttf", false},      {"a.ttc", "*.ttf;*.ttc", true},
        {"a.otf", "*.ttf;*.ttc", false},   {"anything", "*", true},
    };
    for (const auto& [name, mask, match] : cases)
        EXPECT_EQ(TFileListBox::MatchesMask(name, mask), match) << name << " " << mask;
}

TEST(FileListBox, ListsMatchingFilesOnlyWithNothingSelected)
{
    TempDir dir;
    for (const char* name : {"b.ttf", "A.TTF", "c.Ttf", "d.otf", "e.ttf.bak", ".hidden.ttf", "r.ttf"})
        Touch(dir / name);
    fs::create_directory(dir / "folder.ttf");
    ASSERT_EQ(mkfifo((dir / "pipe.ttf").c_str(), 0644), 0);
    fs::create_symlink(dir / "missing.ttf", dir / "dangling.ttf");
    fs::create_symlink(dir / "b.ttf", dir / "link.ttf");
    fs::permissions(dir / "r.ttf", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    TFileListBox files;
    files.SetMask("*.ttf");
    QSignalSpy changes(&files, &TFileListBox::Change);
    files.SetDirectory(Q(dir.Path()));
    EXPECT_EQ(Texts(files), (QStringList{"A.TTF", "b.ttf", "c.Ttf", "link.ttf", "r.ttf"}));
    EXPECT_EQ(files.ItemIndex(), -1);
    EXPECT_EQ(files.FileName(), "");
    EXPECT_EQ(changes.count(), 1);

    // A click selects and reports; a new reading clears the selection and reports again.
    files.show();
    QTest::mouseClick(files.viewport(), Qt::LeftButton, {}, files.visualItemRect(files.item(1)).center());
    EXPECT_EQ(files.ItemIndex(), 1);
    EXPECT_EQ(files.FileName(), "b.ttf");
    EXPECT_EQ(changes.count(), 2);
    QTest::keyClick(&files, Qt::Key_Down);
    EXPECT_EQ(files.FileName(), "c.Ttf");
    EXPECT_EQ(changes.count(), 3);

    Touch(dir / "z.ttf");
    files.Update();
    EXPECT_EQ(files.ItemIndex(), -1);
    EXPECT_EQ(files.count(), 6);
    EXPECT_EQ(changes.count(), 4);

    files.SetMask("*.otf");
    EXPECT_EQ(Texts(files), QStringList{"d.otf"});
    EXPECT_EQ(changes.count(), 5);

    // A folder that cannot be read lists nothing, and still reports.
    files.SetDirectory(Q(dir / "no-such-folder"));
    EXPECT_EQ(files.count(), 0);
    EXPECT_EQ(changes.count(), 6);
}

// A file of several parts (a font collection's faces) is an entry per part, each telling its file
// and part; a file of none is one entry of the whole file.
TEST(FileListBox, ListsAFileOfPartsAsAnEntryPerPart)
{
    TempDir dir;
    for (const char* name : {"a.ttf", "b.ttc", "c.ttc", "d#1.ttf"})
        Touch(dir / name);
    TFileListBox files;
    files.SetMask("*.ttf;*.ttc");
    files.SetPartCount([](const QString& path) { return path.endsWith("b.ttc") ? 3 : path.endsWith("c.ttc") ? 1 : 0; });
    files.SetDirectory(Q(dir.Path()));
    EXPECT_EQ(Texts(files), (QStringList{"a.ttf", "b.ttc#0", "b.ttc#1", "b.ttc#2", "c.ttc#0", "d#1.ttf"}));
    const struct {
        int row;
        QString file;
        int part;
    } cases[] = {{0, "a.ttf", -1}, {2, "b.ttc", 1}, {4, "c.ttc", 0}, {5, "d#1.ttf", -1}};
    for (const auto& c : cases) {
        files.SetItemIndex(c.row);
        EXPECT_EQ(files.FileName(), c.file) << c.row;
        EXPECT_EQ(files.Part(), c.part) << c.row;
        EXPECT_EQ(files.RowOf(c.file, c.part), c.row);
    }
    // By its name alone a file of parts is found at its first.
    EXPECT_EQ(files.RowOf("b.ttc"), 1);
    EXPECT_EQ(files.RowOf("b.ttc", 3), -1);
    EXPECT_EQ(files.RowOf("b.ttc#1"), -1);
    files.SetItemIndex(-1);
    EXPECT_EQ(files.Part(), -1);
    EXPECT_EQ(files.FileName(), "");
}

TEST(FileListBox, ReportsDoubleClicks)
{
    TempDir dir;
    Touch(dir / "a.ttf");
    TFileListBox files;
    files.SetMask("*.ttf");
    files.SetDirectory(Q(dir.Path()));
    files.show();
    QSignalSpy clicks(&files, &TFileListBox::DblClick);
    QTest::mouseDClick(files.viewport(), Qt::LeftButton, {}, files.visualItemRect(files.item(0)).center());
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(files.FileName(), "a.ttf");
    // A double click of the other buttons opens nothing.
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton})
        QTest::mouseDClick(files.viewport(), button, {}, files.visualItemRect(files.item(0)).center());
    EXPECT_EQ(clicks.count(), 1);
}

TEST(FileControlBindings, FolderListReadsTheFileListBeforeReportingAndDrivesMoveTheFolder)
{
    TempDir dir;
    fs::create_directory(dir / "sub");
    Touch(dir / "sub" / "one.ttf");
    const QString root = QDir::cleanPath(Q(dir.Path()));

    // A mount table in which the temporary folder is a drive of its own.
    const fs::path mounts = dir / "mounts";
    qmtest::WriteMountTable(mounts, {{root}});

    TDriveComboBox drives;
    drives.Refresh(Q(mounts));
    ASSERT_EQ(drives.count(), 2);
    TDirectoryListBox folders;
    TFileListBox files;
    files.SetMask("*.ttf");
    const QString start = folders.Directory();
    drives.SetDirList(&folders);
    folders.SetFileList(&files);
    EXPECT_EQ(files.Directory(), start);
    EXPECT_EQ(drives.Drive(), "/");

    QStringList order;
    QObject::connect(&files, &TFileListBox::Change, [&] { order.append("files:" + files.Directory()); });
    QObject::connect(&folders, &TDirectoryListBox::Change, [&] { order.append("folders"); });
    QObject::connect(&drives, &TDriveComboBox::Change, [&] { order.append("drive:" + drives.Drive()); });

    // A move of the folder list reads the file list first, then reports; the drive follows silently.
    folders.SetDirectory(root + "/sub");
    EXPECT_EQ(order, (QStringList{"files:" + root + "/sub", "folders"}));
    EXPECT_EQ(Texts(files), QStringList{"one.ttf"});
    EXPECT_EQ(drives.Drive(), root);

    // Choosing the other drive returns to the folder last shown on it, and back again.
    order.clear();
    drives.SetDrive("/");
    EXPECT_EQ(folders.Directory(), start);
    EXPECT_EQ(order, (QStringList{"files:" + start, "folders", "drive:/"}));
    drives.SetDrive(root);
    EXPECT_EQ(folders.Directory(), root + "/sub");
    EXPECT_EQ(files.Directory(), root + "/sub");

    // Choosing the drive already shown changes nothing.
    order.clear();
    drives.SetDrive(root + "/sub");
    EXPECT_TRUE(order.isEmpty());
}

TEST(FileControlBindings, ChoosingADriveWhoseFoldersAreGoneKeepsPickerAndFolderListTogether)
{
    TempDir dir;
    fs::create_directories(dir / "disk" / "sub");
    fs::create_directory(dir / "usb");
    const QString disk = QDir::cleanPath(Q(dir / "disk"));
    const QString usb = QDir::cleanPath(Q(dir / "usb"));
    const fs::path mounts = dir / "mounts";
    qmtest::WriteMountTable(mounts, {{disk}, {usb, "vfat"}});

    TDriveComboBox drives;
    drives.Refresh(Q(mounts));
    ASSERT_EQ(drives.count(), 3);
    TDirectoryListBox folders;
    TFileListBox files;
    drives.SetDirList(&folders);
    folders.SetFileList(&files);
    ASSERT_TRUE(folders.SetDirectory(disk + "/sub"));
    drives.SetDrive("/");
    const QString start = folders.Directory();
    QSignalSpy changes(&drives, &TDriveComboBox::Change);

    // The folder last shown on the drive is gone: the drive's top folder instead.
    fs::remove(dir / "disk" / "sub");
    emit drives.activated(drives.findText(disk));
    EXPECT_EQ(folders.Directory(), disk);
    EXPECT_EQ(files.Directory(), disk);
    EXPECT_EQ(drives.Drive(), disk);
    EXPECT_EQ(changes.count(), 1);

    // A drive gone since the picker was filled: the picker stays on the folder list's drive, and
    // nothing is reported.
    fs::remove(dir / "usb");
    emit drives.activated(drives.findText(usb));
    EXPECT_EQ(folders.Directory(), disk);
    EXPECT_EQ(drives.Drive(), disk);
    EXPECT_EQ(changes.count(), 1);
    drives.SetDrive(usb);
    EXPECT_EQ(drives.Drive(), disk);
    EXPECT_EQ(changes.count(), 1);

    // The picker still works for the drives that are there.
    drives.SetDrive("/");
    EXPECT_EQ(folders.Directory(), start);
    EXPECT_EQ(drives.Drive(), "/");
    EXPECT_EQ(changes.count(), 2);
}

TEST(DirectoryListBox, FolderNamesThatLookLikeMarkupShowAsNamed)
{
    TempDir dir;
    const char* const names[] = {"<b>bold", "<h1>big<br>x", "a &amp; b", "two  blanks", "line\nbreak"};
    for (const char* name : names)
        fs::create_directory(dir / name);
    TDirectoryListBox list;
    ASSERT_TRUE(list.SetDirectory(Q(dir.Path())));
    const QStringList texts = Texts(list);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const int row = static_cast<int>(texts.indexOf(QString::fromUtf8(name)));
        ASSERT_GE(row, 0);
        // The tool tip, as the tool tip window renders it, reads as the folder's full path.
        const QString tip = list.item(row)->toolTip();
        QTextDocument shown;
        if (Qt::mightBeRichText(tip))
            shown.setHtml(tip);
        else
            shown.setPlainText(tip);
        EXPECT_EQ(shown.toPlainText().replace(QChar::Nbsp, ' ').replace(QChar::LineSeparator, '\n'),
                  list.ItemFolder(row));
    }
}
