/*
 * Checks how a progress bar turns a maximum, a minimum and a position into the numbers it reports,
 * its text and its painted fill. Two tables drive parameterised tests: one hands int pairs
 * straight to the setters, the other first sends 64-bit counts through fitToRange and then uses
 * the same setters. Both set the maximum before the position, since a position is cut to the
 * limits in force when it arrives. The tests start from a fresh bar, whose range is 0 to 100.
 */
#include "progresscyl.h"

#include <QImage>
#include <gtest/gtest.h>

#include <climits>

namespace korva
{
namespace
{

// The 64-bit type matters for the products in the table below: 3 * GiB is 3221225472, which is
// more than an int can hold.
constexpr quint64 GiB = quint64(1) << 30;

// The main window hands every progress report to the bar as Max, then Position.
struct BarCase {
    const char* name;
    int max;
    int position;
    // What the bar reports after applying its limits, which can differ from what was set: a
    // maximum of 0 becomes 1, and one of -5 leaves the starting 100 in place.
    int shownMax;
    int shownPosition;
    const char* text;
};

class ProgressCylRules : public testing::TestWithParam<BarCase>
{
};

TEST_P(ProgressCylRules, MaxThenPosition)
{
    const BarCase& c = GetParam();
    TProgressCyl bar;
    // In the other order a position of 996 would be cut to the starting maximum of 100 before the
    // 1000 arrived.
    bar.setMax(c.max);
    bar.setPosition(c.position);
    EXPECT_EQ(bar.max(), c.shownMax);
    EXPECT_EQ(bar.position(), c.shownPosition);
    // The text follows the percentage rounded half to even, so "Done" can appear before the
    // position reaches the maximum: 995 of 1000 is 99.5, which rounds to 100, while 994 gives 99.
    // Likewise 1 of 200 is 0.5 and shows 0, and 3 of 200 is 1.5 and shows 2.
    EXPECT_EQ(bar.displayText(), QString::fromUtf8(c.text));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, ProgressCylRules, testing::Values(
    BarCase{"emptyReportRaisesMaxToOne", 0, 0, 1, 0, "0%"},
    BarCase{"nearlyAllRoundsToDone", 1000, 996, 1000, 996, "Done"},
    BarCase{"belowHalfStaysBelow", 1000, 994, 1000, 994, "99%"},
    BarCase{"halfRoundsToEvenHundred", 1000, 995, 1000, 995, "Done"},
    BarCase{"halfRoundsToEvenBelow", 200, 1, 200, 1, "0%"},
    BarCase{"halfRoundsToEvenAbove", 200, 3, 200, 3, "2%"},
    BarCase{"aboveMaxFillsBar", 100, 250, 100, 100, "Done"},
    BarCase{"negativeMaxIgnored", -5, 30, 100, 30, "30%"},
    BarCase{"negativePositionShowsZero", 100, -7, 100, 0, "0%"},
    BarCase{"wholeRangeOfInt", INT_MAX, INT_MAX / 2, INT_MAX, INT_MAX / 2, "50%"}
),[](const testing::TestParamInfo<BarCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(ProgressCyl, LowerMaxPullsPositionDown)
{
    TProgressCyl bar;
    bar.setPosition(80);
    // No new position is set after this, so setMax itself has to pull 80 down to 50.
    bar.setMax(50);
    EXPECT_EQ(bar.position(), 50);
    EXPECT_EQ(bar.displayText(), QStringLiteral("Done"));
}

TEST(ProgressCyl, MinRulesMirrorMax)
{
    TProgressCyl bar;
    bar.setMin(150); // above Max: ignored
    EXPECT_EQ(bar.min(), 0);
    bar.setMin(100); // equal to Max: lowered by one
    EXPECT_EQ(bar.min(), 99);
    // The new minimum lifts the position from 0 to 99. The percentage counts from the minimum, so
    // (99 - 99) of (100 - 99) is 0.
    EXPECT_EQ(bar.position(), 99);
    EXPECT_EQ(bar.displayText(), QStringLiteral("0%"));
}

TEST(ProgressCyl, TextsAreConfigurable)
{
    TProgressCyl bar;
    // This text replaces the percent sign and is appended to the number as it stands, so the blank
    // has to be part of it. The done text stands alone, without a number.
    bar.setText(QStringLiteral(" pct"));
    bar.setTextDone(QStringLiteral("ok"));
    bar.setPosition(42);
    EXPECT_EQ(bar.displayText(), QStringLiteral("42 pct"));
    bar.setPosition(100);
    EXPECT_EQ(bar.displayText(), QStringLiteral("ok"));
}

struct FitCase {
    const char* name;
    quint64 position;
    quint64 maximum;
    const char* text;
};

class ProgressCylFit : public testing::TestWithParam<FitCase>
{
};

// Large byte counts scaled into the bar's range keep their percentage.
TEST_P(ProgressCylFit, ShowsTruePercentage)
{
    const FitCase& c = GetParam();
    const TProgressCyl::Counts counts = TProgressCyl::fitToRange(c.position, c.maximum);
    // A count above INT_MAX that was merely cast to int could turn negative. A maximum scaled down
    // to 0 is allowed here, because setMax raises it to 1.
    EXPECT_GE(counts.position, 0);
    EXPECT_GE(counts.maximum, 0);
    TProgressCyl bar;
    bar.setMax(counts.maximum);
    bar.setPosition(counts.position);
    EXPECT_EQ(bar.displayText(), QString::fromUtf8(c.text));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, ProgressCylFit, testing::Values(
    FitCase{"fiveOfTenGiB", 5 * GiB, 10 * GiB, "50%"},
    FitCase{"smallOfHuge", 1000, 3 * GiB, "0%"},
    FitCase{"quarterOfFourGiB", GiB, 4 * GiB, "25%"},
    FitCase{"hugePositionOverSmallMax", 3 * GiB, 1000, "Done"},
    FitCase{"largestCounts", ~quint64(0) / 3, ~quint64(0), "33%"},
    FitCase{"emptyReport", 0, 0, "0%"}
),[](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(ProgressCyl, FitLeavesCountsThatFitUnchanged)
{
    const TProgressCyl::Counts counts = TProgressCyl::fitToRange(994, 1000);
    EXPECT_EQ(counts.position, 994);
    EXPECT_EQ(counts.maximum, 1000);
    // INT_MAX is the largest count an int can hold, so it has to pass unscaled.
    const TProgressCyl::Counts edge = TProgressCyl::fitToRange(INT_MAX, INT_MAX);
    EXPECT_EQ(edge.position, INT_MAX);
    EXPECT_EQ(edge.maximum, INT_MAX);
}

// The margin of 60 keeps a slightly bluish grey from counting as blue.
bool isBlue(QRgb pixel)
{
    return qBlue(pixel) > qRed(pixel) + 60;
}

bool isGrey(QRgb pixel)
{
    return std::abs(qRed(pixel) - qBlue(pixel)) < 16 && std::abs(qGreen(pixel) - qBlue(pixel)) < 16;
}

// The fill follows the position: blue glass up to it, the grey trough after it.
TEST(ProgressCyl, PaintsFillUpToPosition)
{
    TProgressCyl bar;
    // Without the text, no glyph can cover a sampled pixel.
    bar.setShowText(false);
    bar.resize(537, 22);
    const int row = 15; // below the highlight
    bar.setPosition(50);
    QImage half = bar.grab().toImage();
    EXPECT_TRUE(isBlue(half.pixel(100, row)));
    EXPECT_TRUE(isGrey(half.pixel(450, row)));
    // Lowering the maximum to 10 cuts the position from 50 to 10, which fills the bar, so pixel
    // 450 turns from grey to blue. At half of 537 pixels the fill ended near 268, between the two
    // sampled columns.
    bar.setMax(10);
    QImage full = bar.grab().toImage();
    EXPECT_TRUE(isBlue(full.pixel(450, row)));
    bar.setPosition(0);
    QImage empty = bar.grab().toImage();
    EXPECT_TRUE(isGrey(empty.pixel(100, row)));
}

} // namespace
} // namespace korva
