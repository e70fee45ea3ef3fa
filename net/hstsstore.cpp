#include "hstsstore.h"

#include "parsedurl.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <optional>

namespace korva::platform
{

namespace
{

// Handed to libcurl first on every handle and never expiring, so that libcurl
// always has an entry to report at the cleanup: without it a handle whose
// answer ended its only policy would report nothing, and the end would go
// unseen. Names under .invalid never resolve.
constexpr char marker[] = "hsts-marker.invalid";

// libcurl's expiry stamps: "YYYYMMDD HH:MM:SS" in UTC, or "unlimited".
constexpr char stampFormat[] = "yyyyMMdd HH:mm:ss";

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

QByteArray stampOf(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(stampFormat).toLatin1();
}

// Empty for "unlimited": an entry handed over without an expiry.
std::optional<qint64> secondsOf(const char* stamp)
{
    // Read as UTC from the start: a local-time parse would look the time zone
    // up for every request.
    const QString text = QString::fromLatin1(stamp);
    if (text.size() != 17 || text[8] != QLatin1Char(' '))
        return std::nullopt;
    const auto field = [&text](qsizetype at, qsizetype length) {
        int value = 0;
        for (QChar c : QStringView(text).mid(at, length)) {
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c.unicode() - u'0');
        }
        return value;
    };
    if (text[11] != QLatin1Char(':') || text[14] != QLatin1Char(':'))
        return std::nullopt;
    const QDate date(field(0, 4), field(4, 2), field(6, 2));
    const QTime time(field(9, 2), field(12, 2), field(15, 2));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
}

QString keyOf(const QByteArray& host, int port)
{
    return QString::fromLatin1(host) + ':' + QString::number(port);
}

qint64 modifiedTime(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
}

} // namespace

std::optional<int> hstsEntryPort(const QByteArray& url)
{
    const net::ParsedUrl parsed = net::ParsedUrl::of(url);
    if (parsed.scheme == "http")
        return parsed.port == 80 ? 0 : parsed.port;
    if (parsed.scheme == "https")
        return parsed.port == 443 ? 0 : parsed.port;
    return std::nullopt;
}

std::shared_ptr<HstsStore> HstsStore::process()
{
    static const auto* const store = new std::shared_ptr<HstsStore>(std::make_shared<HstsStore>());
    return *store;
}

HstsStore& HstsStore::instance()
{
    return *process();
}

void HstsStore::load(const QString& path)
{
    entries_.clear();
    removed_.clear();
    changed_ = false;
    loadedModified_ = modifiedTime(path);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    for (const HstsEntry& entry : parseHstsFile(file.readAll())) {
        // A host listed twice keeps its last line.
        const qsizetype at = indexOf(entry.host, entry.port);
        if (at >= 0)
            entries_[at] = entry;
        else
            entries_.append(entry);
    }
}

bool HstsStore::save(const QString& path)
{
    if (!changed_)
        return true;
    // Another program may have written the file since it was read: its new
    // entries stay, unless a request of ours ended them.
    const qint64 modified = modifiedTime(path);
    if (modified >= 0 && modified != loadedModified_) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            for (const HstsEntry& entry : parseHstsFile(file.readAll()))
                if (indexOf(entry.host, entry.port) < 0 &&
                    !removed_.contains(keyOf(entry.host, entry.port)))
                    entries_.append(entry);
    }
    if (entries_.isEmpty() && modified < 0)
        return true;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(formatHstsFile(entries_)) < 0 || !out.commit())
        return false;
    changed_ = false;
    loadedModified_ = modifiedTime(path);
    return true;
}

void HstsStore::attach(CURL* easy, const QByteArray& url)
{
    const std::optional<int> port = hstsEntryPort(url);
    if (!port)
        return;
    // A handle at the address of one that was cleaned up without reporting
    // starts afresh.
    handles_[easy] = Handle{*port, {}, 0, {}};
    curl_easy_setopt(easy, CURLOPT_HSTS_CTRL, static_cast<long>(CURLHSTS_ENABLE));
    curl_easy_setopt(easy, CURLOPT_HSTSREADFUNCTION, &HstsStore::readEntry);
    curl_easy_setopt(easy, CURLOPT_HSTSREADDATA, this);
    curl_easy_setopt(easy, CURLOPT_HSTSWRITEFUNCTION, &HstsStore::writeEntry);
    curl_easy_setopt(easy, CURLOPT_HSTSWRITEDATA, this);
}

CURLSTScode HstsStore::readEntry(CURL* easy, curl_hstsentry* entry, void* data)
{
    auto* self = static_cast<HstsStore*>(data);
    const auto it = self->handles_.find(easy);
    if (it == self->handles_.end())
        return CURLSTS_DONE;
    Handle& handle = *it;
    if (handle.next == 0) {
        // The entries of this request's port that still hold, taken now.
        handle.given.clear();
        const qint64 time = now();
        for (const HstsEntry& e : self->entries_)
            if (e.port == handle.port && e.expiry() > time)
                handle.given.append(e);
    }
    const qsizetype index = handle.next++;
    if (index > handle.given.size()) {
        handle.next = 0;
        return CURLSTS_DONE;
    }
    const bool isMarker = index == 0;
    const QByteArrayView name =
        isMarker ? QByteArrayView(marker) : QByteArrayView(handle.given[index - 1].host);
    if (size_t(name.size()) >= entry->namelen)
        return CURLSTS_FAIL;
    std::memcpy(entry->name, name.constData(), size_t(name.size()) + 1);
    entry->includeSubDomains = !isMarker && handle.given[index - 1].includeSubdomains;
    QByteArray stamp = isMarker ? QByteArray() : stampOf(handle.given[index - 1].expiry());
    // An expiry beyond what the stamp can hold (after the year 9999) is
    // handed over as none at all.
    if (size_t(stamp.size()) >= sizeof(entry->expire))
        stamp.clear();
    std::memcpy(entry->expire, stamp.constData(), size_t(stamp.size()) + 1);
    return CURLSTS_OK;
}

CURLSTScode HstsStore::writeEntry(CURL* easy, curl_hstsentry* entry, curl_index* index, void* data)
{
    auto* self = static_cast<HstsStore*>(data);
    const auto it = self->handles_.find(easy);
    if (it == self->handles_.end())
        return CURLSTS_DONE;
    const QByteArray host = QByteArray(entry->name).toLower();
    const auto given = std::find_if(it->given.begin(), it->given.end(),
                                    [&](const HstsEntry& e) { return e.host == host; });
    const std::optional<qint64> expiry = secondsOf(entry->expire);
    const qint64 time = now();
    if (expiry && host != marker && !isIpAddress(host))
        it->reported.append({host, it->port, entry->includeSubDomains != 0, time,
                             std::max<qint64>(0, *expiry - time)});
    else if (!expiry && given != it->given.end())
        it->reported.append(*given);
    if (index->index + 1 < index->total)
        return CURLSTS_OK;
    const Handle handle = *it;
    self->handles_.erase(it);
    self->takeReport(handle);
    return CURLSTS_DONE;
}

void HstsStore::takeReport(const Handle& handle)
{
    for (const HstsEntry& given : handle.given) {
        const auto kept = std::find_if(handle.reported.begin(), handle.reported.end(),
                                       [&](const HstsEntry& e) { return e.host == given.host; });
        const qsizetype at = indexOf(given.host, given.port);
        if (kept == handle.reported.end() && at >= 0 && entries_[at] == given) {
            entries_.removeAt(at);
            removed_.insert(keyOf(given.host, given.port));
            changed_ = true;
        }
    }
    for (const HstsEntry& reported : handle.reported) {
        const auto given =
            std::find_if(handle.given.begin(), handle.given.end(),
                         [&](const HstsEntry& e) { return e.host == reported.host; });
        // An entry the request left as it was given is not news.
        if (given != handle.given.end() && given->expiry() == reported.expiry() &&
            given->includeSubdomains == reported.includeSubdomains)
            continue;
        const qsizetype at = indexOf(reported.host, reported.port);
        if (at >= 0)
            entries_[at] = reported;
        else
            entries_.append(reported);
        removed_.remove(keyOf(reported.host, reported.port));
        changed_ = true;
    }
}

qsizetype HstsStore::indexOf(const QByteArray& host, int port) const
{
    for (qsizetype i = 0; i < entries_.size(); ++i)
        if (entries_[i].host == host && entries_[i].port == port)
            return i;
    return -1;
}

} // namespace korva::platform
