#include "failuretexts.h"

#include "exitstatus.h"
#include "hiddensecrets.h"
#include "lasterror.h"
#include "messagetable.h"
#include "outsidetext.h"
#include "wgettexts.h"

#include <QUrl>
#include <cerrno>
#include <cstring>

namespace korva::cli
{

namespace
{

// The errno a failure to write or open a file stands for; 0 for none.
int fileErrno(HRESULT result)
{
    if (isErrnoResult(result))
        return errnoOfResult(result);
    switch (result) {
    case STG_E_MEDIUMFULL:
        return ENOSPC;
    case STG_E_WRITEFAULT:
        return EIO;
    case STG_E_ACCESSDENIED:
        return EACCES;
    default:
        return 0;
    }
}

// The errno a system error number of a file read stands for; 0 for none.
int readErrno(HRESULT result)
{
    // clang-format off
    const std::pair<DWORD, int> errors[] = {
        {ERROR_FILE_NOT_FOUND, ENOENT}, {ERROR_PATH_NOT_FOUND, ENOENT},
        {ERROR_TOO_MANY_OPEN_FILES, EMFILE}, {ERROR_ACCESS_DENIED, EACCES},
        {ERROR_READ_FAULT, EIO}, {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    };
    // clang-format on
    for (const auto& [error, err] : errors)
        if (result == hresultFromSystemError(error))
            return err;
    return 0;
}

// "Cannot write to ‘f.bin’ (No space left on device).", after the name and
// the reason alone when the file could not even be opened.
QString cannotWrite(const FailureFacts& f, int err)
{
    const QString reason = errnoText(err);
    const QString line = cannotWriteLine(f.path, reason) + QLatin1Char('\n');
    if (f.saving)
        return line;
    return (f.verbose && !f.lengthLine.isEmpty() ? f.lengthLine + QLatin1Char('\n') : QString()) +
           escapedText(f.path) + QStringLiteral(": ") + reason + QLatin1Char('\n') +
           (f.verbose ? QStringLiteral("\n") : QString()) + line;
}

QString hostOf(const FailureFacts& f)
{
    return QUrl(f.url).host();
}

// The lines wget (on GnuTLS) prints for a certificate it refuses.
QString certificateLines(const FailureFacts& f, DWORD problem)
{
    const QString of = QStringLiteral("ERROR: The certificate of ") + quotedName(hostOf(f));
    const QString untrusted = of + QStringLiteral(" is not trusted.\n");
    switch (problem) {
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
        return QStringLiteral("The certificate's owner does not match hostname ") +
               quotedName(hostOf(f)) + QLatin1Char('\n');
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
        return untrusted + of + QStringLiteral(" has expired.\nThe certificate has expired\n");
    case ERROR_INTERNET_SEC_CERT_REVOKED:
        return untrusted + of + QStringLiteral(" has been revoked.\n");
    case ERROR_INTERNET_INVALID_CA:
        return untrusted + of + QStringLiteral(" doesn't have a known issuer.\n");
    default:
        return untrusted;
    }
}

// The folder of an FTP address's file: "dir" of "ftp://h/dir/f".
QString folderOf(const QString& url)
{
    const QString path = QUrl(url).path(QUrl::FullyDecoded);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash > 0 ? path.mid(1, slash - 1) : QString();
}

// The lines for the failures of a connection, a request or an answer.
FailureMessage transferMessage(const FailureFacts& f)
{
    using S = FailureStage;
    const QString scheme = QUrl(f.url).scheme();
    switch (f.result) {
    case resultTlsFailed:
        return {S::Connected, QStringLiteral("Unable to establish SSL connection.\n")};
    case INET_E_SECURITY_PROBLEM:
        // A pinned key that differs, or authorities that cannot be read.
        if (f.pinnedKey)
            return {S::Connected, QStringLiteral("The public key does not match pinned public "
                                                 "key!\n")};
        return {S::Connected, certificateLines(f, ERROR_INTERNET_INVALID_CA)};
    case resultMalformedResponse:
        return {S::Awaiting,
                QStringLiteral("-1\n") +
                    errorStatusLine(f.time, -1, QStringLiteral("Malformed status line")) +
                    QLatin1Char('\n')};
    case resultHeaderTooLarge:
        return {S::Awaiting,
                QStringLiteral("Read error (Response header too large) in headers.\n")};
    case INET_E_DOWNLOAD_FAILURE:
        return {S::Awaiting, QStringLiteral("No data received.\n")};
    case INET_E_CONNECTION_TIMEOUT:
        return {S::Reported, QStringLiteral("Read error (Connection timed out) in headers.\n")};
    case E_OUTOFMEMORY:
        return {S::Reported, QStringLiteral("korvalink-get: memory exhausted\n")};
    case resultServerRefused:
        return {S::Reported, QStringLiteral("The server refused a command the transfer needs.\n")};
    case resultFolderRefused:
        return {S::Reported,
                QStringLiteral("No such directory ") + quotedName(folderOf(f.url)) + ".\n"};
    case resultRestRefused:
        return {S::Reported, QStringLiteral("REST failed: the server cannot start the file where "
                                            "it was asked.\n")};
    case INET_E_AUTHENTICATION_REQUIRED:
        return {S::Reported, QStringLiteral("Login incorrect.\n")};
    case INET_E_OBJECT_NOT_FOUND:
        return {S::Reported, QStringLiteral("No such file ") +
                                 quotedName(QUrl(f.url).fileName(QUrl::FullyDecoded)) + ".\n"};
    case INET_E_REDIRECT_FAILED:
        if (f.location.isEmpty())
            return {S::Reported, QStringLiteral("ERROR: Redirection without location.\n")};
        // A Location to a scheme not fetched: wget shows it followed first.
        return {S::Reported, (f.verbose ? QStringLiteral("Location: ") + shownAddress(f.location) +
                                              QStringLiteral(" [following]\n")
                                        : QString()) +
                                 shownAddress(f.location) +
                                 QStringLiteral(": Unsupported scheme ") +
                                 quotedName(QUrl(f.location).scheme()) + QStringLiteral(".\n")};
    case INET_E_UNKNOWN_PROTOCOL:
        return {S::Reported,
                QStringLiteral("Unsupported scheme ") + quotedName(scheme) + QStringLiteral(".\n")};
    case INET_E_INVALID_URL:
    case MK_E_SYNTAX: // an address the transfer could not even start with
        return {S::Reported, shownAddress(f.url) + QStringLiteral(": Invalid URL.\n")};
    case E_ABORT:
        return {S::Reported, QStringLiteral("Interrupted.\n")};
    default:
        break;
    }
    if (static_cast<DWORD>(f.result) == ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR)
        return {S::Reported, QStringLiteral("Redirection from HTTPS to HTTP refused.\n")};
    if (f.result == E_INVALIDARG && !f.crlFile.isEmpty())
        return {S::Reported, QStringLiteral("ERROR: Failed to load CRL file '") + f.crlFile +
                                 QStringLiteral("'.\nDisabling SSL due to encountered errors.\n")};
    return {S::Reported, englishResultText(f.result) + QStringLiteral(".\n")};
}

} // namespace

FailureMessage failureMessage(const FailureFacts& f)
{
    if (const int err = fileErrno(f.result))
        return {FailureStage::Reported, cannotWrite(f, err)};
    if (const int err = readErrno(f.result))
        return {FailureStage::Reported, QStringLiteral("BODY data file ") + quotedName(f.bodyFile) +
                                            QStringLiteral(" missing: ") + errnoText(err) + '\n'};
    if (isCertificateProblem(f.result))
        return {FailureStage::Connected, certificateLines(f, static_cast<DWORD>(f.result))};
    FailureMessage message = transferMessage(f);
    // Only HTTP sends a request and awaits its answer; once an answer is
    // reported, so is the connection.
    const bool http = QUrl(f.url).scheme().startsWith(QStringLiteral("http"));
    if (f.answered || (!http && message.stage == FailureStage::Awaiting))
        message.stage = FailureStage::Reported;
    return message;
}

QString errnoText(int err)
{
    const char* text = strerrordesc_np(err);
    return text ? QString::fromUtf8(text) : QStringLiteral("Unknown error %1").arg(err);
}

QString englishResultText(HRESULT result)
{
    QString text = systemMessageText(result, MessageLanguage::English);
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text.isEmpty())
        return QStringLiteral("Unknown error 0x") +
               QString::number(static_cast<quint32>(result), 16).toUpper().rightJustified(8, u'0');
    return text;
}

} // namespace korva::cli
