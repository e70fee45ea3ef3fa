// The fonts of the windows. The windows were drawn for Tahoma and Arial; where
// those are not installed, a metric-compatible sans-serif with Cyrillic takes
// their place, so that the texts keep roughly their designed widths.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace korva
{

// The first of families that the font database knows, or the first entry when
// none is installed (the font matcher then substitutes on its own).
QString firstInstalledFamily(const QStringList& families);

// Tahoma, else Liberation Sans, else DejaVu Sans, with the character height
// given in pixels (the windows' 8-point font is 11 pixels high).
QFont tahomaFont(int pixelHeight, bool bold = false);

// Arial, else Liberation Sans (same metrics), else DejaVu Sans.
QFont arialFont(int pixelHeight, bool bold = false);

} // namespace korva
