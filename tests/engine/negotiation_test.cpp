// The bind information, the request headers with the resume decision, and the
// response check, answered to a platform played by the test.
#include "transferfixture.h"

#include <QDir>
#include <QFile>
#include <optional>

#include <cerrno>

#include <gtest/gtest.h>

using namespace korva;
using namespace korva::test;

namespace
{

// The header blocks expected below begin with this line, including the blank before its line
// break.
const QString agent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1) \r\n";
const QString abortedCode = QString::number(static_cast<ULONG>(E_ABORT));

// Progress lines show a result code as an unsigned decimal. An HRESULT is signed and a failure is
// negative, so without the cast the text would carry a minus sign.
QString codeText(int status)
{
    return QString::number(static_cast<ULONG>(hresultFromHttpStatus(status)));
}

// A transfer's component writes its files into a folder of the test's own.
class NegotiationTest : public TransferTest
{
protected:
    // A new fixture is made for each test, so files of one test are not seen by the next.
    TestFolder folder;

    // The base SetUp runs first, as the line after it already uses the downloader.
    void SetUp() override
    {
        TransferTest::SetUp();
        downloader->DownloadDir = folder.path() + "/";
    }

    // BeginningTransaction's header block; nullopt when it wrote no block.
    static std::optional<QString> headersOf(TBSCB* transfer, HRESULT expected = S_OK)
    {
        // A mark that no real block can have as its address. It tells a slot that was never
        // written from one that was.
        LPWSTR headers = reinterpret_cast<LPWSTR>(0x1);
        const HRESULT answer =
            transfer->BeginningTransaction(u"http://example.com/", u"", 0, &headers);
        // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a
        // value.
        EXPECT_EQ(answer, expected);
        if (headers == reinterpret_cast<LPWSTR>(0x1))
            return std::nullopt;
        const QString block = QString::fromUtf16(headers);
        // The block belongs to the caller once it is handed over; the QString above holds its own
        // copy.
        CoTaskMemFree(headers);
        return block;
    }
};

using GetBindInfoTest = NegotiationTest;
using HeaderBlockTest = NegotiationTest;
using ResponseTest = NegotiationTest;

// Each row sets the component up, starts a transfer and reads the answer as the platform would:
// verb, medium, body block, body size and custom verb text.
TEST_F(GetBindInfoTest, VerbBodyAndTextsFollowTheSettings)
{
    // The length is given because the content has a zero byte in the middle: 3 + 1 + 4 = 8.
    // Reading it as a C string would stop after "put".
    folder.write("upload.bin", QByteArray("put\0body", 8));
    const QString upload = folder.pathOf("upload.bin");
    // clang-format off
    const struct {
        const char* what;
        TBindVerbOption method;
        QString postData;
        QString putFileName;
        QString customVerb;
        // Reports a redirect before the bind information is asked for; POST and PUT then turn into
        // GET.
        bool redirected;
        DWORD verb;
        // TYMED_HGLOBAL may come without a block: the custom verb row announces the medium but has
        // a null handle and size 0.
        DWORD tymed;
        QByteArray block; // the whole handed-over block
        // The size the answer states, which need not match the block. For POST the closing zero is
        // in the block but not counted, so "abc" has 4 bytes and size 3; six Cyrillic letters of
        // two bytes each give 12. After a redirect the size stays though no block is handed over.
        quint64 size;
        // Sent only with the Custom method; a text left set while the method is GET must not go
        // out.
        QString sentCustomVerb;
    } cases[] = {
        {"GET",                       TBindVerbOption::Get,    "",        "",     "",         false, BINDVERB_GET,    TYMED_NULL,    {},                               0,  ""},
        {"POST",                      TBindVerbOption::Post,   "abc",     "",     "",         false, BINDVERB_POST,   TYMED_HGLOBAL, QByteArray("abc\0", 4),           3,  ""},
        {"POST as UTF-8",             TBindVerbOption::Post,   "привет",  "",     "",         false, BINDVERB_POST,   TYMED_HGLOBAL, QByteArray("привет") + '\0',      12, ""},
        {"PUT of a file",             TBindVerbOption::Put,    "ignored", upload, "",         false, BINDVERB_PUT,    TYMED_HGLOBAL, QByteArray("put\0body", 8),       8,  ""},
        {"custom verb",               TBindVerbOption::Custom, "",        "",     "PROPFIND", false, BINDVERB_CUSTOM, TYMED_HGLOBAL, {},                               0,  "PROPFIND"},
        {"custom verb text with GET", TBindVerbOption::Get,    "",        "",     "PROPFIND", false, BINDVERB_GET,    TYMED_NULL,    {},                               0,  ""},
        // The block is still built after a redirect, but not handed over.
        {"POST after a redirect",     TBindVerbOption::Post,   "abc",     "",     "",         true,  BINDVERB_GET,    TYMED_NULL,    {},                               3,  ""},
        {"PUT after a redirect",      TBindVerbOption::Put,    "",        upload, "",         true,  BINDVERB_GET,    TYMED_NULL,    {},                               8,  ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings have to stand before the transfer is started.
        downloader->setMethod(c.method);
        downloader->PostData = c.postData;
        downloader->PutFileName = c.putFileName;
        downloader->CustomVerb = c.customVerb;
        Running running = startRunning();
        TBSCB* transfer = running.transfer.get();
        if (c.redirected)
            transfer->OnProgress(0, 0, BINDSTATUS_REDIRECTING, u"http://example.com/moved");
        // The platform asks again at every redirect; each call builds anew.
        for (int call = 0; call < 2; ++call) {
            // Fresh, zeroed structures for each call, so the second answer can't pass on what the
            // first one left.
            DWORD flags = 0;
            BINDINFO info{};
            ASSERT_EQ(transfer->GetBindInfo(&flags, &info), S_OK);
            EXPECT_EQ(info.dwBindVerb, c.verb);
            EXPECT_EQ(info.stgmedData.tymed, c.tymed);
            // With no object named here, freeing the memory falls to the receiver, which
            // ReleaseBindInfo plays below.
            EXPECT_EQ(info.stgmedData.pUnkForRelease, nullptr);
            EXPECT_EQ(info.cbstgmedData, c.size);
            if (c.block.isEmpty()) {
                EXPECT_EQ(info.stgmedData.hGlobal, nullptr);
            } else {
                ASSERT_NE(info.stgmedData.hGlobal, nullptr);
                // Takes the real size of the memory instead of the stated one, so the comparison
                // includes the closing zero of a POST body.
                const auto size = static_cast<qsizetype>(GlobalSize(info.stgmedData.hGlobal));
                EXPECT_EQ(QByteArray(static_cast<const char*>(info.stgmedData.hGlobal), size),
                          c.block);
            }
            // A null pointer and an empty text count as the same here: no custom verb.
            EXPECT_EQ(info.szCustomVerb ? QString::fromUtf16(info.szCustomVerb) : QString(),
                      c.sentCustomVerb);
            // The platform frees what it was handed.
            ReleaseBindInfo(&info);
        }
        // Ends this row's transfer before the next row changes the settings.
        running.binding->finish(S_OK);
    }
}

TEST_F(GetBindInfoTest, SecurityAttributesExtraInfoAndCodePage)
{
    // The flag becomes bInheritHandle and the text becomes the security descriptor in the answer.
    downloader->Security = {true, "descriptor"};
    downloader->ExtraInfo = "extra";
    downloader->setCodePage(TCodePageOption::UTF8);
    Running running = startRunning();
    DWORD flags = 0;
    BINDINFO info{};
    ASSERT_EQ(running.transfer->GetBindInfo(&flags, &info), S_OK);
    EXPECT_EQ(flags, 0xB3u);
    EXPECT_EQ(info.cbSize, sizeof(BINDINFO));
    EXPECT_EQ(info.grfBindInfoF, 0u);
    // 65001 is the Windows number of the UTF-8 code page.
    EXPECT_EQ(info.dwCodePage, 65001u);
    EXPECT_EQ(info.securityAttributes.nLength, sizeof(SECURITY_ATTRIBUTES));
    // True is handed over with all bits set (-1), not as 1, so it is compared as an unsigned
    // pattern.
    EXPECT_EQ(static_cast<quint32>(info.securityAttributes.bInheritHandle), 0xFFFFFFFFu);
    ASSERT_NE(info.securityAttributes.lpSecurityDescriptor, nullptr);
    // Read up to its first zero byte, so the descriptor must be handed over with a closing zero.
    EXPECT_EQ(QByteArray(static_cast<const char*>(info.securityAttributes.lpSecurityDescriptor)),
              "descriptor");
    EXPECT_EQ(QString::fromUtf16(info.szExtraInfo), "extra");
    ReleaseBindInfo(&info);
    running.binding->finish(S_OK);
}

// A body file that can't be read must fail the request before anything is sent, and the listener
// must be told why.
TEST_F(GetBindInfoTest, PutFileThatCannotBeReadEndsTheRequestWithItsError)
{
    // clang-format off
    const struct {
        const char* what;
        QString path;
        // A file in a folder that doesn't exist gives the same code as a missing file, because the
        // system reports ENOENT for both. ENOTDIR arises only when a part of the path exists and
        // is not a folder.
        HRESULT code;
    } cases[] = {
        {"missing file",   folder.pathOf("missing.bin"),   hresultFromBits(0x80070002)},
        {"missing folder", folder.pathOf("missing/x.bin"), hresultFromBits(0x80070002)},
        {"a folder",       folder.path(),                  hresultFromBits(0x80070005)},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        downloader->setMethod(TBindVerbOption::Put);
        downloader->PutFileName = c.path;
        Running running = startRunning();
        // Cleared after the start, so the last line seen below comes from GetBindInfo.
        log.lines.clear();
        DWORD flags = 0;
        BINDINFO info{};
        EXPECT_EQ(running.transfer->GetBindInfo(&flags, &info), c.code);
        // A failed answer leaves nothing in the structure, which is why no release follows in this
        // test.
        EXPECT_EQ(info.stgmedData.hGlobal, nullptr);
        EXPECT_EQ(info.szExtraInfo, nullptr);
        const QString text = ResultCodeToText(c.code);
        // The progress line carries the code as an unsigned decimal and then its text: 0x80070002
        // appears as 2147942402.
        EXPECT_EQ(log.lines.last(),
                  QString("progress %1 %2").arg(static_cast<ULONG>(c.code)).arg(text));
        EXPECT_EQ(log.lastProgress.statusTextW, text);
        // All four figures read "0", as no data has moved.
        EXPECT_EQ(log.lastProgress.figures, QStringList(4, "0"));
        // The platform ends the binding with the answer.
        running.binding->finish(c.code);
        // The code of the file's error reaches the completion unchanged.
        EXPECT_EQ(log.lastResult, c.code);
    }
}

// The expected block is the agent line, then a Range line if one is due, then the component's own
// header lines.
TEST_F(HeaderBlockTest, RangeAndLinesFollowTheResumeDecision)
{
    // Shorter than 64 KiB, so the comparison starts at the file's beginning and the range is "0-".
    // For the 5 GiB file it is 5368709120 - 65536 = 5368643584.
    folder.write("present.zip", QByteArray(5000, 'p'));
    // A name of its own: the transfer of present.zip still runs and holds it.
    folder.write("again.zip", QByteArray(5000, 'p'));
    {
        // Sizes past 32 bits resume at their full offset.
        QFile huge(folder.pathOf("huge.zip"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // Sets the length without writing 5 GiB of data.
        ASSERT_TRUE(huge.resize(Q_INT64_C(5) << 30));
    }
    const QStringList lines{"X-One: 1", "", "X-Two: 2"};
    const QString linesText = "X-One: 1\r\n\r\nX-Two: 2\r\n";
    // clang-format off
    const struct {
        const char* what;
        QString address;
        // First and last byte. A last byte of 0 leaves the range open, so {4294967396, 0} asks for
        // "4294967396-". That start is 4 GiB + 100 and would shrink to 100 if it were cut to 32
        // bits.
        TRange range;
        QStringList additional;
        QString block;
    } cases[] = {
        {"file name, no file",                  "http://h/dir/absent.zip",  {},                        lines, agent + linesText},
        // Continuing a file that is not the transfer's own compares up to
        // 64 KiB before its end.
        {"file name, file of 5000 bytes",       "http://h/dir/present.zip", {},                        lines, agent + "Range: bytes=0-\r\n" + linesText},
        {"file name, file of 5 GiB",            "http://h/dir/huge.zip",    {},                        lines, agent + "Range: bytes=5368643584-\r\n" + linesText},
        {"no file name, range 100 to 199",      "http://h/dir/",            {100, 199},                lines, agent + "Range: bytes=100-199\r\n" + linesText},
        {"no file name, range 0 to 499",        "http://h/dir/",            {0, 499},                  lines, agent + "Range: bytes=0-499\r\n" + linesText},
        {"no file name, open range past 4 GiB", "http://h/",                {Q_INT64_C(4294967396), 0}, lines, agent + "Range: bytes=4294967396-\r\n" + linesText},
        {"no header lines",                     "http://h/dir/again.zip",   {},                        {},    agent + "Range: bytes=0-\r\n"},
    };
    // clang-format on
    downloader->ContinueExisting = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An address without a file name asks for the component's range; a
        // file method would name it index.html and decide the range itself.
        downloader->DownloadMethod =
            c.address.endsWith('/') ? TDownloadMethod::dlStream : TDownloadMethod::dlFile;
        downloader->Range = c.range;
        downloader->AdditionalHeader = c.additional;
        // Started but never given an answer or an end, so no file is opened or changed by these
        // rows.
        const ComPtr<TBSCB> transfer = start(c.address);
        EXPECT_EQ(headersOf(transfer.get()), c.block);
    }

    // The stream method keeps the data in memory: a file of the same name is
    // not continued, and the component's range is asked for.
    downloader->DownloadMethod = TDownloadMethod::dlStream;
    // Differs from the "0-" that continuing present.zip would ask for, so the block shows which
    // rule was applied.
    downloader->Range = {100, 199};
    const ComPtr<TBSCB> transfer = start("http://h/dir/present.zip");
    // No header lines follow, since the last row of the table left AdditionalHeader empty.
    EXPECT_EQ(headersOf(transfer.get()), agent + "Range: bytes=100-199\r\n");
}

// When the target file exists, the handler's action decides whether to continue it, start without
// a range, refuse or take another name.
TEST_F(HeaderBlockTest, ResumeHandlerDecidesOverAnExistingFile)
{
    downloader->DownloadMethod = TDownloadMethod::dlFile;
    downloader->ContinueExisting = true;
    // clang-format off
    const struct {
        // The value the handler writes back. Only 1, 2 and 3 change the outcome; 7 behaves like 0.
        DWORD action;
        HRESULT answer;
        // Empty when no block may be written, which is not the same as a block holding only the
        // agent line.
        std::optional<QString> block;
    } cases[] = {
        {0, S_OK,    agent + "Range: bytes=0-\r\n"},
        {7, S_OK,    agent + "Range: bytes=0-\r\n"}, // any other value continues
        {1, S_OK,    agent},
        {2, E_ABORT, std::nullopt},                  // refused: the out slot is not written
        {3, S_OK,    agent},                         // kept: a free name, nothing asked of the file
    };
    // clang-format on
    downloader->AdditionalHeader.clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // A file of its own for each row: the transfers of earlier rows still
        // run and hold their names.
        const QString name = QString("file%1.zip").arg(&c - cases);
        // 1000 bytes lie within the 64 KiB that are compared, so a continued file asks from byte
        // 0.
        folder.write(name, QByteArray(1000, 'o'));
        QStringList seen;
        downloader->OnResume = [&](TBSCB*, const QString& name, DWORD& action) {
            seen << name;
            // The action comes in as 0, so a handler that leaves it alone continues the file.
            EXPECT_EQ(action, 0u);
            action = c.action;
        };
        const ComPtr<TBSCB> transfer = start("http://h/dir/" + name);
        EXPECT_EQ(headersOf(transfer.get(), c.answer), c.block);
        // Asked exactly once, with the bare file name and not the full path.
        EXPECT_EQ(seen, QStringList{name});
    }
    // Without a file there is nothing to ask about.
    bool asked = false;
    // Also replaces the last row's handler, which refers to variables of the loop.
    downloader->OnResume = [&](TBSCB*, const QString&, DWORD&) { asked = true; };
    const ComPtr<TBSCB> transfer = start("http://h/dir/other.zip");
    EXPECT_EQ(headersOf(transfer.get()), agent);
    EXPECT_FALSE(asked);
}

// Plays one response per row and checks, in order, what is reported, whether the handler runs,
// what is answered and whether a file appears.
TEST_F(ResponseTest, StatusAndSizeDecideReportsHandlerAndFile)
{
    downloader->DownloadMethod = TDownloadMethod::dlFile;
    // Carries the plain HTTP status as its number, while the 404 line after it carries the result
    // code made from that status. A 404 therefore gives two reports and the other error statuses
    // one.
    const QString error = "progress %1 Ошибка";
    const QString notFound = "progress " + codeText(404) + " " + HttpStatusToText(404);
    // clang-format off
    const struct {
        const char* what;
        DWORD code;
        // Without a value the fake platform has no such header to give. That is not an error,
        // whereas a length of 0 is reported, though the transfer still goes on.
        std::optional<quint64> contentLength;
        QStringList reports; // progress lines, in order
        // In this table only the 404 ends before the handler is asked; 500 and 301 still reach it.
        bool handlerCalled;
        // For 500 and 301 the handler returns S_OK and the answer is a failure all the same: it
        // can't turn an error status into a success.
        HRESULT answer;
        bool fileOpened;
    } cases[] = {
        {"404",                        404, 10,           {error.arg(404), notFound},      false, hresultFromHttpStatus(404), false},
        // An empty resource is still a file.
        {"200 with Content-Length 0",  200, 0,            {"progress 0 File Size Error."}, true,  S_OK,                       true},
        // An error page is no resource: no file is touched.
        {"500 with a body",            500, 5,            {error.arg(500)},                true,  hresultFromHttpStatus(500), false},
        {"200 without Content-Length", 200, std::nullopt, {},                              true,  S_OK,                       true},
        {"301 delivered as final",     301, 5,            {error.arg(301)},                true,  hresultFromHttpStatus(301), false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString("r%1.bin").arg(&c - cases);
        int handlerCalls = 0;
        downloader->OnResponse = [&](TBSCB* sender, DWORD code, LPCWSTR, LPCWSTR, LPWSTR&) {
            ++handlerCalls;
            EXPECT_EQ(code, c.code);
            // The status must already be stored in the transfer when the handler runs, so that it
            // can be read from the sender.
            EXPECT_EQ(sender->responseCode(), c.code);
            return S_OK;
        };
        const ComPtr<TBSCB> transfer = start("http://h/dir/" + name);
        const ComPtr<FakeBinding> binding = bindingFor(transfer.get());
        // Has to be set before the response is played, as the length is looked up during it.
        if (c.contentLength)
            binding->numberHeaders[HTTP_QUERY_CONTENT_LENGTH] = *c.contentLength;
        binding->start();
        // Drops the reports of the start, leaving only those that OnResponse makes.
        log.lines.clear();
        EXPECT_EQ(transfer->OnResponse(c.code, u"", u"", nullptr), c.answer);
        EXPECT_EQ(log.linesStartingWith("progress "), c.reports);
        EXPECT_EQ(handlerCalls, c.handlerCalled ? 1 : 0);
        EXPECT_EQ(transfer->responseCode(), c.code);
        // Checked before any data arrives: the response itself creates the file, which is how an
        // empty resource still gets one.
        EXPECT_EQ(QFile::exists(folder.pathOf(name)), c.fileOpened);
        if (c.fileOpened) {
            // The body is stored.
            binding->deliver("body!");
            // Read before the transfer ends, so the data must reach the file as it is delivered.
            // The row with Content-Length 0 stores the five bytes too.
            EXPECT_EQ(folder.read(name), "body!");
        }
        binding->finish(SUCCEEDED(c.answer) ? S_OK : c.answer);
    }
}

// The handler's refusal is passed on as the answer, but it doesn't keep a continued file from
// being opened.
TEST_F(ResponseTest, ContinuedFileIsOpenedWhateverTheHandlerAnswers)
{
    folder.write("file.zip", "12345");
    downloader->DownloadMethod = TDownloadMethod::dlFile;
    downloader->ContinueExisting = true;
    downloader->OnResponse = [](TBSCB*, DWORD, LPCWSTR, LPCWSTR, LPWSTR&) { return E_ABORT; };
    const ComPtr<TBSCB> transfer = start("http://h/dir/file.zip");
    // AdditionalHeader is left at its default here, so its first line follows the range.
    EXPECT_EQ(headersOf(transfer.get()),
              agent + "Range: bytes=0-\r\n" + downloader->AdditionalHeader.first() + "\r\n");
    const ComPtr<FakeBinding> binding = bindingFor(transfer.get());
    // The status is set as a header as well as passed to OnResponse, so both sources agree on 206.
    binding->numberHeaders[HTTP_QUERY_STATUS_CODE] = 206;
    // The server sends the whole 10 bytes from 0 on, matching the range asked for, though the file
    // already holds 5.
    binding->textHeaders[HTTP_QUERY_CONTENT_RANGE] = "bytes 0-9/10";
    binding->start();
    EXPECT_EQ(transfer->OnResponse(206, u"", u"", nullptr), E_ABORT);
    // The transfer starts at byte 0 and not at 5, since the held bytes are compared first.
    EXPECT_EQ(transfer->info().RangeBegin, 0u);
    // The platform would end the binding here; the open file takes the data,
    // once the bytes it already holds are found repeated.
    binding->deliver("1234567890");
    // The first five bytes repeat "12345" and are not stored twice; "67890" is added behind them.
    EXPECT_EQ(folder.read("file.zip"), "1234567890");
    binding->finish(E_ABORT);
}

// The folder can't be used because plain.txt, a file, stands where a folder is needed, either as
// the last part of the path or further up.
TEST_F(ResponseTest, OutputThatCannotBeOpenedAbortsWithFail)
{
    downloader->DownloadMethod = TDownloadMethod::dlFile;
    // clang-format off
    const struct {
        const char* what;
        QString folder;
        QString address;
    } cases[] = {
        {"folder under a file",   folder.pathOf("plain.txt/deeper/"), "http://h/dir/a.zip"},
        {"folder that is a file", folder.pathOf("plain.txt"),         "http://h/dir/a.zip"},
    };
    // clang-format on
    folder.write("plain.txt", "text");
    // An empty folder beside the file, to show at the end that nothing was written there either.
    ASSERT_TRUE(QDir(folder.path()).mkdir("sub.d"));
    // Both rows come down to the same system error, a part of the path that is not a folder.
    const HRESULT notAFolder = hresultFromErrno(ENOTDIR);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        downloader->DownloadDir = c.folder;
        int handlerCalls = 0;
        downloader->OnResponse = [&](TBSCB*, DWORD, LPCWSTR, LPCWSTR, LPWSTR&) {
            ++handlerCalls;
            return S_OK;
        };
        Running running = startRunning(c.address);
        // The error of opening the file becomes the answer although the handler returned S_OK.
        EXPECT_EQ(running.transfer->OnResponse(200, u"", u"", nullptr), notAFolder);
        // The handler is asked before the file is opened, so it runs even when the opening fails.
        EXPECT_EQ(handlerCalls, 1);
        // The transfer aborts the binding itself, once, besides answering with the error.
        EXPECT_EQ(running.binding->abortCount, 1);
        running.binding->finish(notAFolder);
        EXPECT_EQ(log.lastResult, notAFolder);
        EXPECT_EQ(log.lastProgress.status, ResultCodeToText(notAFolder));
    }
    // No folder or file was made on the way to the failure.
    EXPECT_EQ(folder.entries(), (QStringList{"plain.txt", "sub.d"}));
    EXPECT_TRUE(folder.entries("sub.d").isEmpty());
}

TEST_F(ResponseTest, FolderWithoutTrailingSeparatorHoldsTheFile)
{
    downloader->DownloadDir = folder.path(); // no '/' at its end
    downloader->DownloadMethod = TDownloadMethod::dlFile;
    Running running = startRunning("http://h/dir/a.zip");
    // The missing separator is put in between folder and name.
    EXPECT_EQ(running.transfer->FullFileName(), folder.path() + "/a.zip");
    EXPECT_EQ(running.transfer->OnResponse(200, u"", u"", nullptr), S_OK);
    running.binding->deliver("zip");
    EXPECT_EQ(folder.read("a.zip"), "zip");
    // Joining the two without a separator would make a file beside the test's folder, with the
    // folder's name run into its own.
    EXPECT_FALSE(QFile::exists(folder.path() + "a.zip"));
    running.binding->finish(S_OK);
}

// An empty DownloadDir is replaced by a Downloads folder beside the program, and the component and
// the transfer must agree on it.
TEST_F(ResponseTest, DefaultFolderGivenToTheComponentIsTheTransfersToo)
{
    downloader->DownloadDir.clear();
    downloader->DownloadMethod = TDownloadMethod::dlFile;
    const QString defaultFolder = QCoreApplication::applicationDirPath() + "/Downloads/";
    // Noted before the transfer can create the folder, so that the clean-up removes only what the
    // test made.
    const bool folderExisted = QDir(defaultFolder).exists();
    // This folder is not the test's own, so the process number keeps test runs going on at the
    // same time from using one name.
    const QString name = QString("default-folder-%1.bin").arg(QCoreApplication::applicationPid());
    Running running = startRunning("http://h/dir/" + name);
    EXPECT_EQ(running.transfer->OnResponse(200, u"", u"", nullptr), S_OK);
    // The chosen folder is written back to the component's setting.
    EXPECT_EQ(downloader->DownloadDir, defaultFolder);
    EXPECT_EQ(running.transfer->FullFileName(), defaultFolder + name);
    running.binding->deliver("default");
    running.binding->finish(S_OK);
    QFile written(defaultFolder + name);
    EXPECT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "default");
    // The fixture's own folder doesn't cover this file, so the test removes it itself.
    written.remove();
    // rmdir removes only an empty folder, so files put there by others meanwhile are kept.
    if (!folderExisted)
        QDir().rmdir(defaultFolder);
}

// The platform frees what it is handed: a copy of each credential, and no
// string for an empty one.
TEST_F(NegotiationTest, AuthenticateWithoutHandlerHandsOverEachCredential)
{
    // clang-format off
    const struct {
        QString user;
        QString password;
    } cases[] = {
        {"user", "secret"},
        {"user", ""},
        {"",     ""},
        {"",     "only-password"},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The rows have no names, so user and password tell them apart in a failure message.
        SCOPED_TRACE(qPrintable(c.user + ":" + c.password));
        downloader->UserName = c.user;
        downloader->Password = c.password;
        Running running = startRunning();
        // Any value that can be recognised: without a handler the window must come back as it was.
        HWND window = reinterpret_cast<HWND>(0x42);
        // Not null on purpose, so that an empty credential passes only if null was really written
        // to its slot.
        LPWSTR user = reinterpret_cast<LPWSTR>(0x1);
        LPWSTR password = reinterpret_cast<LPWSTR>(0x1);
        EXPECT_EQ(running.transfer->Authenticate(&window, &user, &password), S_OK);
        EXPECT_EQ(user ? QString::fromUtf16(user) : QString(), c.user);
        EXPECT_EQ(password ? QString::fromUtf16(password) : QString(), c.password);
        // The text comparison above treats null and an empty string alike; this one insists on
        // null for an empty credential. Each is judged alone, so a password without a user is
        // still handed over.
        EXPECT_EQ(user == nullptr, c.user.isEmpty());
        EXPECT_EQ(password == nullptr, c.password.isEmpty());
        EXPECT_EQ(window, reinterpret_cast<HWND>(0x42));
        // The test frees the copies as the platform would. CoTaskMemFree accepts null, so empty
        // credentials need no check.
        CoTaskMemFree(user);
        CoTaskMemFree(password);
        running.binding->finish(S_OK);
    }
}

} // namespace
