/*
 * Lays out a fixed-size dialog as two gradient bands with a plain panel between them, at hand-set
 * pixel positions and without Qt layouts. The constructor creates the child widgets, sets the
 * dialog's font and then lets the three build methods position them and wire the events. Lambdas
 * forward the link's callbacks and the button's click to the public handler methods. Each showing
 * passes through setVisible, which uses placed_ to centre the window before the first one.
 */
#include "aboutform.h"

#include "gradientheader.h"
#include "linklabel.h"
#include "shellexecute.h"
#include "windowfonts.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace korva
{

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this file.
const QString ContactAddress = QStringLiteral("hi@korvalink.org");

namespace
{

constexpr int ClientWidth = 307;
constexpr int ClientHeight = 180;
constexpr int BandHeight = 33;
const QColor BandLight(113, 184, 255);
const QColor BandDark(0, 128, 255);

// Puts label at (x, y), sized to its text.
void place(QLabel* label, int x, int y)
{
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Measures with the font and text the label has now, so both must be set before place() is
    // called.
    label->adjustSize();
    label->move(x, y);
}

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    label->setPalette(colours);
}

// Runs from the constructor's initialiser list, before the dialog has its size, so the geometry is
// left to buildHeader and buildFooter.
GradientHeader* makeBand(QWidget* parent)
{
    auto* band = new GradientHeader(parent);
    band->setColors(BandLight, BandDark);
    return band;
}

} // namespace

// Members are initialised in the order the header declares them, so a container must stay declared
// above the children that take it as parent. Qt's parent ownership deletes the widgets with the
// dialog.
TAboutF::TAboutF(QWidget* parent)
    : QDialog(parent), JvNavPanelHeader1(makeBand(this)),
      Label7(new QLabel(QStringLiteral("Single Edition"), JvNavPanelHeader1)),
      Panel1(new QWidget(this)), Label3(new QLabel(QStringLiteral("Версия 1.3.1"), Panel1)),
      Label8(
          new QLabel(QStringLiteral("Менеджер закачек, отличающийся высокой скоростью"), Panel1)),
      Label2(new QLabel(QStringLiteral("Автор: команда Korvalink"), Panel1)),
      Label4(new QLabel(QStringLiteral("ICQ: 415-627-903"), Panel1)),
      Label5(new QLabel(QStringLiteral("E-mail:"), Panel1)),
      Label6(new LinkLabel(ContactAddress, Panel1)),
      Label1(new QLabel(QStringLiteral("© Korvalink, 2026"), Panel1)),
      JvNavPanelHeader2(makeBand(this)),
      Button1(new QPushButton(QStringLiteral("OK"), JvNavPanelHeader2))
{
    setWindowTitle(QStringLiteral("О программе"));
    // Fixed single border with the system menu and the close button only.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);
    // Set before the build methods: labels without a font of their own inherit it, place()
    // measures with it and buildBody derives the link's underlined font from it.
    setFont(tahomaFont(11));
    buildHeader();
    buildBody();
    buildFooter();
}

void TAboutF::buildHeader()
{
    JvNavPanelHeader1->setGeometry(0, 0, ClientWidth, BandHeight);
    JvNavPanelHeader1->setCaption(QStringLiteral(" Korvalink"));
    JvNavPanelHeader1->setCaptionFont(tahomaFont(16, true));
    JvNavPanelHeader1->setCaptionColor(Qt::white);
    Label7->setFont(tahomaFont(13));
    setTextColor(Label7, Qt::white);
    // At least its designed 77 pixels, wider where the substitute font needs it.
    const int width = std::max(77, Label7->fontMetrics().horizontalAdvance(Label7->text()) + 1);
    // In a band 307 pixels wide, a label starting at x = 160 has 147 pixels before the band's edge
    // cuts it off.
    Label7->setGeometry(160, 0, width, 16);
}

void TAboutF::buildBody()
{
    // Fills the space between the bands: it starts at y = 33 and is 180 - 2 * 33 = 114 pixels
    // high, so it ends at 147, where the footer begins.
    Panel1->setGeometry(0, BandHeight, ClientWidth, ClientHeight - 2 * BandHeight);
    Label3->setFont(tahomaFont(11, true));
    place(Label3, 231, 5);
    place(Label8, 8, 21);
    place(Label2, 16, 45);
    place(Label4, 80, 61);
    place(Label5, 80, 77);
    // A copy of the dialog's font, so that the underline stays with the link.
    QFont underlined = font();
    underlined.setUnderline(true);
    Label6->setFont(underlined);
    Label6->setFontColor(Qt::blue);
    // A fixed rectangle instead of place(), so the area that reacts to the mouse does not depend
    // on the width of the text.
    Label6->setGeometry(120, 77, 85, 13);
    Label6->OnMouseMove = [this](QObject* sender, Qt::KeyboardModifiers shift, int x, int y) {
        Label6MouseMove(sender, shift, x, y);
    };
    Label6->OnMouseLeave = [this](QObject* sender) { Label6MouseLeave(sender); };
    Label6->OnClick = [this](QObject* sender) { Label6Click(sender); };
    place(Label1, 16, 96);
}

void TAboutF::buildFooter()
{
    JvNavPanelHeader2->setGeometry(0, ClientHeight - BandHeight, ClientWidth, BandHeight);
    Button1->setGeometry(123, 5, 75, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
}

void TAboutF::Button1Click(QObject*)
{
    // QDialog treats closing as a rejection, so exec() returns Rejected even for "OK". The object
    // is hidden, not deleted, and can be shown again.
    close();
}

void TAboutF::Label6MouseMove(QObject*, Qt::KeyboardModifiers, int, int)
{
    Label6->setFontColor(Qt::red);
}

void TAboutF::Label6MouseLeave(QObject*)
{
    Label6->setFontColor(Qt::blue);
}

void TAboutF::Label6Click(QObject*)
{
    // Kept in a named variable because constData() points into it and must stay valid during the
    // call below.
    const QByteArray address = (QStringLiteral("mailto:") + ContactAddress).toUtf8();
    ShellExecuteA(nullptr, "", address.constData(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TAboutF::setVisible(bool visible)
{
    // Centred once; afterwards the window keeps the place it was left at (a
    // moved widget is not re-centred by the dialog).
    if (visible && !placed_) {
        // Done before the base call, so that the window already appears at its centred place.
        centreOnScreen();
        placed_ = true;
    }
    QDialog::setVisible(visible);
}

void TAboutF::centreOnScreen()
{
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!where)
        return;
    // For an available area of 1920 x 1040 at (0, 0) the centre is (959, 519), and the 307 x 180
    // rectangle moves to (806, 430). The available area leaves out panels and task bars where the
    // platform reports them.
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(where->availableGeometry().center());
    move(frame.topLeft());
}

void TAboutF::keyPressEvent(QKeyEvent* event)
{
    // The dialog would take Escape as a cancel; this window has none.
    if (event->matches(QKeySequence::Cancel) || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Enter reaches the default button through this call.
    QDialog::keyPressEvent(event);
}

} // namespace korva
