/*
 * Draws a row of framed panels from a list of widths and texts. setPanelWidths() rebuilds that
 * list, so texts have to be set again after it. Painting and the partial repaint in setPanelText()
 * both take a panel's place from panelRect(), which keeps the area invalidated equal to the area
 * drawn.
 */
#include "statusbar.h"

#include "displaytext.h"

#include <QPainter>
#include <QStyle>

namespace korva
{

namespace
{

// Room between the frame and the text.
constexpr int TextIndent = 3;

} // namespace

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {}

void TStatusBar::setPanelWidths(const QList<int>& widths)
{
    panels_.clear();
    for (int width : widths)
        panels_.append({width, QString()});
    update();
}

int TStatusBar::panelCount() const
{
    return int(panels_.size());
}

QRect TStatusBar::panelRect(int index) const
{
    if (index < 0 || index >= panels_.size())
        return {};
    // With widths 100 and 50 the second panel starts at 100 and is 48 wide; the two pixels left
    // over are the gap.
    int left = 0;
    for (int i = 0; i < index; ++i)
        left += panels_[i].width;
    // A thin gap above and between the panels, as the frames sit in the bar.
    return QRect(left, 2, panels_[index].width - 2, height() - 2);
}

QString TStatusBar::panelText(int index) const
{
    if (index < 0 || index >= panels_.size())
        return {};
    return panels_[index].text;
}

void TStatusBar::setPanelText(int index, const QString& text)
{
    // Cleaned before the comparison, since the stored text is clean too; otherwise an unchanged
    // text could cause a repaint.
    const QString shown = withoutControls(text);
    if (index < 0 || index >= panels_.size() || panels_[index].text == shown)
        return;
    panels_[index].text = shown;
    update(panelRect(index));
}

void TStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    for (int i = 0; i < panels_.size(); ++i) {
        const QRect frame = panelRect(i);
        // Lowered: dark upper and left edges, light lower and right edges.
        painter.setPen(colours.color(QPalette::Dark));
        painter.drawLine(frame.topLeft(), frame.topRight());
        painter.drawLine(frame.topLeft(), frame.bottomLeft());
        painter.setPen(colours.color(QPalette::Light));
        painter.drawLine(frame.bottomLeft(), frame.bottomRight());
        painter.drawLine(frame.topRight(), frame.bottomRight());
        const QRect inside = frame.adjusted(1 + TextIndent, 1, -1, -1);
        // Saved so that restore() lifts the clip, which would otherwise cut off the next panel's
        // frame.
        painter.save();
        painter.setClipRect(inside);
        painter.setPen(colours.color(QPalette::WindowText));
        painter.drawText(inside, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         panels_[i].text);
        painter.restore();
    }
}

} // namespace korva
