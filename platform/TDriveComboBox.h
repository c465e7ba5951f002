#pragma once
// The drive picker: first the places a caller gives (named folders, such as the user's fonts), then
// the mounted file systems a file manager shows, root first. Bound to a folder list, choosing a
// place opens its folder, choosing a drive moves the list to the folder last shown on that drive (its
// mount point at first), and a move of the folder list shows its place or drive here.

#include <QComboBox>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace quillmark {

class TDirectoryListBox;

// A named folder listed before the drives.
struct TPlace {
    QString Name;
    QString Folder;
    // Made (by the folder maker) when picked while missing, never merely by being listed.
    bool MakeWhenMissing = false;
    bool operator==(const TPlace&) const = default;
};

class TDriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDriveComboBox(QWidget* parent = nullptr);

    // The chosen entry's folder: a place's folder or a drive's mount point.
    QString Drive() const;
    // Every listed drive's mount point, in the list's order; places are not drives.
    QStringList Drives() const;
    // The places listed, in the list's order.
    QList<TPlace> Places() const;
    // Chooses the drive holding path (the longest listed mount point above it) and reports a change
    // when it differs.
    void SetDrive(const QString& path);

    // The places to list, read again with the drives and whenever the list drops down: a folder
    // that appears or goes is listed or not without a restart.
    void SetPlaces(std::function<QList<TPlace>()> places);
    // Makes a missing place's folder when it is picked; the empty text on success, else why not.
    void SetFolderMaker(std::function<QString(const QString& folder)> maker);

    TDirectoryListBox* DirList() const { return FDirList; }
    void SetDirList(TDirectoryListBox* value);

    // Reads the places and drives again: root and the mounts a file manager shows.
    void Refresh();
    // Reads the drives from a file in the format of /proc/self/mounts (see ParseDrives).
    void Refresh(const QString& mountsFile);

    void showPopup() override;

    // Root first, then the mounts the desktop shows a user (GIO's rule), in name order.
    static QStringList UserVisibleDrives();

    // The mount points worth offering from text in the format of /proc/self/mounts: pseudo and
    // system file systems dropped, each mount point once, "/" first and the rest in name order.
    // isFolder screens out mount points that are not folders (bind-mounted files).
    static QStringList ParseDrives(const QByteArray& mountsText,
                                   const std::function<bool(const QString&)>& isFolder);
    // The listed drive that holds path: the longest mount point at or above it.
    static QString DriveOf(const QStringList& drives, const QString& path);

signals:
    void Change();
    // A place could not be opened: its folder is missing and could not be made, or is not a folder.
    void PlaceFailed(const QString& name, const QString& why);

private:
    void SetEntries(const QList<TPlace>& places, const QStringList& drives);
    void Choose(int index, bool report);
    bool ChoosePlace(int index);
    void DirListChanged();
    // The entry that shows a folder: the place holding it, when that is nearer than its drive.
    int EntryOf(const QString& folder) const;
    int DriveIndex(const QString& drive) const;
    bool IsPlace(int index) const;
    QString FolderOf(int index) const;
    void ShowEntry(int index);

    TDirectoryListBox* FDirList = nullptr;
    std::function<QList<TPlace>()> FPlaces;
    std::function<QString(const QString&)> FMaker;
    // The folder last shown on each drive, where choosing the drive again returns.
    QHash<QString, QString> FLastFolder;
    bool FChoosing = false;
    // The entry shown before the list moved to one picked.
    int FShown = -1;
};

} // namespace quillmark
