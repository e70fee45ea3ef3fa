// The shell's default action on a target, under the name of the system call
// the windows were designed against: a file or folder opens in the desktop's
// default application for it, an address such as "mailto:..." in the handler
// of its scheme. Tests replace the action through setShellExecuteHook.
#pragma once

#include "com.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Show states; the desktop decides how the opened application shows itself,
// so the value is passed on to the hook only.
constexpr int SW_SHOWNORMAL = 1;

// Results below 33 are failures, as with the system call.
constexpr std::intptr_t SE_ERR_FNF = 2;
constexpr std::intptr_t SE_ERR_NOASSOC = 31;
// What a successful call answers.
constexpr std::intptr_t ShellExecuteSuccess = 42;

// One call as its arguments came; a null text argument is std::nullopt.
struct ShellExecuteCall {
    HWND owner = nullptr;
    std::optional<std::string> operation;
    std::optional<std::string> file;
    std::optional<std::string> parameters;
    std::optional<std::string> directory;
    int showCommand = 0;
};

using ShellExecuteHook = std::function<std::intptr_t(const ShellExecuteCall& call)>;

// Carries out lpOperation on lpFile. Texts are UTF-8. lpOperation null, empty
// or "open" is the default action; any other verb answers SE_ERR_NOASSOC.
// lpFile is an address with a scheme ("mailto:", "http:", "file:"...) or a
// path of a file or folder, relative ones taken from lpDirectory (or the
// current folder when it is null or empty). A path that names nothing answers
// SE_ERR_FNF, a target the desktop cannot open SE_ERR_NOASSOC, success a value
// above 32. The owner window and lpParameters are not used. With a hook set,
// the hook alone receives the call and its answer is returned.
std::intptr_t ShellExecuteA(HWND hwnd, const char* lpOperation, const char* lpFile,
                            const char* lpParameters, const char* lpDirectory, int nShowCmd);

// Replaces the action for every later call; an empty hook brings back the
// desktop's.
void setShellExecuteHook(ShellExecuteHook hook);
