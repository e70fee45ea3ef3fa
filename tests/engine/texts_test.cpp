#include "texts.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace korva;

namespace
{

template <typename Code> struct CodeText {
    Code code;
    const char* text;
};

TEST(HttpStatusToText, GivesTheRowTextOrTheSignedFallback)
{
    const CodeText<qint32> cases[] = {
        {0, "OK"},
        {200, "OK"},
        {101, "Switching Protocols"},
        {302, "Moved Temporarily"},
        {404, "Не найдено"},
        {406, "None Acceptable"},
        {416, "Requested Range Not Satisfiable"},
        {505, "HTTP Version Not Supported"},
        {418, "Unknown Response: 418"},
        {506, "Unknown Response: 506"},
        {-1, "Unknown Response: -1"},
        {-2147483647 - 1, "Unknown Response: -2147483648"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpStatusToText(c.code), QString::fromUtf8(c.text)) << c.code;
}

TEST(BindStatusToText, GivesTheRowTextOrTheUnsignedFallback)
{
    const CodeText<quint32> cases[] = {
        {0, "OK"},
        {1, "Поиск ресурса..."},
        {2, "Соединение..."},
        {5, "Скачивание данных..."},
        {8, "Установка компонентов..."},
        {26, "Content-Disposition resource is an attachment..."},
        {33, "Valid types of range requests..."},
        {34, "Unknown Bindstatus: 34"},
        {4294967295u, "Unknown Bindstatus: 4294967295"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BindStatusToText(c.code), QString::fromUtf8(c.text)) << c.code;
}

TEST(ResultCodeToText, GivesTheRowTextOfResultCodesAndInternetErrors)
{
    const CodeText<HRESULT> cases[] = {
        {S_OK, "OK"},
        {E_ABORT, "Cancelled ..."},
        {MK_E_SYNTAX, "Неправильно введен адрес"},
        {INET_E_OBJECT_NOT_FOUND, "Объект не найден."},
        {E_OUTOFMEMORY, "There was insufficient memory ..."},
        {INET_E_CONNECTION_TIMEOUT, "The Internet connection has timed out."},
        {hresultFromBits(0x800C0300), "Cannot replace a protected System File Protection (SFP) "
                                      "file."},
        {12040, "The application is moving from an SSL to an non-SSL connection because of a "
                "redirect."},
        {12170, "SSL certificate was revoked."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultCodeToText(c.code), QString::fromUtf8(c.text)) << c.code;
}

TEST(ResultCodeToText, HostNameMismatchTextKeepsItsQuestionMarks)
{
    const QString text = ResultCodeToText(12038);
    EXPECT_TRUE(text.startsWith(
        "SSL certificate common name (host name field) is incorrect???for example, if you "
        "entered "));
    EXPECT_TRUE(text.contains(" and the common name on the certificate says "));
    EXPECT_TRUE(text.endsWith('.'));
}

TEST(ResultCodeToText, FallbackCarriesTheSignedCodeAndTheCleanedSystemMessage)
{
    const CodeText<HRESULT> cases[] = {
        // A system message loses its full stop.
        {E_FAIL, "Ошибка: -2147467259 Unknown error"},
        {hresultFromBits(0x800C0012), "Ошибка: -2146697198 Use the default settings"},
        // A system error found both as itself and wrapped in a result code.
        {2, "Ошибка: 2 The system cannot find the file"},
        {hresultFromBits(0x80070005), "Ошибка: -2147024891 Access is denied"},
        // Our own failures: the system's text for an errno, the binding's own texts.
        {hresultFromErrno(ENOSPC), "Ошибка: -1595015140 No space left on device"},
        {resultTooManyRedirects, "Ошибка: -1594949631 The redirect limit was exceeded"},
        {resultHeaderTooLarge, "Ошибка: -1594949630 The server's response header is too large"},
        {resultMalformedResponse,
         "Ошибка: -1594949629 The server's answer is not a valid HTTP response"},
        // Without a system message the text ends in the blank.
        {12047, "Ошибка: 12047 "},
        {hresultFromBits(0x800C0999), "Ошибка: -2146694759 "},
        {-1, "Ошибка: -1 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultCodeToText(c.code), QString::fromUtf8(c.text)) << c.code;
}

TEST(ResultCodeToText, HttpStatusResultsGiveTheStatusAndItsText)
{
    const CodeText<HRESULT> cases[] = {
        {hresultFromHttpStatus(404), "404 Не найдено"},
        {hresultFromHttpStatus(503), "503 Service Unavailable"},
        {hresultFromHttpStatus(599), "599 Unknown Response: 599"},
        // Below 100 the code carries no status.
        {hresultFromHttpStatus(99), "Ошибка: -2145845149 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultCodeToText(c.code), QString::fromUtf8(c.text)) << c.code;
}

TEST(CleanSystemMessage, TrimsTheEndOnlyAndDropsOverlongMessages)
{
    const struct {
        QString message;
        QString cleaned;
    } cases[] = {
        {"Access is denied.\r\n", "Access is denied"},
        {"Ends in dots and blanks. . .\t \x01", "Ends in dots and blanks"},
        {"Version 1.2 inside stays.", "Version 1.2 inside stays"},
        {"...", ""},
        {"", ""},
        {QString(255, 'x'), QString(255, 'x')},
        {QString(256, 'x'), ""},
        {QString(254, 'x') + ".\r\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanSystemMessage(c.message), c.cleaned) << c.message.left(40).toStdString();
}

} // namespace
