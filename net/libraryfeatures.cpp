/*
 * Fills a feature record from the libcurl loaded at run time, which may differ from the one
 * compiled against. Flags and fields of its version data answer what they can; Digest has no flag
 * there, so a throwaway handle is asked to accept it. Without version data every feature stays
 * off.
 */
#include "libraryfeatures.h"

#include <cstring>
#include <curl/curl.h>
#include <sys/types.h>

namespace korva::platform
{

namespace
{

bool hasProtocol(const curl_version_info_data& info, const char* name)
{
    for (const char* const* protocol = info.protocols; protocol && *protocol; ++protocol)
        if (std::strcmp(*protocol, name) == 0)
            return true;
    return false;
}

// libcurl takes a set of schemes only when one of them is built in.
bool acceptsAuthentication(unsigned long scheme)
{
    CURL* easy = curl_easy_init();
    if (!easy)
        return false;
    const bool accepted = curl_easy_setopt(easy, CURLOPT_HTTPAUTH, scheme) == CURLE_OK;
    curl_easy_cleanup(easy);
    return accepted;
}

// "OpenSSL/3.0.11" gives "openssl".
QByteArray libraryName(const char* version)
{
    if (!version)
        return {};
    const QByteArray text(version);
    const qsizetype slash = text.indexOf('/');
    return (slash < 0 ? text : text.left(slash)).toLower();
}

} // namespace

LibraryFeatures libraryFeatures()
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    LibraryFeatures f;
    if (!info)
        return f;
    f.asyncResolver = info->ares != nullptr;
    f.digest = acceptsAuthentication(CURLAUTH_DIGEST);
    // TLS support alone is not enough: a build can have it and still leave the https scheme out.
    f.https = (info->features & CURL_VERSION_SSL) && hasProtocol(*info, "https");
    f.ipv6 = info->features & CURL_VERSION_IPV6;
    // Both sides must agree: a 4-byte off_t gives false whatever libcurl can do.
    f.largeFiles = (info->features & CURL_VERSION_LARGEFILE) && sizeof(off_t) >= 8;
    f.ntlm = info->features & CURL_VERSION_NTLM;
    f.publicSuffixes = info->features & CURL_VERSION_PSL;
    if (info->features & CURL_VERSION_SSL)
        f.tlsLibrary = libraryName(info->ssl_version);
    return f;
}

} // namespace korva::platform
