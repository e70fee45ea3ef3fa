#include "httpextras.h"

#include "bodyinflater.h"
#include "parsedaddress.h"

#include <QUrl>
#include <memory>

namespace korva::platform
{

namespace
{

QHash<QByteArray, int>& ports()
{
    static QHash<QByteArray, int> asked;
    return asked;
}

// The cookie jar every request of the process shares. Everything runs on one
// thread, so the share needs no lock functions. It lives until the process
// ends: a request handle may still hold it while statics are destroyed.
CURLSH* jar()
{
    static CURLSH* const share = [] {
        CURLSH* made = curl_share_init();
        if (made && curl_share_setopt(made, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK) {
            curl_share_cleanup(made);
            made = nullptr;
        }
        return made;
    }();
    return share;
}

struct EasyDeleter {
    void operator()(CURL* easy) const
    {
        curl_easy_cleanup(easy);
    }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// A handle on the jar alone, for reading or filling it between requests.
EasyHandle jarHandle()
{
    CURLSH* share = jar();
    if (!share)
        return {};
    EasyHandle easy(curl_easy_init());
    if (easy && curl_easy_setopt(easy.get(), CURLOPT_SHARE, share) != CURLE_OK)
        easy.reset();
    return easy;
}

} // namespace

void applyHttpExtras(CURL* easy, const QByteArray& url, const HttpExtras& e)
{
    const QUrl address = parsedAddress(url);
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    ports().insert(address.host().toLower().toUtf8(),
                   address.port(scheme == QLatin1String("https") ? 443 : 80));
    if (!e.referer.isEmpty())
        curl_easy_setopt(easy, CURLOPT_REFERER, e.referer.constData());
    if (!e.acceptEncoding.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, e.acceptEncoding.constData());
        // Decoded bodies are inflated by the binding as its reader takes them:
        // libcurl hands over the encoded bytes.
        curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    }
    if (e.cookies && jar()) {
        curl_easy_setopt(easy, CURLOPT_SHARE, jar());
        // An empty name turns the cookie engine on without reading a file.
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    }
}

bool decodedBody(const HttpExtras& extras, const QByteArray& contentEncoding)
{
    return extras.decodeBodies && bodyCoding(contentEncoding) != BodyCoding::Identity;
}

QByteArrayList jarCookies()
{
    QByteArrayList lines;
    const EasyHandle easy = jarHandle();
    curl_slist* list = nullptr;
    if (!easy || curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK)
        return lines;
    for (const curl_slist* item = list; item; item = item->next)
        lines.append(QByteArray(item->data));
    curl_slist_free_all(list);
    return lines;
}

bool addJarCookies(const QByteArrayList& lines)
{
    const EasyHandle easy = jarHandle();
    if (!easy)
        return false;
    for (const QByteArray& line : lines)
        curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.constData());
    return true;
}

QHash<QByteArray, int> requestedPorts()
{
    return ports();
}

} // namespace korva::platform
