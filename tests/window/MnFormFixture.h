#pragma once
// The main window under test: shown offscreen with its own change log folder and a fonts folder of
// its own, and the steps a user takes in it (a click on a file's entry, typing into a field).

#include "QtTestSupport.h"
#include "TRecordingServices.h"
#include "UMForm.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QStringList>

#include <memory>

namespace quillmark {
class TFileListBox;
}

namespace qmtest {

// Copies a font to a file the test may write (replacing one already there) and gives its path.
fs::path CopyWritable(const fs::path& font, const fs::path& copy);

// A click on a file list's entry, as a user selects a font; a test failure when the list does not
// hold the entry exactly once.
void ClickEntry(quillmark::TFileListBox* files, const QString& entry);

// Typed over a field's whole text, as a user does.
void TypeInto(QLineEdit* edit, const QString& text);

// A list's entries, top to bottom.
QStringList Entries(const QListWidget& list);

// The window, shown and exposed, with the change log folder in Logs while the test runs.
class MnFormTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Shows the window (made anew) and waits until it is on the screen.
    void OpenWindow();

    TempDir Fonts, Logs;
    quillmark::TRecordingServices Services;
    std::unique_ptr<quillmark::TMnForm> Form;
};

} // namespace qmtest
