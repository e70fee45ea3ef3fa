// A panel painted with a linear gradient between two colours, top to bottom or
// left to right, with an optional one-line caption at its left, vertically
// centred. Child widgets placed on it are drawn over the gradient.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace korva
{

class GradientHeader : public QWidget
{
    Q_OBJECT

public:
    // Vertical runs from the top edge (start colour) to the bottom edge;
    // Horizontal from the left edge to the right edge.
    enum class Direction { Vertical, Horizontal };

    // Starts vertical, white to black, without a caption.
    explicit GradientHeader(QWidget* parent = nullptr);

    void setColors(const QColor& start, const QColor& end);
    QColor startColor() const;
    QColor endColor() const;

    void setDirection(Direction direction);
    Direction direction() const;

    // An empty caption draws no text. The caption keeps its own font and
    // colour, apart from the widget's font used by child widgets.
    void setCaption(const QString& caption);
    QString caption() const;
    void setCaptionFont(const QFont& font);
    QFont captionFont() const;
    void setCaptionColor(const QColor& color);
    QColor captionColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor start_ = Qt::white;
    QColor end_ = Qt::black;
    Direction direction_ = Direction::Vertical;
    QString caption_;
    QFont captionFont_;
    QColor captionColor_ = Qt::white;
};

} // namespace korva
