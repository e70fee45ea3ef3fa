// How a download ended, as its job says it: an outcome and the number that
// goes with it (an errno value, an HTTP status). The window's component turns
// it into its result codes in one table (engine/jobresult.h).
#pragma once

#include <QtGlobal>

namespace korva::core
{

enum class JobOutcome : quint8 {
    Stored,       // every byte of the response is stored (or there is no file)
    NothingToDo,  // the file already held the resource: untouched, success
    Transport,    // the request's own end stands (its success or its failure)
    TimedOut,     // the download's time-out passed before its end
    HttpStatus,   // code: the status of an error answer (its body may be kept)
    FileFailed,   // code: the errno value of a failed open or write
    FileVanished, // the file left the path it was opened by
    Incomplete,   // fewer bytes than the resource has, or no second request left
    Unplanned,    // the data of a planned request cannot go where the plan said
    OutOfMemory,  // no block for the data
};

struct JobEnd {
    JobOutcome outcome = JobOutcome::Stored;
    int code = 0;

    friend bool operator==(const JobEnd&, const JobEnd&) = default;
};

} // namespace korva::core
