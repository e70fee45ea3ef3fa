// Output names: the input, read as UTF-8, is a Content-Disposition header and
// also an address. The name the header gives, and the names taken from the
// address, are made safe as a transfer makes them, and the promises of the
// safe names are checked: one name, inside its folder, never hidden, never
// longer than 255 bytes of UTF-8.
#include "dispositionname.h"
#include "freenames.h"
#include "fuzzsupport.h"
#include "outputnames.h"
#include "safenames.h"

#include <QtGlobal>

using korva::fuzz::bytesOf;

namespace
{

constexpr qsizetype maxNameBytes = 255;

void ignoreMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

void checkSafe(const QString& safe)
{
    FUZZ_CHECK(!safe.contains(QLatin1Char('/')) && !safe.contains(QLatin1Char('\\')));
    FUZZ_CHECK(!safe.startsWith(QLatin1Char('.')));
    FUZZ_CHECK(safe.toUtf8().size() <= maxNameBytes);
    for (QChar c : safe)
        FUZZ_CHECK(c.category() != QChar::Other_Control);
}

// The name a transfer of address stores under for name, and the free names
// it would take when that one is taken.
void checkOutputName(const QString& name, const QString& address)
{
    const QString safe = korva::safeOutputName(name, address);
    FUZZ_CHECK(safe.isEmpty() == name.isEmpty());
    checkSafe(safe);
    for (const int n : {1, 2147483647}) {
        for (const auto style :
             {korva::FreeNameStyle::Parenthesized, korva::FreeNameStyle::NumberSuffix})
            FUZZ_CHECK(korva::numberedName(safe, n, style).toUtf8().size() <= maxNameBytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A failed address split goes to the debug output; the run stays quiet.
    qInstallMessageHandler(ignoreMessages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(bytesOf(data, size));

    const korva::DispositionName named = korva::NameFromDisposition(text);
    FUZZ_CHECK(named.taken == (named.name && !named.name->isEmpty()));
    if (named.name)
        checkOutputName(*named.name, text);

    const QString fromAddress = korva::NameFromAddress(text);
    FUZZ_CHECK(!fromAddress.isEmpty());
    checkOutputName(fromAddress, text);
    checkOutputName(korva::NameFromUrlPath(text), text);
    checkOutputName(text, text);
    const QString safe = korva::safeFileName(text);
    checkSafe(safe);
    FUZZ_CHECK(safe != QLatin1String(".") && safe != QLatin1String(".."));
    return 0;
}
