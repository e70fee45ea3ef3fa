// The cylinder progress bar: a horizontal glassy blue cylinder on a grey
// trough, framed by a lowered and a raised bevel and a black border, with the
// percentage (or the "done" text) centred in bold black.
#pragma once

#include <QString>
#include <QWidget>
#include <QtGlobal>

namespace korva
{

class TProgressCyl : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Min READ min WRITE setMin)
    Q_PROPERTY(int Max READ max WRITE setMax)
    Q_PROPERTY(int Position READ position WRITE setPosition)
    Q_PROPERTY(bool ShowText READ showText WRITE setShowText)
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(QString TextDone READ textDone WRITE setTextDone)

public:
    // A (position, maximum) pair that fits the bar's int range.
    struct Counts {
        int position = 0;
        int maximum = 0;
    };

    // Starts at Min 0, Max 100, Position 0, ShowText on, Text "%", TextDone
    // "Done", text in bold black Arial 12 pixels high.
    explicit TProgressCyl(QWidget* parent = nullptr);

    int min() const;
    int max() const;
    int position() const;

    // A value above Max is ignored; a value equal to Max is lowered by one.
    // The position is raised to the new minimum when it lies below it.
    void setMin(int value);

    // A value below Min is ignored; a value equal to Min is raised by one. The
    // position is lowered to the new maximum when it lies above it.
    void setMax(int value);

    // Held within Min..Max: a value above Max fills the bar, one below Min
    // empties it.
    void setPosition(int value);

    bool showText() const;
    void setShowText(bool on);
    // Follows the whole-number percentage ("%" by default).
    QString text() const;
    void setText(const QString& value);
    // Shown instead of the percentage when it is 100 ("Done" by default).
    QString textDone() const;
    void setTextDone(const QString& value);

    // (Position - Min) * 100 / (Max - Min), rounded to the nearest whole
    // number, an exact half to the even neighbour.
    int percent() const;

    // What the bar shows: TextDone when percent() is 100, otherwise the
    // percentage followed by Text.
    QString displayText() const;

    // Maps 64-bit byte counts onto the bar's int range with (nearly) the same
    // ratio: counts that fit are returned unchanged; larger ones are divided by
    // the same power of two until the maximum fits. A position that still does
    // not fit lies above the maximum and is clamped to INT_MAX (it fills the
    // bar either way). Feed Max then Position with the result, so that a
    // download of several GiB shows its true percentage.
    static Counts fitToRange(quint64 position, quint64 maximum);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    bool showText_ = true;
    QString text_;
    QString textDone_;
};

} // namespace korva
