/*
 * Trims trailing line ends, because qDebug ends each message itself, and prints without the quotes
 * QDebug puts around strings.
 */
#include "debugoutput.h"

#include <QDebug>
#include <QString>
#include <cstring>

void OutputDebugStringA(const char* text)
{
    if (text == nullptr)
        return;
    std::size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    qDebug().noquote() << QString::fromUtf8(text, static_cast<qsizetype>(length));
}
