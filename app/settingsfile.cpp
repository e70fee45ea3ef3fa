/*
 * Moves WindowSettings to and from an INI file, with the same section and key constants for both
 * directions. The fallbacks when reading are the initial values of the struct, except for the
 * download folder, which the caller supplies. The connection count is limited on reading and left
 * out on writing.
 */
#include "settingsfile.h"

#include "inifile.h"

#include <QDir>
#include <algorithm>

namespace korva
{

namespace
{

const QString PositionSection = QStringLiteral("Position");
const QString SettingsSection = QStringLiteral("Settings");
const QString LeftKey = QStringLiteral("Left");
const QString TopKey = QStringLiteral("Top");
const QString DownloadDirKey = QStringLiteral("DownloadDir");
const QString ConnectionsKey = QStringLiteral("Connections");

} // namespace

WindowSettings readWindowSettings(const QString& fileName, const QString& defaultDownloadDir)
{
    const platform::IniFile ini(fileName);
    WindowSettings settings;
    settings.left = ini.readInteger(PositionSection, LeftKey, settings.left);
    settings.top = ini.readInteger(PositionSection, TopKey, settings.top);
    settings.downloadDir = ini.readString(SettingsSection, DownloadDirKey, defaultDownloadDir);
    const int connections = ini.readInteger(SettingsSection, ConnectionsKey, settings.connections);
    // A 0 in the file gives 1, and 40 gives 16.
    settings.connections = std::clamp(connections, 1, maxWindowConnections);
    return settings;
}

bool writeWindowSettings(const QString& fileName, const WindowSettings& settings)
{
    platform::IniFile ini(fileName);
    // The order matters on failure: when a later value cannot be written, the earlier ones have
    // already been accepted.
    return ini.writeInteger(PositionSection, LeftKey, settings.left) &&
           ini.writeInteger(PositionSection, TopKey, settings.top) &&
           ini.writeString(SettingsSection, DownloadDirKey, settings.downloadDir);
}

QString unableToWriteText(const QString& fileName)
{
    return QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(fileName);
}

} // namespace korva
