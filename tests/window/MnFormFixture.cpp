/*
 * Makes the window each test runs against and drives it with simulated clicks and keys. SetUp
 * points the change log at the test's own folder before the window exists, and TearDown clears
 * that setting while the window is still alive, since Form goes only with the fixture.
 */
#include "MnFormFixture.h"

#include "ChangeLogStore.h"
#include "TFileListBox.h"

#include <QTest>

using namespace quillmark;

namespace qmtest {

fs::path CopyWritable(const fs::path& font, const fs::path& copy)
{
    fs::copy_file(font, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
    return copy;
}

void ClickEntry(TFileListBox* files, const QString& entry)
{
    const auto found = files->findItems(entry, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << entry.toStdString();
    // A row scrolled out of sight has its rectangle outside the viewport, where the click would
    // miss it.
    files->scrollToItem(found.first());
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, files->visualItemRect(found.first()).center());
}

void TypeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    // With everything selected, the first key typed replaces the old text; an empty text types
    // nothing and leaves the field as it was.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

QStringList Entries(const QListWidget& list)
{
    QStringList entries;
    for (int row = 0; row < list.count(); ++row)
        entries << list.item(row)->text();
    return entries;
}

void MnFormTest::SetUp()
{
    SetChangeLogFolder((Logs / "changes").string());
    OpenWindow();
}

void MnFormTest::TearDown()
{
    SetChangeLogFolder("");
}

void MnFormTest::OpenWindow()
{
    Form = std::make_unique<TMnForm>(&Services);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
}

} // namespace qmtest
