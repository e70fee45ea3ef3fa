/*
 * Reads and fills a libcurl cookie share through short-lived easy handles. cookies() and add()
 * each attach a new handle to the share, which is made on first use, and clean the handle up on
 * return. The cookies stay behind in the share.
 */
#include "cookiejar.h"

namespace korva::platform
{

namespace
{

struct EasyDeleter {
    void operator()(CURL* easy) const
    {
        curl_easy_cleanup(easy);
    }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// A handle on the jar alone, for reading or filling it between requests.
EasyHandle jarHandle(CookieJar& jar)
{
    CURLSH* share = jar.share();
    if (!share)
        return {};
    EasyHandle easy(curl_easy_init());
    if (easy && curl_easy_setopt(easy.get(), CURLOPT_SHARE, share) != CURLE_OK)
        easy.reset();
    return easy;
}

} // namespace

std::shared_ptr<CookieJar> CookieJar::process()
{
    // The pointer is itself on the heap and not deleted, so its reference keeps the jar's
    // destructor from running at exit.
    static const auto* const jar = new std::shared_ptr<CookieJar>(std::make_shared<CookieJar>());
    return *jar;
}

CookieJar::~CookieJar()
{
    if (share_)
        curl_share_cleanup(share_);
}

CURLSH* CookieJar::share()
{
    if (made_)
        return share_;
    // Set before the attempt, so a failure is remembered: later calls answer null without trying
    // again.
    made_ = true;
    share_ = curl_share_init();
    if (share_ && curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK) {
        curl_share_cleanup(share_);
        share_ = nullptr;
    }
    return share_;
}

QByteArrayList CookieJar::cookies()
{
    QByteArrayList lines;
    const EasyHandle easy = jarHandle(*this);
    curl_slist* list = nullptr;
    if (!easy || curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK)
        return lines;
    for (const curl_slist* item = list; item; item = item->next)
        lines.append(QByteArray(item->data));
    // The list belongs to the caller, and its lines have been copied by now.
    curl_slist_free_all(list);
    return lines;
}

bool CookieJar::add(const QByteArrayList& lines)
{
    const EasyHandle easy = jarHandle(*this);
    if (!easy)
        return false;
    for (const QByteArray& line : lines)
        curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.constData());
    return true;
}

} // namespace korva::platform
