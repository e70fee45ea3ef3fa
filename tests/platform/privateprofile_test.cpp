/*
 * Runs the private profile functions and IniFile against real files, with a fresh temporary folder
 * for each test. Most rules are table rows: a parameterized test writes the row's starting bytes,
 * makes its calls and compares the value read or the whole resulting file. Separate tests cover a
 * value longer than the buffer, writes that must fail and leave the folder as it was, and a first
 * run that reads defaults, writes settings and reads them back through one IniFile.
 */
#include "inifile.h"
#include "lasterror.h"
#include "privateprofile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <string_view>

using namespace std::string_view_literals;
using korva::platform::IniFile;
using korva::platform::readProfileString;

namespace
{

// A fresh folder with the settings file's path in it.
class ProfileFolder
{
public:
    // Gives the name only and creates nothing, so a test that never calls write() works on a
    // missing file.
    QString path() const
    {
        return folder.filePath(QStringLiteral("Options.ini"));
    }

    // Returned by value, so constData() taken inside a call's argument list is valid just until
    // that full expression ends. A test that needs the pointer for longer keeps the array in a
    // variable.
    QByteArray pathBytes() const
    {
        return path().toUtf8();
    }

    // A failed ASSERT leaves this function only: the test is marked as failed, but its caller goes
    // on. The file is closed on return, so the content is on disk before the code under test opens
    // it.
    void write(std::string_view content) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
    }

    QByteArray read() const
    {
        QFile file(path());
        // The marker tells a file that cannot be opened from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QStringList entries() const
    {
        // Hidden names are listed too, so a leftover temporary file starting with a dot would be
        // noticed.
        return QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

private:
    // Deletes the folder and its content when the test ends.
    QTemporaryDir folder;
};

QByteArray bytes(std::string_view text)
{
    // Passes the length along, because the binary row has a zero byte in its middle that would end
    // a plain C string.
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// ---- Reading ----

struct ReadCase {
    const char* description;
    // A view rather than a char pointer, so that content after a \x00 byte is written as well.
    std::optional<std::string_view> content; // nothing: no file
    const char* section;
    const char* key;
    const char* expected; // nullptr: the default
};

class ProfileRead : public testing::TestWithParam<ReadCase>
{
};

TEST_P(ProfileRead, FindsTheValueOrGivesTheDefault)
{
    const ReadCase& c = GetParam();
    SCOPED_TRACE(c.description);
    ProfileFolder folder;
    if (c.content)
        folder.write(*c.content);
    char buffer[256];
    // The default is a text that no row stores, which keeps an empty value ("k=" gives "") apart
    // from a missing key.
    const DWORD length = GetPrivateProfileStringA(c.section, c.key, "<default>", buffer,
                                                  sizeof buffer, folder.pathBytes().constData());
    const char* expected = c.expected ? c.expected : "<default>";
    // The returned length leaves out the closing zero, which must stand right behind the value.
    EXPECT_EQ(QByteArray(buffer, length), QByteArray(expected));
    EXPECT_EQ(buffer[length], '\0');
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, ProfileRead, testing::Values(
    ReadCase{"case is ignored", "[Position]\nLeft=100\n"sv, "position", "LEFT", "100"},
    ReadCase{"CRLF and blanks", "[ Settings ]\r\n DownloadDir = C:\\Korvalink Files \r\n"sv, "Settings", "DownloadDir", "C:\\Korvalink Files"},
    ReadCase{"quotes around the value", "[A]\nk=\" padded \"\n"sv, "A", "k", " padded "},
    ReadCase{"empty value is a value", "[A]\nk=\n"sv, "A", "k", ""},
    ReadCase{"last line without line end", "[A]\nk=v"sv, "A", "k", "v"},
    ReadCase{"missing file", std::nullopt, "A", "k", nullptr},
    ReadCase{"missing section", "[B]\nk=1\n"sv, "A", "k", nullptr},
    ReadCase{"missing key", "[A]\nj=1\n"sv, "A", "k", nullptr},
    ReadCase{"key before any section", "k=1\n[A]\n"sv, "A", "k", nullptr},
    ReadCase{"first section wins", "[A]\nk=1\n[a]\nk=2\nj=3\n"sv, "A", "k", "1"},
    ReadCase{"later duplicate section is not read", "[A]\nk=1\n[a]\nj=3\n"sv, "A", "j", nullptr},
    ReadCase{"first key wins", "[A]\nk=1\nK=2\n"sv, "A", "k", "1"},
    ReadCase{"garbage, comments and binary bytes", "\x01\xff garbage\n; k=0\n[A]\nno equals sign\nbin=\xfe\x00\xff\nk=v\n"sv, "A", "k", "v"},
    ReadCase{"Cyrillic names", "[Настройки]\nКлюч=Закачки\n"sv, "НАСТРОЙКИ", "ключ", "Закачки"}
));
// clang-format on

TEST(ProfileReadLimits, LongValueIsCutToTheBuffer)
{
    ProfileFolder folder;
    const QByteArray longValue(1024 * 1024, 'x');
    // The second key lies behind the one-mebibyte line, so finding it shows that the reader gets
    // past a value of that size.
    folder.write(("[A]\nk=" + longValue + "\nnext=1\n").toStdString());

    char buffer[16];
    // Of the 16 bytes one goes to the closing zero, which leaves 15 for the value.
    EXPECT_EQ(GetPrivateProfileStringA("A", "k", "", buffer, sizeof buffer,
                                       folder.pathBytes().constData()),
              15u);
    EXPECT_STREQ(buffer, "xxxxxxxxxxxxxxx");
    // Has no caller's buffer to fill and returns the value uncut.
    EXPECT_EQ(readProfileString(folder.path(), "A", "k"), longValue);
    EXPECT_EQ(readProfileString(folder.path(), "a", "NEXT"), QByteArray("1"));
}

struct IntegerCase {
    const char* value; // nullptr: no such key
    // Reads leading digits and ignores the rest: "12px" gives 12 and "abc" gives 0. The default
    // serves only for a missing key. Large numbers wrap at 32 bits: 99999999999 - 23 * 4294967296
    // = 1215752191.
    UINT systemValue;  // GetPrivateProfileIntA with default 262
    // Stricter: the whole text must be a number that fits, otherwise the default is returned, as
    // for "12px", "" and 99999999999. Hexadecimal may use all 32 bits, so 0xFFFFFFFF becomes -1.
    int iniValue;      // IniFile::readInteger with default 262
};

class ProfileInteger : public testing::TestWithParam<IntegerCase>
{
};

TEST_P(ProfileInteger, ReadsDecimalAndHexadecimal)
{
    const IntegerCase& c = GetParam();
    ProfileFolder folder;
    folder.write(c.value ? std::string("[Position]\nLeft=") + c.value + "\n" : "[Position]\n");
    EXPECT_EQ(GetPrivateProfileIntA("Position", "Left", 262, folder.pathBytes().constData()),
              c.systemValue);
    EXPECT_EQ(IniFile(folder.path()).readInteger("Position", "Left", 262), c.iniValue);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, ProfileInteger, testing::Values(
    IntegerCase{nullptr, 262, 262},
    IntegerCase{"100", 100, 100},
    IntegerCase{"abc", 0, 262},
    IntegerCase{"", 0, 262},
    IntegerCase{"0x20", 32, 32},
    IntegerCase{"0X1f", 31, 31},
    IntegerCase{"-5", static_cast<UINT>(-5), -5},
    IntegerCase{"12px", 12, 262},
    IntegerCase{"0xFFFFFFFF", 0xFFFFFFFFu, -1},
    IntegerCase{"99999999999", 1215752191u, 262}
));
// clang-format on

// ---- Writing ----

struct WriteCase {
    const char* description;
    std::optional<std::string_view> before; // nothing: no file
    const char* section;
    // Removing a section takes everything up to the next header, the blank line before it
    // included.
    const char* key;   // nullptr: remove the section
    const char* value; // nullptr: remove the key
    // The complete file, since untouched lines must survive byte for byte. Writing LEFT over "Left
    // = 5" gives "Left = 100", with the old spelling and blanks, and an added line takes the line
    // end the file already uses.
    std::string_view after;
};

class ProfileWrite : public testing::TestWithParam<WriteCase>
{
};

TEST_P(ProfileWrite, ChangesOnlyItsEntry)
{
    const WriteCase& c = GetParam();
    SCOPED_TRACE(c.description);
    ProfileFolder folder;
    if (c.before)
        folder.write(*c.before);
    EXPECT_TRUE(
        WritePrivateProfileStringA(c.section, c.key, c.value, folder.pathBytes().constData()));
    EXPECT_EQ(folder.read(), bytes(c.after));
    EXPECT_EQ(folder.entries(), QStringList{"Options.ini"}); // no temporary file left behind
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, ProfileWrite, testing::Values(
    WriteCase{"value replaced in place, other lines kept", "; settings\n[Position]\nLeft = 5\nTop=7\nunknown line\n\n[Settings]\nX=1\n"sv, "position", "LEFT", "100", "; settings\n[Position]\nLeft = 100\nTop=7\nunknown line\n\n[Settings]\nX=1\n"sv},
    WriteCase{"new key after the section's last line", "[Position]\nLeft=1\n\n[Settings]\nX=1\n"sv, "Position", "Top", "2", "[Position]\nLeft=1\nTop=2\n\n[Settings]\nX=1\n"sv},
    WriteCase{"new section at the end", "[Position]\nLeft=1\n"sv, "Settings", "DownloadDir", "C:\\Korvalink Files", "[Position]\nLeft=1\n[Settings]\nDownloadDir=C:\\Korvalink Files\n"sv},
    WriteCase{"file created", std::nullopt, "Position", "Left", "262", "[Position]\nLeft=262\n"sv},
    WriteCase{"CRLF kept", "[A]\r\nk=1\r\n"sv, "A", "j", "2", "[A]\r\nk=1\r\nj=2\r\n"sv},
    WriteCase{"last line without line end", "[A]\nk=1"sv, "B", "x", "y", "[A]\nk=1\n[B]\nx=y\n"sv},
    WriteCase{"binary lines kept", "\xff\x00junk\n[A]\nk=1\n"sv, "A", "k", "2", "\xff\x00junk\n[A]\nk=2\n"sv},
    WriteCase{"only the first duplicate changes", "[A]\nk=1\n[A]\nk=1\n"sv, "A", "k", "2", "[A]\nk=2\n[A]\nk=1\n"sv},
    WriteCase{"key removed", "[A]\nk=1\nj=2\n"sv, "A", "k", nullptr, "[A]\nj=2\n"sv},
    WriteCase{"section removed", "[A]\nk=1\n\n[B]\nx=1\n"sv, "a", nullptr, nullptr, "[B]\nx=1\n"sv}
));
// clang-format on

TEST(ProfileWriteFailure, FolderInPlaceOfTheFileIsLeftAlone)
{
    ProfileFolder folder;
    // Creates a directory under the settings file's own name, so the write cannot put a file
    // there.
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    // Cleared first, so that the code checked below must have been set by the failing call.
    SetLastError(0);
    EXPECT_FALSE(
        WritePrivateProfileStringA("Position", "Left", "1", folder.pathBytes().constData()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(QFileInfo(folder.path()).isDir());
    EXPECT_EQ(folder.entries(), QStringList{"Options.ini"});

    // Reading from a directory counts as a missing file and gives the default.
    char buffer[16];
    GetPrivateProfileStringA("Position", "Left", "262", buffer, sizeof buffer,
                             folder.pathBytes().constData());
    EXPECT_STREQ(buffer, "262");
}

TEST(ProfileWriteFailure, MissingFolderIsNotCreated)
{
    ProfileFolder folder;
    // The suffix is added to the file's path, giving the folder "Options.ini-missing" inside the
    // temporary one. If the call created it, entries() would list it.
    const QString path = folder.path() + "-missing/Options.ini";
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "v", path.toUtf8().constData()));
    EXPECT_TRUE(folder.entries().isEmpty());
}

TEST(ProfileWriteFailure, LineBreaksAndSeparatorsInNamesAreRefused)
{
    ProfileFolder folder;
    folder.write("[A]\nk=1\n");
    const QByteArray path = folder.pathBytes();
    SetLastError(0);
    // Written out as it is, this value would start a section [B] of its own. Likewise "k=j" would
    // blur where the key ends, and "A]" would close the header early.
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "2\n[B]", path.constData()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k=j", "2", path.constData()));
    EXPECT_FALSE(WritePrivateProfileStringA("A]", "k", "2", path.constData()));
    // None of the three refused calls may have changed the file.
    EXPECT_EQ(folder.read(), QByteArray("[A]\nk=1\n"));
}

// ---- The settings file as the program uses it ----

TEST(IniFileSettings, FirstRunWritesAllThreeValuesAndReadsThemBack)
{
    ProfileFolder folder;
    // Built before the file exists and used throughout, so the later reads must see what was
    // written in between.
    IniFile ini(folder.path());
    EXPECT_EQ(ini.readInteger("Position", "Left", 262), 262);
    EXPECT_EQ(ini.readString("Settings", "DownloadDir", "C:\\Korvalink Files"),
              QString("C:\\Korvalink Files"));

    EXPECT_TRUE(ini.writeInteger("Position", "Left", -20));
    EXPECT_TRUE(ini.writeInteger("Position", "Top", 234));
    EXPECT_TRUE(ini.writeString("Settings", "DownloadDir", QStringLiteral("/home/аня/Закачки/")));

    // Sections appear in the order they were first written, Top joins the section that Left
    // created, and the path is stored as UTF-8 without quotes.
    EXPECT_EQ(folder.read(), QByteArray("[Position]\nLeft=-20\nTop=234\n[Settings]\n"
                                        "DownloadDir=/home/аня/Закачки/\n"));
    // Other letter case and a default unlike the stored value show that the answer comes from the
    // file.
    EXPECT_EQ(ini.readInteger("position", "left", 262), -20);
    EXPECT_EQ(ini.readString("SETTINGS", "downloaddir", ""), QStringLiteral("/home/аня/Закачки/"));
}

} // namespace
