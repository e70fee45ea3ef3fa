// Where the main window opens and which position is saved for the next run.
// A saved position is used as read when the user can reach the window's title
// bar there: a piece of the window's top edge at least 100 pixels wide and 30
// pixels high lies on one screen. Otherwise (a screen unplugged, a file edited
// by hand) the window opens centred on the primary screen. Where the platform
// does not report window positions (Wayland), the position read at start is
// the one saved at the end, not the 0,0 reported there.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace korva
{

class WindowPlacement
{
public:
    // The piece of the top edge that must lie on one screen.
    static constexpr int VisibleWidth = 100;
    static constexpr int VisibleHeight = 30;

    struct Screens {
        // Every screen's area on the desktop.
        QList<QRect> areas;
        // The part of the primary screen left to windows, where a window that
        // would be out of reach is centred; empty when there is no screen.
        QRect primaryArea;
    };

    WindowPlacement(QPoint saved, QSize windowSize, Screens screens, bool positionsReadable);

    // The saved position when the top edge is within reach there, otherwise
    // the position that centres the window on the primary screen.
    QPoint startPosition() const;
    // What to save at the end for a window now at current.
    QPoint positionToSave(QPoint current) const;

    // The screens of this desktop. Needs the application object.
    static Screens desktopScreens();
    // False where the platform cannot tell where a window is (Wayland).
    static bool platformReportsPositions();

private:
    bool topEdgeOnAScreen() const;

    QPoint saved_;
    QSize size_;
    Screens screens_;
    bool positionsReadable_;
};

} // namespace korva
