// The settings that survive between runs: the main window's position and the
// download folder, in the sections "Position" and "Settings" of "Options.ini",
// and the connections one file may use, which only the file's own line sets.
// Other lines of the file are left as they are.
#pragma once

#include <QString>

namespace korva
{

struct WindowSettings {
    int left = 262;
    int top = 234;
    QString downloadDir;
    int connections = 1;
};

// The most connections the window fetches one file over, whatever the file asks.
constexpr int maxWindowConnections = 16;

// "Left" and "Top" of "Position" as decimal (or "0x" hexadecimal) integers,
// defaulting to 262 and 234 when missing or not a number; "DownloadDir" of
// "Settings" as it stands, defaulting to defaultDownloadDir; "Connections" of
// "Settings" as a number from 1 to maxWindowConnections (1 when missing, not a
// number or below 1; a larger one is lowered to the cap). A file that is
// missing or cannot be read gives the defaults.
WindowSettings readWindowSettings(const QString& fileName, const QString& defaultDownloadDir);

// Writes "Left", "Top" and "DownloadDir", each on its own, in this order, and
// creates the file when it is missing. "Connections" is never written: a line
// set by hand stays as it was, and none is added. Stops at the first value
// that cannot be written and answers false; true when all three are written.
bool writeWindowSettings(const QString& fileName, const WindowSettings& settings);

// The error text for a settings file that cannot be written:
// "Unable to write to " followed by its path.
QString unableToWriteText(const QString& fileName);

} // namespace korva
