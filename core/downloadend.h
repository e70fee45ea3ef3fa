// How one try of a download ended, in the terms of the layers below the
// design's: the job's own end and, when that says the request's end stands,
// how the last request ended. korvalink-get and the crawler make their
// messages, retries and exit statuses from it; nothing here is a result code.
#pragma once

#include "jobend.h"
#include "netresult.h"

namespace korva::core
{

// Why a try could not start: it ended before any request went out.
enum class StartFailure : quint8 {
    None,
    Unparsable,     // code: libcurl's CURLUcode for the address
    BodyUnreadable, // code: the errno value of reading the request's body file
    NoHandle,       // libcurl had no handle, or its driver refused it
};

struct DownloadEnd {
    // Set when the try never sent a request; job and net then say nothing.
    StartFailure startFailure = StartFailure::None;
    int startCode = 0;
    // The job's end: Stored, NothingToDo and the NoBody state are success;
    // Transport means net's end stands.
    JobEnd job;
    // How the last request ended (Done when it ended as it should).
    net::NetResult net;
    // The status of the response judged (not a redirect's, nor a challenge's
    // that was answered); 0 when none came (FTP, no answer, a redirect that
    // ended the try).
    int httpStatus = 0;
    // The response carried no body to store (204, 205, HEAD): no file.
    bool noBody = false;
    // The try was ended by JobDriver::stop() before its own end.
    bool stopped = false;
    // A redirect from https to plain http was refused (the certificate checks
    // were not skipped); net says RedirectFailed.
    bool plainHttpRefused = false;

    bool ok() const
    {
        if (startFailure != StartFailure::None || stopped || plainHttpRefused)
            return false;
        switch (job.outcome) {
        case JobOutcome::Stored:
        case JobOutcome::NothingToDo:
            return true;
        case JobOutcome::Transport:
            return net.ok();
        default:
            return false;
        }
    }
};

} // namespace korva::core
