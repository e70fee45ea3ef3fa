/*
 * Checks the about window's texts and layout, where it opens, its keys and its mail link. exec()
 * blocks, so steps that need the open dialog run inside a ModalScript; they copy what they see
 * into locals, which are compared after exec() returns. Input is made by hand and sent straight to
 * the widgets. A shell-execute hook records what the link would launch, so no mail program is
 * started.
 */
#include "aboutform.h"

#include "gradientheader.h"
#include "linklabel.h"
#include "modalscript.h"
#include "shellexecute.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

namespace korva
{
namespace
{

void sendKey(QWidget* window, int key)
{
    // Keys go where Qt would deliver them, to the focused child; the window itself is the fallback
    // when no child has focus.
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Sends one mouse event at a point in the widget's own coordinates. The default of (5, 5) lies
// inside the 85 by 13 address label.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint at = {5, 5})
{
    // Qt reports the button that caused the event apart from the buttons held after it. A press
    // has left for both, a release has left as cause but nothing held, and a move has neither,
    // which makes it a plain hover.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void sendLeave(QWidget* widget)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

class AboutWindow : public testing::Test
{
protected:
    // The hook outlives the test body, and the lambdas installed below refer to that body's
    // locals, so it must be cleared before another test can trigger it.
    void TearDown() override
    {
        setShellExecuteHook({});
    }

    // GoogleTest builds a new fixture for each test, so each one starts with a window that hasn't
    // been shown yet.
    TAboutF about;
};

TEST_F(AboutWindow, FixedDialogWithItsTexts)
{
    EXPECT_EQ(about.windowTitle(), QStringLiteral("О программе"));
    EXPECT_EQ(about.size(), QSize(307, 180));
    // Equal minimum and maximum sizes are what stop the user from resizing the window.
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    const Qt::WindowFlags flags = about.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    // The mask is tested as a whole: one of these hints being set is enough to fail.
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowContextHelpButtonHint));

    EXPECT_EQ(about.JvNavPanelHeader1->caption(), QStringLiteral(" Korvalink"));
    EXPECT_EQ(about.JvNavPanelHeader1->geometry(), QRect(0, 0, 307, 33));
    // The lower band ends flush with the window: 147 + 33 = 180.
    EXPECT_EQ(about.JvNavPanelHeader2->geometry(), QRect(0, 147, 307, 33));
    EXPECT_TRUE(about.JvNavPanelHeader2->caption().isEmpty());
    EXPECT_EQ(about.Label7->text(), QStringLiteral("Single Edition"));
    EXPECT_EQ(about.Label3->text(), QStringLiteral("Версия 1.3.1"));
    EXPECT_TRUE(about.Label3->font().bold());
    EXPECT_EQ(about.Label8->text(),
              QStringLiteral("Менеджер закачек, отличающийся высокой скоростью"));
    EXPECT_EQ(about.Label5->text(), QStringLiteral("E-mail:"));
    EXPECT_EQ(about.Label6->text(), ContactAddress);
    // The position is relative to the label's parent. In the picture test the same text is looked
    // for at y = 33 + 77 in window coordinates.
    EXPECT_EQ(about.Label6->geometry(), QRect(120, 77, 85, 13));
    EXPECT_EQ(about.Label6->fontColor(), QColor(Qt::blue));
    EXPECT_TRUE(about.Label6->font().underline());
    EXPECT_EQ(about.Label6->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(about.Button1->text(), QStringLiteral("OK"));
    EXPECT_EQ(about.Button1->geometry(), QRect(123, 5, 75, 25));
    EXPECT_TRUE(about.Button1->isDefault());
}

// Every text of the body is shown whole: inside the window, and the address
// inside its fixed 85-pixel label.
TEST_F(AboutWindow, BodyTextsFit)
{
    for (QLabel* label :
         {about.Label3, about.Label8, about.Label2, about.Label4, about.Label5, about.Label1}) {
        // Measured from the font, not from the label's own width, since a label that is too narrow
        // would cut its text and still appear to fit.
        const int right = label->x() + label->fontMetrics().horizontalAdvance(label->text());
        EXPECT_LE(right, about.width()) << label->text().toStdString();
    }
    EXPECT_LE(about.Label6->fontMetrics().horizontalAdvance(ContactAddress), 85);
}

// Centred the first time; later showings keep the place the window was left at.
TEST_F(AboutWindow, ReusedAtItsLastPlace)
{
    QPoint first;
    // The opening position is noted before the move. The OK click then ends exec(), with the
    // window left at (40, 50).
    ModalScript opening([&](QWidget* modal) {
        EXPECT_EQ(modal, &about);
        first = about.pos();
        about.move(40, 50);
        about.Button1->click();
    });
    about.exec();
    EXPECT_FALSE(about.isVisible());
    const QRect screen = about.screen()->availableGeometry();
    // The rectangle is rebuilt from the noted position because about.pos() already gives the place
    // it was moved to.
    EXPECT_EQ(QRect(first, about.size()).center(), screen.center());

    QPoint second;
    ModalScript again([&](QWidget*) {
        second = about.pos();
        // Closed through close() this time, so both ways out of the dialog are exercised.
        about.close();
    });
    about.exec();
    EXPECT_EQ(second, QPoint(40, 50));
    EXPECT_FALSE(about.isVisible());
}

TEST_F(AboutWindow, EscapeDoesNotCloseEnterPressesOk)
{
    bool openAfterEscape = false;
    int okClicks = 0;
    QObject::connect(about.Button1, &QPushButton::clicked, [&] { ++okClicks; });
    ModalScript keys([&](QWidget*) {
        sendKey(&about, Qt::Key_Escape);
        // Lets a close that Escape might have queued take effect before visibility is read;
        // otherwise the check could pass too early.
        QApplication::processEvents();
        openAfterEscape = about.isVisible();
        sendKey(&about, Qt::Key_Return);
    });
    about.exec();
    EXPECT_TRUE(openAfterEscape);
    // One click in total shows that Return pressed the button and that Escape didn't.
    EXPECT_EQ(okClicks, 1);
    EXPECT_FALSE(about.isVisible());
}

// Red under the mouse, blue after it; a click writes to the contact address
// and leaves the colour and the window as they were.
TEST_F(AboutWindow, MailLinkColoursAndClick)
{
    std::vector<ShellExecuteCall> calls;
    setShellExecuteHook([&calls](const ShellExecuteCall& call) {
        calls.push_back(call);
        return SE_ERR_NOASSOC; // no mail program: nothing to report
    });
    bool openAfterClick = false;
    QColor colourAfterClick;
    ModalScript mouse([&](QWidget*) {
        sendMouse(about.Label6, QEvent::MouseMove);
        sendMouse(about.Label6, QEvent::MouseButtonPress);
        sendMouse(about.Label6, QEvent::MouseButtonRelease);
        // Queued work from the click is run first, so that the state read next is the settled one.
        QApplication::processEvents();
        openAfterClick = about.isVisible();
        // Read while the mouse still counts as over the label, hence red. The Leave event sent
        // next is what brings back the blue checked after exec().
        colourAfterClick = about.Label6->fontColor();
        sendLeave(about.Label6);
        about.close();
    });
    about.exec();
    EXPECT_TRUE(openAfterClick);
    EXPECT_EQ(colourAfterClick, QColor(Qt::red));
    EXPECT_EQ(about.Label6->fontColor(), QColor(Qt::blue));
    // ASSERT rather than EXPECT, because calls[0] below would be out of bounds if nothing had been
    // recorded.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].owner, nullptr);
    EXPECT_EQ(calls[0].operation, "");
    EXPECT_EQ(calls[0].file, "mailto:" + ContactAddress.toStdString());
    EXPECT_EQ(calls[0].parameters, std::nullopt);
    EXPECT_EQ(calls[0].directory, std::nullopt);
    EXPECT_EQ(calls[0].showCommand, SW_SHOWNORMAL);
}

// A press that is released away from the address is no click.
TEST_F(AboutWindow, ReleaseOutsideAddressIsNoClick)
{
    int calls = 0;
    setShellExecuteHook([&calls](const ShellExecuteCall&) {
        ++calls;
        return ShellExecuteSuccess;
    });
    sendMouse(about.Label6, QEvent::MouseButtonPress);
    // x = 200 is well past the label's 85-pixel width. The window needn't be shown for this, as
    // the events go directly to the label.
    sendMouse(about.Label6, QEvent::MouseButtonRelease, {200, 5});
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace korva
