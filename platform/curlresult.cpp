#include "curlresult.h"

#include <cstring>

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

// Verification results of the TLS library (X.509 error numbers).
constexpr long certNotYetValid = 9;
constexpr long certHasExpired = 10;
constexpr long selfSignedLeaf = 18;
constexpr long selfSignedInChain = 19;
constexpr long unknownLocalIssuer = 20;
constexpr long unverifiableLeaf = 21;
constexpr long certRevoked = 23;
constexpr long hostnameMismatch = 62;
constexpr long ipAddressMismatch = 64;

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
    }
    return INET_E_DOWNLOAD_FAILURE;
}

bool isCertificateFailure(CURLcode code)
{
    return code == CURLE_PEER_FAILED_VERIFICATION;
}

DWORD certificateProblem(long verifyResult, const char* errorText)
{
    if (errorText && (std::strstr(errorText, "host name") || std::strstr(errorText, "hostname")))
        return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    switch (verifyResult) {
    case 0: // the chain verified, so the name check failed
    case hostnameMismatch:
    case ipAddressMismatch:
        return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    case certNotYetValid:
    case certHasExpired:
        return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    case certRevoked:
        return ERROR_INTERNET_SEC_CERT_REVOKED;
    case selfSignedLeaf:
    case selfSignedInChain:
    case unknownLocalIssuer:
    case unverifiableLeaf:
        return ERROR_INTERNET_INVALID_CA;
    default:
        return ERROR_INTERNET_SEC_CERT_ERRORS;
    }
}

} // namespace korva::platform
