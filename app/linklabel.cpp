/*
 * Turns Qt's mouse events into assignable callbacks and still passes each event on to QLabel. A
 * click spans two events, so the press is remembered in pressed_ until the release.
 */
#include "linklabel.h"

#include <QMouseEvent>

namespace korva
{

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    // Moves are reported without a pressed button too.
    setMouseTracking(true);
}

QColor LinkLabel::fontColor() const
{
    return palette().color(QPalette::WindowText);
}

void LinkLabel::setFontColor(const QColor& color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    setPalette(colours);
}

void LinkLabel::mouseMoveEvent(QMouseEvent* event)
{
    // Calling an empty std::function throws, hence the test before each callback.
    if (OnMouseMove) {
        const QPoint at = event->position().toPoint();
        OnMouseMove(this, event->modifiers(), at.x(), at.y());
    }
    QLabel::mouseMoveEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event)
{
    if (OnMouseLeave)
        OnMouseLeave(this);
    QLabel::leaveEvent(event);
}

void LinkLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressed_ = true;
    QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Worked out before pressed_ is cleared. Qt sends the release to the widget that was pressed
    // even when the mouse has left it, so the position must be checked.
    const bool click = event->button() == Qt::LeftButton && pressed_ &&
                       rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    // Raised last, with pressed_ already reset, because a handler may run a modal dialog before it
    // returns.
    if (click && OnClick)
        OnClick(this);
}

} // namespace korva
