// korvalink-get's manual page and bash completion, made from the same option
// table as --help, so that all three name the same options.
#pragma once

#include <QString>

namespace korva::cli
{

// The manual page (roff, section 1): the --help text's options under their
// headings, and the exit statuses.
QString manPage();

// A bash completion script: every option spelling after "-", file names
// otherwise.
QString bashCompletion();

} // namespace korva::cli
