#pragma once
// The "Rename family" dialog: every font of the shown font's family in its folder, each with a check
// box, a field for the new family, and the records a rename would change in each checked font (the
// derivation of `quillmark-names rename`: PlanRenameFamilies, the checked fonts planned together), kept
// up as the family is typed. Apply renames the checked fonts as one batch (RenameFamilies) and sums up
// what was done.

#include "FontChange.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTimer;

namespace quillmark {

class TServices;

// The family a font is known by: its typographic family (name ID 16) where its name set has one, else
// its family (ID 1); nothing when it has neither, or cannot be read.
std::optional<std::string> FontFamily(const std::string& path, std::uint32_t face = 0);

// One font of a family, as the file list names it ("NAME.ttc#1" for a face of a collection).
struct TFamilyFont {
    TFontFace Face;
    QString Label;
    QString FullName;
};

// The fonts of the folder that the file list shows (the mask, no hidden files; each face of a
// collection apart) whose family (FontFamily) is family, in the file list's order.
std::vector<TFamilyFont> FamilyFonts(const QString& folder, const QString& mask, const std::string& family);

class TRenameFamilyDialog : public QDialog {
    Q_OBJECT
public:
    TRenameFamilyDialog(const QString& family, std::vector<TFamilyFont> fonts, TServices& services,
                        QWidget* parent = nullptr);

    // The dialog for the family of a shown font, listing its folder's fonts of that family; nothing,
    // and a message saying why, when the font's family cannot be read.
    static TRenameFamilyDialog* ForFont(const std::string& path, std::uint32_t face, const QString& mask,
                                        TServices& services, QWidget* parent);

    QLabel* FontsLabel = nullptr;
    QListWidget* FontsList = nullptr;
    QLabel* FamilyLabel = nullptr;
    QLineEdit* FamilyEdit = nullptr;
    QCheckBox* KeepLocalizedBox = nullptr;
    QLabel* PreviewLabel = nullptr;
    QTableWidget* PreviewTable = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

    enum TColumn { colFont, colRecord, colOld, colNew, colCount };

    const std::vector<TFamilyFont>& Fonts() const { return FFonts; }
    std::vector<TFamilyFont> CheckedFonts() const;
    // Whether typing waits to be shown in the preview.
    bool PreviewPending() const;
    // Computes the preview of the checked fonts now.
    void UpdatePreview();
    // Renames the checked fonts; the summary follows, and the dialog closes once any was renamed.
    void ApplyBtnClick();

signals:
    // Fonts were renamed: the window reads its font again.
    void Renamed();

private:
    void EnableApply();

    QString FFamily;
    std::vector<TFamilyFont> FFonts;
    TServices& FServices;
    QTimer* FPreviewTimer = nullptr;
};

// What a rename did, for the message after it: the fonts renamed, and each one left as it was with
// why; the warnings of those written.
QString RenameSummary(const QString& family, const std::vector<TFamilyFont>& fonts,
                      const std::vector<TApplyResult>& results);

} // namespace quillmark
