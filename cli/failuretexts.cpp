#include "failuretexts.h"

#include "endkind.h"
#include "hiddensecrets.h"
#include "outsidetext.h"
#include "wgettexts.h"

#include <QUrl>
#include <cerrno>
#include <cstring>

namespace korva::cli
{

namespace
{

// The errno whose words a body file that cannot be read is shown with: the
// failures the read tells apart, each under one name.
int bodyReadErrno(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return ENOENT;
    case EACCES:
    case EPERM:
    case EISDIR:
        return EACCES;
    case ENAMETOOLONG:
        return ENAMETOOLONG;
    case EMFILE:
    case ENFILE:
        return EMFILE;
    default:
        return EIO;
    }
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
QString certificateLines(const FailureFacts& f, net::CertificateProblem problem)
{
    using P = net::CertificateProblem;
    const QString of = QStringLiteral("ERROR: The certificate of ") + quotedName(hostOf(f));
    const QString untrusted = of + QStringLiteral(" is not trusted.\n");
    switch (problem) {
    case P::HostName:
        return QStringLiteral("The certificate's owner does not match hostname ") +
               quotedName(hostOf(f)) + QLatin1Char('\n');
    case P::Date:
        return untrusted + of + QStringLiteral(" has expired.\nThe certificate has expired\n");
    case P::Revoked:
        return untrusted + of + QStringLiteral(" has been revoked.\n");
    case P::Authority:
        return untrusted + of + QStringLiteral(" doesn't have a known issuer.\n");
    case P::Other:
        break;
    }
    return untrusted;
}

// The folder of an FTP address's file: "dir" of "ftp://h/dir/f".
QString folderOf(const QString& url)
{
    const QString path = QUrl(url).path(QUrl::FullyDecoded);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash > 0 ? path.mid(1, slash - 1) : QString();
}

// The line for an end wget has no words of its own for, in the words
// korvalink-get has always given it.
QString plainLine(const FailureFacts& f, EndKind kind)
{
    switch (kind) {
    case EndKind::Success:
        return QStringLiteral("The operation completed successfully.\n");
    case EndKind::HostUnknown:
        return QStringLiteral("The system cannot locate the requested resource.\n");
    case EndKind::Refused:
        return QStringLiteral("Unable to connect to the target server.\n");
    case EndKind::TooManyRedirects:
        return QStringLiteral("The redirect limit was exceeded.\n");
    case EndKind::UndecodableBody:
        return QStringLiteral("The server sent a body that cannot be decoded.\n");
    case EndKind::FileVanished:
        return QStringLiteral("The file was removed or replaced while it was being written.\n");
    case EndKind::CrlUnreadable:
        return QStringLiteral("The parameter is incorrect.\n");
    case EndKind::HttpStatus:
        // An answer's status without a status line to show (FTP's REST past
        // the end of the file): the number it has always been shown under.
        return QStringLiteral("Unknown error 0x") +
               QString::number(0x80190000u + quint32(endStatus(f.end) & 0xFFFF), 16).toUpper() +
               QStringLiteral(".\n");
    default:
        return QStringLiteral("Unknown error.\n");
    }
}

// The lines for the failures of a connection, a request or an answer.
FailureMessage transferMessage(const FailureFacts& f, EndKind kind)
{
    using S = FailureStage;
    const QString scheme = QUrl(f.url).scheme();
    switch (kind) {
    case EndKind::TlsFailed:
        return {S::Connected, QStringLiteral("Unable to establish SSL connection.\n")};
    case EndKind::KeyOrAuthorities:
        // A pinned key that differs, or authorities that cannot be read.
        if (f.pinnedKey)
            return {S::Connected, QStringLiteral("The public key does not match pinned public "
                                                 "key!\n")};
        return {S::Connected, certificateLines(f, net::CertificateProblem::Authority)};
    case EndKind::MalformedResponse:
        return {S::Awaiting,
                QStringLiteral("-1\n") +
                    errorStatusLine(f.time, -1, QStringLiteral("Malformed status line")) +
                    QLatin1Char('\n')};
    case EndKind::HeaderTooLarge:
        return {S::Awaiting,
                QStringLiteral("Read error (Response header too large) in headers.\n")};
    case EndKind::BrokenOff:
        return {S::Awaiting, QStringLiteral("No data received.\n")};
    case EndKind::TimedOut:
        return {S::Reported, QStringLiteral("Read error (Connection timed out) in headers.\n")};
    case EndKind::OutOfMemory:
        return {S::Reported, QStringLiteral("korvalink-get: memory exhausted\n")};
    case EndKind::ServerRefused:
        return {S::Reported, QStringLiteral("The server refused a command the transfer needs.\n")};
    case EndKind::FolderRefused:
        return {S::Reported,
                QStringLiteral("No such directory ") + quotedName(folderOf(f.url)) + ".\n"};
    case EndKind::RestRefused:
        return {S::Reported, QStringLiteral("REST failed: the server cannot start the file where "
                                            "it was asked.\n")};
    case EndKind::LoginDenied:
        return {S::Reported, QStringLiteral("Login incorrect.\n")};
    case EndKind::NotFound:
        return {S::Reported, QStringLiteral("No such file ") +
                                 quotedName(QUrl(f.url).fileName(QUrl::FullyDecoded)) + ".\n"};
    case EndKind::RedirectFailed:
        if (f.location.isEmpty())
            return {S::Reported, QStringLiteral("ERROR: Redirection without location.\n")};
        // A Location to a scheme not fetched: wget shows it followed first.
        return {S::Reported, (f.verbose ? QStringLiteral("Location: ") + shownAddress(f.location) +
                                              QStringLiteral(" [following]\n")
                                        : QString()) +
                                 shownAddress(f.location) +
                                 QStringLiteral(": Unsupported scheme ") +
                                 quotedName(QUrl(f.location).scheme()) + QStringLiteral(".\n")};
    case EndKind::PlainHttpRefused:
        return {S::Reported, QStringLiteral("Redirection from HTTPS to HTTP refused.\n")};
    case EndKind::UnknownScheme:
        return {S::Reported,
                QStringLiteral("Unsupported scheme ") + quotedName(scheme) + QStringLiteral(".\n")};
    case EndKind::InvalidUrl:
    case EndKind::Unparsable: // an address the transfer could not even start with
        return {S::Reported, shownAddress(f.url) + QStringLiteral(": Invalid URL.\n")};
    case EndKind::Stopped:
        return {S::Reported, QStringLiteral("Interrupted.\n")};
    case EndKind::CrlUnreadable:
        if (!f.crlFile.isEmpty())
            return {S::Reported,
                    QStringLiteral("ERROR: Failed to load CRL file '") + f.crlFile +
                        QStringLiteral("'.\nDisabling SSL due to encountered errors.\n")};
        break;
    default:
        break;
    }
    return {S::Reported, plainLine(f, kind)};
}

} // namespace

FailureMessage failureMessage(const FailureFacts& f)
{
    const EndKind kind = endKind(f.end, isPlainHttpRedirect(f.url, f.location));
    if (kind == EndKind::FileFailed)
        return {FailureStage::Reported, cannotWrite(f, endErrno(f.end))};
    if (kind == EndKind::BodyUnreadable)
        return {FailureStage::Reported, QStringLiteral("BODY data file ") + quotedName(f.bodyFile) +
                                            QStringLiteral(" missing: ") +
                                            errnoText(bodyReadErrno(endErrno(f.end))) + '\n'};
    // The certificate's lines follow the connection whatever was reported.
    if (kind == EndKind::Certificate)
        return {FailureStage::Connected, certificateLines(f, f.end.net.certificate)};
    FailureMessage message = transferMessage(f, kind);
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

} // namespace korva::cli
