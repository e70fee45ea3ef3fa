// The system message table: the text the operating system gives for a result
// code. Stand-in for the message texts of the system the engine was designed
// against, in the user's language (English here).
#pragma once

#include "com.h"

#include <QString>

// The message text for a result code, or an empty text when the table has none.
//
// Covers the result codes this platform layer produces (generic COM results,
// storage, moniker and URL moniker results, and the binding failures of our
// own) and the common system errors. A system error number n is found both as
// itself and as the result code that wraps it (0x80070000 | n), as the system
// does. A result code made from an errno value (hresultFromErrno) gives this
// system's own text for that errno, such as "No space left on device". Texts
// are whole sentences and usually end in a full stop; callers that show them
// inline trim that themselves. The text of resultFileVanished, our own, is in
// Russian when the user's language is.
QString systemMessageText(HRESULT code);
