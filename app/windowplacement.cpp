/*
 * Decides where the window opens and which position is stored for the next run. The saved place is
 * used when enough of the window's top edge shows on a screen; otherwise the window is centred on
 * the primary one.
 */
#include "windowplacement.h"

#include <QGuiApplication>
#include <QScreen>

namespace korva
{

WindowPlacement::WindowPlacement(QPoint saved, QSize windowSize, Screens screens,
                                 bool positionsReadable)
    : saved_(saved), size_(windowSize), screens_(std::move(screens)),
      positionsReadable_(positionsReadable)
{
}

QPoint WindowPlacement::startPosition() const
{
    // Without a screen there is nothing to centre on: the saved place stays.
    if (topEdgeOnAScreen() || screens_.primaryArea.isEmpty())
        return saved_;
    const QRect& area = screens_.primaryArea;
    // In an area of 1920 by 1080 at the origin, a window of 500 by 300 goes to (710, 390).
    return {area.x() + (area.width() - size_.width()) / 2,
            area.y() + (area.height() - size_.height()) / 2};
}

QPoint WindowPlacement::positionToSave(QPoint current) const
{
    return positionsReadable_ ? current : saved_;
}

bool WindowPlacement::topEdgeOnAScreen() const
{
    const QRect topEdge(saved_, QSize(size_.width(), VisibleHeight));
    for (const QRect& screen : screens_.areas) {
        const QRect shown = topEdge.intersected(screen);
        // The strip must show its full height on a single screen; parts on two screens are not
        // added up.
        if (shown.width() >= VisibleWidth && shown.height() >= VisibleHeight)
            return true;
    }
    return false;
}

WindowPlacement::Screens WindowPlacement::desktopScreens()
{
    Screens screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.areas << screen->geometry();
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screens.primaryArea = primary->availableGeometry();
    return screens;
}

bool WindowPlacement::platformReportsPositions()
{
    // Wayland does not tell clients where their windows are, so a position read there means
    // nothing.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace korva
