// Small parts of the main window: drive paths on this platform, where the
// window opens, and the status bar's panels.
#include "statusbar.h"
#include "windowplacement.h"
#include "windowspaths.h"

#include <gtest/gtest.h>

namespace korva
{
namespace
{

// A single Latin letter, a colon and a separator mark a drive path. The drive is dropped, so C:
// and D: land in the same home folder, and backslashes become slashes. Anything else comes back
// unchanged, even "C:" without a separator. Parent steps cannot climb above home: C:\..\..\etc\.\x
// gives /home/ann/etc/x.
TEST(HostPath, DrivePathsLandInHome)
{
    const QString home = QStringLiteral("/home/ann");
    struct Case {
        QString path;
        QString expected;
    };
    // clang-format off
    const Case cases[] = {
        {DefaultDownloadDirText, QStringLiteral("/home/ann/Korvalink Files")},
        {DesignedDownloadDirText, QStringLiteral("/home/ann/Korvalink/Files")},
        {QStringLiteral("d:/Загрузки\\"), QStringLiteral("/home/ann/Загрузки")},
        {QStringLiteral("D:\\Загрузки\\Видео"), QStringLiteral("/home/ann/Загрузки/Видео")},
        {QStringLiteral("C:\\..\\..\\etc\\.\\x"), QStringLiteral("/home/ann/etc/x")},
        {QStringLiteral("C:\\"), home},
        {QStringLiteral("1:\\files"), QStringLiteral("1:\\files")},
        {QStringLiteral("Ж:\\files"), QStringLiteral("Ж:\\files")},
        {QStringLiteral("CD:\\files"), QStringLiteral("CD:\\files")},
        {QStringLiteral("\\\\server\\share"), QStringLiteral("\\\\server\\share")},
        {QStringLiteral("/srv/files"), QStringLiteral("/srv/files")},
        {QStringLiteral("C:"), QStringLiteral("C:")},
        {QStringLiteral("relative\\dir"), QStringLiteral("relative\\dir")},
        {QString(), QString()},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.path));
        EXPECT_EQ(hostPath(c.path, home), c.expected);
    }
}

// Two screens side by side, the primary one on the left with a panel along
// its top; the window is 597 x 250.
TEST(WindowPlacement, SavedPositionUsedWhereTheTopEdgeCanBeReached)
{
    // The list holds the full screens. The separate rectangle is the primary screen without its
    // 32-pixel panel, and is used for centring.
    const WindowPlacement::Screens screens{{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)},
                                           QRect(0, 32, 1920, 1048)};
    // Centred in the area below the panel: (1920 - 597) / 2 is 661 in whole pixels, and 32 + (1048
    // - 250) / 2 is 431.
    const QPoint centred(661, 431);
    struct Case {
        const char* name;
        QPoint saved;
        QPoint opens;
    };
    // clang-format off
    const Case cases[] = {
        {"on the primary screen", {262, 234}, {262, 234}},
        {"on the second screen", {2500, 700}, {2500, 700}},
        {"off to the left", {-700, 234}, centred},
        {"off to the right", {3200, 234}, centred},
        {"above", {262, -40}, centred},
        {"below", {262, 1080}, centred},
        {"far off, as a hand-edited file", {-100, 5000}, centred},
        {"100 pixels left on the left", {-497, 234}, {-497, 234}},
        {"99 pixels left on the left", {-498, 234}, centred},
        {"100 pixels left on the right", {3100, 234}, {3100, 234}},
        {"30 pixels high at the bottom", {262, 1050}, {262, 1050}},
        {"29 pixels high at the bottom", {262, 1051}, centred},
        {"top edge just above the screen", {262, -1}, centred},
        {"second screen is shorter", {2500, 1000}, centred},
        {"split 60 and 537 between screens", {1860, 234}, {1860, 234}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowPlacement placement(c.saved, QSize(597, 250), screens, true);
        // The saved position holds if one screen shows at least 100 pixels of the width and 30 of
        // the height, with the top edge not above it. At x = -497, 597 - 497 leaves 100. At y =
        // 1000 the second screen, 1024 high, leaves only 24, so the window is centred. At x = 1860
        // the second screen alone shows 537 pixels, which is enough.
        EXPECT_EQ(placement.startPosition(), c.opens);
        // With readable positions, the window's current place is saved, wherever it opened.
        EXPECT_EQ(placement.positionToSave(QPoint(10, 20)), QPoint(10, 20));
    }
}

// Where positions cannot be read (reported as 0,0), the values read at start
// are saved; without any screen the saved position stays.
TEST(WindowPlacement, UnreadablePositionsAndNoScreen)
{
    const WindowPlacement::Screens one{{QRect(0, 0, 1280, 1024)}, QRect(0, 0, 1280, 1024)};
    const WindowPlacement unreadable(QPoint(-100, 5000), QSize(597, 250), one, false);
    // There is no panel here, so centring uses the whole screen: (1280 - 597) / 2 is 341 and (1024
    // - 250) / 2 is 387.
    EXPECT_EQ(unreadable.startPosition(), QPoint(341, 387));
    // The value read at start is kept even though the window opened centred. Saving the reported
    // 0,0 would overwrite the user's setting with a place the window never had.
    EXPECT_EQ(unreadable.positionToSave(QPoint(0, 0)), QPoint(-100, 5000));
    const WindowPlacement visible(QPoint(40, 50), QSize(597, 250), one, false);
    EXPECT_EQ(visible.startPosition(), QPoint(40, 50));
    EXPECT_EQ(visible.positionToSave(QPoint(0, 0)), QPoint(40, 50));

    // With an empty screen list there is nothing to measure against or centre in, so even a
    // far-off position is passed through.
    const WindowPlacement noScreen(QPoint(-100, 5000), QSize(597, 250), {}, true);
    EXPECT_EQ(noScreen.startPosition(), QPoint(-100, 5000));
}

TEST(StatusBar, PanelsInOrderTextsPerPanel)
{
    TStatusBar bar;
    bar.resize(597, 19);
    bar.setPanelWidths({200, 230, 200});
    // Each panel starts where the widths before it end: 200, then 200 + 230 = 430. The widths add
    // up to 630, more than the bar's 597, and the left edges do not shift for it.
    EXPECT_EQ(bar.panelRect(1).left(), 200);
    EXPECT_EQ(bar.panelRect(2).left(), 430);
    EXPECT_EQ(bar.panelRect(3), QRect());
    bar.setPanelText(2, QStringLiteral("Respond: OK"));
    // An index past the last panel is ignored when setting, and gives an empty text or rectangle
    // when asked for.
    bar.setPanelText(5, QStringLiteral("nowhere"));
    EXPECT_EQ(bar.panelText(0), QString());
    EXPECT_EQ(bar.panelText(2), QStringLiteral("Respond: OK"));
    EXPECT_EQ(bar.panelText(5), QString());
}

} // namespace
} // namespace korva
