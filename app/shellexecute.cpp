#include "shellexecute.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QUrl>

namespace
{

ShellExecuteHook& currentHook()
{
    static ShellExecuteHook current;
    return current;
}

std::optional<std::string> copyOf(const char* text)
{
    if (!text)
        return std::nullopt;
    return std::string(text);
}

bool isDefaultVerb(const char* operation)
{
    return !operation || !*operation || QString::fromUtf8(operation) == QLatin1String("open");
}

// A scheme of two or more letters marks an address; a single letter would be
// a drive, which names nothing here.
bool hasScheme(const QString& target)
{
    const QUrl url(target);
    return url.isValid() && url.scheme().size() > 1;
}

QString absolutePath(const QString& target, const char* directory)
{
    const QString base =
        directory && *directory ? QString::fromUtf8(directory) : QDir::currentPath();
    return QDir(base).absoluteFilePath(target);
}

// A path that names an existing file or folder wins over an address, so that
// a relative name such as "a:b" still opens the file of that name.
std::intptr_t openTarget(const char* file, const char* directory)
{
    const QString target = QString::fromUtf8(file ? file : "");
    if (target.isEmpty())
        return SE_ERR_FNF;
    const QString path = absolutePath(target, directory);
    QUrl url;
    if (QFileInfo::exists(path))
        url = QUrl::fromLocalFile(path);
    else if (!target.startsWith(u'/') && hasScheme(target))
        url = QUrl(target);
    else
        return SE_ERR_FNF;
    return QDesktopServices::openUrl(url) ? ShellExecuteSuccess : SE_ERR_NOASSOC;
}

} // namespace

std::intptr_t ShellExecuteA(HWND hwnd, const char* lpOperation, const char* lpFile,
                            const char* lpParameters, const char* lpDirectory, int nShowCmd)
{
    // A copy, so that a hook may replace itself while it runs.
    if (const ShellExecuteHook replacement = currentHook())
        return replacement({hwnd, copyOf(lpOperation), copyOf(lpFile), copyOf(lpParameters),
                            copyOf(lpDirectory), nShowCmd});
    if (!isDefaultVerb(lpOperation))
        return SE_ERR_NOASSOC;
    return openTarget(lpFile, lpDirectory);
}

void setShellExecuteHook(ShellExecuteHook hook)
{
    currentHook() = std::move(hook);
}
