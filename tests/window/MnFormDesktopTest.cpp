// The window on a desktop: its text reads well in a light and a dark theme, active or not; the
// stand-in faces fit the fixed rows and controls the window draws them in, descenders and all; every
// field, list and button has a name for screen readers; and Show font says so when the desktop
// cannot open fonts.
#include "ChangeLogStore.h"
#include "FontNames.h"
#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "TFileListBox.h"
#include "DesktopPalettes.h"
#include "MnFormFixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>
#include <QStyle>
#include <QTest>

#include <cmath>
#include <functional>
#include <map>

using namespace quillmark;
using namespace qmtest;

namespace {

// A region of a picture with text in it: what is behind the text (its commonest colour) and the
// contrast of the pixel that stands out most from it, which is the text's colour wherever a stroke
// covers a whole pixel.
struct TextContrast {
    QColor Background;
    QColor Ink;
    double Ratio = 1;
};

TextContrast MeasureText(const QImage& image, const QRect& region)
{
    QHash<QRgb, int> counts;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y)];
    TextContrast out;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), out.Background = QColor::fromRgb(it.key());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = ContrastRatio(QColor::fromRgb(it.key()), out.Background);
        if (ratio > out.Ratio)
            out.Ratio = ratio, out.Ink = QColor::fromRgb(it.key());
    }
    return out;
}

// The first and last rows of a region that hold a pixel unlike the background; -1, -1 for none.
std::pair<int, int> InkRows(const QImage& image, const QRect& region, const QColor& background)
{
    int first = -1, last = -1;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (ContrastRatio(image.pixelColor(x, y), background) > 1.05) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

class MnFormDesktop : public MnFormTest {
protected:
    void SetUp() override
    {
        for (const auto& font : RealFonts()) {
            const std::string name = font.filename().string();
            if (name == "DejaVuSans.ttf" || name == "LiberationSans-Regular.ttf")
                CopyWritable(font, Fonts / (name == "DejaVuSans.ttf" ? name : "Regular.ttf"));
        }
        ASSERT_EQ(FilesIn(Fonts.Path()), 2u) << "fonts-dejavu-core or fonts-liberation2 missing";
        ASSERT_NO_FATAL_FAILURE(MnFormTest::SetUp());
        ASSERT_TRUE(Form->DirTree->SetDirectory(Q(Fonts.Path())));
    }

    void Select(const QString& name)
    {
        ASSERT_NO_FATAL_FAILURE(ClickEntry(Form->FilesList, name));
        ASSERT_EQ(Form->FilesList->FileName(), name);
    }

    // Every control with text enabled and showing some: a marked font selected (so that Restore is
    // offered), descenders in every field, and an edit typed (so that Apply and Undo are offered).
    void EverythingEnabled()
    {
        Select("Regular.ttf");
        Form->CopyrightNoticeEdit->setFocus();
        QTest::keyClicks(Form->CopyrightNoticeEdit, "x");
        QTest::mouseClick(Form->ApplyChangesBtn, Qt::LeftButton);
        ASSERT_TRUE(Services.Messages.empty());
        for (QLineEdit* edit : Form->NameEdits())
            edit->setText(QStringLiteral("Regular gjpqy Éx"));
        Form->TrademarkEdit->setFocus();
        QTest::keyClicks(Form->TrademarkEdit, "z");
        for (QWidget* w : std::initializer_list<QWidget*>{Form->ShowFontBtn, Form->UndoChangesBtn,
                                                         Form->ApplyChangesBtn, Form->RestoreOriginalsBtn})
            ASSERT_TRUE(w->isEnabled()) << w->accessibleName().toStdString();
    }

    // Every piece of text the window shows, with the region of the window it is drawn in.
    std::vector<std::pair<QString, QRect>> TextRegions() const
    {
        std::vector<std::pair<QString, QRect>> out;
        auto in = [this](QWidget* w, const QRect& r) { return QRect(w->mapTo(Form.get(), r.topLeft()), r.size()); };
        for (QLabel* label : {Form->Label1, Form->Label2, Form->Label3, Form->Label4, Form->Label5, Form->Label6,
                              Form->Label7, Form->Label8})
            out.push_back({label->text(), in(label, label->rect())});
        for (QLineEdit* edit : Form->NameEdits())
            out.push_back({edit->accessibleName() + " (field)", in(edit, edit->rect().adjusted(3, 3, -3, -3))});
        for (QPushButton* button : {Form->ShowFontBtn, Form->UndoChangesBtn, Form->ApplyChangesBtn,
                                    Form->RestoreOriginalsBtn})
            out.push_back({button->text(), in(button, button->rect().adjusted(6, 6, -6, -6))});
        for (int i = 0; i < Form->FilesList->count(); ++i) {
            QListWidgetItem* item = Form->FilesList->item(i);
            const QRect r = Form->FilesList->visualItemRect(item);
            out.push_back({item->text(), in(Form->FilesList->viewport(), r.adjusted(2, 0, -2, 0))});
        }
        // Folder entries without their icons.
        const int icon = Form->DirTree->style()->pixelMetric(QStyle::PM_SmallIconSize) + 4;
        for (int i = 0; i < Form->DirTree->count(); ++i) {
            QListWidgetItem* item = Form->DirTree->item(i);
            const QRect r = Form->DirTree->visualItemRect(item);
            if (!r.isEmpty() && r.bottom() < Form->DirTree->viewport()->height())
                out.push_back({item->text().trimmed(), in(Form->DirTree->viewport(), r.adjusted(icon, 0, 0, 0))});
        }
        return out;
    }
};

} // namespace

TEST_F(MnFormDesktop, EveryTextReadsWellInALightAndADarkThemeActiveOrNot)
{
    EverythingEnabled();
    QWidget other;
    other.resize(50, 50);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    const struct {
        const char* Name;
        QPalette Theme;
    } themes[] = {{"light", LightDesktopPalette()}, {"dark", DarkDesktopPalette()}};
    for (const auto& theme : themes) {
        ScopedAppPalette scoped(theme.Theme);
        for (const bool active : {true, false}) {
            SCOPED_TRACE(std::string(theme.Name) + (active ? ", active" : ", inactive"));
            QWidget* front = active ? static_cast<QWidget*>(Form.get()) : &other;
            front->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(front));
            const QImage shot = Form->grab().toImage();
            for (const auto& [text, region] : TextRegions()) {
                const TextContrast c = MeasureText(shot, region);
                EXPECT_GE(c.Ratio, 4.5) << text.toStdString() << ": " << c.Ink.name().toStdString() << " on "
                                        << c.Background.name().toStdString();
            }
        }
    }
}

TEST_F(MnFormDesktop, TheStandInFacesFitTheRowsAndControlsTheyAreDrawnIn)
{
    TMnForm& f = *Form;
    EXPECT_EQ(QFontInfo(f.font()).family(), "Liberation Sans");
    EXPECT_EQ(QFontInfo(f.CopyrightNoticeEdit->font()).family(), "Liberation Serif");
    EXPECT_EQ(QFontInfo(f.DriveList->font()).family(), "Liberation Mono");

    // The text's height as drawn here, and as a desktop draws it that rounds the face's ascent and
    // descent up to whole pixels each (full hinting).
    const auto textHeight = [](const QWidget* w) {
        const QFontMetrics m(w->font());
        const QRawFont raw = QRawFont::fromFont(w->font());
        return std::max<int>(m.ascent() + m.descent(), std::ceil(raw.ascent()) + std::ceil(raw.descent()));
    };
    // The lists' rows: the item heights the window sets, and every row really that high.
    for (const auto& [list, height] : {std::pair<QListWidget*, int>{f.FilesList, 13}, {f.DirTree, 16}}) {
        SCOPED_TRACE(list->accessibleName().toStdString());
        EXPECT_LE(textHeight(list), height);
        ASSERT_GT(list->count(), 0);
        for (int i = 0; i < list->count(); ++i)
            EXPECT_EQ(list->visualItemRect(list->item(i)).height(), height);
    }
    // Labels are no taller than the window's 13 pixels and hold their caption.
    for (QLabel* label : {f.Label1, f.Label2, f.Label3, f.Label4, f.Label5, f.Label6, f.Label7, f.Label8}) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_LE(label->height(), 13);
        EXPECT_LE(textHeight(label), label->height());
    }
    // Fields, the drive picker and the buttons, inside their frames.
    std::vector<QWidget*> controls = {f.DriveList, f.ShowFontBtn, f.UndoChangesBtn, f.ApplyChangesBtn,
                                      f.RestoreOriginalsBtn};
    for (QLineEdit* edit : f.NameEdits())
        controls.push_back(edit);
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->accessibleName().toStdString());
        const int frame = control->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, control);
        EXPECT_LE(textHeight(control), control->height() - 2 * frame);
    }
}

TEST_F(MnFormDesktop, FileNamesAreDrawnWithTheirDescendersWhole)
{
    TFileListBox* files = Form->FilesList;
    ASSERT_EQ(files->count(), 2);
    // The viewport paints only as part of its list.
    const QImage shot = files->grab().toImage();
    const QPoint viewportAt = files->viewport()->mapTo(files, QPoint(0, 0));
    const QColor base = files->palette().color(QPalette::Base);
    for (int i = 0; i < files->count(); ++i) {
        const QString name = files->item(i)->text();
        SCOPED_TRACE(name.toStdString());
        // The same text drawn with room to spare: its ink from the top of the capitals to the foot of
        // the descenders.
        QImage free(files->viewport()->width(), 60, QImage::Format_RGB32);
        free.fill(base);
        {
            QPainter p(&free);
            p.setFont(files->font());
            p.setPen(files->palette().color(QPalette::Text));
            p.drawText(QPoint(10, 30), name);
        }
        const auto [freeTop, freeBottom] = InkRows(free, free.rect(), base);
        ASSERT_GE(freeTop, 0);
        ASSERT_GT(freeBottom, 30) << "no descender";

        const QRect row = files->visualItemRect(files->item(i)).translated(viewportAt);
        const auto [top, bottom] = InkRows(shot, row, base);
        ASSERT_GE(top, 0);
        EXPECT_EQ(bottom - top, freeBottom - freeTop) << "rows " << top << " to " << bottom << " of " << row.top()
                                                      << " to " << row.bottom();
        // The descenders' rows lie inside the item's own row, not in the next one.
        EXPECT_LE(bottom, row.bottom());
        EXPECT_GE(top, row.top());
    }
}

TEST_F(MnFormDesktop, EveryFieldListAndButtonHasAnAccessibleName)
{
    TMnForm& f = *Form;
    // What a screen reader finds walking the window's accessible tree.
    std::map<QObject*, QAccessibleInterface*> found;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (!node)
            return;
        found[node->object()] = node;
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(&f));

    struct Row {
        QWidget* Control;
        QString Name;
        QAccessible::Role Role;
        QLabel* Label;
    };
    const std::vector<Row> rows = {
        {f.DirTree, "Folders", QAccessible::List, nullptr},
        {f.FilesList, "Font files", QAccessible::List, nullptr},
        {f.ShowFontBtn, "Show font", QAccessible::Button, nullptr},
        {f.CopyrightNoticeEdit, "Copyright notice", QAccessible::EditableText, f.Label1},
        {f.FontFamilyNameEdit, "Font family name", QAccessible::EditableText, f.Label2},
        {f.FontSubfamilyNameEdit, "Font subfamily name", QAccessible::EditableText, f.Label3},
        {f.UniqueFontIdentifierEdit, "Unique font identifier", QAccessible::EditableText, f.Label4},
        {f.FullFontNameEdit, "Full font name", QAccessible::EditableText, f.Label5},
        {f.VersionStringEdit, "Version string", QAccessible::EditableText, f.Label6},
        {f.PostScriptNameEdit, "PortScript name for the font", QAccessible::EditableText, f.Label7},
        {f.TrademarkEdit, "Trademark", QAccessible::EditableText, f.Label8},
        {f.UndoChangesBtn, "Undo changes", QAccessible::Button, nullptr},
        {f.ApplyChangesBtn, "Apply changes", QAccessible::Button, nullptr},
        {f.RestoreOriginalsBtn, "Restore originals", QAccessible::Button, nullptr},
    };
    // Qt names a drop-down list on Linux by the entry it shows; what it is for is its description.
    ASSERT_TRUE(found.count(f.DriveList));
    EXPECT_EQ(found[f.DriveList]->role(), QAccessible::ComboBox);
    EXPECT_EQ(found[f.DriveList]->text(QAccessible::Name), f.DriveList->Drive());
    EXPECT_EQ(found[f.DriveList]->text(QAccessible::Description), "Drive");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name.toStdString());
        ASSERT_TRUE(found.count(row.Control)) << "not in the window's accessible tree";
        QAccessibleInterface* node = found[row.Control];
        EXPECT_EQ(node->text(QAccessible::Name), row.Name);
        EXPECT_EQ(node->role(), row.Role);
        if (row.Label) {
            // The field is labelled by the caption above it, for readers that follow that relation.
            bool labelled = false;
            for (const auto& [other, relation] : node->relations(QAccessible::Label))
                labelled = labelled || other->object() == row.Label;
            EXPECT_TRUE(labelled);
        }
    }
}

TEST_F(MnFormDesktop, ShowFontSaysSoWhenTheDesktopCannotOpenTheFont)
{
    Select("DejaVuSans.ttf");
    const QString path = Q(Fonts / "DejaVuSans.ttf");
    QTest::mouseClick(Form->ShowFontBtn, Qt::LeftButton);
    EXPECT_EQ(Services.Opened, QStringList{path});
    EXPECT_TRUE(Services.Messages.empty());

    Services.CanOpen = false;
    QTest::mouseClick(Form->ShowFontBtn, Qt::LeftButton);
    TFileListBox* files = Form->FilesList;
    QTest::mouseDClick(files->viewport(), Qt::LeftButton, {}, files->visualItemRect(files->item(0)).center());
    EXPECT_EQ(Services.Opened, (QStringList{path, path, path}));
    ASSERT_EQ(Services.Messages.size(), 2u);
    for (const auto& message : Services.Messages) {
        EXPECT_EQ(message.Title, "Sorry");
        EXPECT_TRUE(message.Text.startsWith("Could not show the font")) << message.Text.toStdString();
        EXPECT_EQ(message.Icon, TMessageIcon::Warning);
    }
    // Nothing else changed: the font stays selected with its names.
    EXPECT_EQ(files->FileName(), "DejaVuSans.ttf");
    EXPECT_FALSE(Form->FontFamilyNameEdit->text().isEmpty());
}
