#pragma once
// The folder list: the chain of folders from the root down to the current one, then the current
// folder's subfolders. A double click or Enter on an entry opens it. Bound to a file list, a change
// of folder makes the file list read the new folder before the change is reported.

#include <QListWidget>
#include <QString>

namespace quillmark {

class TFileListBox;

class TDirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    // The current folder as a full, clean path.
    QString Directory() const { return FDirectory; }
    // Moves to an existing folder; false (and nothing changes) when it is not one.
    bool SetDirectory(const QString& path);

    TFileListBox* FileList() const { return FFileList; }
    void SetFileList(TFileListBox* value);

    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int value);

    // The folder an entry stands for.
    QString ItemFolder(int row) const;
    // Opens the folder of an entry, as a double click or Enter does.
    void OpenItem(int row);
    // Reads the current folder's subfolders again.
    void Refresh();

signals:
    void Change();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Fill();

    QString FDirectory;
    TFileListBox* FFileList = nullptr;
    int FItemHeight = 16;
};

} // namespace quillmark
