// The lines korvalink-get prints for a failed try: wget's for the failures it
// knows, ours in its style for the rest, and never the window's texts.
#include "failuretexts.h"
#include "lasterror.h"
#include "texts.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace korva::cli
{
namespace
{

FailureFacts factsFor(HRESULT result)
{
    FailureFacts facts;
    facts.result = result;
    facts.path = QStringLiteral("f.bin");
    facts.url = QStringLiteral("https://files.example:8443/d/f.bin");
    facts.bodyFile = QStringLiteral("body.txt");
    facts.time = QDateTime(QDate(2026, 12, 16), QTime(10, 22, 30));
    return facts;
}

TEST(FailureTexts, WgetsLinesForEachFailure)
{
    using S = FailureStage;
    struct Case {
        const char* name;
        FailureFacts facts;
        S stage;
        const char* lines;
    };
    const auto with = [](HRESULT result, auto change) {
        FailureFacts facts = factsFor(result);
        change(facts);
        return facts;
    };
    const auto saving = [](FailureFacts& f) { f.saving = true; };
    const auto brief = [](FailureFacts& f) { f.verbose = false; };
    const auto plainFtp = [](FailureFacts& f) { f.url = QStringLiteral("ftp://h/f"); };
    const auto answered = [](FailureFacts& f) { f.answered = true; };
    const auto pinned = [](FailureFacts& f) { f.pinnedKey = true; };
    const auto secret = [](FailureFacts& f) {
        f.url = QStringLiteral("http://u:secret@h/a\x1b b");
        f.location = QStringLiteral("foo://u:secret@h/\x1b");
    };
    // clang-format off
    const Case cases[] = {
        {"disk full",          with(hresultFromErrno(ENOSPC), saving), S::Reported, "Cannot write to ‘f.bin’ (No space left on device).\n"},
        {"medium full",        with(STG_E_MEDIUMFULL, saving),         S::Reported, "Cannot write to ‘f.bin’ (No space left on device).\n"},
        {"file not opened",    factsFor(hresultFromErrno(ENOENT)),     S::Reported, "f.bin: No such file or directory\n\nCannot write to ‘f.bin’ (No such file or directory).\n"},
        {"not opened, -nv",    with(hresultFromErrno(EISDIR), brief),  S::Reported, "f.bin: Is a directory\nCannot write to ‘f.bin’ (Is a directory).\n"},
        {"body file missing",  factsFor(hresultFromSystemError(ERROR_FILE_NOT_FOUND)), S::Reported, "BODY data file ‘body.txt’ missing: No such file or directory\n"},
        {"TLS failed",         factsFor(resultTlsFailed),              S::Connected, "Unable to establish SSL connection.\n"},
        {"unknown issuer",     factsFor(ERROR_INTERNET_INVALID_CA),    S::Connected, "ERROR: The certificate of ‘files.example’ is not trusted.\nERROR: The certificate of ‘files.example’ doesn't have a known issuer.\n"},
        {"other host name",    factsFor(ERROR_INTERNET_SEC_CERT_CN_INVALID), S::Connected, "The certificate's owner does not match hostname ‘files.example’\n"},
        {"expired",            factsFor(ERROR_INTERNET_SEC_CERT_DATE_INVALID), S::Connected, "ERROR: The certificate of ‘files.example’ is not trusted.\nERROR: The certificate of ‘files.example’ has expired.\nThe certificate has expired\n"},
        {"revoked",            factsFor(ERROR_INTERNET_SEC_CERT_REVOKED), S::Connected, "ERROR: The certificate of ‘files.example’ is not trusted.\nERROR: The certificate of ‘files.example’ has been revoked.\n"},
        {"pinned key",         with(INET_E_SECURITY_PROBLEM, pinned),  S::Connected, "The public key does not match pinned public key!\n"},
        {"malformed status",   factsFor(resultMalformedResponse),      S::Awaiting, "-1\n2026-12-16 10:22:30 ERROR -1: Malformed status line.\n"},
        {"no data",            factsFor(INET_E_DOWNLOAD_FAILURE),      S::Awaiting, "No data received.\n"},
        {"no data, FTP",       with(INET_E_DOWNLOAD_FAILURE, plainFtp), S::Reported, "No data received.\n"},
        {"no data, answered",  with(INET_E_DOWNLOAD_FAILURE, answered), S::Reported, "No data received.\n"},
        {"head too large",     factsFor(resultHeaderTooLarge),         S::Awaiting, "Read error (Response header too large) in headers.\n"},
        {"bad address",        with(INET_E_INVALID_URL, secret),       S::Reported, "http://u:*password*@h/a%1B b: Invalid URL.\n"},
        {"address not started", with(MK_E_SYNTAX, secret),             S::Reported, "http://u:*password*@h/a%1B b: Invalid URL.\n"},
        {"redirect not taken", with(INET_E_REDIRECT_FAILED, secret),   S::Reported, "Location: foo://u:*password*@h/%1B [following]\nfoo://u:*password*@h/%1B: Unsupported scheme ‘foo’.\n"},
        {"folder refused",     factsFor(resultFolderRefused),          S::Reported, "No such directory ‘d’.\n"},
        {"unknown code",       factsFor(hresultFromBits(0xA0EF0FFF)),  S::Reported, "Unknown error 0xA0EF0FFF.\n"},
        {"code with a text",   factsFor(E_FAIL),                       S::Reported, "Unknown error.\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FailureMessage message = failureMessage(c.facts);
        EXPECT_EQ(message.stage, c.stage);
        EXPECT_EQ(message.lines.toStdString(), std::string(c.lines));
    }
}

// Whatever the failure, neither the window's "Ошибка: <number>" form nor a
// text of the design's table reaches korvalink-get's lines.
TEST(FailureTexts, NeverTheWindowsTexts)
{
    std::vector<HRESULT> codes = {E_ABORT,
                                  STG_E_ACCESSDENIED,
                                  E_OUTOFMEMORY,
                                  E_INVALIDARG,
                                  MK_E_SYNTAX,
                                  hresultFromErrno(ENOSPC),
                                  hresultFromErrno(EACCES),
                                  resultTooManyRedirects,
                                  resultServerRefused,
                                  resultRestRefused,
                                  hresultFromBits(0xA0EF0FFF)};
    for (quint32 bits = 0x800C0002; bits <= 0x800C0018; ++bits)
        codes.push_back(hresultFromBits(bits));
    for (HRESULT problem = 12037; problem <= 12057; ++problem)
        codes.push_back(problem);
    codes.push_back(12170);
    for (const HRESULT code : codes) {
        SCOPED_TRACE(code);
        const QString lines = failureMessage(factsFor(code)).lines;
        EXPECT_FALSE(lines.contains(QStringLiteral("Ошибка"))) << lines.toStdString();
        const QString windowText = ResultCodeToText(code);
        if (!windowText.startsWith(QStringLiteral("Ошибка"))) {
            EXPECT_FALSE(lines.contains(windowText)) << lines.toStdString();
        }
    }
}

} // namespace
} // namespace korva::cli
