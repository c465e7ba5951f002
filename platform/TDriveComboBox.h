#pragma once
// The drive picker: the mounted file systems a file manager shows, root first. Bound to a folder
// list, choosing a drive moves the list to the folder last shown on that drive (its mount point at
// first), and a move of the folder list shows its drive here.

#include <QComboBox>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace quillmark {

class TDirectoryListBox;

class TDriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDriveComboBox(QWidget* parent = nullptr);

    // The chosen drive's mount point.
    QString Drive() const;
    // Every listed drive's mount point, in the list's order.
    QStringList Drives() const;
    // Chooses the drive holding path (the longest listed mount point above it) and reports a change
    // when it differs.
    void SetDrive(const QString& path);

    TDirectoryListBox* DirList() const { return FDirList; }
    void SetDirList(TDirectoryListBox* value);

    // Reads the drives again: root and the mounts a file manager shows.
    void Refresh();
    // Reads the drives from a file in the format of /proc/self/mounts (see ParseDrives).
    void Refresh(const QString& mountsFile);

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

private:
    void SetDrives(const QStringList& drives);
    void Choose(const QString& drive, bool report);
    void DirListChanged();

    TDirectoryListBox* FDirList = nullptr;
    // The folder last shown on each drive, where choosing the drive again returns.
    QHash<QString, QString> FLastFolder;
    bool FChoosing = false;
};

} // namespace quillmark
