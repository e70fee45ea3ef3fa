// korvalink-get's addresses and file names in other encodings: the input's
// first byte picks the settings, the rest is an address, a redirect's
// Location and a file name at once. What goes out to be requested is printable
// ASCII with every '%' starting an escape, and bytes carried in a QString come
// back whole.
#include "bytestext.h"
#include "fuzzsupport.h"
#include "iri.h"

#include <QByteArrayView>
#include <iterator>

using korva::cli::IriConverter;
using korva::cli::IriSettings;

namespace
{

// UTF-8, two 8-bit encodings, a multibyte one, one with shift states, IRI off.
// clang-format off
const IriConverter converters[] = {
    {IriSettings{}, "UTF-8"},
    {IriSettings{.localEncoding = "ISO-8859-1"}, "UTF-8"},
    {IriSettings{.localEncoding = "KOI8-R", .remoteEncoding = "CP1251"}, "UTF-8"},
    {IriSettings{.localEncoding = "SHIFT_JIS", .remoteEncoding = "EUC-JP"}, "UTF-8"},
    {IriSettings{.localEncoding = "ISO-2022-JP"}, "UTF-8"},
    {IriSettings{.enabled = false, .remoteEncoding = "ISO-8859-1"}, "UTF-8"},
};
// clang-format on

bool isHexDigit(char c)
{
    return QByteArrayView("0123456789ABCDEFabcdef").contains(c);
}

bool isRequestForm(const QByteArray& address)
{
    for (qsizetype i = 0; i < address.size(); ++i) {
        const auto c = static_cast<unsigned char>(address[i]);
        if (c <= 0x20 || c >= 0x7F || QByteArrayView("\"<>\\^`{|}").contains(char(c)))
            return false;
        if (c == '%' &&
            (i + 2 >= address.size() || !isHexDigit(address[i + 1]) || !isHexDigit(address[i + 2])))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const IriConverter& iri = converters[data[0] % std::size(converters)];
    const QByteArray bytes = korva::fuzz::bytesOf(data + 1, size - 1);
    FUZZ_CHECK(isRequestForm(iri.requestAddress(bytes).bytes));
    FUZZ_CHECK(isRequestForm(iri.redirectAddress(bytes).bytes));
    const korva::cli::IriResult name = iri.fileName(bytes);
    FUZZ_CHECK(name.bytes == bytes || name.messages.isEmpty());
    FUZZ_CHECK(korva::platform::bytesFromText(korva::platform::textFromBytes(bytes)) == bytes);
    return 0;
}
