// What korvalink-get says when a try fails for a reason other than the
// server's status: wget's English line for each failure it knows (a file that
// cannot be written, a certificate or TLS failure, an answer that never came
// or does not parse), and a line in its style for the failures wget has no
// line for. System texts stay English whatever the locale. Pure functions.
#pragma once

#include "downloadend.h"

#include <QDateTime>
#include <QString>

namespace korva::cli
{

// What the messages know of a failed try.
struct FailureFacts {
    core::DownloadEnd end;  // how the try ended
    bool verbose = true;    // the whole report, not -nv's
    bool saving = false;    // the body had begun
    bool answered = false;  // the server's answer is reported already
    QString path;           // the output file as the messages name it
    QString lengthLine;     // "Length: ..." of the answer whose file did not open
    QString url;            // the address last asked (after redirects)
    QString location;       // the last answer's Location
    QString bodyFile;       // --post-file or --body-file
    QString crlFile;        // --crl-file
    bool pinnedKey = false; // --pinnedpubkey
    QDateTime time;         // now, for the lines that carry the time
};

// How far the try had come, which the verbose report shows before the lines.
enum class FailureStage {
    Reported,  // what happened so far is reported already
    Connected, // "Connecting to HOST:PORT... connected."
    Awaiting,  // that, and "HTTP request sent, awaiting response... "
};

struct FailureMessage {
    FailureStage stage = FailureStage::Reported;
    QString lines; // each ends in "\n"
};

FailureMessage failureMessage(const FailureFacts& facts);

// The C library's text for errno err, in English whatever the locale:
// "No space left on device"; "Unknown error 60000" for a number it does not
// know.
QString errnoText(int err);

} // namespace korva::cli
