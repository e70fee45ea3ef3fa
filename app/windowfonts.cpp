/*
 * Builds window fonts from family names listed in order of preference.
 */
#include "windowfonts.h"

#include <QFontDatabase>

namespace korva
{

namespace
{

QFont makeFont(const QStringList& families, int pixelHeight, bool bold)
{
    QFont font(firstInstalledFamily(families));
    // A size in pixels keeps the text height independent of the screen's dots per inch.
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

} // namespace

QString firstInstalledFamily(const QStringList& families)
{
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : families) {
        // Family names are compared without regard to case, and the caller's spelling is returned.
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    // For an empty list value(0) gives an empty string instead of reading out of range.
    return families.value(0);
}

QFont tahomaFont(int pixelHeight, bool bold)
{
    return makeFont({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                     QStringLiteral("DejaVu Sans")},
                    pixelHeight, bold);
}

QFont arialFont(int pixelHeight, bool bold)
{
    return makeFont(
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")},
        pixelHeight, bold);
}

} // namespace korva
