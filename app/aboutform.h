// The about window: names the program, its edition and version, describes it
// in one line and shows the maker's contact lines; a click on the e-mail
// address opens a new message to it. Created hidden once, shown modally with
// exec() as often as asked: centred on the screen the first time, at its last
// place afterwards. "OK", Enter and the title bar's close button hide it;
// Escape does not (there is no cancel button).
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace korva
{

class GradientHeader;
class LinkLabel;

// The maker's e-mail address, shown by the about window and used by its click.
extern const QString ContactAddress;

class TAboutF : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutF(QWidget* parent = nullptr);

    // Closes the window, which ends its modal showing.
    void Button1Click(QObject* Sender);
    // The address turns red while the mouse moves over it...
    void Label6MouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    // ...and blue when it leaves.
    void Label6MouseLeave(QObject* Sender);
    // Opens "mailto:" + ContactAddress with the shell's default action; the
    // result is ignored and the window stays open.
    void Label6Click(QObject* Sender);

    void setVisible(bool visible) override;

    // Header band with the program's name and edition.
    GradientHeader* const JvNavPanelHeader1;
    QLabel* const Label7;
    // Body with the version, the description and the contact lines.
    QWidget* const Panel1;
    QLabel* const Label3;
    QLabel* const Label8;
    QLabel* const Label2;
    QLabel* const Label4;
    QLabel* const Label5;
    LinkLabel* const Label6;
    QLabel* const Label1;
    // Footer band with the default button.
    GradientHeader* const JvNavPanelHeader2;
    QPushButton* const Button1;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildHeader();
    void buildBody();
    void buildFooter();
    void centreOnScreen();

    bool placed_ = false;
};

} // namespace korva
