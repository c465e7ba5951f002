// GLib's headers name struct members "signals", which Qt defines as a keyword: they come first.
#include <gio/gunixmounts.h>

#include "TDriveComboBox.h"

#include "TDirectoryListBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextDocument>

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

namespace {
constexpr int kFolderRole = Qt::UserRole + 1;
constexpr int kPlaceRole = Qt::UserRole + 2;
constexpr int kMakeRole = Qt::UserRole + 3;

// A tool tip that looks like markup is drawn as markup: a folder named "<b>x" must show as named.
QString PlainTip(const QString& text)
{
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}
} // namespace

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent)
{
    Refresh();
    connect(this, &QComboBox::activated, this, [this](int index) { Choose(index, true); });
}

void TDriveComboBox::Refresh()
{
    SetEntries(FPlaces ? FPlaces() : QList<TPlace>{}, UserVisibleDrives());
}

void TDriveComboBox::Refresh(const QString& mountsFile)
{
    QByteArray text;
    QFile file(mountsFile);
    if (file.open(QIODevice::ReadOnly))
        text = file.readAll();
    SetEntries(FPlaces ? FPlaces() : QList<TPlace>{},
               ParseDrives(text, [](const QString& path) { return QFileInfo(path).isDir(); }));
}

void TDriveComboBox::SetPlaces(std::function<QList<TPlace>()> places)
{
    FPlaces = std::move(places);
    SetEntries(FPlaces ? FPlaces() : QList<TPlace>{}, Drives());
}

void TDriveComboBox::SetFolderMaker(std::function<QString(const QString&)> maker)
{
    FMaker = std::move(maker);
}

void TDriveComboBox::showPopup()
{
    if (FPlaces) {
        const QList<TPlace> places = FPlaces();
        if (places != Places())
            SetEntries(places, Drives());
    }
    QComboBox::showPopup();
}

void TDriveComboBox::SetEntries(const QList<TPlace>& places, const QStringList& drives)
{
    const QString current = FDirList ? FDirList->Directory() : Drive();
    const QSignalBlocker block(this);
    clear();
    for (const TPlace& place : places) {
        const QString folder = QDir::cleanPath(place.Folder);
        addItem(place.Name);
        const int i = count() - 1;
        setItemData(i, folder, kFolderRole);
        setItemData(i, true, kPlaceRole);
        setItemData(i, place.MakeWhenMissing, kMakeRole);
        // A place is named as a file manager names it; where it is, in full, for the pointer and for
        // a screen reader.
        setItemData(i, PlainTip(folder), Qt::ToolTipRole);
        setItemData(i, place.Name + QStringLiteral(": ") + folder, Qt::AccessibleTextRole);
        setItemData(i, folder, Qt::AccessibleDescriptionRole);
    }
    if (!places.isEmpty())
        insertSeparator(count());
    for (const QString& drive : drives) {
        addItem(drive);
        setItemData(count() - 1, drive, kFolderRole);
        setItemData(count() - 1, PlainTip(drive), Qt::ToolTipRole);
    }
    ShowEntry(EntryOf(current));
}

bool TDriveComboBox::IsPlace(int index) const
{
    return itemData(index, kPlaceRole).toBool();
}

QString TDriveComboBox::FolderOf(int index) const
{
    return itemData(index, kFolderRole).toString();
}

int TDriveComboBox::DriveIndex(const QString& drive) const
{
    for (int i = 0; i < count(); ++i)
        if (!IsPlace(i) && FolderOf(i) == drive && !drive.isEmpty())
            return i;
    return -1;
}

int TDriveComboBox::EntryOf(const QString& folder) const
{
    const QString clean = QDir::cleanPath(folder);
    const QString drive = DriveOf(Drives(), clean);
    int best = DriveIndex(drive);
    qsizetype length = drive.size();
    for (int i = 0; i < count(); ++i) {
        if (!IsPlace(i))
            continue;
        const QString place = FolderOf(i);
        // A place that is a mount point of its own is shown by its name.
        if ((clean == place || clean.startsWith(place + '/')) && place.size() >= length) {
            best = i;
            length = place.size();
        }
    }
    return best;
}

void TDriveComboBox::ShowEntry(int index)
{
    const QSignalBlocker block(this);
    setCurrentIndex(index);
    FShown = currentIndex();
    setToolTip(FShown >= 0 ? PlainTip(FolderOf(FShown)) : QString());
}

QString TDriveComboBox::Drive() const
{
    return FolderOf(currentIndex());
}

QStringList TDriveComboBox::Drives() const
{
    QStringList drives;
    for (int i = 0; i < count(); ++i)
        if (!IsPlace(i) && !FolderOf(i).isEmpty())
            drives.append(FolderOf(i));
    return drives;
}

QList<TPlace> TDriveComboBox::Places() const
{
    QList<TPlace> places;
    for (int i = 0; i < count(); ++i)
        if (IsPlace(i))
            places.append({itemText(i), FolderOf(i), itemData(i, kMakeRole).toBool()});
    return places;
}

void TDriveComboBox::SetDrive(const QString& path)
{
    Choose(DriveIndex(DriveOf(Drives(), path)), true);
}

void TDriveComboBox::Choose(int index, bool report)
{
    // The list has already moved to the entry picked; the entry shown until then is FShown.
    if (index < 0 || FolderOf(index).isEmpty()) {
        ShowEntry(FShown);
        return;
    }
    if (IsPlace(index)) {
        if (ChoosePlace(index) && report)
            emit Change();
        return;
    }
    const QString drive = FolderOf(index);
    // The activated signal fires for the same entry too: only a real change moves the folder list.
    if (index == FShown) {
        ShowEntry(index);
        return;
    }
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
    ShowEntry(index);
    if (report)
        emit Change();
}

bool TDriveComboBox::ChoosePlace(int index)
{
    const QString name = itemText(index);
    const QString folder = FolderOf(index);
    const QFileInfo info(folder);
    QString why;
    if (!info.exists() && itemData(index, kMakeRole).toBool() && FMaker)
        why = FMaker(folder);
    else if (!info.exists())
        why = QStringLiteral("the folder %1 is not there").arg(folder);
    if (why.isEmpty() && !QFileInfo(folder).isDir())
        why = QStringLiteral("%1 is not a folder").arg(folder);
    if (!why.isEmpty()) {
        ShowEntry(FShown);
        emit PlaceFailed(name, why);
        return false;
    }
    if (!FDirList) {
        const bool changed = index != FShown;
        ShowEntry(index);
        return changed;
    }
    // Picked again from within the place: back to its top folder.
    if (FDirList->Directory() == folder) {
        ShowEntry(index);
        return false;
    }
    FChoosing = true;
    const bool moved = FDirList->SetDirectory(folder);
    FChoosing = false;
    // Refused, or taken back by a handler of the folder list's change (the user stayed with edits).
    if (!moved || FDirList->Directory() != folder) {
        DirListChanged();
        return false;
    }
    ShowEntry(index);
    return true;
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

// Follows the folder list without reporting: the list has reported its own change. A drive keeps
// the folder last shown on it outside the places, so that choosing it leaves a place.
void TDriveComboBox::DirListChanged()
{
    if (!FDirList)
        return;
    const QString folder = FDirList->Directory();
    const int entry = EntryOf(folder);
    if (entry >= 0 && !IsPlace(entry))
        FLastFolder.insert(FolderOf(entry), folder);
    if (!FChoosing)
        ShowEntry(entry);
}

} // namespace quillmark
