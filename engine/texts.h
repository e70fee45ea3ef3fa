// Code-to-text functions: progress status codes, HTTP response codes and
// result codes become the texts the user reads. Stateless; any thread may call
// them and they never fail.
#pragma once

#include "com.h"

#include <QString>

namespace korva
{

// The text of an HTTP response status code; for a code without a text,
// "Unknown Response: " and the code in signed decimal.
QString HttpStatusToText(qint32 Code);

// The text of a progress status code of the URL moniker services (0 to 33);
// for any other code, "Unknown Bindstatus: " and the code in unsigned decimal.
QString BindStatusToText(quint32 Code);

// The text of a result code or Internet-services error number. A code that
// carries an HTTP status (hresultFromHttpStatus) gives the status, a blank and
// HttpStatusToText of it, such as "503 Service Unavailable". For a code
// without a text, "Ошибка: ", the code in signed decimal, a blank and the
// system's message for the code, in the language gettext picks for the user,
// as cleanSystemMessage leaves it.
QString ResultCodeToText(HRESULT Code);

// A system message made fit to follow other text on one line: trailing blanks,
// line breaks, other control characters and full stops are removed. A message
// longer than 255 characters is not used at all (empty result), as a system
// message that does not fit the lookup's buffer never arrives.
QString cleanSystemMessage(const QString& message);

} // namespace korva
