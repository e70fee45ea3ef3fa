#include "gradientheader.h"

#include <QImage>
#include <gtest/gtest.h>

namespace korva
{
namespace
{

// The first and last rows (or columns) show the two colours exactly; the
// other axis is uniform.
TEST(GradientHeader, RunsAlongItsDirection)
{
    GradientHeader header;
    header.resize(100, 20);
    header.setColors(QColor(113, 184, 255), QColor(0, 128, 255));
    const QImage vertical = header.grab().toImage();
    EXPECT_EQ(QColor(vertical.pixel(50, 0)), QColor(113, 184, 255));
    EXPECT_EQ(QColor(vertical.pixel(50, 19)), QColor(0, 128, 255));
    EXPECT_EQ(vertical.pixel(0, 10), vertical.pixel(99, 10));

    header.setDirection(GradientHeader::Direction::Horizontal);
    const QImage horizontal = header.grab().toImage();
    EXPECT_EQ(QColor(horizontal.pixel(0, 10)), QColor(113, 184, 255));
    EXPECT_EQ(QColor(horizontal.pixel(99, 10)), QColor(0, 128, 255));
    EXPECT_EQ(horizontal.pixel(50, 0), horizontal.pixel(50, 19));
}

} // namespace
} // namespace korva
