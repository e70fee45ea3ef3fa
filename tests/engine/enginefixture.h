// Shared ground for the engine's tests: COM initialised for the test's thread,
// a way to let the event loop run until something has happened, and a folder
// of the test's own for the files a download writes.
#pragma once

#include "comapartment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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

// A temporary folder, removed with everything in it when the object goes.
// Names are relative to the folder and may lead into its sub-folders.
class TestFolder
{
public:
    TestFolder()
    {
        EXPECT_TRUE(dir_.isValid()) << qPrintable(dir_.errorString());
    }

    // The folder's path, without a separator at its end.
    QString path() const
    {
        return dir_.path();
    }
    QString pathOf(const QString& name) const
    {
        return dir_.filePath(name);
    }
    // Creates or replaces the file name with content.
    void write(const QString& name, const QByteArray& content) const
    {
        QFile file(pathOf(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(name);
        ASSERT_EQ(file.write(content), content.size()) << qPrintable(name);
    }
    // The content of the file name; "<missing>" when it cannot be read.
    QByteArray read(const QString& name) const
    {
        QFile file(pathOf(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // The names in the folder sub (the folder itself by default), hidden ones
    // included, sorted.
    QStringList entries(const QString& sub = {}) const
    {
        return QDir(pathOf(sub))
            .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
    }

private:
    QTemporaryDir dir_;
};

} // namespace korva::test
