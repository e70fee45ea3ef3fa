// The folder below the download folder that wget's -x puts a file in.
#pragma once

#include <QString>

namespace korva::cli
{

struct FolderOptions {
    bool forceDirectories = false;    // -x: mirror the address's folders
    bool createDirectories = true;    // -nd turns the folders off again
    bool hostDirectories = true;      // -nH: no folder named after the host
    bool protocolDirectories = false; // --protocol-directories: "http/" first
    int cutDirs = 0;                  // --cut-dirs: leading address folders dropped
};

// Whether the options put files in folders after their addresses (-x without
// -nd).
bool mirrorsAddress(const FolderOptions& options);

// The relative folder for address: empty without -x (or with -nd, which
// wins); else the scheme (with --protocol-directories), the host with its port
// when the address names one, and the address's folders after the first
// cutDirs, decoded.
QString outputFolder(const QString& address, const FolderOptions& options);

} // namespace korva::cli
