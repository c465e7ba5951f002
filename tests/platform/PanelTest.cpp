// The panel base: docking of children by alignment in creation order, the dock area inside bevels,
// border and frame, and a panel destroyed while its children are still docked.
#include "TCustomPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

using namespace quillmark;

namespace {

QWidget* Child(QWidget* parent, TAlign align, int w, int h)
{
    auto* c = new QWidget(parent);
    c->resize(w, h);
    SetControlAlign(c, align);
    return c;
}

} // namespace

TEST(Panel, DocksChildrenByAlignmentInCreationOrder)
{
    TCustomPanel panel;
    panel.SetBevelOuter(bvNone);
    panel.resize(200, 100);
    // Created out of pass order on purpose: the passes go top, bottom, left, right, client, and
    // within a pass in creation order.
    QWidget* client = Child(&panel, alClient, 10, 10);
    QWidget* top2 = nullptr;
    QWidget* top1 = Child(&panel, alTop, 10, 20);
    QWidget* bottom = Child(&panel, alBottom, 10, 15);
    QWidget* left = Child(&panel, alLeft, 30, 10);
    QWidget* right = Child(&panel, alRight, 25, 10);
    top2 = Child(&panel, alTop, 10, 5);
    QWidget* loose = new QWidget(&panel);
    loose->setGeometry(7, 8, 9, 10);

    const struct {
        QWidget* w;
        QRect expected;
        const char* name;
    } cases[] = {
        {top1, QRect(0, 0, 200, 20), "first top"},
        {top2, QRect(0, 20, 200, 5), "second top below the first"},
        {bottom, QRect(0, 85, 200, 15), "bottom"},
        {left, QRect(0, 25, 30, 60), "left between tops and bottom"},
        {right, QRect(175, 25, 25, 60), "right"},
        {client, QRect(30, 25, 145, 60), "client takes the rest"},
        {loose, QRect(7, 8, 9, 10), "unaligned keeps its place"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.w->geometry(), c.expected) << c.name;

    // A child's change of size docks again; so does the parent's. Hidden widgets get their resize
    // events only when shown, so show the panel first, as the window is.
    panel.show();
    top1->resize(top1->width(), 40);
    EXPECT_EQ(client->geometry(), QRect(30, 45, 145, 40));
    panel.resize(300, 100);
    EXPECT_EQ(right->geometry(), QRect(275, 45, 25, 40));
    EXPECT_EQ(client->geometry(), QRect(30, 45, 245, 40));
    // A child that goes gives its room back.
    delete top2;
    EXPECT_EQ(client->geometry(), QRect(30, 40, 245, 45));
}

TEST(Panel, DockAreaLiesInsideFrameBevelsAndBorder)
{
    TCustomPanel panel;
    panel.resize(100, 80);
    panel.SetBorderStyle(bsSingle);  // 2 px frame
    panel.SetBevelOuter(bvRaised);   // width 2 below
    panel.SetBevelInner(bvLowered);  // width 2 below
    panel.SetBevelWidth(2);
    panel.SetBorderWidth(3);
    QWidget* client = Child(&panel, alClient, 1, 1);
    const int inset = 2 + 2 + 3 + 2;
    EXPECT_EQ(panel.DockRect(), QRect(inset, inset, 100 - 2 * inset, 80 - 2 * inset));
    EXPECT_EQ(client->geometry(), panel.DockRect());
    // A panel too small for its frames gives its client child no room rather than a negative size.
    panel.show();
    panel.resize(10, 10);
    EXPECT_EQ(client->width(), 0);
    EXPECT_EQ(client->height(), 0);
}

TEST(Panel, DestroyingAShownPanelWithDockedChildrenIsSafe)
{
    // Children hidden during the panel's destruction used to dock again through a panel that was
    // already half destroyed; the sanitizer build catches a relapse.
    auto panel = std::make_unique<TCustomPanel>();
    panel->resize(120, 90);
    Child(panel.get(), alTop, 10, 20);
    auto* inner = new TCustomPanel(panel.get());
    inner->SetAlign(alClient);
    Child(inner, alLeft, 30, 10);
    panel->show();
    QApplication::processEvents();
    panel.reset();
    SUCCEED();
}
