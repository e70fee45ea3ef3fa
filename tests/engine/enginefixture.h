// Shared ground for the engine's tests: COM initialised for the test's thread
// and a way to let the event loop run until something has happened.
#pragma once

#include "comapartment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace korva::test
{

// Runs the event loop until done() answers true or timeoutMs have passed;
// answers done() at the end.
template <typename Predicate> bool runEventsUntil(Predicate done, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return done();
}

// Runs the event loop for ms milliseconds.
inline void runEventsFor(int ms)
{
    runEventsUntil([] { return false; }, ms);
}

class EngineTest : public ::testing::Test
{
protected:
    ComApartment apartment;
};

} // namespace korva::test
