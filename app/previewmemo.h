// The preview memo: a multi-line text box with both scroll bars that receives
// the text of the downloaded data line by line. It keeps only the last 1 MiB
// of that text, so a text download of any size costs a bounded amount of
// memory; older text is dropped from the front.
//
// The memo sits on a page that is never shown. Its document is filled from the
// kept text only while the memo is visible, so a hidden memo costs no layout.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

namespace korva
{

class PreviewMemo : public QPlainTextEdit
{
    Q_OBJECT

public:
    // How much text, in bytes of its UTF-8 form, the memo keeps.
    static constexpr qsizetype Capacity = qsizetype(1) << 20;

    explicit PreviewMemo(QWidget* parent = nullptr);

    // Adds text (UTF-8, line breaks inside it start further lines) as a new
    // line after the kept text.
    void appendLine(QByteArrayView text);

    // The kept text: at most the last Capacity bytes of all lines joined by
    // '\n', starting at a whole character.
    QString text() const;
    // text() split at its line breaks; no lines before the first append.
    QStringList lines() const;
    // Removes every line.
    void clearLines();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The tail of the kept bytes that text() shows.
    QByteArrayView keptTail() const;
    void showKeptText();

    // All appended text joined by '\n'; it may grow to twice the capacity
    // before its front is cut, so that dropping old text costs in proportion
    // to the text appended.
    QByteArray kept_;
    bool hasLines_ = false;
};

} // namespace korva
