#pragma once
// The file list: the files of one folder that match a mask (case-insensitive, several patterns
// separated by ';'), without folders, hidden files or special files. Nothing is selected after a
// reading; a change is reported after every reading and every change of the selection.

#include <QListWidget>
#include <QString>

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
};

} // namespace quillmark
