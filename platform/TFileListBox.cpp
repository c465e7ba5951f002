/*
 * Lists the files of one folder whose names match a mask, as one row per file or one per part of
 * it, and reports changes of the selection. Every reading goes through Update(), which
 * SetDirectory() always calls and SetMask() calls only for a new mask. Each row carries its bare
 * file name and part as item data, which FileName(), Part() and RowOf() read instead of the row's
 * text. FReading holds back the selection handler during a reading, so a reading ends in a single
 * Change().
 */
#include "TFileListBox.h"

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QRegularExpression>

namespace quillmark {

namespace {
// Each entry's file name and part (-1 for a whole file) beside its text.
constexpr int kFileRole = Qt::UserRole;
constexpr int kPartRole = Qt::UserRole + 1;
} // namespace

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
        // The converted wildcard is anchored, so a pattern must cover the whole name: "*.ttf;
        // *.otf" takes "A.OTF" but not "a.otf.bak". An empty mask matches nothing.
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
    // A relative path is resolved now, so a later change of the working directory does not move
    // the list. An empty path stays empty and leaves the list empty.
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
            const int parts = FPartCount ? FPartCount(file.absoluteFilePath()) : 0;
            // Zero parts give one pass with part -1, the whole file; three parts give the passes
            // 0, 1 and 2.
            for (int part = parts > 0 ? 0 : -1; part < parts; ++part) {
                const QString text = part < 0 ? file.fileName() : file.fileName() + '#' + QString::number(part);
                auto* entry = new QListWidgetItem(text, this);
                entry->setData(kFileRole, file.fileName());
                entry->setData(kPartRole, part);
                entry->setSizeHint(QSize(1, FItemHeight));
            }
        }
    }
    clearSelection();
    setCurrentRow(-1);
    FReading = false;
    emit Change();
}

int TFileListBox::ItemIndex() const
{
    // Asks for the selection, not the current row: SetItemIndex(-1) clears the selection but
    // leaves the current item where it was.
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
    return selected.isEmpty() ? QString() : selected.first()->data(kFileRole).toString();
}

int TFileListBox::Part() const
{
    // The result is -1 for a whole file and also when nothing is selected; ItemIndex() tells the
    // two apart.
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : selected.first()->data(kPartRole).toInt();
}

int TFileListBox::RowOf(const QString& fileName, int part) const
{
    for (int row = 0; row < count(); ++row) {
        const QListWidgetItem* entry = item(row);
        // A file listed in parts is found by its name alone at its first part.
        if (entry->data(kFileRole).toString() == fileName && (part < 0 || entry->data(kPartRole).toInt() == part))
            return row;
    }
    return -1;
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
