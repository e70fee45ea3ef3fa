// One try of one download for korvalink-get and the crawler: a DownloadJob
// over requests of its own (net::Request), without the design's component.
// It asks as the window's transfer asks (the job plans each request, judges
// each response and stores the body) and tells its listener what a user of
// the command line is shown.
//
// Contract: every listener call is made after libcurl has returned, from the
// driver's own code, never from inside a libcurl call; a listener may destroy
// the JobDriver in any call, which then touches nothing of itself. jobEnded
// comes once for every driver whose start() answered true, never inside
// start().
//
// A job whose Connections is above 1 may fetch its file over several
// connections, each asking as the first did; the listener hears of them as of
// one download (jobProgress with what the file holds, one jobEnded).
#pragma once

#include "downloadend.h"
#include "jobspec.h"
#include "outputreservations.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace korva::core
{

class JobDriver;

class JobDriverListener
{
public:
    // The request goes out on its connection (each time one is sent).
    virtual void jobConnected(JobDriver& driver) = 0;
    // A redirect to address is followed; the head told last was the redirect's.
    virtual void jobRedirected(JobDriver& driver, const QString& address) = 0;
    // A response's head came (its status line and header lines, each ending
    // in CR LF; a redirect's too, followed or not), with the request head as
    // it was sent.
    virtual void jobHead(JobDriver& driver, const QString& head, const QString& requestHead) = 0;
    // The final response (status) of an HTTP request is about to be judged
    // (FTP has none). False: the try ends here as a success without a file
    // (none is opened, the body is not read).
    virtual bool jobResponse(JobDriver& driver, int status) = 0;
    // The body begins to be stored: fileName(), contentLength(), splitTotal()
    // and rangeBegin() are known.
    virtual void jobSaving(JobDriver& driver) = 0;
    // The file now holds done bytes of the resource (its first rangeBegin()
    // bytes included).
    virtual void jobProgress(JobDriver& driver, quint64 done) = 0;
    // The try is over.
    virtual void jobEnded(JobDriver& driver, const DownloadEnd& end) = 0;

protected:
    ~JobDriverListener() = default;
};

// What a file already at the name gets, when the download does not continue
// it by its own rules.
enum class ExistingFile : quint8 {
    ContinueIfProven, // continue it when it is proven to be ours
    StartOver,        // empty it and fetch the resource anew
    KeepAndRename,    // keep it; the download takes a free name
};

// What one try sends and where its file goes, beside the job's own settings.
struct TrySpec {
    // The folder the file goes to, and a name to use instead of the one the
    // address gives (a file an earlier try began, -O's file).
    QString folder;
    QString fileName;
    ExistingFile existing = ExistingFile::ContinueIfProven;
    // The request: verb ("GET", "POST", "PUT", or any other), the body (or a
    // file to read it from), the header lines, the agent (empty: none), the
    // credentials for the address's own origin.
    QString method = QStringLiteral("GET");
    QByteArray body;
    QString bodyFile;
    QStringList headerLines;
    QString userAgent;
    QString user;
    QString password;
    // A certificate that fails its checks is accepted.
    bool skipCertificateChecks = false;
    // The response head is stored before the body (wget's --save-headers),
    // as the bytes that came.
    bool saveHeads = false;
};

class JobDriver
{
public:
    // reservations: the names taken by the other downloads of the run.
    JobDriver(const JobSpec& jobSpec, const TrySpec& trySpec, OutputReservationsPtr reservations,
              JobDriverListener& listener);
    ~JobDriver();
    JobDriver(const JobDriver&) = delete;
    JobDriver& operator=(const JobDriver&) = delete;

    // Sends the first request; false (end() then says why) when none could go.
    bool start();
    // Ends the try: jobEnded follows (not inside this call; its end says
    // stopped) with what was stored so far kept for a later --continue.
    void stop();

    const JobSpec& jobSpec() const;
    const TrySpec& trySpec() const;
    // The end, once told (or when start() answered false).
    const DownloadEnd& end() const;
    // The address the request goes to now (after redirects).
    QString currentUrl() const;
    // The path of the file written, folder and name; empty before one.
    QString filePath() const;
    // The name of that file within its folder.
    QString fileName() const;
    // The first byte asked for: the bytes the file held before this try.
    quint64 rangeBegin() const;
    // Body bytes received in this try (the saved head not counted).
    quint64 bytesRead() const;
    // The status of the response judged; 0 before one and for FTP.
    int responseCode() const;
    // The last response's Content-Length, when it had one.
    std::optional<quint64> contentLength() const;
    // A header of the last response; empty when absent.
    QString header(const QString& name) const;
    // The length of the whole file when it is fetched in parts; 0 otherwise.
    quint64 splitTotal() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace korva::core
