/*
 * Appended bytes collect in one buffer, and text(), lines() and the displayed document all read
 * the same tail of it, so cutting the buffer's front never changes what they return.
 */
#include "previewmemo.h"

#include <QTextCursor>

namespace korva
{

namespace
{

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The last size bytes of text, moved forward past a split UTF-8 sequence.
QByteArrayView lastBytes(QByteArrayView text, qsizetype size)
{
    if (text.size() <= size)
        return text;
    qsizetype from = text.size() - size;
    // With "é" (C3 A9) cut before A9, the loop skips A9, so the result is one byte shorter than
    // size.
    while (from < text.size() && isContinuationByte(text[from]))
        ++from;
    return text.sliced(from);
}

} // namespace

PreviewMemo::PreviewMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void PreviewMemo::appendLine(QByteArrayView text)
{
    // A flag, not kept_.isEmpty(), because an empty first line counts: appending "" then "a" gives
    // "\na", two lines.
    if (hasLines_)
        kept_.append('\n');
    kept_.append(lastBytes(text, Capacity));
    hasLines_ = true;
    // toByteArray copies the tail before kept_, which the view points into, is replaced.
    if (kept_.size() > 2 * Capacity)
        kept_ = keptTail().toByteArray();
    if (isVisible())
        showKeptText();
}

QByteArrayView PreviewMemo::keptTail() const
{
    return lastBytes(kept_, Capacity);
}

QString PreviewMemo::text() const
{
    return QString::fromUtf8(keptTail());
}

QStringList PreviewMemo::lines() const
{
    // Splitting an empty string would give one empty line, not none.
    if (!hasLines_)
        return {};
    return text().split(u'\n');
}

void PreviewMemo::clearLines()
{
    kept_.clear();
    hasLines_ = false;
    if (isVisible())
        showKeptText();
}

void PreviewMemo::showEvent(QShowEvent* event)
{
    showKeptText();
    QPlainTextEdit::showEvent(event);
}

void PreviewMemo::showKeptText()
{
    setPlainText(text());
    moveCursor(QTextCursor::End);
}

} // namespace korva
