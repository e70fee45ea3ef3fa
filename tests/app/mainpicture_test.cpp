// The main window as drawn. Set KORVA_SCREENSHOT_DIR to also save the picture
// there as main-window.png (the copy in docs/ is made this way).
#include "downloader.h"
#include "linklabel.h"
#include "windowfixture.h"

#include <QImage>
#include <QLabel>
#include <QToolButton>

namespace korva::test
{
namespace
{

int countPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& test)
{
    int found = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            found += test(image.pixel(x, y)) ? 1 : 0;
    return found;
}

using MainWindowPicture = WindowTest;

TEST_F(MainWindowPicture, ControlsAsDrawn)
{
    TForm1& w = openWindow();
    // The folder as a user's home would show it, without creating it.
    w.Downloader1->DownloadDir = QStringLiteral("/home/user/Korvalink Files");
    w.Timer1Timer(w.Timer1);
    const QImage picture = w.grab().toImage();
    ASSERT_EQ(picture.size(), QSize(597, 250));
    if (const QString dir = qEnvironmentVariable("KORVA_SCREENSHOT_DIR"); !dir.isEmpty()) {
        EXPECT_TRUE(picture.save(QDir(dir).filePath(QStringLiteral("main-window.png"))));
    }

    const auto blue = [](QRgb p) { return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60; };
    const auto dark = [](QRgb p) { return qGray(p) < 90; };
    const auto green = [](QRgb p) { return qGreen(p) > qRed(p) + 60 && qGreen(p) > qBlue(p) + 60; };
    const auto red = [](QRgb p) { return qRed(p) > qGreen(p) + 80 && qRed(p) > qBlue(p) + 80; };
    // Both links in blue.
    EXPECT_GT(countPixels(picture, w.Label9->geometry(), blue), 20);
    EXPECT_GT(countPixels(picture, w.Label8->geometry(), blue), 20);
    // The start and stop pictures.
    EXPECT_GT(countPixels(picture, w.btnStart->geometry(), green), 200);
    EXPECT_GT(countPixels(picture, w.btnStop->geometry(), red), 200);
    // Text in the status line, the folder label and the first status panel's
    // frame, and "0%" in the middle of the bar.
    EXPECT_GT(countPixels(picture, w.LabelStatus->geometry(), dark), 20);
    EXPECT_GT(countPixels(picture, w.LabelFiles->geometry(), dark), 40);
    EXPECT_GT(countPixels(picture, QRect(290, 87, 20, 14), dark), 10);
    EXPECT_EQ(countPixels(picture, QRect(250, 87, 20, 14), dark), 0);
}

} // namespace
} // namespace korva::test
