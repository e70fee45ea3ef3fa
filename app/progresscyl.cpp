/*
 * Paints a progress value as a shaded cylinder and keeps the range behind it consistent. The
 * setters hold min_ below max_ and position_ between them, and percent() and paintEvent() rely on
 * that when they divide by the span. An accepted change ends in update(), so painting happens
 * later and reads the fields as they are then. The text comes from the rounded percentage, while
 * the length of the fill is computed separately in floating point, so the text can reach 100
 * slightly before the trough is full.
 */
#include "progresscyl.h"

#include "windowfonts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <climits>

namespace korva
{

namespace
{

// Bevels and border around the trough: lowered outer bevel, raised inner
// bevel, black border, one pixel each.
constexpr int FrameWidth = 3;

// The second pair of lines is drawn over the first, so the top-right and bottom-left corner pixels
// take the bottomRight colour.
void drawBevel(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

void drawFrame(QPainter& painter, QRect r, const QPalette& palette)
{
    const QColor light = palette.color(QPalette::Light);
    const QColor shadow = palette.color(QPalette::Dark);
    drawBevel(painter, r, shadow, light);
    r.adjust(1, 1, -1, -1);
    drawBevel(painter, r, light, shadow);
    r.adjust(1, 1, -1, -1);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline drawn by drawRect extends one pixel past the rectangle's width and
    // height, hence the shrinking by one to stay inside the third ring.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
}

// The grey trough, shaded like the inside of a tube.
void drawTrough(QPainter& painter, const QRectF& r)
{
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0.0, QColor(96, 96, 96));
    shade.setColorAt(0.3, QColor(128, 128, 128));
    shade.setColorAt(0.8, QColor(150, 150, 150));
    shade.setColorAt(1.0, QColor(118, 118, 118));
    painter.fillRect(r, shade);
}

// The filled part: a blue glass cylinder lying on its side, its right end an
// elliptical cap, with a white highlight along the upper third.
void drawCylinder(QPainter& painter, const QRectF& r)
{
    // Half the width is the upper limit, so that the cap is never wider than a short fill. At
    // height 16 the radius is 4, but a fill 6 wide gets 3.
    const qreal capRadius = std::min(r.height() / 4.0, r.width() / 2.0);
    QPainterPath body;
    body.addRoundedRect(r, capRadius, r.height() / 2.0);

    QLinearGradient glass(r.topLeft(), r.bottomLeft());
    glass.setColorAt(0.00, QColor(190, 225, 255));
    glass.setColorAt(0.30, QColor(70, 150, 245));
    glass.setColorAt(0.55, QColor(10, 90, 215));
    glass.setColorAt(0.85, QColor(0, 55, 160));
    glass.setColorAt(1.00, QColor(50, 120, 215));
    painter.setPen(Qt::NoPen);
    painter.fillPath(body, glass);

    const QRectF cap(r.right() - 2 * capRadius, r.top(), 2 * capRadius, r.height());
    QLinearGradient capShade(cap.topLeft(), cap.bottomLeft());
    capShade.setColorAt(0.0, QColor(210, 235, 255));
    capShade.setColorAt(0.5, QColor(90, 160, 245));
    capShade.setColorAt(1.0, QColor(40, 100, 200));
    painter.setBrush(capShade);
    painter.drawEllipse(cap);

    // Runs from one radius inside the left end to the left edge of the cap. At height 16 a fill of
    // 12 or less leaves no width for it, so none is drawn.
    const QRectF shine(r.left() + capRadius, r.top() + 1, r.width() - 3 * capRadius,
                       r.height() * 0.4);
    if (shine.width() > 0) {
        QLinearGradient light(shine.topLeft(), shine.bottomLeft());
        light.setColorAt(0.0, QColor(255, 255, 255, 190));
        light.setColorAt(1.0, QColor(255, 255, 255, 20));
        painter.setBrush(light);
        painter.drawRoundedRect(shine, shine.height() / 2, shine.height() / 2);
    }
}

} // namespace

TProgressCyl::TProgressCyl(QWidget* parent)
    : QWidget(parent), text_(QStringLiteral("%")), textDone_(QStringLiteral("Done"))
{
    setFont(arialFont(12, true));
}

int TProgressCyl::min() const
{
    return min_;
}

int TProgressCyl::max() const
{
    return max_;
}

int TProgressCyl::position() const
{
    return position_;
}

// Checked against the current Max, so a range that moves up needs setMax() first: from 0..100,
// setMin(200) is ignored until Max has been raised.
void TProgressCyl::setMin(int value)
{
    // The last guard keeps Max - 1 from overflowing.
    if (value > max_ || (value == max_ && value == INT_MIN))
        return;
    // Keeps the span at least 1: with Max 100, setMin(100) stores 99.
    min_ = value == max_ ? value - 1 : value;
    if (position_ < min_)
        position_ = min_;
    update();
}

void TProgressCyl::setMax(int value)
{
    // The guard at the other end of the range: Min + 1 must not overflow.
    if (value < min_ || (value == min_ && value == INT_MAX))
        return;
    max_ = value == min_ ? value + 1 : value;
    if (position_ > max_)
        position_ = max_;
    update();
}

void TProgressCyl::setPosition(int value)
{
    position_ = std::clamp(value, min_, max_);
    update();
}

bool TProgressCyl::showText() const
{
    return showText_;
}

void TProgressCyl::setShowText(bool on)
{
    showText_ = on;
    update();
}

QString TProgressCyl::text() const
{
    return text_;
}

void TProgressCyl::setText(const QString& value)
{
    text_ = value;
    update();
}

QString TProgressCyl::textDone() const
{
    return textDone_;
}

void TProgressCyl::setTextDone(const QString& value)
{
    textDone_ = value;
    update();
}

int TProgressCyl::percent() const
{
    // 64-bit: the span may reach 2^32 - 1 and is multiplied by 100.
    const qint64 numerator = (qint64(position_) - min_) * 100;
    const qint64 span = qint64(max_) - min_;
    qint64 whole = numerator / span;
    const qint64 twiceRest = 2 * (numerator % span);
    // Position is never below Min, so the remainder is not negative. Of 0..200, position 1 is 0.5
    // and stays 0, while 3 is 1.5 and becomes 2.
    if (twiceRest > span || (twiceRest == span && whole % 2 != 0))
        ++whole;
    return int(whole);
}

QString TProgressCyl::displayText() const
{
    const int value = percent();
    // Tests the rounded value, so with 0..1000 the done text appears from position 995 on.
    return value == 100 ? textDone_ : QString::number(value) + text_;
}

TProgressCyl::Counts TProgressCyl::fitToRange(quint64 position, quint64 maximum)
{
    constexpr quint64 limit = INT_MAX;
    int shift = 0;
    // For a maximum of 6 GiB the shift ends at 2, giving 1610612736; a position of 3 GiB becomes
    // 805306368, still one half.
    while ((maximum >> shift) > limit)
        ++shift;
    return {int(std::min(position >> shift, limit)), int(maximum >> shift)};
}

QSize TProgressCyl::sizeHint() const
{
    return {150, 22};
}

void TProgressCyl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(painter, rect(), palette());
    const QRectF trough = QRectF(rect()).adjusted(FrameWidth, FrameWidth, -FrameWidth, -FrameWidth);
    if (trough.isEmpty())
        return;
    // Turned on only after the frame, whose one-pixel lines should stay sharp.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(trough);
    drawTrough(painter, trough);
    // Converted to qreal before subtracting, because the difference of two ints can overflow on a
    // very wide range.
    const qreal filled = trough.width() * (qreal(position_) - min_) / (qreal(max_) - min_);
    if (filled > 0)
        drawCylinder(painter, QRectF(trough.left(), trough.top(), filled, trough.height()));
    if (showText_) {
        painter.setPen(Qt::black);
        painter.setFont(font());
        painter.drawText(trough, Qt::AlignCenter, displayText());
    }
}

} // namespace korva
