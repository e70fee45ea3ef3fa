#include "curlresult.h"

namespace korva::platform
{

namespace
{

struct CurlMapping {
    CURLcode code;
    HRESULT result;
};

constexpr CurlMapping curlMappings[] = {
    {CURLE_OK, S_OK},
    {CURLE_COULDNT_RESOLVE_HOST, INET_E_RESOURCE_NOT_FOUND},
    {CURLE_COULDNT_RESOLVE_PROXY, INET_E_RESOURCE_NOT_FOUND},
    {CURLE_COULDNT_CONNECT, INET_E_CANNOT_CONNECT},
    {CURLE_OPERATION_TIMEDOUT, INET_E_CONNECTION_TIMEOUT},
    {CURLE_PARTIAL_FILE, INET_E_DOWNLOAD_FAILURE},
    {CURLE_RECV_ERROR, INET_E_DOWNLOAD_FAILURE},
    {CURLE_GOT_NOTHING, INET_E_DOWNLOAD_FAILURE},
    {CURLE_FILE_COULDNT_READ_FILE, INET_E_OBJECT_NOT_FOUND},
    {CURLE_REMOTE_FILE_NOT_FOUND, INET_E_OBJECT_NOT_FOUND},
    {CURLE_FTP_COULDNT_RETR_FILE, INET_E_OBJECT_NOT_FOUND},
    {CURLE_LOGIN_DENIED, INET_E_AUTHENTICATION_REQUIRED},
    {CURLE_UNSUPPORTED_PROTOCOL, INET_E_UNKNOWN_PROTOCOL},
    {CURLE_URL_MALFORMAT, INET_E_INVALID_URL},
    {CURLE_OUT_OF_MEMORY, E_OUTOFMEMORY},
    {CURLE_FTP_WEIRD_PASV_REPLY, resultServerRefused},
    {CURLE_FTP_WEIRD_227_FORMAT, resultServerRefused},
    {CURLE_FTP_CANT_GET_HOST, resultServerRefused},
    {CURLE_FTP_COULDNT_SET_TYPE, resultServerRefused},
    {CURLE_FTP_PORT_FAILED, resultServerRefused},
    {CURLE_FTP_ACCEPT_FAILED, resultServerRefused},
    {CURLE_QUOTE_ERROR, resultServerRefused},
    {CURLE_REMOTE_ACCESS_DENIED, resultFolderRefused},
    // A start (FTP's REST) past the end of the file: what HTTP says with 416.
    {CURLE_BAD_DOWNLOAD_RESUME, hresultFromHttpStatus(416)},
    {CURLE_FTP_COULDNT_USE_REST, resultRestRefused},
    // A server key that is not the pinned one, or trusted authorities that
    // cannot be read, fail the certificate's check; a revocation list that
    // cannot be read is a bad setting.
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, INET_E_SECURITY_PROBLEM},
    {CURLE_SSL_CACERT_BADFILE, INET_E_SECURITY_PROBLEM},
    {CURLE_SSL_CRL_BADFILE, E_INVALIDARG},
    {CURLE_SSL_CONNECT_ERROR, resultTlsFailed},
    {CURLE_SSL_CIPHER, resultTlsFailed},
    {CURLE_SSL_CERTPROBLEM, resultTlsFailed},
};

// Read first while the response head is being read. libcurl 7.88 answers a
// response without an "HTTP/" status line as HTTP/0.9 it refuses (unsupported
// protocol), a status line it cannot parse as unsupported protocol or weird
// reply, and a header line over its own limit (about 100 KB) as out of memory.
constexpr CurlMapping readingHeadMappings[] = {
    {CURLE_UNSUPPORTED_PROTOCOL, resultMalformedResponse},
    {CURLE_WEIRD_SERVER_REPLY, resultMalformedResponse},
    {CURLE_OUT_OF_MEMORY, resultHeaderTooLarge},
};

} // namespace

HRESULT resultFromCurl(CURLcode code, TransferStage stage)
{
    if (stage == TransferStage::ReadingHead)
        for (const CurlMapping& m : readingHeadMappings)
            if (m.code == code)
                return m.result;
    for (const CurlMapping& m : curlMappings)
        if (m.code == code)
            return m.result;
    return INET_E_DOWNLOAD_FAILURE;
}

HRESULT resultFromNet(const net::NetResult& result)
{
    switch (result.outcome) {
    case net::NetOutcome::Done:
        return S_OK;
    case net::NetOutcome::CurlFailure:
        return resultFromCurl(result.code, result.readingHead ? TransferStage::ReadingHead
                                                              : TransferStage::Other);
    case net::NetOutcome::HeaderTooLarge:
        return resultHeaderTooLarge;
    case net::NetOutcome::UndecodableBody:
        return resultUndecodableBody;
    case net::NetOutcome::RedirectFailed:
        return INET_E_REDIRECT_FAILED;
    case net::NetOutcome::TooManyRedirects:
        return resultTooManyRedirects;
    case net::NetOutcome::CertificateRefused:
        return static_cast<HRESULT>(securityProblemCode(result.certificate));
    case net::NetOutcome::NoHandle:
        return E_OUTOFMEMORY;
    }
    return INET_E_DOWNLOAD_FAILURE;
}

DWORD securityProblemCode(net::CertificateProblem problem)
{
    switch (problem) {
    case net::CertificateProblem::HostName:
        return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    case net::CertificateProblem::Date:
        return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    case net::CertificateProblem::Revoked:
        return ERROR_INTERNET_SEC_CERT_REVOKED;
    case net::CertificateProblem::Authority:
        return ERROR_INTERNET_INVALID_CA;
    case net::CertificateProblem::Other:
        break;
    }
    return ERROR_INTERNET_SEC_CERT_ERRORS;
}

} // namespace korva::platform
