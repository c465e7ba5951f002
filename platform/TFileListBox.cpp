#include "TFileListBox.h"

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QRegularExpression>

namespace quillmark {

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (!FReading)
            emit Change();
    });
}

bool TFileListBox::MatchesMask(const QString& fileName, const QString& mask)
{
    for (const QString& pattern : mask.split(';', Qt::SkipEmptyParts)) {
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern.trimmed()),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(fileName).hasMatch())
            return true;
    }
    return false;
}

void TFileListBox::SetMask(const QString& value)
{
    if (value != FMask) {
        FMask = value;
        Update();
    }
}

void TFileListBox::SetDirectory(const QString& path)
{
    FDirectory = path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    Update();
}

void TFileListBox::Update()
{
    FReading = true;
    clear();
    if (!FDirectory.isEmpty()) {
        // Without QDir::System sockets, pipes, devices and dangling links stay out; without
        // QDir::Hidden so do dot files. Read-only files are listed.
        const QFileInfoList files =
            QDir(FDirectory).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& file : files) {
            if (!MatchesMask(file.fileName(), FMask))
                continue;
            auto* entry = new QListWidgetItem(file.fileName(), this);
            entry->setSizeHint(QSize(1, FItemHeight));
        }
    }
    clearSelection();
    setCurrentRow(-1);
    FReading = false;
    emit Change();
}

int TFileListBox::ItemIndex() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void TFileListBox::SetItemIndex(int row)
{
    if (row < 0 || row >= count()) {
        clearSelection();
        return;
    }
    setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

QString TFileListBox::FileName() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

void TFileListBox::SetItemHeight(int value)
{
    if (value > 0 && value != FItemHeight) {
        FItemHeight = value;
        for (int i = 0; i < count(); ++i)
            item(i)->setSizeHint(QSize(1, FItemHeight));
    }
}

void TFileListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    // Only the left button's double click opens; the others have no meaning here.
    if (event->button() == Qt::LeftButton)
        emit DblClick();
}

} // namespace quillmark
