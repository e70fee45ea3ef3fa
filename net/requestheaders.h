// Turns the header block a caller hands back for a request into the lines that
// go on the wire.
#pragma once

#include <QByteArray>
#include <QList>

namespace korva::platform
{

struct RequestHeaders {
    QList<QByteArray> fields; // "Name: value" lines, in order
    QByteArray userAgent;     // the agent text, empty when the block has none
};

// Splits the block at every CR or LF, so no line can carry a line break onto
// the wire. A line of the form token ":" value is a header field; the first
// other non-empty line is the agent text (trailing blanks trimmed); further
// such lines are dropped.
RequestHeaders parseRequestHeaders(const QByteArray& block);

// Whether the lines ask for a range of the resource (a Range field).
bool asksForRange(const RequestHeaders& headers);

} // namespace korva::platform
