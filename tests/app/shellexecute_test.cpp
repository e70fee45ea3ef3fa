#include "shellexecute.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// Failures found before the desktop is asked: nothing is opened.
TEST(ShellExecuteA, RefusesWhatItCannotOpen)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray dir = folder.path().toUtf8();
    EXPECT_EQ(ShellExecuteA(nullptr, "", "missing.txt", nullptr, dir.constData(), SW_SHOWNORMAL),
              SE_ERR_FNF);
    EXPECT_EQ(ShellExecuteA(nullptr, nullptr, "", nullptr, nullptr, SW_SHOWNORMAL), SE_ERR_FNF);
    EXPECT_EQ(ShellExecuteA(nullptr, "print", dir.constData(), nullptr, nullptr, SW_SHOWNORMAL),
              SE_ERR_NOASSOC);
}

// With a hook set, the hook alone gets the call, with its arguments as they came.
TEST(ShellExecuteA, HookReceivesCallAndAnswers)
{
    std::vector<ShellExecuteCall> calls;
    setShellExecuteHook([&calls](const ShellExecuteCall& call) {
        calls.push_back(call);
        return SE_ERR_NOASSOC;
    });
    int owner = 0;
    EXPECT_EQ(ShellExecuteA(&owner, "print", "/nowhere", "-x", nullptr, 3), SE_ERR_NOASSOC);
    setShellExecuteHook({});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].owner, &owner);
    EXPECT_EQ(calls[0].operation, "print");
    EXPECT_EQ(calls[0].file, "/nowhere");
    EXPECT_EQ(calls[0].parameters, "-x");
    EXPECT_EQ(calls[0].directory, std::nullopt);
    EXPECT_EQ(calls[0].showCommand, 3);
}

} // namespace
