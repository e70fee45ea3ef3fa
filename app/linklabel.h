// A label that reports the mouse: moving over it, leaving it and clicking it
// (left button pressed and released over the label). It shows a hand cursor.
// The windows assign the events to their own handlers, so that a link can turn
// red under the mouse and blue again when the mouse leaves.
#pragma once

#include <QColor>
#include <QLabel>
#include <functional>

namespace korva
{

class LinkLabel : public QLabel
{
    Q_OBJECT

public:
    using MouseMoveEvent =
        std::function<void(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;
    using NotifyEvent = std::function<void(QObject* Sender)>;

    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

    // Raised, when assigned, with the label as Sender; X and Y relative to it.
    MouseMoveEvent OnMouseMove;
    NotifyEvent OnMouseLeave;
    NotifyEvent OnClick;

    // The colour of the text.
    QColor fontColor() const;
    void setFontColor(const QColor& color);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

} // namespace korva
