#include "settingsfile.h"

#include "inifile.h"

#include <QDir>

namespace korva
{

namespace
{

const QString PositionSection = QStringLiteral("Position");
const QString SettingsSection = QStringLiteral("Settings");
const QString LeftKey = QStringLiteral("Left");
const QString TopKey = QStringLiteral("Top");
const QString DownloadDirKey = QStringLiteral("DownloadDir");

} // namespace

WindowSettings readWindowSettings(const QString& fileName, const QString& defaultDownloadDir)
{
    const platform::IniFile ini(fileName);
    WindowSettings settings;
    settings.left = ini.readInteger(PositionSection, LeftKey, settings.left);
    settings.top = ini.readInteger(PositionSection, TopKey, settings.top);
    settings.downloadDir = ini.readString(SettingsSection, DownloadDirKey, defaultDownloadDir);
    return settings;
}

bool writeWindowSettings(const QString& fileName, const WindowSettings& settings)
{
    platform::IniFile ini(fileName);
    return ini.writeInteger(PositionSection, LeftKey, settings.left) &&
           ini.writeInteger(PositionSection, TopKey, settings.top) &&
           ini.writeString(SettingsSection, DownloadDirKey, settings.downloadDir);
}

QString unableToWriteText(const QString& fileName)
{
    return QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(fileName);
}

} // namespace korva
