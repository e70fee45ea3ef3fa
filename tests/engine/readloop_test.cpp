// Reading the announced data: the passes of the read loop, the OnData
// contract, and where the data goes (memory, the output file, a failed write).
#include "transferfixture.h"

#include <QBuffer>
#include <csignal>
#include <sys/resource.h>
#include <utility>

#include <cerrno>

#include <gtest/gtest.h>

using namespace korva;
using namespace korva::test;

namespace
{

// A data stream that yields what the test scripts, one entry per read, and
// records how much each read asked for.
class ScriptedStream final : public IStream, private FakeObject
{
public:
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override
    {
        return addRefImpl();
    }
    ULONG Release() override
    {
        return releaseImpl();
    }
    // Each call takes one entry off the script and cuts it to cb; whatever the cut removes is
    // dropped, not kept for the next call. Asked for 2000 with a 1500-byte entry, it reports 1500
    // and S_OK. An empty script reports 0 bytes and E_PENDING, which is how a pass of the loop
    // finds that nothing more has arrived.
    HRESULT Read(void* pv, ULONGLONG cb, ULONGLONG* pcbRead) override
    {
        asked << cb;
        const QByteArray next = reads.isEmpty() ? QByteArray() : reads.takeFirst().left(cb);
        std::memcpy(pv, next.constData(), static_cast<size_t>(next.size()));
        *pcbRead = static_cast<ULONGLONG>(next.size());
        return next.isEmpty() ? E_PENDING : S_OK;
    }

    QList<QByteArray> reads;
    // Grows with every read, so a test clears it before the notification whose requests it wants
    // to compare.
    QList<ULONGLONG> asked;
};

class ReadLoopTest : public TransferTest
{
protected:
    TestFolder folder;

    void SetUp() override
    {
        TransferTest::SetUp();
        downloader->DownloadDir = folder.path() + "/";
    }

    // Calls OnDataAvailable directly, so a test chooses the flags and the announced size itself.
    // The size is the running total, not the size of the new piece. A null stream is allowed once
    // the first notification has passed one: the transfer goes on reading from that.
    static HRESULT announce(TBSCB* transfer, IStream* stream, DWORD flags, quint64 size)
    {
        STGMEDIUM medium{};
        medium.tymed = TYMED_ISTREAM;
        medium.pstm = stream;
        FORMATETC format{};
        return transfer->OnDataAvailable(flags, size, &format, &medium);
    }
};

TEST_F(ReadLoopTest, EveryPassAsksForTheRemainderAndTheLastOneYieldsNothing)
{
    Running running = startRunning();
    TBSCB* transfer = running.transfer.get();
    const auto stream = ComPtr<ScriptedStream>::adopt(new ScriptedStream);
    stream->reads = {QByteArray(3000, 'a')};
    EXPECT_EQ(announce(transfer, stream.get(), BSCF_FIRSTDATANOTIFICATION, 3000), S_OK);
    EXPECT_EQ(transfer->bytesRead(), 3000u);

    // Forgets the requests of the first notification, so that the list compared below belongs to
    // the second alone.
    stream->asked.clear();
    stream->reads = {QByteArray(1500, 'b')};
    QList<quint64> lengths;
    // The lambda must return void, because a failing ASSERT_EQ is a plain return. It leaves only
    // the handler, not the test, and length then keeps the value it came with.
    downloader->OnData = [&](TBSCB*, char*& buffer, quint64& length) {
        lengths << length;
        // The block holds the data and then zero bytes up to its end: 2001
        // bytes, all of which a handler may hand back to be stored.
        for (int i = static_cast<int>(length); i < 2001; ++i)
            ASSERT_EQ(buffer[i], '\0') << i;
        // The closing call with length 0 is left as it is, so it adds nothing to the stored data.
        if (length > 0)
            length = 2001;
    };
    EXPECT_EQ(announce(transfer, nullptr, BSCF_INTERMEDIATEDATANOTIFICATION, 5000), S_OK);
    // 5000 announced less 3000 read leaves 2000. The second pass asks for 2000 again, not 500: the
    // remainder is worked out once per notification and not lowered by the 1500 bytes that came.
    EXPECT_EQ(stream->asked, (QList<ULONGLONG>{2000, 2000}));
    EXPECT_EQ(lengths, (QList<quint64>{1500, 0}));
    // Counts what the stream yielded, 3000 + 1500, and not the 2001 bytes the handler had stored
    // for the second block.
    EXPECT_EQ(transfer->bytesRead(), 4500u);
    EXPECT_EQ(transfer->memoryStream()->data(),
              QByteArray(3000, 'a') + QByteArray(1500, 'b') + QByteArray(501, '\0'));

    // An announced size not above what was read reads nothing.
    stream->asked.clear();
    EXPECT_EQ(announce(transfer, nullptr, BSCF_INTERMEDIATEDATANOTIFICATION, 4500), S_OK);
    EXPECT_TRUE(stream->asked.isEmpty());
    running.binding->finish(S_OK);
}

TEST_F(ReadLoopTest, HandlerMayStoreLessOrHandBackABlockOfItsOwn)
{
    Running running = startRunning();
    downloader->OnData = [](TBSCB*, char*& buffer, quint64& length) {
        // A deep copy, so the comparisons below still hold after the passed block has been freed.
        const QByteArray chunk(buffer, static_cast<qsizetype>(length));
        if (chunk == "lower")
            length = 2;
        if (chunk == "swap") {
            // The passed block becomes the handler's; the engine frees this one.
            char* mine = static_cast<char*>(CoTaskMemAlloc(8));
            // Copies the terminating zero too, 8 bytes in all; the length of 7 set below keeps it
            // out of the stored data.
            std::memcpy(mine, "SWAPPED", 8);
            // Puts the new block into buffer and frees the old one in a single step, so buffer
            // never points at freed memory. Both blocks have to come from the CoTaskMem allocator,
            // since each side frees what the other allocated.
            CoTaskMemFree(std::exchange(buffer, mine));
            length = 7;
        }
    };
    running.binding->deliver("lower");
    running.binding->deliver("swap");
    running.binding->deliver("kept");
    EXPECT_EQ(running.transfer->memoryStream()->data(), "loSWAPPEDkept");
    // The bytes received are 5 + 4 + 4 = 13. The stored text is also 13 long, 2 + 7 + 4, only
    // because the three bytes cut from the first piece equal the three added to the second.
    EXPECT_EQ(running.transfer->bytesRead(), 13u);
    running.binding->finish(S_OK);
}

TEST_F(ReadLoopTest, LargeNotificationIsReadInBoundedPasses)
{
    Running running = startRunning();
    // Just over 5 MiB, so it cannot fit in one pass of at most 4 MiB, and the odd 3 bytes keep the
    // end off any round boundary.
    QByteArray data(5 * 1024 * 1024 + 3, '\0');
    // i * 7 alone would repeat every 256 bytes. Adding i / 4096 shifts the pattern from one
    // 4096-byte block to the next (byte 0 is 0, byte 4096 is 1), so a block stored twice or out of
    // place shows up in the comparison.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 4096);
    QList<quint64> lengths;
    downloader->OnData = [&](TBSCB*, char*&, quint64& length) { lengths << length; };
    EXPECT_EQ(running.binding->deliver(data), S_OK);
    EXPECT_EQ(running.transfer->memoryStream()->data(), data);
    EXPECT_EQ(lengths.last(), 0u);
    for (quint64 length : lengths)
        EXPECT_LE(length, quint64{4} << 20);
    running.binding->finish(S_OK);
}

// Holds the size limit for files written by this process, and ignores the
// signal that going past it raises.
class FileSizeLimit
{
public:
    // With the signal ignored, a write past the limit fails with EFBIG instead of ending the
    // process. Only the soft limit is lowered, which lets the destructor raise it again without
    // privileges. The limit covers every file the process writes, so an object of this type should
    // live briefly.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ok = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // The limit goes back first: while it is still low, the default action of the signal would end
    // the process on a write past it.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    bool ok = false;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST_F(ReadLoopTest, FailedWriteKeepsTheBytesWrittenForALaterResume)
{
    downloader->DownloadMethod = TDownloadMethod::dlFile;
    // Other header lines would follow the Range line and defeat the endsWith check at the end of
    // the test.
    downloader->AdditionalHeader.clear();
    const QByteArray data = QByteArray(600, 'x') + QByteArray(600, 'y');
    {
        Running running{start("http://h/dir/part.bin"), nullptr};
        running.binding = bindingFor(running.transfer.get());
        running.binding->numberHeaders[HTTP_QUERY_CONTENT_LENGTH] = 1200;
        ASSERT_EQ(running.binding->start(), S_OK);
        ASSERT_EQ(running.transfer->OnResponse(200, u"", u"", nullptr), S_OK);
        // Lies between the two deliveries' totals: the first 600 bytes fit, and of the next 600
        // only 400 do. Declared after running, it is lifted before the transfer is released.
        FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.ok);
        EXPECT_EQ(running.binding->deliver(data.left(600)), S_OK);
        // The binding is told E_ABORT, while the write's own error is what the transfer reports.
        // Finishing with E_ABORT must not replace it, as the checks after the block show.
        EXPECT_EQ(running.binding->deliver(data.mid(600)), E_ABORT);
        running.binding->finish(E_ABORT);
    }
    EXPECT_EQ(log.lastResult, hresultFromErrno(EFBIG));
    EXPECT_EQ(log.lastProgress.status, ResultCodeToText(hresultFromErrno(EFBIG)));
    EXPECT_EQ(folder.read("part.bin"), data.left(1000));

    // The next transfer continues its own partial file, comparing the bytes
    // it holds (no validator came).
    const ComPtr<TBSCB> again = start("http://h/dir/part.bin");
    LPWSTR headers = nullptr;
    ASSERT_EQ(again->BeginningTransaction(u"http://h/dir/part.bin", u"", 0, &headers), S_OK);
    // The range starts at 0 and not at the 1000 bytes on disk, because those bytes have to arrive
    // again to be compared.
    EXPECT_TRUE(QString::fromUtf16(headers).endsWith("\r\nRange: bytes=0-\r\n"));
    CoTaskMemFree(headers);
}

TEST_F(ReadLoopTest, BindingWithoutResponseOpensItsFileAtTheFirstData)
{
    folder.write("a.zip", "an older, longer file");
    downloader->DownloadMethod = TDownloadMethod::dlFile;
    const ComPtr<TBSCB> transfer = start("ftp://h/dir/a.zip");
    const ComPtr<FakeBinding> binding = bindingFor(transfer.get());
    // Together with the absence of any OnResponse call, this leaves the transfer without HTTP
    // details, as with an ftp address.
    binding->answersHttpInfo = false;
    binding->start();
    EXPECT_EQ(binding->deliver("new "), S_OK);
    EXPECT_EQ(binding->deliver("data"), S_OK);
    // The file already there is kept.
    EXPECT_EQ(folder.read("a (1).zip"), "new data");
    EXPECT_EQ(folder.read("a.zip"), "an older, longer file");
    EXPECT_EQ(transfer->memoryStream(), nullptr);
    binding->finish(S_OK);
    EXPECT_EQ(log.lastProgress.status, "Загрузка завершена");

    // A file that cannot be created ends the binding at once.
    downloader->DownloadDir = folder.pathOf("a.zip") + "/";
    const ComPtr<TBSCB> failing = start("ftp://h/dir/b.zip");
    const ComPtr<FakeBinding> failingBinding = bindingFor(failing.get());
    failingBinding->answersHttpInfo = false;
    failingBinding->start();
    const HRESULT notAFolder = hresultFromErrno(ENOTDIR);
    EXPECT_EQ(failingBinding->deliver("data"), notAFolder);
    EXPECT_EQ(failingBinding->abortCount, 1);
    failingBinding->finish(notAFolder);
    EXPECT_EQ(log.lastResult, notAFolder);
}

} // namespace
