// Bodies decoded for the caller: a body that inflates a thousandfold reaches a
// slow reader whole while the bytes held for it stay under the pause limit,
// and bodies cut short or broken fail instead of passing for whole ones.
#include "datastream.h"
#include "deflated.h"
#include "httpextras.h"
#include "httptestserver.h"
#include "recordingcallback.h"

#include <gtest/gtest.h>

using korva::platform::ComPtr;
using korva::platform::DataStream;
using korva::platform::HttpExtras;
using namespace korva::test;

namespace
{

constexpr ULONGLONG pauseLimit = 8 << 20; // the binding's limit of unread bytes

// Decoding asked for, as korvalink-get's --compression does, for one test.
class DecodingOn
{
public:
    DecodingOn()
    {
        HttpExtras extras;
        extras.acceptEncoding = "gzip";
        extras.decodeBodies = true;
        korva::platform::setHttpExtras(extras);
    }
    ~DecodingOn()
    {
        korva::platform::setHttpExtras(saved_);
    }

private:
    HttpExtras saved_ = korva::platform::httpExtras();
};

Reply encoded(const QByteArray& body, const QByteArray& coding)
{
    Reply reply = Reply::text(body, "application/octet-stream");
    reply.addHeader("Content-Encoding", coding);
    return reply;
}

} // namespace

TEST(BindingDecoding, GibOfGzipZerosReachesASlowReaderWithinThePauseLimit)
{
    constexpr qint64 size = qint64(1) << 30;
    static const QByteArray gzip = gzipOfZeros(size);
    HttpTestServer server;
    server.route("/zeros", encoded(gzip, "gzip"));
    const DecodingOn decoding;

    auto cb = ComPtr<RecordingCallback>::adopt(new RecordingCallback);
    cb->keepBody = false;
    // Half a slice per notification: the reader falls behind at once.
    cb->readLimit = 512 << 10;
    bool zeros = true;
    const std::vector<char> none(1 << 20, '\0');
    cb->onBytes = [&](const char* data, size_t n, ULONGLONG) {
        zeros = zeros && std::memcmp(data, none.data(), n) == 0;
    };
    startBinding(cb.get(), server.url("/zeros"));
    ASSERT_TRUE(cb->waitStopped(120000));
    EXPECT_EQ(cb->result, S_OK);
    // What the binding still held when it stopped is read now.
    cb->readLimit = 0;
    cb->readHeld();
    EXPECT_EQ(cb->bytesRead, ULONGLONG(size));
    EXPECT_TRUE(zeros);
    EXPECT_EQ(cb->lastTotal, 0u); // the encoded length says nothing of the decoded one
    ASSERT_TRUE(cb->stream());
    const ULONGLONG peak = static_cast<DataStream*>(cb->stream())->queuePeak();
    EXPECT_LE(peak, pauseLimit);
    EXPECT_GT(peak, pauseLimit / 2); // the reader did fall behind
}

TEST(BindingDecoding, BodiesCutShortOrBrokenFail)
{
    const QByteArray text = QByteArray("decoded ").repeated(4000);
    const QByteArray gzip = deflated(text, Wrapper::Gzip);
    QByteArray corrupt = gzip;
    corrupt[gzip.size() / 2] = char(~corrupt[gzip.size() / 2]);
    Reply cut = encoded(gzip, "gzip");
    cut.contentLengthOverride = gzip.size() + 100;
    HttpTestServer server;
    server.route("/whole", encoded(gzip, "gzip"));
    server.route("/deflate", encoded(deflated(text, Wrapper::Raw), "deflate"));
    server.route("/empty", encoded("", "gzip"));
    server.route("/cut", cut);
    server.route("/stream-cut", encoded(gzip.chopped(8), "gzip"));
    Reply closeCut = encoded(gzip.chopped(8), "gzip");
    closeCut.omitContentLength = true;
    closeCut.closeConnection = true;
    server.route("/close-cut", closeCut);
    server.route("/corrupt", encoded(corrupt, "gzip"));
    server.route("/two", encoded(gzip + gzip, "gzip"));
    server.route("/br", encoded(text, "br"));
    const DecodingOn decoding;
    struct Case {
        const char* path;
        HRESULT result;
        QByteArray body; // null: not compared
    };
    // clang-format off
    const Case cases[] = {
        {"/whole",      S_OK,                     text},
        {"/deflate",    S_OK,                     text},
        {"/empty",      S_OK,                     ""},
        {"/cut",        INET_E_DOWNLOAD_FAILURE,  text},   // shorter than its Content-Length
        {"/stream-cut", resultUndecodableBody,    text},   // all its bytes, but no end of stream
        {"/close-cut",  INET_E_DOWNLOAD_FAILURE,  text},   // the same, ended by the close
        {"/corrupt",    resultUndecodableBody,    {}},
        {"/two",        resultUndecodableBody,    text},   // as libcurl: nothing after the end
        {"/br",         resultUndecodableBody,    ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto cb = ComPtr<RecordingCallback>::adopt(new RecordingCallback);
        startBinding(cb.get(), server.url(c.path));
        ASSERT_TRUE(cb->waitStopped());
        EXPECT_EQ(cb->result, c.result);
        if (!c.body.isNull()) {
            EXPECT_EQ(cb->body, c.body);
        }
    }
}

// A part must come as the bytes of the resource, whose offsets the caller
// writes it at: a request for a range asks for no coding, as wget asks.
TEST(BindingDecoding, ARequestForARangeAsksForNoCoding)
{
    HttpTestServer server;
    server.route("/file", Reply::text("the resource"));
    const DecodingOn decoding;
    struct Case {
        const char* headers;
        const char* acceptEncoding;
    };
    // clang-format off
    const Case cases[] = {
        {"",                          "gzip"},
        {"Range: bytes=4-\r\n",       "identity"},
        {"range: bytes=0-3\r\n",      "identity"},
        {"X-Range: bytes=4-\r\n",     "gzip"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        server.clearRequests();
        auto cb = ComPtr<RecordingCallback>::adopt(new RecordingCallback);
        cb->additionalHeaders = c.headers;
        startBinding(cb.get(), server.url("/file"));
        ASSERT_TRUE(cb->waitStopped());
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests().first().header("Accept-Encoding"), c.acceptEncoding);
    }
}
