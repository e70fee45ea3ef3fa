#include "internetcrack.h"
#include "lasterror.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

constexpr DWORD kDecode = ICU_DECODE | ICU_ESCAPE;

// The buffers the engine hands over, with its capacities.
struct UrlBuffers {
    char scheme[33];
    char host[257];
    char user[129];
    char password[129];
    char path[2049];
    char extra[2056];
    URL_COMPONENTSA parts{};

    UrlBuffers()
    {
        for (char* buffer : {scheme, host, user, password, path, extra})
            std::strcpy(buffer, "untouched");
        parts.dwStructSize = 60;
        parts.lpszScheme = scheme;
        parts.dwSchemeLength = 32;
        parts.lpszHostName = host;
        parts.dwHostNameLength = 256;
        parts.lpszUserName = user;
        parts.dwUserNameLength = 128;
        parts.lpszPassword = password;
        parts.dwPasswordLength = 128;
        parts.lpszUrlPath = path;
        parts.dwUrlPathLength = 2048;
        parts.lpszExtraInfo = extra;
        parts.dwExtraInfoLength = 2055;
    }

    BOOL crack(const std::string& url, DWORD flags = kDecode)
    {
        return InternetCrackUrlA(url.c_str(), 0, flags, &parts);
    }
};

struct SplitCase {
    const char* url;
    DWORD flags;
    const char* scheme;
    INTERNET_SCHEME kind;
    const char* host;
    INTERNET_PORT port;
    const char* user;
    const char* password;
    const char* path;
    const char* extra;
};

class InternetCrackSplit : public testing::TestWithParam<SplitCase>
{
};

TEST_P(InternetCrackSplit, CopiesEveryPartWithItsLength)
{
    const SplitCase& c = GetParam();
    UrlBuffers b;
    ASSERT_TRUE(b.crack(c.url, c.flags));
    EXPECT_STREQ(b.scheme, c.scheme);
    EXPECT_EQ(b.parts.nScheme, c.kind);
    EXPECT_STREQ(b.host, c.host);
    EXPECT_EQ(b.parts.nPort, c.port);
    EXPECT_STREQ(b.user, c.user);
    EXPECT_STREQ(b.password, c.password);
    EXPECT_STREQ(b.path, c.path);
    EXPECT_STREQ(b.extra, c.extra);
    EXPECT_EQ(b.parts.dwSchemeLength, std::strlen(c.scheme));
    EXPECT_EQ(b.parts.dwHostNameLength, std::strlen(c.host));
    EXPECT_EQ(b.parts.dwUserNameLength, std::strlen(c.user));
    EXPECT_EQ(b.parts.dwPasswordLength, std::strlen(c.password));
    EXPECT_EQ(b.parts.dwUrlPathLength, std::strlen(c.path));
    EXPECT_EQ(b.parts.dwExtraInfoLength, std::strlen(c.extra));
}

constexpr INTERNET_SCHEME kHttp = INTERNET_SCHEME_HTTP;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Addresses, InternetCrackSplit, testing::Values(
    // The path table of the engine's file naming.
    SplitCase{"http://example.com/dir/file.zip?x=1", kDecode, "http", kHttp, "example.com", 80, "", "", "/dir/file.zip", "?x=1"},
    SplitCase{"http://example.com/pub/1.5/get", kDecode, "http", kHttp, "example.com", 80, "", "", "/pub/1.5/get", ""},
    SplitCase{"http://example.com/dir/", kDecode, "http", kHttp, "example.com", 80, "", "", "/dir/", ""},
    SplitCase{"http://example.com", kDecode, "http", kHttp, "example.com", 80, "", "", "", ""},
    SplitCase{"http://example.com?x=1#top", kDecode, "http", kHttp, "example.com", 80, "", "", "", "?x=1#top"},
    // Every part, with a port of its own.
    SplitCase{"https://ann:secret@files.example:8443/a/b.iso?q=1#part2", kDecode, "https", INTERNET_SCHEME_HTTPS, "files.example", 8443, "ann", "secret", "/a/b.iso", "?q=1#part2"},
    SplitCase{"ftp://ftp.example/pub/x.tar.gz", kDecode, "ftp", INTERNET_SCHEME_FTP, "ftp.example", 21, "", "", "/pub/x.tar.gz", ""},
    SplitCase{"korva://box.example/1/menu", kDecode, "korva", INTERNET_SCHEME_UNKNOWN, "box.example", 0, "", "", "/1/menu", ""},
    // Escapes: decoded only when asked for; malformed ones stay as written.
    SplitCase{"http://h.example/my%20file%2Bv2.zip?name=a%26b", kDecode, "http", kHttp, "h.example", 80, "", "", "/my file+v2.zip", "?name=a&b"},
    SplitCase{"http://h.example/my%20file.zip", 0, "http", kHttp, "h.example", 80, "", "", "/my%20file.zip", ""},
    SplitCase{"http://h.example/100%zz%4.txt", kDecode, "http", kHttp, "h.example", 80, "", "", "/100%zz%4.txt", ""},
    SplitCase{"http://us%40er:p%3Ass@h.example/", ICU_DECODE, "http", kHttp, "h.example", 80, "us@er", "p:ss", "/", ""},
    // UTF-8 paths, written out or escaped.
    SplitCase{"http://h.example/папка/файл.zip", kDecode, "http", kHttp, "h.example", 80, "", "", "/папка/файл.zip", ""},
    SplitCase{"http://h.example/%D1%84%D0%B0%D0%B9%D0%BB.zip", ICU_ESCAPE, "http", kHttp, "h.example", 80, "", "", "/файл.zip", ""}
));
// clang-format on

struct LimitCase {
    std::string url;
    bool fits;
};

class InternetCrackLimits : public testing::TestWithParam<LimitCase>
{
};

TEST_P(InternetCrackLimits, PartLongerThanItsBufferFailsAndWritesNothing)
{
    const LimitCase& c = GetParam();
    UrlBuffers b;
    SetLastError(0);
    const BOOL ok = b.crack(c.url);
    EXPECT_EQ(ok != 0, c.fits);
    if (c.fits)
        return;
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(b.path, "untouched");
    EXPECT_STREQ(b.host, "untouched");
    EXPECT_EQ(b.parts.dwUrlPathLength, 2048u);
}

std::string repeated(const char* piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Buffers, InternetCrackLimits, testing::Values(
    LimitCase{"http://h.example/" + std::string(2047, 'a'), true},
    LimitCase{"http://h.example/" + std::string(2048, 'a'), false},
    LimitCase{"http://h.example/a?" + std::string(2054, 'q'), true},
    LimitCase{"http://h.example/a?" + std::string(2055, 'q'), false},
    LimitCase{"http://" + std::string(257, 'h') + "/", false},
    // The limit applies to the decoded text: 2100 bytes that
    // decode to 700 fit.
    LimitCase{"http://h.example/" + repeated("%41", 700), true}
));
// clang-format on

struct FailureCase {
    const char* url;
    DWORD error;
};

class InternetCrackFailure : public testing::TestWithParam<FailureCase>
{
};

TEST_P(InternetCrackFailure, AnswersFalseWithTheReason)
{
    UrlBuffers b;
    SetLastError(0);
    EXPECT_FALSE(b.crack(GetParam().url));
    EXPECT_EQ(GetLastError(), GetParam().error);
    EXPECT_STREQ(b.path, "untouched");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Addresses, InternetCrackFailure, testing::Values(
    FailureCase{"garbage", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
    FailureCase{"", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
    FailureCase{"www.example.com/file.zip", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
    FailureCase{"http://", ERROR_INTERNET_INVALID_URL},
    FailureCase{"http://h.example:99999/", ERROR_INTERNET_INVALID_URL},
    FailureCase{"http://bad\x01host/", ERROR_INTERNET_INVALID_URL}
));
// clang-format on

TEST(InternetCrack, RejectsMissingArguments)
{
    UrlBuffers b;
    SetLastError(0);
    EXPECT_FALSE(InternetCrackUrlA(nullptr, 0, 0, &b.parts));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(InternetCrackUrlA("http://h.example/", 0, 0, nullptr));
    b.parts.dwStructSize = 0;
    EXPECT_FALSE(InternetCrackUrlA("http://h.example/", 0, 0, &b.parts));
}

TEST(InternetCrack, ReadsOnlyTheGivenLengthAndOnlyTheWantedParts)
{
    char path[64];
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path - 1;
    parts.dwHostNameLength = 77; // no buffer: not wanted, left alone

    const char text[] = "http://h.example/a.zip and what follows";
    ASSERT_TRUE(InternetCrackUrlA(text, 22, kDecode, &parts));
    EXPECT_STREQ(path, "/a.zip");
    EXPECT_EQ(parts.dwUrlPathLength, 6u);
    EXPECT_EQ(parts.dwHostNameLength, 77u);
}

} // namespace
