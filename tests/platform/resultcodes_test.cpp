// Result codes of our own: which codes carry an HTTP status or an errno value,
// and what they give back.
#include "com.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace
{

TEST(ResultCodes, HttpStatusResultsCarryStatusesFrom100To999Only)
{
    struct Case {
        HRESULT code;
        int status; // 0: carries none
    };
    // clang-format off
    const Case cases[] = {
        {hresultFromHttpStatus(404),  404},
        {hresultFromHttpStatus(100),  100},
        {hresultFromHttpStatus(999),  999},
        {hresultFromHttpStatus(99),   0},
        {hresultFromHttpStatus(1000), 0},
        {hresultFromBits(0x80070194), 0}, // 404 in another facility
        {hresultFromErrno(404),       0},
        {S_OK,                        0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<std::uint32_t>(c.code));
        EXPECT_EQ(isHttpStatusResult(c.code), c.status != 0);
        EXPECT_EQ(httpStatusOfResult(c.code), c.status);
    }
    EXPECT_EQ(static_cast<std::uint32_t>(hresultFromHttpStatus(404)), 0x80190194u);
    EXPECT_TRUE(FAILED(hresultFromHttpStatus(503)));
}

TEST(ResultCodes, ErrnoResultsAreFailuresOfTheirOwnAndGiveTheirNumberBack)
{
    struct Case {
        HRESULT code;
        int err; // 0: carries none
    };
    // clang-format off
    const Case cases[] = {
        {hresultFromErrno(ENOSPC), ENOSPC},
        {hresultFromErrno(EACCES), EACCES},
        {hresultFromErrno(4095),   4095},
        {hresultFromErrno(0),      0},
        {hresultFromBits(0x8007001C), 0}, // a system error number, not an errno
        {resultTooManyRedirects,   0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<std::uint32_t>(c.code));
        EXPECT_EQ(isErrnoResult(c.code), c.err != 0);
        EXPECT_EQ(errnoOfResult(c.code), c.err);
    }
    for (HRESULT own :
         {hresultFromErrno(ENOSPC), resultTooManyRedirects, resultHeaderTooLarge,
          resultMalformedResponse, resultServerRefused, resultTlsFailed, resultFolderRefused}) {
        EXPECT_TRUE(FAILED(own));
        EXPECT_NE(static_cast<std::uint32_t>(own) & 0x20000000u, 0u) << "the customer bit";
    }
}

} // namespace
