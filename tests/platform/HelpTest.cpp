// The help file format, the lookup of a control's topic and the requests that show it.
#include "TControl.h"
#include "THelpFile.h"
#include "THelpHandler.h"
#include "TRecordingServices.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWhatsThis>

using namespace quillmark;
using qmtest::TempDir;

TEST(HelpFile, ParsesTopicsAndIgnoresWhatIsNotOne)
{
    THelpFile help;
    help.Parse("text before any topic\r\n"
               "[50]\r\n"
               "\r\n"
               "Quillmark\r\n"
               "# a comment inside a topic\r\n"
               "Second line\r\n"
               "\r\n"
               "[ 100 ]\n"
               "Copyright notice\n"
               "[abc]\n"
               "lost\n"
               "[0]\n"
               "lost too\n"
               "[-5]\n"
               "[99999999999]\n"
               "[50]\n"
               "a second topic 50 does not replace the first\n"
               "[201]\n");
    EXPECT_EQ(help.TopicCount(), 3);
    EXPECT_EQ(help.Topic(50), "Quillmark\nSecond line");
    EXPECT_EQ(help.Topic(100), "Copyright notice");
    EXPECT_TRUE(help.HasTopic(201));
    EXPECT_EQ(help.Topic(201), "");
    EXPECT_FALSE(help.HasTopic(0));
    EXPECT_FALSE(help.HasTopic(-5));
}

TEST(HelpFile, MalformedOrMissingFilesFailCleanly)
{
    TempDir dir;
    THelpFile help;
    EXPECT_FALSE(help.Load(QString::fromStdString((dir / "none.hlp").string())));
    EXPECT_EQ(help.TopicCount(), 0);

    // Binary bytes, invalid UTF-8 and unterminated headers load as whatever topics can be found.
    std::string junk = "[7]\n\xff\xfe\x00\x01[\n[[[]]]\n[8\n";
    junk.push_back('\0');
    qmtest::WriteFile(dir / "junk.hlp", junk);
    ASSERT_TRUE(help.Load(QString::fromStdString((dir / "junk.hlp").string())));
    EXPECT_TRUE(help.HasTopic(7));

    // Oversized files are not help files.
    qmtest::WriteFile(dir / "huge.hlp", "[1]\n" + std::string(THelpFile::MaxSize, 'x'));
    EXPECT_FALSE(help.Load(QString::fromStdString((dir / "huge.hlp").string())));
    EXPECT_EQ(help.TopicCount(), 0);
}

TEST(HelpFile, TheShippedFileHasATopicForEveryContext)
{
    THelpFile help;
    ASSERT_TRUE(help.Load(QM_FIXTURES "/../../resources/Quillmrk.hlp"));
    for (int context : {50, 100, 101, 102, 103, 104, 105, 106, 107, 200, 201, 202, 203, 204, 205, 300, 301, 302}) {
        EXPECT_TRUE(help.HasTopic(context)) << context;
        EXPECT_GE(help.Topic(context).size(), 20) << context;
    }
}

TEST(HelpHandler, ShowsTheTopicOfTheControlOrOfTheFirstParentWithOne)
{
    TempDir dir;
    const std::string file = (dir / "Quillmrk.hlp").string();
    qmtest::WriteFile(file, "[50]\nThe panel\n[100]\nThe field\n");
    SetApplicationHelpFile(QString::fromStdString(file));

    QWidget window;
    SetControlHelpContext(&window, 50);
    QWidget panel(&window); // context 0: asks the window
    QLabel label("Label", &panel);
    QLineEdit edit(&panel);
    SetControlHelpContext(&edit, 100);
    QLineEdit other(&panel);
    SetControlHelpContext(&other, 999); // no such topic
    TRecordingServices services;
    THelpHandler handler(&window, services);
    window.show();

    EXPECT_EQ(EffectiveHelpContext(&label), 50);

    // What's-this on a label lands on the window's topic.
    QHelpEvent whatsThis(QEvent::WhatsThis, QPoint(1, 1), label.mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(&label, &whatsThis);
    // F1 on a field shows the field's own topic.
    QTest::keyClick(&edit, Qt::Key_F1);
    QTest::keyClick(&other, Qt::Key_F1);
    // Other keys are not help requests.
    QTest::keyClick(&edit, Qt::Key_F2);
    QTest::keyClick(&edit, Qt::Key_F1, Qt::ControlModifier);

    ASSERT_EQ(services.Help.size(), 3u);
    EXPECT_EQ(services.Help[0].Context, 50);
    EXPECT_EQ(services.Help[0].Text, "The panel");
    EXPECT_EQ(services.Help[1].Context, 100);
    EXPECT_EQ(services.Help[1].Text, "The field");
    EXPECT_EQ(services.Help[2].Context, 999);
    EXPECT_EQ(services.Help[2].Text, "There is no help for this item.");

    // Without a help file the request still answers, in words.
    SetApplicationHelpFile(QString::fromStdString((dir / "missing.hlp").string()));
    QTest::keyClick(&edit, Qt::Key_F1);
    ASSERT_EQ(services.Help.size(), 4u);
    EXPECT_TRUE(services.Help[3].Text.contains("could not be read"));

    // Shift+F1 enters what's-this mode, where the next click asks for help.
    QTest::keyClick(&edit, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
    QWhatsThis::leaveWhatsThisMode();
    EXPECT_EQ(services.Help.size(), 4u);

    // Controls of another window are not this handler's.
    QWidget elsewhere;
    QLineEdit stranger(&elsewhere);
    SetControlHelpContext(&stranger, 100);
    QTest::keyClick(&stranger, Qt::Key_F1);
    EXPECT_EQ(services.Help.size(), 4u);
}
