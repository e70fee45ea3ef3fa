// The manual page names every option --help names, and the completion every
// spelling of the table.
#include "docs.h"
#include "getoptions.h"

#include <gtest/gtest.h>

namespace korva::cli
{
namespace
{

TEST(Docs, ManualPageAndCompletionNameEveryOption)
{
    const QString page = manPage();
    const QString completion = bashCompletion();
    for (const QString& spelling : optionSpellings()) {
        SCOPED_TRACE(spelling.toStdString());
        QString inRoff = spelling;
        inRoff.replace(QLatin1Char('-'), QStringLiteral("\\-"));
        // The page names what --help names (some switches by one form only).
        if (helpText().contains(spelling)) {
            EXPECT_TRUE(page.contains(inRoff));
        }
        EXPECT_TRUE(completion.contains(QLatin1Char(' ') + spelling + QLatin1Char(' ')) ||
                    completion.contains(QLatin1Char('\'') + spelling + QLatin1Char(' ')) ||
                    completion.contains(QLatin1Char(' ') + spelling + QLatin1Char('\'')));
    }
    EXPECT_TRUE(page.startsWith(QStringLiteral(".TH KORVALINK-GET 1")));
    EXPECT_TRUE(page.contains(QStringLiteral(".SH EXIT STATUS")));
}

} // namespace
} // namespace korva::cli
