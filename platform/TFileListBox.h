#pragma once
// The file list: the files of one folder that match a mask (case-insensitive, several patterns
// separated by ';'), without folders, hidden files or special files. Nothing is selected after a
// reading; a change is reported after every reading and every change of the selection.

#include <QListWidget>
#include <QString>

#include <functional>

namespace quillmark {

class TFileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TFileListBox(QWidget* parent = nullptr);

    QString Mask() const { return FMask; }
    // Sets the mask and reads the folder again when it changed.
    void SetMask(const QString& value);
    QString Directory() const { return FDirectory; }
    // Reads the given folder (again, when it is the current one).
    void SetDirectory(const QString& path);
    // Reads the current folder again.
    void Update();

    // The selected entry's row, -1 when nothing is selected.
    int ItemIndex() const;
    void SetItemIndex(int row);
    // The selected entry's file name, empty when nothing is selected.
    QString FileName() const;
    // The selected entry's part of its file: -1 for a file listed whole.
    int Part() const;
    // The row of a file's entry (of one part of it, for a file listed in parts); -1 when not listed.
    int RowOf(const QString& fileName, int part = -1) const;
    // How many entries a file (given its path) is listed as: 0 for one entry of the whole file, n
    // for n entries "NAME#0" to "NAME#n-1", one per part (the faces of a font collection). Set before
    // a reading; none lists every file whole.
    void SetPartCount(std::function<int(const QString& path)> count) { FPartCount = std::move(count); }

    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int value);

    // Whether a file name matches a mask, ignoring case.
    static bool MatchesMask(const QString& fileName, const QString& mask);

signals:
    void Change();
    void DblClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString FMask = QStringLiteral("*");
    QString FDirectory;
    int FItemHeight = 13;
    bool FReading = false;
    std::function<int(const QString& path)> FPartCount;
};

} // namespace quillmark
