// Windows folder texts on this platform. The window was drawn with drive paths
// such as "C:\Korvalink Files"; here a path on drive C: (or any other drive
// letter) stands for the same path inside the user's home folder, with the
// backslashes as folder separators: "C:\Korvalink\Files" is
// <home>/Korvalink/Files.
#pragma once

#include <QString>

namespace korva
{

// The default download folder when the settings file names none.
extern const QString DefaultDownloadDirText; // "C:\Korvalink Files"
// The download folder the window was designed with; start-up replaces it.
extern const QString DesignedDownloadDirText; // "C:\Korvalink\Files"

// path, when it is a drive path (a Latin letter, ':', then '\' or '/'), as
// the same path below homeDir: "D:\Загрузки\Видео" is <home>/Загрузки/Видео,
// a bare drive root gives homeDir, and ".." never climbs above it. Any other
// text is returned as it stands.
QString hostPath(const QString& path, const QString& homeDir);

} // namespace korva
