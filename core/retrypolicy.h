// When a download tries an address again, and how long it waits first:
// wget's rules, as pure decisions so that a table tests them.
#pragma once

#include <QList>

namespace korva::core
{

struct RetrySettings {
    int tries = 20;                      // -t: tries per address; 0: no limit
    bool retryConnectionRefused = false; // --retry-connrefused
    QList<int> retryStatuses = {504};    // answers taken as passing (--retry-on-http-error adds)
    double waitRetry = 10;               // --waitretry: the longest wait between tries, seconds
    double wait = 0;                     // -w: seconds between retrievals
    bool randomWait = false;             // --random-wait: 0.5 to 1.5 times the wait
};

// What made a try fail, as far as another try might mend it.
enum class TryFailure {
    None,            // the try did not fail
    BrokenOff,       // the connection broke, or the transfer failed on its way
    TimedOut,        // connecting or receiving took longer than allowed
    UndecodableBody, // the body did not decode (it may have been spoilt on its way)
    Refused,         // the connection could not be made
    HostUnknown,     // the host's name did not resolve
    Certificate,     // the server's certificate failed its checks
    HttpStatus,      // the server answered with a failure status (TryOutcome::httpStatus)
    Other,           // anything else: the file, the address, a stop...
};

// How one try of an address ended.
struct TryOutcome {
    TryFailure failure = TryFailure::None;
    int errnoCode = 0;         // the system error behind the failure, where known; 0 otherwise
    int curlCode = 0;          // libcurl's code behind the failure, where known; 0 otherwise
    int httpStatus = 0;        // the answer's status; 0 when none came
    bool answered = false;     // the server began to answer
    bool sentBody = false;     // the request carried a body (POST, PUT...)
    bool unrepeatable = false; // bytes went where they cannot be taken back (standard output)
};

// What follows a try that ended.
enum class TryVerdict {
    Retry,  // another try of the address follows
    GiveUp, // the failure is one another try may mend, but the tries are used up
    Final,  // the address is done: it succeeded, or its failure is not one a try mends
};

// Whether the failure is one that another try may mend: a broken or timed-out
// connection, a refused one with --retry-connrefused, or an answer whose
// status is in the list. A request with a body is not sent again once the
// server has begun to answer, nor one whose bytes cannot be taken back.
bool isPassingFailure(const TryOutcome& outcome, const RetrySettings& settings);

// Whether another try follows try number tryNumber (1 for the first).
bool shouldRetry(const TryOutcome& outcome, int tryNumber, const RetrySettings& settings);

// The two above in one: Retry when shouldRetry, GiveUp for a passing failure
// without tries left, Final otherwise.
TryVerdict verdictFor(const TryOutcome& outcome, int tryNumber, const RetrySettings& settings);

// Seconds to wait before try number tryNumber of an address: none before the
// run's first retrieval; before a later try min(tryNumber - 1, --waitretry)
// when --waitretry is set; else the -w wait, scaled by random (0 to 1) to
// 0.5 to 1.5 times with --random-wait.
double waitBefore(int tryNumber, bool firstRetrieval, const RetrySettings& settings, double random);

} // namespace korva::core
