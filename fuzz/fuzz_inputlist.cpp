// korvalink-get's input list (-i FILE): the input is the file. It is written
// to a scratch file and read with readAddressList, which takes one address a
// line and passes over blank lines and comments.
#include "fuzzsupport.h"
#include "terminal.h"

using korva::fuzz::ScratchFile;

namespace
{

const ScratchFile& scratch()
{
    static const ScratchFile file(QStringLiteral("list.txt"));
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    scratch().write(data, size);
    const std::optional<QStringList> urls = korva::cli::readAddressList(scratch().path());
    FUZZ_CHECK(urls.has_value());
    FUZZ_CHECK(urls->size() <= static_cast<qsizetype>(size));
    for (const QString& url : *urls) {
        FUZZ_CHECK(!url.isEmpty() && url == url.trimmed());
        FUZZ_CHECK(!url.startsWith(QLatin1Char('#')));
        FUZZ_CHECK(!url.contains(QLatin1Char('\n')));
    }
    return 0;
}
