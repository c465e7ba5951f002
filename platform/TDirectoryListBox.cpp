#include "TDirectoryListBox.h"

#include "TFileListBox.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QTextDocument>

namespace quillmark {

namespace {
constexpr int kFolderRole = Qt::UserRole + 1;
constexpr int kIndentPerLevel = 2; // blanks before an entry's name per level of depth
} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    // A working folder removed before the start would leave an empty list with nowhere to go.
    if (!SetDirectory(QDir::currentPath()) && !SetDirectory(QDir::homePath()))
        SetDirectory(QDir::rootPath());
}

bool TDirectoryListBox::SetDirectory(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return false;
    const QString folder = QDir::cleanPath(info.absoluteFilePath());
    if (folder == FDirectory)
        return true;
    FDirectory = folder;
    Fill();
    if (FFileList)
        FFileList->SetDirectory(FDirectory);
    emit Change();
    return true;
}

void TDirectoryListBox::SetFileList(TFileListBox* value)
{
    if (FFileList == value)
        return;
    if (FFileList)
        disconnect(FFileList, nullptr, this, nullptr);
    FFileList = value;
    if (FFileList) {
        connect(FFileList, &QObject::destroyed, this, [this] { FFileList = nullptr; });
        FFileList->SetDirectory(FDirectory);
    }
}

void TDirectoryListBox::SetItemHeight(int value)
{
    if (value > 0 && value != FItemHeight) {
        FItemHeight = value;
        for (int i = 0; i < count(); ++i)
            item(i)->setSizeHint(QSize(1, FItemHeight));
    }
}

QString TDirectoryListBox::ItemFolder(int row) const
{
    const QListWidgetItem* entry = item(row);
    return entry ? entry->data(kFolderRole).toString() : QString();
}

void TDirectoryListBox::OpenItem(int row)
{
    const QString folder = ItemFolder(row);
    if (folder.isEmpty())
        return;
    // A folder removed since the list was read leaves the list where it is, read afresh.
    if (!SetDirectory(folder))
        Refresh();
}

void TDirectoryListBox::Refresh()
{
    Fill();
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentRow() >= 0) {
        OpenItem(currentRow());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QListWidgetItem* entry = itemAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && entry) {
        // Opening refills the list, so the view's own double-click handling must not see the items.
        OpenItem(row(entry));
        event->accept();
        return;
    }
    QListWidget::mouseDoubleClickEvent(event);
}

void TDirectoryListBox::Fill()
{
    const QSignalBlocker block(this);
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto add = [this](const QString& text, const QString& folder, int level, const QIcon& icon) {
        auto* entry = new QListWidgetItem(icon, QString(level * kIndentPerLevel, ' ') + text, this);
        entry->setData(kFolderRole, folder);
        // A tool tip that looks like markup is drawn as markup: a folder named "<b>x" must show as named.
        entry->setToolTip(Qt::convertFromPlainText(folder, Qt::WhiteSpacePre));
        entry->setSizeHint(QSize(1, FItemHeight));
    };

    // The chain from the root down to the current folder.
    const QStringList parts = FDirectory.split('/', Qt::SkipEmptyParts);
    QString folder = QStringLiteral("/");
    add(folder, folder, 0, open);
    for (int i = 0; i < parts.size(); ++i) {
        folder = (i == 0 ? QStringLiteral("/") : folder + '/') + parts[i];
        add(parts[i], folder, i + 1, open);
    }
    const int currentRow = count() - 1;

    // Dot folders are not offered, as the file list hides hidden files; one opened by its path still
    // shows in the chain above.
    const QFileInfoList subfolders = QDir(FDirectory).entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& sub : subfolders)
        add(sub.fileName(), QDir::cleanPath(FDirectory + '/' + sub.fileName()), parts.size() + 1, closed);

    setCurrentRow(currentRow);
}

} // namespace quillmark
