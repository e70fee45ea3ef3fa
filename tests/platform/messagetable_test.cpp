#include "messagetable.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace
{

TEST(SystemMessageText, AnswersResultCodesAndSystemErrorsBothPlainAndWrapped)
{
    EXPECT_EQ(systemMessageText(E_FAIL), "Unknown error.");
    EXPECT_EQ(systemMessageText(STG_E_MEDIUMFULL),
              "There is insufficient disk space to complete operation.");
    EXPECT_EQ(systemMessageText(INET_E_CONNECTION_TIMEOUT), "The operation was timed out.");
    EXPECT_EQ(systemMessageText(112), "There is not enough space on the disk.");
    EXPECT_EQ(systemMessageText(hresultFromBits(0x80070070)),
              "There is not enough space on the disk.");
}

TEST(SystemMessageText, AnswersErrnoResultsWithTheSystemsText)
{
    EXPECT_EQ(systemMessageText(hresultFromErrno(ENOSPC)), "No space left on device");
    // The same number as a system error number keeps that number's own text.
    EXPECT_EQ(systemMessageText(hresultFromErrno(ENOENT)), "No such file or directory");
    EXPECT_EQ(systemMessageText(hresultFromBits(0x80070000 | ENOENT)),
              "The system cannot find the file.");
    EXPECT_TRUE(systemMessageText(hresultFromErrno(60000)).isEmpty());
}

TEST(SystemMessageText, IsEmptyForCodesWithoutText)
{
    EXPECT_TRUE(systemMessageText(12047).isEmpty());
    EXPECT_TRUE(systemMessageText(hresultFromBits(0x800C0999)).isEmpty());
    EXPECT_TRUE(systemMessageText(hresultFromBits(0x8007FFFF)).isEmpty());
    EXPECT_TRUE(systemMessageText(-1).isEmpty());
}

} // namespace
