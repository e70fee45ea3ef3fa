/*
 * Checks that the last-error value belongs to the thread that set it, and that debug output
 * arrives as a Qt log message, caught here by a handler installed just for the calls.
 */
#include "debugoutput.h"
#include "lasterror.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QtGlobal>
#include <thread>

namespace
{

TEST(LastError, IsKeptPerThread)
{
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    // Starts nonzero, so the ERROR_SUCCESS expected below can only come from the new thread's
    // read.
    DWORD seenByOther = 1;
    std::thread other([&] {
        seenByOther = GetLastError();
        SetLastError(ERROR_INTERNET_INVALID_URL);
    });
    other.join();
    EXPECT_EQ(seenByOther, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

QStringList captured;

void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    captured << message;
}

TEST(DebugOutput, WritesOneLineWithoutTheTextsLineEnd)
{
    captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    OutputDebugStringA("Неверный адрес.\r\n");
    OutputDebugStringA(nullptr);
    qInstallMessageHandler(previous);
    EXPECT_EQ(captured, QStringList{QStringLiteral("Неверный адрес.")});
}

} // namespace
