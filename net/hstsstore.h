// The HSTS policies of one run of a program: read from a database file in wget's
// format, handed to each libcurl request through its HSTS callbacks, taken back
// when the request's handle is cleaned up, and written to the file once at the
// end when a request changed them.
//
// libcurl keeps a policy by host name alone; the file keeps a port beside it (0
// for the default port). A request is given the policies of its own port: an
// http address on port 80 and an https one on 443 share the entries with port
// 0, any other port its own entries, and what the request learns is kept under
// that port.
#pragma once

#include "hstsfile.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <curl/curl.h>
#include <memory>
#include <optional>

namespace korva::platform
{

// The port a request to url takes its policies under: 0 for http on 80 and
// https on 443, the port itself otherwise; none for any other scheme.
std::optional<int> hstsEntryPort(const QByteArray& url);

class HstsStore
{
public:
    // The process's store: the one settings hold unless a program gives its
    // run one of its own. It lives until the process ends.
    static std::shared_ptr<HstsStore> process();
    // The process's store itself.
    static HstsStore& instance();

    // Reads the file at path into the store; a file that does not exist gives
    // no entries. Forgets what was there before.
    void load(const QString& path);
    // When requests changed the store since load(): reads the file again for
    // entries another program added meanwhile, then replaces it with the
    // store's entries (through a temporary file renamed over it). A store that
    // ends empty creates no file. False when the file could not be written.
    bool save(const QString& path);

    QList<HstsEntry> entries() const
    {
        return entries_;
    }
    bool changed() const
    {
        return changed_;
    }

    // Has libcurl upgrade easy's plain-HTTP request to HTTPS when its host has
    // a policy, and report the policies its answers set. url is the request's
    // address; only http and https requests take part.
    void attach(CURL* easy, const QByteArray& url);

private:
    // What one easy handle was given and has given back.
    struct Handle {
        int port = 0;              // the port its entries are kept under
        QList<HstsEntry> given;    // the entries handed to libcurl
        qsizetype next = 0;        // the next entry to hand over
        QList<HstsEntry> reported; // what libcurl hands back at the cleanup
    };

    static CURLSTScode readEntry(CURL* easy, curl_hstsentry* entry, void* store);
    static CURLSTScode writeEntry(CURL* easy, curl_hstsentry* entry, curl_index* index,
                                  void* store);
    // Takes a handle's report into the store: entries it changed or added,
    // and entries it was given that are gone (a max-age of 0 ended them).
    void takeReport(const Handle& handle);
    qsizetype indexOf(const QByteArray& host, int port) const;

    QList<HstsEntry> entries_; // in the order they came
    QHash<CURL*, Handle> handles_;
    QSet<QString> removed_; // "host:port" of entries requests ended
    qint64 loadedModified_ = -1;
    bool changed_ = false;
};

} // namespace korva::platform
