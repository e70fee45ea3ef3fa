// Which folder holds the program's own files, Options.ini and "Закачки".
// A program run from a folder it can write to (a build folder, a portable
// copy) keeps them beside its executable. An installed program keeps them in
// the user's configuration folder: $XDG_CONFIG_HOME/korvalink, by default
// ~/.config/korvalink. Only the folder moves; the files and their format do
// not.
#pragma once

#include <QString>

namespace korva
{

// What the executable's folder turned out to be.
enum class ProgramFolder {
    // A file could be created in it.
    Writable,
    // No file could be created in it.
    NotWritable,
    // The bin folder of an installation. Its files belong to the package or
    // to `cmake --install`, so nothing of the user's is written there even
    // when the process could (root).
    Installed,
};

struct SettingsLocationInputs {
    QString programDir;
    ProgramFolder programFolder = ProgramFolder::Writable;
    // $XDG_CONFIG_HOME; empty when it is unset or empty.
    QString xdgConfigHome;
    // $HOME.
    QString homeDir;
};

// The folder for Options.ini and "Закачки". Outside the program's folder it
// is $XDG_CONFIG_HOME/korvalink when that variable holds an absolute path
// (a relative one is ignored, as the base directory rules say), otherwise
// <home>/.config/korvalink. Without an absolute home folder either, the
// program's folder is kept: there is nowhere better, and a save that fails
// there is reported as any other.
QString settingsFolder(const SettingsLocationInputs& inputs);

} // namespace korva
