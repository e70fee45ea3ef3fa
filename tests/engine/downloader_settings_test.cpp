/*
 * Checks how the download component turns its settings into bind values for the platform, and what
 * a transfer receives of them when it starts. Options, method and code page go through setters
 * that derive a number at once, while the other settings are plain fields. The user agent is the
 * exception: it takes effect when Loaded is called. The later tests put a fake platform under the
 * component, call StartDownload and read the result from the transfer's info, so settings have to
 * be made before the start.
 */
#include "bscb.h"
#include "downloader.h"
#include "enginefixture.h"
#include "fakeplatform.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

using namespace korva;
using namespace korva::test;

namespace
{

// The trailing space separates a custom agent from the prefix. It stays in place when no custom
// agent is set.
const QString agentPrefix = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1) ";

TEST(DownloaderSettings, FreshComponentHasItsInitialValues)
{
    TDownloader downloader;
    EXPECT_EQ(downloader.DownloadMethod, TDownloadMethod::dlStream);
    EXPECT_EQ(downloader.TimeOut, 0);
    // 0xB3 has bits 0, 1, 4, 5 and 7 set, so the initial set holds the five options with those
    // ordinals.
    EXPECT_EQ(downloader.options().mask(), 0xB3u);
    EXPECT_EQ(downloader.bindFlags(), 0xB3u);
    EXPECT_EQ(downloader.method(), TBindVerbOption::Get);
    EXPECT_EQ(downloader.bindVerb(), 0u);
    EXPECT_EQ(downloader.codePage(), TCodePageOption::Ansi);
    EXPECT_EQ(downloader.codePageValue(), 0u);
    EXPECT_EQ(downloader.bindInfoFlags(), 0u);
    EXPECT_TRUE(downloader.UrlEncode.isEmpty());
    EXPECT_EQ(downloader.defaultProtocol(), "http://");
    EXPECT_EQ(downloader.fullUserAgent(), agentPrefix);
    EXPECT_FALSE(downloader.busy());
    EXPECT_FALSE(downloader.stopRequested());
    EXPECT_EQ(downloader.bscbList().count(), 0);
    EXPECT_EQ(downloader.ProxySettings.Port, 80);
    EXPECT_FALSE(downloader.ProxySettings.AutoLoadProxy);
    EXPECT_EQ(downloader.Range.RangeBegin, 0);
    EXPECT_EQ(downloader.Range.RangeEnd, 0);
    EXPECT_FALSE(downloader.Security.InheritHandle);

    ASSERT_EQ(downloader.AdditionalHeader.size(), 1);
    const QString line = downloader.AdditionalHeader.first();
    // The text has 47 visible characters and spaces up to its last letter; the 48th is the
    // trailing space, which belongs to the initial value.
    EXPECT_EQ(line.size(), 48);
    EXPECT_EQ(line, "Content-Type: application/x-www-form-urlencoded ");
}

// The ordinal of an option is its bit position: option 7 gives 1 << 7, which is 0x80. Reordering
// or inserting enumerators would therefore change the flags handed to the platform.
TEST(DownloaderSettings, OptionsSetterDerivesOneBindFlagPerMember)
{
    TDownloader downloader;
    for (int n = 0; n < 24; ++n) {
        SCOPED_TRACE(n);
        downloader.setOptions({static_cast<TBindInfoOption>(n)});
        EXPECT_EQ(downloader.bindFlags(), DWORD{1} << n);
    }
    // The setter replaces the earlier set instead of adding to it, so an empty set leaves no flag
    // behind.
    downloader.setOptions({});
    EXPECT_EQ(downloader.bindFlags(), 0u);
    // A set holds no bits beyond its 24 members.
    downloader.setOptions(TBindInfoOptions::fromMask(0xFFFFFFFF));
    // Of the 32 bits given, the upper eight are dropped and the lower 24 remain.
    EXPECT_EQ(downloader.bindFlags(), 0x00FFFFFFu);
    downloader.setOptions({TBindInfoOption::Asynchronous, TBindInfoOption::PullData,
                           TBindInfoOption::IgnoreSecurityProblem});
    EXPECT_EQ(downloader.bindFlags(),
              BINDF_ASYNCHRONOUS | BINDF_PULLDATA | BINDF_IGNORESECURITYPROBLEM);
}

// One component goes through all values in turn, so each call must overwrite the number derived by
// the one before. Most code page numbers differ from the position in the list, such as 42 or
// 65001, so they need a real mapping, not a cast.
TEST(DownloaderSettings, MethodAndCodePageSettersMapToPlatformValues)
{
    TDownloader downloader;
    // clang-format off
    const std::pair<TBindVerbOption, DWORD> verbs[] = {
        {TBindVerbOption::Get,    BINDVERB_GET},
        {TBindVerbOption::Post,   BINDVERB_POST},
        {TBindVerbOption::Put,    BINDVERB_PUT},
        {TBindVerbOption::Custom, BINDVERB_CUSTOM},
    };
    // clang-format on
    for (const auto& [verb, value] : verbs) {
        SCOPED_TRACE(value);
        downloader.setMethod(verb);
        EXPECT_EQ(downloader.bindVerb(), value);
    }
    // clang-format off
    const std::pair<TCodePageOption, DWORD> codePages[] = {
        {TCodePageOption::Ansi,        0},
        {TCodePageOption::OEM,         1},
        {TCodePageOption::Mac,         2},
        {TCodePageOption::ThreadsAnsi, 3},
        {TCodePageOption::Symbol,      42},
        {TCodePageOption::UTF7,        65000},
        {TCodePageOption::UTF8,        65001},
    };
    // clang-format on
    for (const auto& [codePage, value] : codePages) {
        SCOPED_TRACE(value);
        downloader.setCodePage(codePage);
        EXPECT_EQ(downloader.codePageValue(), value);
    }
}

TEST(DownloaderSettings, UserAgentReachesTheFullAgentOnlyThroughLoaded)
{
    TDownloader downloader;
    downloader.UserAgent = "Korvalink/1.0";
    // Assigning the field alone changes nothing yet, because the full agent is derived in Loaded.
    EXPECT_EQ(downloader.fullUserAgent(), agentPrefix);
    downloader.Loaded();
    EXPECT_EQ(downloader.fullUserAgent(), agentPrefix + "Korvalink/1.0");
    EXPECT_FALSE(downloader.busy());
}

TEST(DownloaderSettings, EnsureDownloadDirDefaultsToTheProgramFolderAndCreatesItsParents)
{
    TDownloader downloader;
    // With no folder set, the call fills in DownloadDir itself and creates a real folder beside
    // the test program.
    downloader.EnsureDownloadDir();
    EXPECT_EQ(downloader.DownloadDir, QCoreApplication::applicationDirPath() + "/Downloads/");
    EXPECT_TRUE(QDir(downloader.DownloadDir).exists());

    const TestFolder temp;
    // A folder that is already set is kept and merely created. The path ends in a slash, like the
    // default one.
    downloader.DownloadDir = temp.pathOf("new/");
    downloader.EnsureDownloadDir();
    EXPECT_EQ(temp.entries(), QStringList{"new"});

    // Missing parents are created with it.
    downloader.DownloadDir = temp.pathOf("missing/child/");
    downloader.EnsureDownloadDir();
    EXPECT_EQ(temp.entries("missing"), QStringList{"child"});
}

// Runs StartDownload against a fake platform that records the address it is given. The platform is
// declared first so that it outlives the component using its services.
class StartDownloadSettings : public EngineTest
{
protected:
    FakePlatform platform;
    TDownloader downloader;

    // The services have to be replaced before the first StartDownload, so it is done here ahead of
    // each test body.
    void SetUp() override
    {
        downloader.setUrlMonServices(platform.services());
    }
};

TEST_F(StartDownloadSettings, TransferGetsACopyOfTheSettingsAtStart)
{
    downloader.DownloadDir = "/tmp/korva/";
    downloader.TimeOut = 1500;
    downloader.UserName = "user";
    downloader.Password = "secret";
    downloader.PostData = "a=1";
    downloader.PutFileName = "/tmp/put.bin";
    downloader.ExtraInfo = "?x";
    downloader.CustomVerb = "PROPFIND";
    downloader.Security = {true, "descriptor"};
    // Both ends lie above 4294967295, the largest 32-bit value, so a range cut to 32 bits on its
    // way to the transfer would fail the comparison.
    downloader.Range = {5000000000, 6000000000};
    downloader.AdditionalHeader = QStringList{"X-One: 1", "X-Two: 2"};
    downloader.setMethod(TBindVerbOption::Custom);
    downloader.setCodePage(TCodePageOption::UTF8);

    const ComPtr<TBSCB> transfer = downloader.StartDownload("example.com/dir/");
    // A reference into the transfer, valid while the ComPtr above holds it. As it is not a copy,
    // the checks below see the transfer's values as they are after the component has changed.
    const TInfo& info = transfer->info();

    // Later changes of the component do not reach the running transfer.
    downloader.AdditionalHeader.clear();
    downloader.UserName = "other";
    downloader.Range = {};

    EXPECT_EQ(downloader.url(), "http://example.com/dir/");
    EXPECT_EQ(info.Url, "http://example.com/dir/");
    EXPECT_EQ(platform.lastAddress, "http://example.com/dir/");
    EXPECT_EQ(transfer->download(), &downloader);
    EXPECT_EQ(info.DownloadDir, "/tmp/korva/");
    EXPECT_EQ(info.TimeOut, 1500);
    EXPECT_EQ(info.UserName, "user");
    EXPECT_EQ(info.Password, "secret");
    EXPECT_EQ(info.PostData, "a=1");
    EXPECT_EQ(info.PutFileName, "/tmp/put.bin");
    EXPECT_EQ(info.ExtraInfo, "?x");
    EXPECT_EQ(info.CustomVerb, "PROPFIND");
    EXPECT_TRUE(info.InheritHandle);
    EXPECT_EQ(info.Descriptor, "descriptor");
    EXPECT_EQ(info.RangeBegin, 5000000000u);
    EXPECT_EQ(info.RangeEnd, 6000000000);
    EXPECT_EQ(info.AdditionalHeader, (QStringList{"X-One: 1", "X-Two: 2"}));
    EXPECT_EQ(info.BindVerb, BINDVERB_CUSTOM);
    // setOptions was not called here, so this is the component's initial mask.
    EXPECT_EQ(info.BindFlags, 0xB3u);
    EXPECT_EQ(info.BindInfoFlags, 0u);
    EXPECT_EQ(info.CodePage, 65001u);
    EXPECT_TRUE(info.FileName.isEmpty());
}

TEST_F(StartDownloadSettings, AddressPassesThroughTheEightBitCodePage)
{
    // A lone surrogate cannot be encoded and comes back as a question mark.
    const QString address = QString("http://example.com/") + QChar(0xD800) + "x";
    const ComPtr<TBSCB> transfer = downloader.StartDownload(address);
    // The component keeps the address unchanged; the conversion affects the copy that the transfer
    // gets.
    EXPECT_EQ(downloader.url(), address);
    EXPECT_EQ(transfer->info().Url, QString("http://example.com/?x"));
}

} // namespace
