/*
 * Turns a result code into a sentence to show, trying its sources in a fixed order. Codes made
 * from an errno value get the C library's texts. The rest are looked up in constant tables, the
 * Russian one first for a Russian user, then the result codes, then the system error numbers; a
 * code found nowhere gives an empty text. The locale work sits in one object per thread that
 * notices changed environment variables by comparing a key built from them, so callers fetch it
 * anew for each message instead of keeping it.
 */
#include "messagetable.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <libintl.h>
#include <locale.h>

// gettext's count of changes to its catalogs and languages.
extern "C" int _nl_msg_cat_cntr;

namespace
{

// The code is unsigned because a pattern such as 0x80004005 does not fit a signed 32-bit integer
// and braces allow no narrowing. A row holds only a pointer, and the readers decode the text as
// UTF-8.
struct MessageRow {
    std::uint32_t code;
    const char* text;
};

// Result codes, as their 32-bit patterns.
constexpr std::array resultMessages{
    MessageRow{0x80004001, "Not implemented."},
    MessageRow{0x80004002, "No such interface supported."},
    MessageRow{0x80004003, "Invalid pointer."},
    MessageRow{0x80004004, "Operation aborted."},
    MessageRow{0x80004005, "Unknown error."},
    MessageRow{0x8000000A, "The data necessary to complete this operation is not yet available."},
    MessageRow{0x8000FFFF, "Catastrophic failure."},
    MessageRow{0x80010109, "The message filter indicated that the application is busy."},
    MessageRow{0x800401F0, "CoInitialize has not been called."},
    MessageRow{0x80030005, "Access Denied."},
    MessageRow{0x8003001D, "A disk error occurred during a write operation."},
    MessageRow{0x80030070, "There is insufficient disk space to complete operation."},
    MessageRow{0x000401E8, "Moniker binding is running asynchronously."},
    MessageRow{0x800401E0, "The operation could not connect to the storage."},
    MessageRow{0x800401E1, "The operation could not be completed within the time limit."},
    MessageRow{0x800401E4, "Invalid syntax."},
    MessageRow{0x800401E7, "An intermediate object does not support a required interface."},
    MessageRow{0x800401ED, "The object has no storage of its own."},
    MessageRow{0x800C0002, "Invalid URL."},
    MessageRow{0x800C0003, "No Internet session has been established."},
    MessageRow{0x800C0004, "Unable to connect to the target server."},
    MessageRow{0x800C0005, "The system cannot locate the requested resource."},
    MessageRow{0x800C0006, "The system cannot locate the requested object."},
    MessageRow{0x800C0007, "No data is available for the requested resource."},
    MessageRow{0x800C0008, "The download of the resource has failed."},
    MessageRow{0x800C0009, "Authentication is required to access this resource."},
    MessageRow{0x800C000A, "The server could not recognize the provided mime type."},
    MessageRow{0x800C000B, "The operation was timed out."},
    MessageRow{0x800C000C,
               "The server did not understand the request, or the request was invalid."},
    MessageRow{0x800C000D, "The protocol is unknown."},
    MessageRow{0x800C000E, "A security problem occurred."},
    MessageRow{0x800C000F, "The system could not load the persisted data."},
    MessageRow{0x800C0010, "Unable to instantiate the object."},
    MessageRow{0x800C0012, "Use the default settings."},
    MessageRow{0x800C0014, "Attempt to redirect the navigation failed."},
    MessageRow{static_cast<std::uint32_t>(resultTooManyRedirects),
               "The redirect limit was exceeded."},
    MessageRow{static_cast<std::uint32_t>(resultHeaderTooLarge),
               "The server's response header is too large."},
    MessageRow{static_cast<std::uint32_t>(resultMalformedResponse),
               "The server's answer is not a valid HTTP response."},
    MessageRow{static_cast<std::uint32_t>(resultServerRefused),
               "The server refused a command the transfer needs."},
    MessageRow{static_cast<std::uint32_t>(resultTlsFailed),
               "A secure connection to the server could not be established."},
    MessageRow{static_cast<std::uint32_t>(resultFolderRefused),
               "The server refused to enter a folder of the address."},
    MessageRow{static_cast<std::uint32_t>(resultRestRefused),
               "The server cannot start the transfer where it was asked."},
    MessageRow{static_cast<std::uint32_t>(resultUndecodableBody),
               "The server sent a body that cannot be decoded."},
    MessageRow{static_cast<std::uint32_t>(resultFileVanished),
               "The file was removed or replaced while it was being written"},
};

// The failures of a URL binding and of the output of our own, for a user
// whose language is Russian.
constexpr std::array russianMessages{
    MessageRow{static_cast<std::uint32_t>(resultTooManyRedirects),
               "Превышено допустимое число перенаправлений."},
    MessageRow{static_cast<std::uint32_t>(resultHeaderTooLarge),
               "Заголовок ответа сервера слишком велик."},
    MessageRow{static_cast<std::uint32_t>(resultMalformedResponse),
               "Ответ сервера не является ответом HTTP."},
    MessageRow{static_cast<std::uint32_t>(resultServerRefused),
               "Сервер отказался выполнить команду, нужную для передачи."},
    MessageRow{static_cast<std::uint32_t>(resultTlsFailed),
               "Не удалось установить защищённое соединение с сервером."},
    MessageRow{static_cast<std::uint32_t>(resultFolderRefused),
               "Сервер отказался перейти в папку из адреса."},
    MessageRow{static_cast<std::uint32_t>(resultRestRefused),
               "Сервер не может начать передачу с указанного места."},
    MessageRow{static_cast<std::uint32_t>(resultUndecodableBody),
               "Сервер прислал данные, которые не удаётся распаковать."},
    MessageRow{static_cast<std::uint32_t>(resultFileVanished),
               "Файл удалён или заменён во время закачки"},
};

// System error numbers.
constexpr std::array systemMessages{
    MessageRow{0, "The operation completed successfully."},
    MessageRow{1, "Incorrect function."},
    MessageRow{2, "The system cannot find the file."},
    MessageRow{3, "The system cannot find the path."},
    MessageRow{4, "The system cannot open the file."},
    MessageRow{5, "Access is denied."},
    MessageRow{6, "The handle is invalid."},
    MessageRow{8, "Not enough memory resources are available to process this command."},
    MessageRow{14, "Not enough memory resources are available to complete this operation."},
    MessageRow{19, "The media is write protected."},
    MessageRow{21, "The device is not ready."},
    MessageRow{29, "The system cannot write to the device."},
    MessageRow{30, "The system cannot read from the device."},
    MessageRow{32, "The process cannot access the file because it is being used by another "
                   "process."},
    MessageRow{33, "The process cannot access the file because another process has locked a "
                   "portion of the file."},
    MessageRow{38, "Reached the end of the file."},
    MessageRow{39, "The disk is full."},
    MessageRow{50, "The request is not supported."},
    MessageRow{80, "The file exists."},
    MessageRow{87, "The parameter is incorrect."},
    MessageRow{109, "The pipe has been ended."},
    MessageRow{112, "There is not enough space on the disk."},
    MessageRow{122, "The data area passed to a system call is too small."},
    MessageRow{123, "The filename, directory name, or volume label syntax is incorrect."},
    MessageRow{145, "The directory is not empty."},
    MessageRow{183, "Cannot create a file when that file already exists."},
    MessageRow{206, "The filename or extension is too long."},
    MessageRow{267, "The directory name is invalid."},
    MessageRow{995, "The I/O operation has been aborted because of either a thread exit or an "
                    "application request."},
    MessageRow{1460, "This operation returned because the timeout period expired."},
    MessageRow{10053, "An established connection was aborted by the software in your host "
                      "machine."},
    MessageRow{10054, "An existing connection was forcibly closed by the remote host."},
    MessageRow{10060, "A connection attempt failed because the connected party did not properly "
                      "respond after a period of time, or established connection failed because "
                      "connected host has failed to respond."},
    MessageRow{10061, "No connection could be made because the target machine actively refused "
                      "it."},
    MessageRow{11001, "No such host is known."},
    MessageRow{12005, "The URL is invalid."},
    MessageRow{12006, "The URL does not use a recognized protocol."},
};

// The upper 16 bits of a result code that wraps a system error number; the lower 16 carry the
// number, so 0x80070005 wraps 5.
constexpr std::uint32_t win32Facility = 0x80070000;

// A linear search, since not all tables are in code order; if a code stood in a table twice, the
// first row would win. nullptr for an unlisted code lets the caller go on to the next table.
template <std::size_t N>
const char* lookUp(const std::array<MessageRow, N>& table, std::uint32_t code)
{
    const auto row = std::find_if(table.begin(), table.end(),
                                  [code](const MessageRow& r) { return r.code == code; });
    return row == table.end() ? nullptr : row->text;
}

// The system's own text for an errno value, untranslated (and safe on any
// thread); empty for a number the system does not know.
QString englishErrnoText(int err)
{
    // strerrordesc_np answers null for an unknown number, where strerror would make up an "Unknown
    // error" text.
    const char* text = strerrordesc_np(err);
    return text ? QString::fromUtf8(text) : QString();
}

// The user's locale as the environment names it, loaded apart from the
// process's own (which the program may never have set); none when it cannot
// be loaded. Each thread keeps the one it loaded last, loaded again only
// when the variables that name it change.
class UserLocale
{
public:
    // A later call on the same thread may free the locale inside the object and load another, so a
    // locale_t taken from get() must not be kept across calls.
    static const UserLocale& current()
    {
        // One object per thread, so no thread can free a locale that another is using; the
        // destructor frees it when the thread ends.
        thread_local UserLocale user;
        const QByteArray key = environmentKey();
        // loaded_ records the attempt, not its success: a failed load leaves a null locale and is
        // not tried again until a variable changes. It also keeps the first load from counting as
        // a change of language.
        if (!user.loaded_ || key != user.key_) {
            // gettext keeps the translations it found by locale name alone:
            // this tells it that the languages may have changed.
            if (user.loaded_)
                ++_nl_msg_cat_cntr;
            // newlocale answers null when a locale named by the variables cannot be loaded;
            // reset() stores that null too, and the users of the locale test for it.
            user.reset(newlocale(LC_ALL_MASK, "", locale_t(nullptr)));
            user.key_ = key;
            user.loaded_ = true;
        }
        return user;
    }

    UserLocale() = default;
    ~UserLocale()
    {
        reset(nullptr);
    }
    // A copy would hold the same locale_t, and both destructors would free it.
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;

    locale_t get() const
    {
        return locale_;
    }

    // Whether gettext picks Russian for this locale: the header of the C
    // library's catalog it finds (through LANGUAGE, LC_ALL, LC_MESSAGES and
    // LANG, as it looks) names the language.
    bool isRussian() const
    {
        // uselocale would take a null locale as a mere question and change nothing, so gettext
        // would answer for whatever locale the thread has.
        if (!locale_)
            return false;
        // dcgettext takes its language from the calling thread's locale, so the user's is
        // installed for this one call. The previous one must be back before any return, or the
        // thread would keep using a locale that a later reset() frees.
        const locale_t before = uselocale(locale_);
        const QByteArrayView header(dcgettext("libc", "", LC_MESSAGES));
        uselocale(before);
        // The character after "ru" belongs to the match: a line break for the bare language, an
        // underscore for one with a country, such as ru_RU. Without it, longer codes such as rue
        // would match too. The line must open the header or follow a line break, so the same words
        // inside another field do not count.
        for (const char* line : {"Language: ru\n", "Language: ru_"})
            if (header.startsWith(line) || header.contains(QByteArray("\n") + line))
                return true;
        return false;
    }

    // text, in the locale's character set, as UTF-16.
    QString fromLocaleText(const char* text) const
    {
        // Needs a loaded locale, which userErrnoText checks before it calls this. UTF-8 text is
        // decoded directly, without a converter.
        const char* codeset = nl_langinfo_l(CODESET, locale_);
        if (!codeset || std::strcmp(codeset, "UTF-8") == 0)
            return QString::fromUtf8(text);
        // Fails for a character set iconv does not know. Latin-1 gives every byte some character,
        // so the fallback still yields a text.
        iconv_t converter = iconv_open("UTF-8", codeset);
        if (converter == iconv_t(-1))
            return QString::fromLatin1(text);
        QByteArray in(text);
        // Four bytes, the longest UTF-8 character, for each input byte leave room even when every
        // byte is a character of its own. A text of 10 bytes gets 44.
        QByteArray out(in.size() * 4 + 4, Qt::Uninitialized);
        char* from = in.data();
        std::size_t fromLeft = static_cast<std::size_t>(in.size());
        char* to = out.data();
        std::size_t toLeft = static_cast<std::size_t>(out.size());
        // On failure out may hold only the part before the bad byte, so the whole input is read as
        // Latin-1 instead.
        const bool converted = iconv(converter, &from, &fromLeft, &to, &toLeft) != std::size_t(-1);
        // Closed before the result is looked at, so that both ways out release the converter.
        iconv_close(converter);
        if (!converted)
            return QString::fromLatin1(text);
        // iconv has lowered toLeft to the unused room. Ten Cyrillic letters in KOI8-R become 20
        // bytes and leave 24 of the 44, so 20 are read; the tail of the buffer is uninitialized
        // and must stay out.
        return QString::fromUtf8(out.constData(), out.size() - qsizetype(toLeft));
    }

private:
    // The variables newlocale and gettext read for the messages and
    // characters.
    static QByteArray environmentKey()
    {
        QByteArray key;
        for (const char* name :
             {"LOCPATH", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG"}) {
            const char* value = std::getenv(name);
            // The byte 1 makes an unset variable differ from one that is set to nothing.
            key += value ? QByteArray(value) : QByteArray("\1");
            // Keeps neighbouring values apart: LANGUAGE=ab with LC_ALL=c and LANGUAGE=a with
            // LC_ALL=bc would otherwise give the same key.
            key += '\0';
        }
        return key;
    }

    // Takes ownership of the new locale and frees the one it replaces. The old one must not be
    // installed on the thread at that moment, which holds because isRussian() puts the previous
    // locale back before it returns.
    void reset(locale_t locale)
    {
        if (locale_)
            freelocale(locale_);
        locale_ = locale;
    }

    // Owned; null before the first load and after one that failed.
    locale_t locale_ = nullptr;
    bool loaded_ = false;
    QByteArray key_;
};

// The system's text for an errno value in the user's language.
QString userErrnoText(int err)
{
    const UserLocale& user = UserLocale::current();
    // strerror_l needs a valid locale, and for an unknown number it would answer with an "Unknown
    // error" text. Both cases go to the English lookup, so a number without a text gives an empty
    // answer in either language.
    if (!user.get() || !strerrordesc_np(err))
        return englishErrnoText(err);
    // The text may sit in a buffer that the next call on this thread reuses, so it is turned into
    // a QString at once.
    return user.fromLocaleText(strerror_l(err, user.get()));
}

} // namespace

QString systemMessageText(HRESULT code, MessageLanguage language)
{
    const bool english = language == MessageLanguage::English;
    // Errno codes end here: one the C library does not know gives an empty text and is not tried
    // in the tables.
    if (isErrnoResult(code))
        return english ? englishErrnoText(errnoOfResult(code)) : userErrnoText(errnoOfResult(code));
    const auto bits = static_cast<std::uint32_t>(code);
    // The table is searched before the locale is asked, so gettext is consulted only for a code
    // that has a Russian text. For other users the same code goes on to its English row in
    // resultMessages.
    if (const char* text = english ? nullptr : lookUp(russianMessages, bits);
        text && UserLocale::current().isRussian())
        return QString::fromUtf8(text);
    if (const char* text = lookUp(resultMessages, bits))
        return QString::fromUtf8(text);
    const bool wrapsSystemError = (bits & 0xFFFF0000) == win32Facility;
    // 0x80070020 is cut to 0x20 = 32, the row that a bare 32 finds as well. A code with another
    // upper half is searched whole, so 0x80040005 is not taken for system error 5.
    const std::uint32_t systemError = wrapsSystemError ? (bits & 0xFFFF) : bits;
    if (const char* text = lookUp(systemMessages, systemError))
        return QString::fromUtf8(text);
    return {};
}
