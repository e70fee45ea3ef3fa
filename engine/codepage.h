// The system's 8-bit code page (UTF-8 here) that texts pass through on their
// way to and from the platform.
#pragma once

#include <QString>

namespace korva
{

// The text as it comes back from the 8-bit code page: characters that cannot
// be encoded there (lone surrogates) come back as question marks.
inline QString throughCodePage(const QString& text)
{
    return QString::fromUtf8(text.toUtf8());
}

} // namespace korva
