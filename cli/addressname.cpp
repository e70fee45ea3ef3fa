/*
 * Derives a local file name from an address, which is completed first because the naming rule is
 * given the completed text.
 */
#include "addressname.h"

#include "qualifyurl.h"
#include "safenames.h"
#include "wgetnames.h"

namespace korva::cli
{

QString qualifiedAddress(const QString& address)
{
    return QualifyUrl(address, QStringLiteral("http://"));
}

QString addressFileName(const core::JobSpec& jobSpec)
{
    const QString url = qualifiedAddress(jobSpec.url);
    for (const QString& name : {wgetNameFromAddress(url, jobSpec.restrictNames, jobSpec.defaultPage,
                                                    jobSpec.addressNameBytes),
                                jobSpec.defaultPage}) {
        // An empty result means this candidate left nothing usable, so the next is tried.
        if (QString safe = safeFileName(name); !safe.isEmpty())
            return safe;
    }
    return defaultOutputName();
}

} // namespace korva::cli
