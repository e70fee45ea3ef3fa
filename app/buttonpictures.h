// The pictures of the main window's buttons, drawn at run time so that the
// program needs no image files: a green start disc with a play mark, a red
// stop disc with a square, an open folder and a gear.
#pragma once

#include <QIcon>

namespace korva
{

// 32 x 32 pixels.
QIcon startPicture();
QIcon stopPicture();
// 16 x 16 pixels.
QIcon openFilePicture();
QIcon settingsPicture();

} // namespace korva
