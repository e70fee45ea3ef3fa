// The about window as drawn. Set KORVA_SCREENSHOT_DIR to also save the picture
// there as about-window.png (the copy in docs/ is made this way).
#include "aboutform.h"

#include "linklabel.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

namespace korva
{
namespace
{

bool near(QRgb pixel, const QColor& expected)
{
    const QColor got(pixel);
    return std::abs(got.red() - expected.red()) <= 6 &&
           std::abs(got.green() - expected.green()) <= 6 &&
           std::abs(got.blue() - expected.blue()) <= 6;
}

int countPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& test)
{
    int found = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            found += test(image.pixel(x, y)) ? 1 : 0;
    return found;
}

TEST(AboutWindowPicture, BandsAndAddressAsDrawn)
{
    TAboutF about;
    const QImage picture = about.grab().toImage();
    ASSERT_EQ(picture.size(), QSize(307, 180));
    if (const QString dir = qEnvironmentVariable("KORVA_SCREENSHOT_DIR"); !dir.isEmpty()) {
        EXPECT_TRUE(picture.save(QDir(dir).filePath(QStringLiteral("about-window.png"))));
    }

    // Both bands run from the light to the dark blue, top to bottom (x = 300
    // is clear of the caption, the edition label and the button).
    const QColor light(113, 184, 255);
    const QColor dark(0, 128, 255);
    EXPECT_TRUE(near(picture.pixel(300, 0), light));
    EXPECT_TRUE(near(picture.pixel(300, 32), dark));
    EXPECT_TRUE(near(picture.pixel(300, 147), light));
    EXPECT_TRUE(near(picture.pixel(300, 179), dark));

    // White caption text on the header, blue address text in the body.
    const auto white = [](QRgb p) { return qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240; };
    EXPECT_GT(countPixels(picture, QRect(4, 4, 100, 26), white), 20);
    const auto blue = [](QRgb p) { return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60; };
    EXPECT_GT(countPixels(picture, QRect(120, 33 + 77, 85, 13), blue), 20);
}

} // namespace
} // namespace korva
