/*
 * Finds the fonts of one family in a folder, shows what renaming them would change and renames the
 * checked ones. ForFont reads the family of the selected font, gathers its relatives with
 * FamilyFonts and builds the dialog around them. Each edit of the family, the checks or the
 * language box leads to UpdatePreview, which plans the rename without applying it; ApplyBtnClick
 * hands the same fonts and family to RenameFamilies and reports through RenameSummary. Fonts,
 * faces, plans and results are matched by index throughout, so their order must not change on the
 * way.
 */
#include "RenameFamilyDialog.h"

#include "MoreNamesDialog.h"
#include "NameSet.h"
#include "Rename.h"
#include "TFileListBox.h"
#include "TServices.h"
#include "TTFHandler.h"
#include "TTFNameIDs.h"
#include "TTFNameMeanings.h"
#include "TTFname.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace quillmark {

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

QString Quoted(const QString& text)
{
    return QStringLiteral("\u201C%1\u201D").arg(text);
}

// A name on one line, for a table cell (MoreNamesDialog.h), or what stands for none.
QString OneLine(const std::optional<std::string>& text, const QString& none)
{
    return text ? quillmark::OneLine(*text) : none;
}

// The typing waits this long before the preview reads the fonts again.
constexpr int kPreviewDelay = 250;

// The family of a font and, where asked for, its full name, from one reading of its naming table.
std::optional<std::string> ReadFamily(const std::string& path, std::uint32_t face, std::string* fullName = nullptr)
{
    TTTFHandler font;
    // Picks the font inside a collection, so it has to be set before the load.
    font.Face = face;
    if (!font.LoadFromFileSelective(path, "name"))
        return std::nullopt;
    const TTTFnameTable* table = NameTable(font);
    const auto encoding = table ? table->NameSetEncoding() : std::nullopt;
    if (!encoding)
        return std::nullopt;
    // Filled before the family is looked for, so it can be set even when no family is returned.
    // The earlier returns leave it untouched, so the caller should pass an empty string.
    if (fullName) {
        const TTTFNameRecord* r = table->FindNameSetRecord(*encoding, kNameFullName);
        *fullName = r ? r->Text() : std::string();
    }
    // The typographic family goes first, because a family of many styles often keeps a narrower
    // name in the plain one: "Foo Light" there, "Foo" here. A record that is blank once trimmed is
    // passed over for the next.
    for (const std::uint16_t id : {kNameTypographicFamily, kNameFamily})
        if (const TTTFNameRecord* r = table->FindNameSetRecord(*encoding, id)) {
            const std::string family = TrimName(r->Text());
            if (!family.empty())
                return family;
        }
    return std::nullopt;
}

} // namespace

std::optional<std::string> FontFamily(const std::string& path, std::uint32_t face)
{
    return ReadFamily(path, face);
}

std::vector<TFamilyFont> FamilyFonts(const QString& folder, const QString& mask, const std::string& family)
{
    std::vector<TFamilyFont> fonts;
    // As the file list reads the folder: files only, no hidden ones, by name whatever the case.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        // The mask is tested on the name alone, before the file is opened, which spares reading
        // the fonts the list does not show.
        if (!TFileListBox::MatchesMask(file.fileName(), mask))
            continue;
        const std::string path = file.absoluteFilePath().toStdString();
        const std::uint32_t faces = CollectionFaceCount(path);
        // A count of 0 stands for a file that is no collection and still gets one pass, as face 0
        // with the bare file name as label. A collection of three gives "x.ttc#0" to "x.ttc#2".
        for (std::uint32_t face = 0; face < std::max<std::uint32_t>(faces, 1); ++face) {
            std::string fullName;
            // An unreadable font returns no value, which differs from any string, so it is skipped
            // here too. The match is exact, case included, against the trimmed name.
            if (ReadFamily(path, face, &fullName) != family)
                continue;
            const QString label = faces == 0 ? file.fileName() : file.fileName() + '#' + QString::number(face);
            fonts.push_back({{path, face, label.toStdString()}, label, Q(fullName)});
        }
    }
    return fonts;
}

// Returns nullptr once the user has been told that the family cannot be read, so the caller must
// test the result. Otherwise the dialog is new and not yet shown, and belongs to the parent if
// there is one.
TRenameFamilyDialog* TRenameFamilyDialog::ForFont(const std::string& path, std::uint32_t face, const QString& mask,
                                                  TServices& services, QWidget* parent)
{
    const std::optional<std::string> family = FontFamily(path, face);
    const QFileInfo file(Q(path));
    if (!family) {
        services.MessageBox(parent, QStringLiteral("Sorry"),
                            QStringLiteral("Could not read the family of %1: it may have been moved, cut short or "
                                           "damaged since it was selected, or it has no family name.")
                                .arg(file.fileName()),
                            TMessageIcon::Warning);
        return nullptr;
    }
    // The search opens every file the mask lets through, which can take a while in a large folder.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<TFamilyFont> fonts = FamilyFonts(file.absolutePath(), mask, *family);
    QApplication::restoreOverrideCursor();
    return new TRenameFamilyDialog(Q(*family), std::move(fonts), services, parent);
}

// The widgets are filled before their signals are connected, so that filling them starts no
// preview; the one call of UpdatePreview at the end sets the first state.
TRenameFamilyDialog::TRenameFamilyDialog(const QString& family, std::vector<TFamilyFont> fonts, TServices& services,
                                         QWidget* parent)
    : QDialog(parent), FFamily(family), FFonts(std::move(fonts)), FServices(services)
{
    setObjectName(QStringLiteral("RenameFamilyDialog"));
    setWindowTitle(QStringLiteral("Rename family %1").arg(Quoted(family)));
    setSizeGripEnabled(true);

    FontsLabel = new QLabel(this);
    // A family's name is shown as it is, never read as markup; a '&' in it is no mnemonic.
    FontsLabel->setTextFormat(Qt::PlainText);
    FontsLabel->setText(QStringLiteral("&Fonts of the family %1 in this folder:").arg(Quoted(QString(family).replace('&', "&&"))));
    FontsList = new QListWidget(this);
    // One item for each font, in the order of FFonts: CheckedFonts takes the row number as the
    // index, so the list must not be sorted or thinned out.
    for (const TFamilyFont& font : FFonts) {
        auto* item = new QListWidgetItem(font.FullName.isEmpty() ? font.Label
                                                                 : QStringLiteral("%1 (%2)").arg(font.Label, font.FullName),
                                         FontsList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        item->setToolTip(Q(font.Face.Path));
    }
    if (FontsList->count() > 0)
        FontsList->setCurrentRow(0);
    FontsLabel->setBuddy(FontsList);
    FontsList->setAccessibleName(QStringLiteral("Fonts of the family"));
    FontsList->setAccessibleDescription(
        QStringLiteral("Every font of the family in the folder; the checked ones are renamed. Space checks or unchecks one"));
    // Room for at least 4 and at most 8 rows, beyond which the list scrolls. With a font height of
    // 16, 20 fonts give 8 * 22 + 8 = 184 pixels and 2 fonts give 4 * 22 + 8 = 96.
    FontsList->setMaximumHeight(std::max(4, std::min(8, FontsList->count())) * (FontsList->fontMetrics().height() + 6) + 8);

    FamilyLabel = new QLabel(QStringLiteral("&New family:"), this);
    FamilyEdit = new QLineEdit(family, this);
    // Selected whole, so that typing replaces the old family at once.
    FamilyEdit->selectAll();
    FamilyLabel->setBuddy(FamilyEdit);
    FamilyEdit->setAccessibleName(QStringLiteral("New family"));
    FamilyEdit->setAccessibleDescription(QStringLiteral("The family the checked fonts take; their full and PostScript "
                                                        "names and unique identifiers follow it"));

    KeepLocalizedBox = new QCheckBox(QStringLiteral("&Keep names in other languages"), this);
    KeepLocalizedBox->setAccessibleDescription(
        QStringLiteral("Checked, the family names of other languages stay as they are; unchecked, they take the new family too"));

    PreviewLabel = new QLabel(QStringLiteral("C&hanges:"), this);
    PreviewTable = new QTableWidget(0, colCount, this);
    PreviewTable->setHorizontalHeaderLabels({QStringLiteral("Font"), QStringLiteral("Record"), QStringLiteral("Old"),
                                             QStringLiteral("New")});
    PreviewTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PreviewTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    PreviewTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table instead of walking through its cells; otherwise the tab order set below
    // would get stuck here.
    PreviewTable->setTabKeyNavigation(false);
    PreviewTable->setWordWrap(false);
    PreviewTable->setAlternatingRowColors(true);
    PreviewTable->verticalHeader()->hide();
    PreviewTable->verticalHeader()->setDefaultSectionSize(PreviewTable->fontMetrics().height() + 8);
    // The font and the record fit their texts; the old and new texts share the rest, elided where
    // long, whole in their tooltips.
    QHeaderView* header = PreviewTable->horizontalHeader();
    // This form sets the mode of all columns, so it has to come before the two that stretch.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(colOld, QHeaderView::Stretch);
    header->setSectionResizeMode(colNew, QHeaderView::Stretch);
    PreviewTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PreviewLabel->setBuddy(PreviewTable);
    PreviewTable->setAccessibleName(QStringLiteral("Changes"));
    PreviewTable->setAccessibleDescription(QStringLiteral(
        "Every record the rename would change: the font, the record, its text before and after; a font that "
        "cannot be renamed says why"));

    ApplyBtn = new QPushButton(QStringLiteral("&Apply"), this);
    ApplyBtn->setDefault(true);
    ApplyBtn->setAccessibleDescription(QStringLiteral("Renames the checked fonts"));
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    // An auto-default button becomes the default while it has the focus; without this, Enter would
    // not stay with Apply.
    CloseBtn->setAutoDefault(false);
    CloseBtn->setAccessibleDescription(QStringLiteral("Closes the dialog without renaming"));
    auto* buttons = new QDialogButtonBox(this);
    // The roles only place the buttons as the platform orders them. The box's own accepted signal
    // is not connected, so Apply does not close the dialog until ApplyBtnClick decides to.
    buttons->addButton(ApplyBtn, QDialogButtonBox::AcceptRole);
    buttons->addButton(CloseBtn, QDialogButtonBox::RejectRole);

    auto* familyRow = new QHBoxLayout;
    familyRow->addWidget(FamilyLabel);
    familyRow->addWidget(FamilyEdit, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FontsLabel);
    layout->addWidget(FontsList);
    layout->addLayout(familyRow);
    layout->addWidget(KeepLocalizedBox);
    layout->addSpacing(4);
    layout->addWidget(PreviewLabel);
    layout->addWidget(PreviewTable, 1);
    layout->addWidget(buttons);
    // The family first: that is what the dialog is opened for.
    QWidget::setTabOrder(FamilyEdit, KeepLocalizedBox);
    QWidget::setTabOrder(KeepLocalizedBox, PreviewTable);
    QWidget::setTabOrder(PreviewTable, ApplyBtn);
    QWidget::setTabOrder(ApplyBtn, CloseBtn);
    QWidget::setTabOrder(CloseBtn, FontsList);
    QWidget::setTabOrder(FontsList, FamilyEdit);

    FPreviewTimer = new QTimer(this);
    // Each start begins the wait again, so a run of typing costs one preview: keys at 0, 100 and
    // 200 ms lead to a single reading at 450 ms.
    FPreviewTimer->setSingleShot(true);
    FPreviewTimer->setInterval(kPreviewDelay);
    connect(FPreviewTimer, &QTimer::timeout, this, &TRenameFamilyDialog::UpdatePreview);
    connect(FamilyEdit, &QLineEdit::textChanged, this, [this] {
        // The button follows every key at once, while the table waits for the timer.
        EnableApply();
        FPreviewTimer->start();
    });
    // Checking a font is a single act, unlike typing, so the preview follows without delay.
    connect(FontsList, &QListWidget::itemChanged, this, &TRenameFamilyDialog::UpdatePreview);
    connect(KeepLocalizedBox, &QCheckBox::toggled, this, &TRenameFamilyDialog::UpdatePreview);
    connect(ApplyBtn, &QPushButton::clicked, this, &TRenameFamilyDialog::ApplyBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);

    setMinimumSize(560, 420);
    resize(900, 540);
    // With a family from ForFont the editor still holds the current name, so this pass leaves the
    // table empty and Apply disabled.
    UpdatePreview();
    FamilyEdit->setFocus();
}

std::vector<TFamilyFont> TRenameFamilyDialog::CheckedFonts() const
{
    std::vector<TFamilyFont> checked;
    for (int row = 0; row < FontsList->count(); ++row)
        if (FontsList->item(row)->checkState() == Qt::Checked)
            checked.push_back(FFonts[static_cast<std::size_t>(row)]);
    return checked;
}

// True from a change of the family until the table has caught up with it.
bool TRenameFamilyDialog::PreviewPending() const
{
    return FPreviewTimer->isActive();
}

void TRenameFamilyDialog::EnableApply()
{
    // Trimmed, so that spaces alone are no family and "Foo " is still the old "Foo". The
    // comparison heeds case, so "foo" can be applied.
    const std::string family = TrimName(FamilyEdit->text().toStdString());
    ApplyBtn->setEnabled(!family.empty() && Q(family) != FFamily && !CheckedFonts().empty());
}

void TRenameFamilyDialog::UpdatePreview()
{
    // A check or Apply can bring the call while typing is still waiting; stopping the timer keeps
    // the same preview from being made twice.
    FPreviewTimer->stop();
    EnableApply();
    PreviewTable->setRowCount(0);
    const std::string family = FamilyEdit->text().toStdString();
    const bool keepLocalized = KeepLocalizedBox->isChecked();
    // Appends a row and returns its number. Columns beyond the given cells get no item, so
    // PreviewTable->item is null there and must not be used.
    const auto add = [this](const QStringList& cells) {
        const int row = PreviewTable->rowCount();
        PreviewTable->insertRow(row);
        for (int column = 0; column < cells.size(); ++column)
            PreviewTable->setItem(row, column, new QTableWidgetItem(cells[column]));
        return row;
    };
    if (TrimName(family).empty() || Q(TrimName(family)) == FFamily)
        return;
    // The fonts planned together, as Apply renames them: one that would share its names with another
    // is shown refused.
    const std::vector<TFamilyFont> fonts = CheckedFonts();
    std::vector<TFontFace> faces;
    for (const TFamilyFont& font : fonts)
        faces.push_back(font.Face);
    // The text goes in as typed, just as ApplyBtnClick passes it, so that both work from the same
    // input. Changes and Results are read by the index of the font in faces.
    const TRenamePlan plan = PlanRenameFamilies(faces, family, keepLocalized);
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        const TFamilyFont& font = fonts[k];
        const std::vector<TRecordChange>& changes = plan.Changes[k];
        const std::string& error = plan.Results[k].Error;
        if (plan.Results[k].Failure != TFailure::None) {
            // The font's reason stands across the record and both texts.
            const int row = add({font.Label, QStringLiteral("Cannot be renamed: ") + Q(error)});
            // From the record column to the last. The cells it covers have no items, as add was
            // given only two texts.
            PreviewTable->setSpan(row, colRecord, 1, colCount - colRecord);
            QTableWidgetItem* why = PreviewTable->item(row, colRecord);
            why->setIcon(style()->standardIcon(QStyle::SP_MessageBoxCritical));
            why->setToolTip(Q(error));
            continue;
        }
        for (const TRecordChange& c : changes) {
            // A change with a CFFName is labelled by it, not by a naming table key: "FullName"
            // shows as "CFF FullName".
            const QString record = c.CFFName.empty() ? Q(RecordLabel(c.PlatformID, c.EncodingID, c.LanguageID, c.NameID))
                                                     : QStringLiteral("CFF ") + Q(c.CFFName);
            // No old text means the record is added, no new one that it goes. A text that is there
            // but empty stays an empty cell.
            const int row = add({font.Label, record,
                                 OneLine(c.Old, QStringLiteral("(none)")), OneLine(c.New, QStringLiteral("(removed)"))});
            PreviewTable->item(row, colOld)->setToolTip(OneLine(c.Old, QStringLiteral("(none)")));
            PreviewTable->item(row, colNew)->setToolTip(OneLine(c.New, QStringLiteral("(removed)")));
        }
        if (changes.empty())
            add({font.Label, QStringLiteral("Nothing changes")});
    }
    QHeaderView* header = PreviewTable->horizontalHeader();
    for (const int column : {colFont, colRecord}) {
        PreviewTable->resizeColumnToContents(column);
        // A little air beside the text, but a cap so that the old and new texts keep their room: a
        // font column of 150 becomes 158, one of 195 stops at 200.
        header->resizeSection(column, std::min(header->sectionSize(column) + 8, column == colRecord ? 340 : 200));
    }
}

void TRenameFamilyDialog::ApplyBtnClick()
{
    // A click can come before the typing wait is over. This brings the table and the button up to
    // date with the editor, and the test below then goes by that fresh state.
    UpdatePreview();
    if (!ApplyBtn->isEnabled())
        return;
    const std::vector<TFamilyFont> fonts = CheckedFonts();
    std::vector<TFontFace> faces;
    for (const TFamilyFont& font : fonts)
        faces.push_back(font.Face);
    // A font another program holds fails at once, with its reason, instead of freezing the window.
    TChangeOptions options;
    options.LockWait = std::chrono::milliseconds(0);
    std::vector<std::vector<TRecordChange>> changes;
    const std::string family = FamilyEdit->text().toStdString();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::vector<TApplyResult> results = RenameFamilies(faces, family, KeepLocalizedBox->isChecked(), changes, options);
    QApplication::restoreOverrideCursor();

    const bool renamed = std::any_of(results.begin(), results.end(), [](const TApplyResult& r) { return r.Saved; });
    // A font with nothing to change counts as a good outcome. One failure, warning or unfinished
    // save is enough to turn the message into a warning.
    const bool clean = std::all_of(results.begin(), results.end(), [](const TApplyResult& r) {
        return (r.Saved || r.Unchanged) && r.Warnings.empty() && r.Unfinished.empty();
    });
    // Sent before the message is shown, so whoever listens can act on the new names while the user
    // reads. One saved font is enough.
    if (renamed)
        emit Renamed();
    // After a rename the dialog is about to close, so the message belongs to the window behind it.
    FServices.MessageBox(renamed ? parentWidget() : this, QStringLiteral("Rename family"),
                         RenameSummary(Q(TrimName(family)), fonts, results),
                         clean ? TMessageIcon::Information : TMessageIcon::Warning);
    // A partly failed rename closes the dialog too, its failures having been listed in the
    // message. Where nothing was saved the dialog stays open, and the fonts are read again to show
    // how they stand now.
    if (renamed)
        accept();
    else
        UpdatePreview();
}

// Sorts the results into those that failed, had nothing to change, are unfinished or carry
// warnings, and puts a count above them. results must be in the order of fonts; the total counts
// the fonts, even those without a result.
QString RenameSummary(const QString& family, const std::vector<TFamilyFont>& fonts,
                      const std::vector<TApplyResult>& results)
{
    QStringList failed, unchanged, unfinished, warnings;
    int renamed = 0;
    for (std::size_t k = 0; k < fonts.size() && k < results.size(); ++k) {
        const TApplyResult& r = results[k];
        const QString& font = fonts[k].Label;
        // Tested before Saved, so that a font that needed no writing is not listed as one that
        // could not be written.
        if (r.Unchanged) {
            unchanged << QStringLiteral("\u2022 ") + font;
        } else if (!r.Saved) {
            const QString why = r.Error.empty() ? QStringLiteral("it could not be written") : Q(r.Error);
            // Both texts go in by one call of arg, which does not look for markers in what it has
            // inserted, so a file named "a%2.ttf" keeps its name.
            failed << QStringLiteral("\u2022 %1: %2.").arg(font, why);
        } else {
            // A saved font counts as renamed even when it is also listed below as unfinished or
            // with warnings, so one font can appear in two sections.
            ++renamed;
            if (!r.Unfinished.empty())
                unfinished << QStringLiteral("\u2022 %1: %2.").arg(font, Q(r.Unfinished));
            for (const std::string& warning : r.Warnings)
                warnings << QStringLiteral("\u2022 %1: %2").arg(font, Q(warning));
        }
    }
    const int total = static_cast<int>(fonts.size());
    QString text;
    // Unchanged fonts are not counted as renamed: of 5 fonts, 3 saved, 1 unchanged and 1 failed
    // read "Renamed 3 of 5 fonts". The numbers go in before the family, so a "%1" in its name is
    // left alone.
    if (renamed == total)
        text = total == 1 ? QStringLiteral("Renamed 1 font to the family %1.").arg(Quoted(family))
                          : QStringLiteral("Renamed %1 fonts to the family %2.").arg(total).arg(Quoted(family));
    else
        text = QStringLiteral("Renamed %1 of %2 fonts to the family %3.").arg(renamed).arg(total).arg(Quoted(family));
    // A heading appears only where it has lines, so a rename without trouble gives the first
    // sentence alone.
    const auto section = [&text](const QString& head, const QStringList& lines) {
        if (!lines.isEmpty())
            text += QStringLiteral("\n\n") + head + '\n' + lines.join('\n');
    };
    section(QStringLiteral("Not renamed, left as they were:"), failed);
    section(QStringLiteral("Left as they were, with nothing to change:"), unchanged);
    section(QStringLiteral("Renamed, but not yet safe on the disk:"), unfinished);
    section(QStringLiteral("Renamed; some names may trip up applications:"), warnings);
    return text;
}

} // namespace quillmark
