// The header texts a binding sends and the answers it gives about a response,
// and the queue its data waits in.
#include "bytequeue.h"
#include "headerquery.h"
#include "requestheaders.h"
#include "urlmon.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

using namespace korva::platform;

TEST(RequestHeaders, BlockBecomesFieldsAndOneAgent)
{
    struct Case {
        QByteArray block;
        QList<QByteArray> fields;
        QByteArray agent;
    };
    // clang-format off
    const Case cases[] = {
        {"Mozilla/4.0 (compatible) Korva \r\nContent-Type: a/b \r\n", {"Content-Type: a/b "}, "Mozilla/4.0 (compatible) Korva"},
        {"",                               {},                                 ""},
        {"\r\n\r\n",                       {},                                 ""},
        {"X-A: 1\rX-B: 2\nX-C: 3",          {"X-A: 1", "X-B: 2", "X-C: 3"},     ""},
        {"Agent one\r\nAgent two\r\n",      {},                                 "Agent one"},
        {"Bad Name: x\r\n",                 {},                                 "Bad Name: x"},
        {"Range: bytes=5000-\r\n",          {"Range: bytes=5000-"},             ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block.constData());
        const RequestHeaders parsed = parseRequestHeaders(c.block);
        EXPECT_EQ(parsed.fields, c.fields);
        EXPECT_EQ(parsed.userAgent, c.agent);
    }
}

TEST(ResponseHeaders, StatusIsTheCodeAfterTheVersion)
{
    struct Case {
        QByteArray line;
        int status;
    };
    // clang-format off
    const Case cases[] = {
        {"HTTP/1.1 200 OK",          200},
        {"HTTP/1.1 204",             204},
        {"HTTP/2 404 \r\n",          404},
        {"HTTP/1.1 301 Moved Permanently", 301},
        {"HTTP/1.1  200 OK",         0},   // no code between the first two spaces
        {"ICY 200 OK",               0},
        {"HTTP/1.1 1000 Big",        0},
        {"HTTP/1.1 20x OK",          0},
        {"HTTP/1.1",                 0},
        {"",                         0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.constData());
        ResponseHeaders h;
        h.begin("HTTP/1.1 500 Earlier");
        h.begin(c.line);
        EXPECT_EQ(h.status(), c.status);
    }
}

TEST(ResponseHeaders, QueriesAnswerTextNumbersAndAbsence)
{
    ResponseHeaders h;
    h.begin("HTTP/1.1 206 Partial Content");
    h.addLine("content-length: 4294967296");
    // Names that only begin or end like a header's are other headers.
    h.addLine("Accept-Ranges-Old: none");
    h.addLine("X-Accept-Ranges: none");
    h.addLine("Accept-Ranges: bytes");
    h.addLine("Accept-Ranges: none");
    h.addLine("Content-Range: bytes 5-9/10");
    EXPECT_EQ(h.status(), 206);

    char text[64];
    DWORD size = sizeof text;
    EXPECT_EQ(queryHeader(h, HTTP_QUERY_ACCEPT_RANGES, text, &size), S_OK);
    EXPECT_STREQ(text, "bytes");
    EXPECT_EQ(size, 5u);

    ULONGLONG big = 0;
    size = sizeof big;
    EXPECT_EQ(queryHeader(h, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER64, &big, &size),
              S_OK);
    EXPECT_EQ(big, 4294967296ull);
    DWORD small = 7;
    size = sizeof small;
    EXPECT_EQ(queryHeader(h, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &small, &size),
              E_INVALIDARG)
        << "a 4-byte answer cannot hold 4 GiB";
    EXPECT_EQ(small, 7u);

    size = sizeof text;
    EXPECT_EQ(queryHeader(h, HTTP_QUERY_CONTENT_DISPOSITION, text, &size), S_FALSE);
    char tiny[3];
    size = sizeof tiny;
    EXPECT_EQ(queryHeader(h, HTTP_QUERY_CONTENT_RANGE, tiny, &size), E_INVALIDARG);
    size = sizeof text;
    EXPECT_EQ(queryHeader(h, HTTP_QUERY_STATUS_CODE, text, &size), S_OK);
    EXPECT_STREQ(text, "206");
    EXPECT_EQ(h.rawCrlf().left(30), "HTTP/1.1 206 Partial Content\r\n");
}

TEST(ByteQueue, KeepsOrderAcrossBlocks)
{
    ByteQueue q;
    std::vector<char> in(3 * ByteQueue::blockSize + 123);
    std::iota(in.begin(), in.end(), 0);
    size_t fed = 0;
    std::vector<char> out;
    char buf[70000];
    for (size_t step : {1u, 100000u, 300000u, 7u, 500000u, 99999999u}) {
        const size_t n = std::min(step, in.size() - fed);
        q.append(in.data() + fed, n);
        fed += n;
        const size_t got = q.read(buf, sizeof buf);
        out.insert(out.end(), buf, buf + got);
    }
    while (size_t got = q.read(buf, sizeof buf))
        out.insert(out.end(), buf, buf + got);
    EXPECT_EQ(out, in);
    EXPECT_TRUE(q.empty());
}
