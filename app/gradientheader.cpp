/*
 * Stores the look of a gradient panel and paints it in paintEvent(). The setters just keep their
 * value and call update(), which queues a repaint, so several changes in a row can share one
 * painting.
 */
#include "gradientheader.h"

#include <QLinearGradient>
#include <QPainter>

namespace korva
{

// The caption font is a copy taken here; a later setFont() on the widget does not change it.
GradientHeader::GradientHeader(QWidget* parent) : QWidget(parent), captionFont_(font()) {}

void GradientHeader::setColors(const QColor& start, const QColor& end)
{
    start_ = start;
    end_ = end;
    update();
}

QColor GradientHeader::startColor() const
{
    return start_;
}

QColor GradientHeader::endColor() const
{
    return end_;
}

void GradientHeader::setDirection(Direction direction)
{
    direction_ = direction;
    update();
}

GradientHeader::Direction GradientHeader::direction() const
{
    return direction_;
}

void GradientHeader::setCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

QString GradientHeader::caption() const
{
    return caption_;
}

void GradientHeader::setCaptionFont(const QFont& font)
{
    captionFont_ = font;
    update();
}

QFont GradientHeader::captionFont() const
{
    return captionFont_;
}

void GradientHeader::setCaptionColor(const QColor& color)
{
    captionColor_ = color;
    update();
}

QColor GradientHeader::captionColor() const
{
    return captionColor_;
}

void GradientHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area = rect();
    // The stops sit on the centres of the first and last pixel rows (or
    // columns), so those show the two colours exactly.
    const QPointF from = area.topLeft() + QPointF(0.5, 0.5);
    const QPointF to = direction_ == Direction::Vertical ? QPointF(0.5, area.height() - 0.5)
                                                         : QPointF(area.width() - 0.5, 0.5);
    // For a height of 33 the line runs from y = 0.5 to 32.5; the centre of row 16 lies at 16.5,
    // exactly halfway between the colours.
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0.0, start_);
    gradient.setColorAt(1.0, end_);
    painter.fillRect(area, gradient);
    if (caption_.isEmpty())
        return;
    painter.setFont(captionFont_);
    painter.setPen(captionColor_);
    // Keeps four pixels free at both sides and clips longer text to what is left. TextSingleLine
    // shows line breaks as blanks, so the caption stays on one line.
    painter.drawText(area.adjusted(4, 0, -4, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
}

} // namespace korva
