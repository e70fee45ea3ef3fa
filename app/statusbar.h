// A status bar of fixed-width panels, each a lowered frame with one line of
// text at its left. Panels are laid out from the left edge in order; a panel
// that reaches past the right edge is cut off there.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

namespace korva
{

class TStatusBar : public QWidget
{
    Q_OBJECT

public:
    explicit TStatusBar(QWidget* parent = nullptr);

    // Replaces the panels with empty ones of these widths.
    void setPanelWidths(const QList<int>& widths);
    int panelCount() const;
    // The panel's place within the bar (not cut by the bar's edge).
    QRect panelRect(int index) const;

    // Texts of panels that do not exist are ignored (set) or empty (read).
    // A panel keeps and shows its text as plain text without its control
    // characters.
    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Panel {
        int width = 0;
        QString text;
    };
    QList<Panel> panels_;
};

} // namespace korva
