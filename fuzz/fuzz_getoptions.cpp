// korvalink-get's command line: the input, split at its NUL bytes as the
// program's arguments are, each read as UTF-8, goes to parseCommandLine. A
// line is either accepted with options that keep their promises, or refused
// with one line of error.
#include "fuzzsupport.h"
#include "getoptions.h"

using korva::fuzz::bytesOf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QStringList arguments;
    if (size > 0) {
        for (const QByteArray& argument : bytesOf(data, size).split('\0'))
            arguments.append(QString::fromUtf8(argument));
    }
    const korva::cli::ParsedCommandLine parsed = korva::cli::parseCommandLine(arguments);
    if (!parsed.options) {
        FUZZ_CHECK(!parsed.error.isEmpty());
        return 0;
    }
    FUZZ_CHECK(parsed.error.isEmpty());
    const korva::cli::GetOptions& options = *parsed.options;
    FUZZ_CHECK(options.jobs >= 1 && options.jobs <= 1000);
    for (const QString& header : options.headers) {
        FUZZ_CHECK(header.contains(QLatin1Char(':')));
        FUZZ_CHECK(!header.contains(QLatin1Char('\r')) && !header.contains(QLatin1Char('\n')));
    }
    if (!options.showHelp && !options.showVersion)
        FUZZ_CHECK(!options.urls.isEmpty() || !options.inputFile.isEmpty());
    FUZZ_CHECK(options.urls.size() <= arguments.size());
    return 0;
}
