/*
 * Keeps a per-thread set of origins that took Basic credentials: one function fills it, two query
 * it. Nothing here removes an entry, and what one thread notes stays unknown to others.
 */
#include "basicorigins.h"

#include "originscope.h"

#include <QSet>

namespace korva::net
{

namespace
{

QSet<QByteArray>& basicOrigins()
{
    thread_local QSet<QByteArray> origins;
    return origins;
}

} // namespace

void noteBasicAccepted(const QByteArray& origin)
{
    basicOrigins().insert(origin);
}

bool acceptedBasic(const QByteArray& origin)
{
    const QSet<QByteArray>& origins = basicOrigins();
    return !origins.isEmpty() && origins.contains(origin);
}

bool acceptedBasicAt(const QByteArray& url)
{
    return !basicOrigins().isEmpty() && acceptedBasic(platform::addressOrigin(url));
}

} // namespace korva::net
