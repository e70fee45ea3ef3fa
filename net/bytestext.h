// Bytes that need not be UTF-8 (file names, command-line arguments, address
// lists) carried in a QString without loss, as the file system and wget take
// them: valid UTF-8 becomes its characters, and each byte of what is not valid
// UTF-8 becomes one lone low surrogate, U+DC80 to U+DCFF, which turns back
// into that byte. Qt's own conversions would replace such bytes with U+FFFD,
// so a Latin-1 or KOI8-R file name could never be written.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace korva::platform
{

// The text of bytes, each byte outside valid UTF-8 kept as a surrogate.
QString textFromBytes(QByteArrayView bytes);

// The bytes of text: UTF-8, with the surrogates of textFromBytes turned back
// into their bytes (any other lone surrogate becomes '?', as Qt writes it).
QByteArray bytesFromText(QStringView text);

} // namespace korva::platform
