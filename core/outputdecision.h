// The output decisions of a transfer, as pure functions: what to ask for
// before the request (planRequest), and what the response does to the file
// (judgeResponse). They read nothing and touch nothing, so one table tests
// every case; TransferOutput carries them out.
//
// The rules they keep: only a response that carries the resource touches a
// file; nothing already in the folder is replaced unless the caller asked for
// it; a file is continued only when it is proven to be a part of the same
// resource.
#pragma once

#include "rangemap.h"
#include "responsefacts.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace korva
{

// What OnResume's Action asks for when an entry exists at the output name.
enum class ResumeAction : quint32 {
    ContinueIfProven = 0, // continue the file when it is proven to be ours
    StartOver = 1,        // empty the file and download it anew
    Refuse = 2,           // refuse the transfer
    KeepAndRename = 3,    // keep the file; download under a free name
};

// What sits at the output name before the request.
struct ExistingEntry {
    enum class Kind {
        None,        // nothing at the name
        RegularFile, // a regular file (never a link to one)
        Other,       // a link, folder, FIFO, device or socket
    };
    Kind kind = Kind::None;
    quint64 size = 0;
    // The file's attributes name this very address.
    bool sameAddress = false;
    // The resource's total length recorded in the attributes.
    std::optional<quint64> storedTotal;
    // The strong validator recorded in the attributes (an ETag in quotes or a
    // Last-Modified date); empty when none.
    QString storedValidator;
    // The file was being fetched in parts: which of them are written. Such a
    // file has its full length from the start, so its size says nothing.
    std::optional<RangeMap> rangeMap;
};

// How the output file is reached once the resource arrives.
enum class OpenMode {
    None,     // no file (a stream transfer, or refused)
    Create,   // a new file at the name, or a free name when that is taken
    Truncate, // the existing regular file, emptied (the caller asked)
    FreeName, // the existing entry is kept: a free name
    Continue, // the existing file, appended to after proof
    Explicit, // a path the caller named: opened as given, links followed
};

// What goes into the request.
struct RequestPlan {
    OpenMode mode = OpenMode::Create;
    // The first byte asked for (Range: bytes=rangeStart-); 0 asks for all.
    quint64 rangeStart = 0;
    // Sent as If-Range; empty sends none.
    QString ifRange;
    // For Continue: the bytes of the file from rangeStart on that the
    // response must repeat before anything is appended (the file's size less
    // rangeStart).
    quint64 compareLength = 0;
    // For Continue: the file is this component's own partial (its attributes
    // name the address); otherwise the caller asked to continue it.
    bool own = false;
    bool refused = false;
    // The file holds the resource from rangeStart on (a start position), not
    // from its first byte: it is a new file, never continued.
    bool fromPosition = false;
    // For Continue: the own file of a range map; rangeStart is its first
    // missing byte, and the response must be a part of the same version of a
    // resource of mappedTotal bytes. Its parts are written where they belong.
    bool mapped = false;
    quint64 mappedTotal = 0;
    // For a mapped plan whose first hole has more after it: its last byte,
    // so that the request ends there (Range: bytes=rangeStart-rangeLast).
    quint64 rangeLast = 0;
};

// The largest overlap compared when a file without proof is continued.
constexpr quint64 continueOverlap = 64 * 1024;

struct PlanInputs {
    ExistingEntry entry;
    ResumeAction action = ResumeAction::ContinueIfProven;
    // The caller asked to continue this very file (korvalink-get -c).
    bool continueAsked = false;
    // Another running transfer of the component writes this name.
    bool nameReserved = false;
    // The caller wants the resource from this byte on, in a file of its own
    // (korvalink-get --start-pos); 0 wants all of it.
    quint64 startPosition = 0;
};

// The plan for a request whose output name holds entry. An entry reserved by
// another transfer, or anything but a regular file, always goes to a free
// name. A regular file: Refuse refuses; StartOver empties it; KeepAndRename
// keeps it; ContinueIfProven continues an own partial (same address, shorter
// than its stored total) from its end with If-Range when it has a validator,
// or with an overlap of up to 64 KiB when it has none; with continueAsked any
// other regular file is continued the same way; every other file is kept.
// With a start position nothing is continued: the part from there on goes to
// a new file, a free name when one is in the way (StartOver empties the file
// and Refuse refuses, as ever). A file with a range map is continued only as
// the own file of that map (from its first missing byte, with If-Range), and
// kept otherwise, however long it is.
RequestPlan planRequest(const PlanInputs& in);

enum class Verdict {
    Fail,        // a server failure: no file is touched
    NoBody,      // success without a file (204, 205, HEAD)
    Write,       // the resource from its first byte, opened by the plan's mode
    Append,      // continue the file after comparing the overlap
    StartOver,   // the own file is emptied and written anew
    NothingToDo, // the resource is not longer than the file: untouched, success
    Retry,       // ask again for the whole resource (the plan turns to retryMode)
    ErrorBody,   // an error answer whose body the caller keeps: a new file or a
                 // free name, never the resource's file; the transfer fails
};

struct ResponseVerdict {
    Verdict verdict = Verdict::Fail;
    // For Retry: how the file is reached by the second request.
    OpenMode retryMode = OpenMode::None;
    // For Write: the leading bytes of the body that are not written (a whole
    // resource sent to a request from a start position).
    quint64 skip = 0;
};

// What a response does to a request planned as plan, whose file had fileSize
// bytes. keepErrorBody turns the failure of an error answer (4xx, 5xx) into
// ErrorBody.
ResponseVerdict judgeResponse(const RequestPlan& plan, const ResponseFacts& facts, quint64 fileSize,
                              bool continueAsked, bool keepErrorBody = false);

// How a second request reaches the file when the bytes a Continue plan
// compared differ: an own partial is started over, any other file is kept.
OpenMode mismatchRetryMode(const RequestPlan& plan);

// A strong validator from an ETag and a Last-Modified header: the ETag when it
// is strong, else the Last-Modified date; empty when neither serves.
QString strongValidator(const QString& etag, const QString& lastModified);

// A part of a resource (a 206) may be written into a file only when it is of
// the version the file was started with: it carries the file's strong
// validator (partValidator as strongValidator gives it). A part without one,
// with a weak one or with another one proves nothing, and so does any part
// for a file that keeps no validator (such a file is proven by its bytes).
bool partOfVersion(const QString& fileValidator, const QString& partValidator);

// The parts of a Content-Range header "bytes first-last/total" or
// "bytes */total"; false, with every part empty, when the text is of neither
// form.
struct ContentRange {
    std::optional<quint64> first;
    std::optional<quint64> last;
    std::optional<quint64> total;
};
bool parseContentRange(const QString& text, ContentRange& range);

} // namespace korva
