// When korvalink-get tries an address again, and how long it waits first:
// wget's rules, as pure decisions so that a table tests them.
#pragma once

#include "com.h"

#include <QList>
#include <optional>

namespace korva::cli
{

struct RetrySettings {
    int tries = 20;                      // -t: tries per address; 0: no limit
    bool retryConnectionRefused = false; // --retry-connrefused
    QList<int> retryStatuses = {504};    // answers taken as passing (--retry-on-http-error adds)
    double waitRetry = 10;               // --waitretry: the longest wait between tries, seconds
    double wait = 0;                     // -w: seconds between retrievals
    bool randomWait = false;             // --random-wait: 0.5 to 1.5 times the wait
};

// How one try of an address ended.
struct TryOutcome {
    HRESULT result = S_OK;     // the transfer's result
    int httpStatus = 0;        // the answer's status; 0 when none came
    bool answered = false;     // the server began to answer
    bool sentBody = false;     // the request carried a body (POST, PUT...)
    bool unrepeatable = false; // bytes went where they cannot be taken back (standard output)
};

// Whether the failure is one that another try may mend: a broken or timed-out
// connection, a refused one with --retry-connrefused, or an answer whose
// status is in the list. A request with a body is not sent again once the
// server has begun to answer, nor one whose bytes cannot be taken back.
bool isPassingFailure(const TryOutcome& outcome, const RetrySettings& settings);

// Whether another try follows try number tryNumber (1 for the first).
bool shouldRetry(const TryOutcome& outcome, int tryNumber, const RetrySettings& settings);

// Seconds to wait before try number tryNumber of an address: none before the
// run's first retrieval; before a later try min(tryNumber - 1, --waitretry)
// when --waitretry is set; else the -w wait, scaled by random (0 to 1) to
// 0.5 to 1.5 times with --random-wait.
double waitBefore(int tryNumber, bool firstRetrieval, const RetrySettings& settings, double random);

} // namespace korva::cli
