// Where one download stands. A DownloadJob changes it in its enter() alone,
// traced there (QT_LOGGING_RULES="korva.job.debug=true").
#pragma once

#include <QtGlobal>

namespace korva::core
{

enum class JobState : quint8 {
    // Made, or about to ask again after a second request was decided: no
    // request of this round is planned yet.
    Idle,
    // The request is planned: the file at the name was looked at and the part
    // of the resource to ask for is decided.
    Planned,
    // A response's body is being stored: to the file opened for it, to
    // memory, or nowhere.
    Receiving,
    // The file is fetched over several connections; each stores its own
    // range.
    Splitting,
    // The whole resource is to be asked for again once this request has
    // stopped (the file's bytes did not repeat, or the server cannot start
    // where the file ends).
    Restarting,
    // The file already holds the resource: it is left untouched and the
    // download succeeds.
    NothingToDo,
    // The response carries no body to store (204, 205, HEAD): no file.
    NoBody,
    // The output failed (an open, a write, the map of a split file, a block
    // for the data): that failure is the download's end, whatever the
    // request ends with after it.
    Failed,
};

// The state's name, for traces.
const char* jobStateName(JobState state);

} // namespace korva::core
