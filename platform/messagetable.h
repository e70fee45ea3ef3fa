// The system message table: the text the operating system gives for a result
// code. Stand-in for the message texts of the system the engine was designed
// against, in the language the C library picks for the user (its own texts
// for errno values, Russian or English for the rest), or in English.
#pragma once

#include "com.h"

#include <QString>

// The language of a message text.
enum class MessageLanguage {
    User,    // the language gettext picks for the user's locale (LANGUAGE,
             // LC_ALL, LC_MESSAGES, LANG), English when that locale cannot
             // be loaded
    English, // untranslated, whatever the locale
};

// The message text for a result code, or an empty text when the table has none.
//
// Covers the result codes this platform layer produces (generic COM results,
// storage, moniker and URL moniker results, and the binding failures of our
// own) and the common system errors. A system error number n is found both as
// itself and as the result code that wraps it (0x80070000 | n), as the system
// does. A result code made from an errno value (hresultFromErrno) gives this
// system's own text for that errno, such as "No space left on device" (in
// Russian "На устройстве не осталось свободного места", from the C library's
// translations). The failures of a URL binding of our own, and
// resultFileVanished, have Russian texts when the user's language is Russian;
// the other texts are English. Texts are whole sentences and usually end in a
// full stop; callers that show them inline trim that themselves.
QString systemMessageText(HRESULT code, MessageLanguage language = MessageLanguage::User);
