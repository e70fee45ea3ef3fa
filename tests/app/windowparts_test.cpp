// Small parts of the main window: drive paths on this platform and the status
// bar's panels.
#include "statusbar.h"
#include "windowspaths.h"

#include <gtest/gtest.h>

namespace korva
{
namespace
{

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
        {QStringLiteral("C:\\"), home},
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

TEST(StatusBar, PanelsInOrderTextsPerPanel)
{
    TStatusBar bar;
    bar.resize(597, 19);
    bar.setPanelWidths({200, 230, 200});
    EXPECT_EQ(bar.panelRect(1).left(), 200);
    EXPECT_EQ(bar.panelRect(2).left(), 430);
    EXPECT_EQ(bar.panelRect(3), QRect());
    bar.setPanelText(2, QStringLiteral("Respond: OK"));
    bar.setPanelText(5, QStringLiteral("nowhere"));
    EXPECT_EQ(bar.panelText(0), QString());
    EXPECT_EQ(bar.panelText(2), QStringLiteral("Respond: OK"));
    EXPECT_EQ(bar.panelText(5), QString());
}

} // namespace
} // namespace korva
