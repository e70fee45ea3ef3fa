/*
 * Checks that SizeToText picks the unit from the unrounded byte count, then rounds to two decimals
 * with the separators it is given.
 */
#include "sizetext.h"

#include <gtest/gtest.h>

using korva::SizeToText;
using korva::platform::FormatSettings;

namespace
{

struct SizeCase {
    // A double, so a count may have a fraction. 1048575 is one below 1024 * 1024 and stays in Кб,
    // though 1048575 / 1024 = 1023.999 rounds to 1,024.00.
    double bytes;
    const char* english;
    const char* russian;
};

// clang-format off
const SizeCase sizeCases[] = {
    {0,                         "0.00 б",      "0,00 б"},
    {1023,                      "1,023.00 б",  "1\u00a0023,00 б"},
    {1023.999,                  "1,024.00 б",  "1\u00a0024,00 б"},
    {1024,                      "1.00 Кб",     "1,00 Кб"},
    {1024288,                   "1,000.28 Кб", "1\u00a0000,28 Кб"},
    {1048575,                   "1,024.00 Кб", "1\u00a0024,00 Кб"},
    {1048576,                   "1.00 Мб",     "1,00 Мб"},
    {3.0 * 1024 * 1024 * 1024,  "3,072.00 Мб", "3\u00a0072,00 Мб"},
};
// clang-format on

class SizeText : public testing::TestWithParam<SizeCase>
{
};

TEST_P(SizeText, PicksTheUnitBeforeRounding)
{
    const FormatSettings english{".", ",", ":", "h:mm:ss AP", "AM", "PM", true};
    // Groups are separated by a no-break space, which the expected texts contain as UTF-8.
    const FormatSettings russian{",", QStringLiteral("\u00a0"), ":", "H:mm:ss", "AM", "PM", false};
    EXPECT_EQ(SizeToText(GetParam().bytes, english), QString::fromUtf8(GetParam().english));
    EXPECT_EQ(SizeToText(GetParam().bytes, russian), QString::fromUtf8(GetParam().russian));
}

INSTANTIATE_TEST_SUITE_P(Counts, SizeText, testing::ValuesIn(sizeCases));

} // namespace
