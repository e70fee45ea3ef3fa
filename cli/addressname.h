// The file name an address gives korvalink-get before any answer: the
// address completed with "http://" when it names no protocol, named by wget's
// rule with the job's name settings, made safe. Pure functions.
#pragma once

#include "jobspec.h"

#include <QString>

namespace korva::cli
{

// The address as a download asks for it: unchanged when it begins with a
// known protocol, else after "http://".
QString qualifiedAddress(const QString& address);

// The name jobSpec.url gives under wget's rule (jobSpec's restrictions,
// default page and name bytes): the rule's name, else the default page, else
// the default output name, whichever is left once made safe.
QString addressFileName(const core::JobSpec& jobSpec);

} // namespace korva::cli
