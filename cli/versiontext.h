// --version's text: the program's name and version, then the features in
// wget's words and order, "+" for each this build has and "-" for each it
// lacks, so that scripts which read wget's list read this one alike.
#pragma once

#include "libraryfeatures.h"

#include <QString>
#include <QStringList>

namespace korva::cli
{

// wget's feature words, each marked, for what the transfer library offers.
QStringList featureWords(const platform::LibraryFeatures& features);

// The whole text, the words wrapped as wget wraps them.
QString versionTextFor(const platform::LibraryFeatures& features);

} // namespace korva::cli
