// GLib's headers name struct members "signals", which Qt defines as a keyword: they come first.
#include <gio/gunixmounts.h>

#include "TDriveComboBox.h"

#include "TDirectoryListBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace quillmark {

namespace {

// Mount table fields escape blanks, tabs, newlines and backslashes as three octal digits.
QString UnescapeMountField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int code = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3 && code < 256) {
                out.append(static_cast<char>(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

bool IsPseudoType(const QString& type)
{
    static const QSet<QString> pseudo = {
        "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "pstore", "bpf", "tracefs",
        "debugfs", "securityfs", "configfs", "fusectl", "mqueue", "hugetlbfs", "autofs",
        "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs", "selinuxfs", "ramfs", "overlayfs-meta",
        "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs", "squashfs", "nfsd", "rootfs"};
    return pseudo.contains(type);
}

bool UnderSystemFolder(const QString& mountPoint)
{
    for (const char* system : {"/proc", "/sys", "/dev", "/run", "/snap", "/boot/efi"}) {
        const QString s = QString::fromLatin1(system);
        if (mountPoint == s || mountPoint.startsWith(s + '/'))
            // Removable media are mounted under /run/media; those are wanted.
            return !mountPoint.startsWith(QStringLiteral("/run/media/"));
    }
    return false;
}

} // namespace

QStringList TDriveComboBox::ParseDrives(const QByteArray& mountsText,
                                        const std::function<bool(const QString&)>& isFolder)
{
    QStringList drives;
    QSet<QString> seen;
    for (const QByteArray& line : mountsText.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        const QString mountPoint = QDir::cleanPath(UnescapeMountField(fields[1]));
        const QString type = UnescapeMountField(fields[2]);
        if (!mountPoint.startsWith('/') || seen.contains(mountPoint))
            continue;
        if (mountPoint != QStringLiteral("/") && (IsPseudoType(type) || UnderSystemFolder(mountPoint)))
            continue;
        // tmpfs holds /tmp, worth keeping, and many private runtime folders, already dropped above.
        if (!isFolder(mountPoint))
            continue;
        seen.insert(mountPoint);
        drives.append(mountPoint);
    }
    drives.removeAll(QStringLiteral("/"));
    std::sort(drives.begin(), drives.end());
    drives.prepend(QStringLiteral("/"));
    return drives;
}

QString TDriveComboBox::DriveOf(const QStringList& drives, const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    QString best = QStringLiteral("/");
    for (const QString& drive : drives) {
        const bool holds = drive == QStringLiteral("/") || clean == drive || clean.startsWith(drive + '/');
        if (holds && drive.size() > best.size())
            best = drive;
    }
    return best;
}

QStringList TDriveComboBox::UserVisibleDrives()
{
    QStringList drives;
    GList* mounts = g_unix_mounts_get(nullptr);
    for (GList* m = mounts; m; m = m->next) {
        auto* entry = static_cast<GUnixMountEntry*>(m->data);
        // The desktop's own rule: removable media, the user's mounts under /media and /run/media and in
        // the home folder; never system, sandbox or snap mounts.
        if (g_unix_mount_guess_should_display(entry)) {
            const QString point = QDir::cleanPath(QFile::decodeName(g_unix_mount_get_mount_path(entry)));
            if (point != QStringLiteral("/") && !drives.contains(point) && QFileInfo(point).isDir())
                drives.append(point);
        }
        g_unix_mount_free(entry);
    }
    g_list_free(mounts);
    std::sort(drives.begin(), drives.end());
    drives.prepend(QStringLiteral("/"));
    return drives;
}

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent)
{
    Refresh();
    connect(this, &QComboBox::activated, this, [this](int index) { Choose(itemText(index), true); });
}

void TDriveComboBox::Refresh()
{
    SetDrives(UserVisibleDrives());
}

void TDriveComboBox::Refresh(const QString& mountsFile)
{
    QByteArray text;
    QFile file(mountsFile);
    if (file.open(QIODevice::ReadOnly))
        text = file.readAll();
    SetDrives(ParseDrives(text, [](const QString& path) { return QFileInfo(path).isDir(); }));
}

void TDriveComboBox::SetDrives(const QStringList& drives)
{
    const QString current = Drive();
    const QSignalBlocker block(this);
    clear();
    addItems(drives);
    const int index = findText(current);
    setCurrentIndex(index >= 0 ? index : 0);
}

QString TDriveComboBox::Drive() const
{
    return currentText();
}

QStringList TDriveComboBox::Drives() const
{
    QStringList drives;
    for (int i = 0; i < count(); ++i)
        drives.append(itemText(i));
    return drives;
}

void TDriveComboBox::SetDrive(const QString& path)
{
    Choose(DriveOf(Drives(), path), true);
}

void TDriveComboBox::Choose(const QString& drive, bool report)
{
    const int index = findText(drive);
    if (index < 0)
        return;
    const bool changed = index != currentIndex();
    setCurrentIndex(index);
    // The activated signal fires for the same entry too: only a real change moves the folder list.
    if (!changed)
        return;
    if (FDirList) {
        FChoosing = true;
        // The folder last shown there may be gone since; then the drive's own top folder. A drive
        // unmounted since the list was read is not there at all: the picker goes back to the folder
        // list's drive and nothing has changed.
        const bool moved = FDirList->SetDirectory(FLastFolder.value(drive, drive)) ||
                           FDirList->SetDirectory(drive);
        FChoosing = false;
        if (!moved) {
            FLastFolder.remove(drive);
            DirListChanged();
            return;
        }
        // A handler of the folder list's change may have taken it back (the user chose to stay with
        // unapplied edits): the picker shows the folder list's drive again, and nothing has changed.
        if (DriveOf(Drives(), FDirList->Directory()) != drive) {
            DirListChanged();
            return;
        }
    }
    if (report)
        emit Change();
}

void TDriveComboBox::SetDirList(TDirectoryListBox* value)
{
    if (FDirList == value)
        return;
    if (FDirList)
        disconnect(FDirList, nullptr, this, nullptr);
    FDirList = value;
    if (FDirList) {
        connect(FDirList, &TDirectoryListBox::Change, this, &TDriveComboBox::DirListChanged);
        connect(FDirList, &QObject::destroyed, this, [this] { FDirList = nullptr; });
        DirListChanged();
    }
}

// Follows the folder list without reporting: the list has reported its own change.
void TDriveComboBox::DirListChanged()
{
    const QString folder = FDirList->Directory();
    const QString drive = DriveOf(Drives(), folder);
    FLastFolder.insert(drive, folder);
    if (!FChoosing) {
        const QSignalBlocker block(this);
        setCurrentIndex(findText(drive));
    }
}

} // namespace quillmark
