/*
 * Alternates between testing a condition and handling Qt events, with one last test after the
 * deadline has passed.
 */
#include "spinuntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

namespace korva::test
{

bool spinUntil(const std::function<bool()>& done, int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

} // namespace korva::test
