/*
 * Paints the button icons from vector shapes. drawn() prepares a transparent pixmap and an
 * antialiased painter, the lambda of each picture draws on it in pixel coordinates, and the pixmap
 * is wrapped in a QIcon. Nothing is cached, so each call paints again, and QPixmap needs the
 * application object to exist first.
 */
#include "buttonpictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QtMath>
#include <functional>

namespace korva
{

namespace
{

QIcon drawn(int size, const std::function<void(QPainter&)>& draw)
{
    QPixmap picture(size, size);
    // A new pixmap has undefined content, so it is cleared before anything is drawn.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    return QIcon(picture);
}

// A glossy disc filling the 32-pixel picture, lit from the upper left.
void drawDisc(QPainter& painter, const QColor& light, const QColor& dark)
{
    // The light sits up and left of the disc's centre (16, 16). The rim's farthest point is about
    // 7.2 + 14.5 = 21.7 away, so a radius of 22 brings the dark colour almost exactly to the lower
    // right edge.
    QRadialGradient shade(QPointF(12, 10), 22);
    shade.setColorAt(0, light);
    shade.setColorAt(1, dark);
    painter.setPen(QPen(dark.darker(140), 1));
    painter.setBrush(shade);
    // With the pen one pixel wide the disc spans 1 to 31, which leaves a pixel free on each side.
    painter.drawEllipse(QRectF(1.5, 1.5, 29, 29));
}

} // namespace

QIcon startPicture()
{
    return drawn(32, [](QPainter& painter) {
        drawDisc(painter, QColor(140, 230, 120), QColor(20, 130, 30));
        QPainterPath play;
        // The corners average to x = (12 + 23 + 12) / 3, about 15.7, so the triangle looks centred
        // on the disc although its box runs from 12 to 23.
        play.moveTo(12, 9);
        play.lineTo(23, 16);
        play.lineTo(12, 23);
        play.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPath(play);
    });
}

QIcon stopPicture()
{
    return drawn(32, [](QPainter& painter) {
        drawDisc(painter, QColor(255, 140, 130), QColor(180, 20, 20));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(10.5, 10.5, 11, 11), 1.5, 1.5);
    });
}

QIcon openFilePicture()
{
    return drawn(16, [](QPainter& painter) {
        const QColor edge(150, 110, 20);
        painter.setPen(QPen(edge, 1));
        // The back of the folder with its tab.
        QPainterPath back;
        // Half-pixel coordinates let the one-pixel pen cover whole pixels on straight edges: a
        // line at x = 1.5 fills column 1 without blurring.
        back.moveTo(1.5, 13.5);
        back.lineTo(1.5, 3.5);
        back.lineTo(5.5, 3.5);
        back.lineTo(6.5, 4.5);
        back.lineTo(12.5, 4.5);
        back.lineTo(12.5, 13.5);
        back.closeSubpath();
        painter.setBrush(QColor(230, 190, 70));
        painter.drawPath(back);
        // The opened front flap.
        QPainterPath front;
        front.moveTo(1.5, 13.5);
        front.lineTo(4.5, 7.5);
        front.lineTo(15.5, 7.5);
        front.lineTo(12.5, 13.5);
        front.closeSubpath();
        painter.setBrush(QColor(255, 220, 110));
        painter.drawPath(front);
    });
}

QIcon settingsPicture()
{
    return drawn(16, [](QPainter& painter) {
        const QPointF centre(8, 8);
        QPainterPath gear;
        constexpr int Teeth = 8;
        // Sixteen corners, 22.5 degrees apart, alternate between radius 7 (tips) and 5 (gaps): i =
        // 0 gives (15, 8), i = 1 about (12.6, 9.9).
        for (int i = 0; i < Teeth * 2; ++i) {
            const qreal angle = M_PI * i / Teeth;
            const qreal radius = i % 2 == 0 ? 7.0 : 5.0;
            const QPointF point = centre + QPointF(radius * qCos(angle), radius * qSin(angle));
            if (i == 0)
                gear.moveTo(point);
            else
                gear.lineTo(point);
        }
        gear.closeSubpath();
        gear.addEllipse(centre, 2.2, 2.2);
        // Under the odd-even rule the circle inside the outline becomes a hole.
        gear.setFillRule(Qt::OddEvenFill);
        painter.setPen(QPen(QColor(70, 70, 80), 0.8));
        painter.setBrush(QColor(150, 150, 165));
        painter.drawPath(gear);
    });
}

} // namespace korva
