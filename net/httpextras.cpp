#include "httpextras.h"

#include "bodyinflater.h"
#include "parsedurl.h"

namespace korva::platform
{

void applyHttpExtras(CURL* easy, const QByteArray& url, const HttpExtras& e)
{
    const net::ParsedUrl address = net::ParsedUrl::of(url);
    if (address.scheme != "http" && address.scheme != "https")
        return;
    // Under the host libcurl keeps the cookies under.
    if (e.cookieJar)
        e.cookieJar->noteRequest(address.hostName(), address.port);
    if (!e.referer.isEmpty())
        curl_easy_setopt(easy, CURLOPT_REFERER, e.referer.constData());
    if (!e.acceptEncoding.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, e.acceptEncoding.constData());
        // Decoded bodies are inflated by the binding as its reader takes them:
        // libcurl hands over the encoded bytes.
        curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    }
    if (CURLSH* jar = e.cookies && e.cookieJar ? e.cookieJar->share() : nullptr) {
        curl_easy_setopt(easy, CURLOPT_SHARE, jar);
        // An empty name turns the cookie engine on without reading a file.
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    }
}

bool decodedBody(const HttpExtras& extras, const QByteArray& contentEncoding)
{
    return extras.decodeBodies && bodyCoding(contentEncoding) != BodyCoding::Identity;
}

} // namespace korva::platform
