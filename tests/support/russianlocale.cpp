/*
 * Compiles a Russian locale once per process and points the environment at it while an object
 * lives. All objects share the one Compiled result, but each saves and restores the three
 * variables itself. The environment belongs to the whole process, so nested objects must end in
 * reverse order of creation.
 */
#include "russianlocale.h"

#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>

namespace korva::test
{

namespace
{

constexpr char localeName[] = "ru_RU.UTF-8";

// The folder with the compiled locale, made once a run; its problem when
// localedef failed.
struct Compiled {
    QTemporaryDir folder;
    QString problem;

    Compiled()
    {
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-i"), QStringLiteral("ru_RU"), QStringLiteral("-f"),
                         QStringLiteral("UTF-8"),
                         folder.filePath(QString::fromLatin1(localeName))});
        // The wait also returns false if localedef is not installed; errorString() then gives the
        // reason.
        if (!localedef.waitForFinished(120000) || localedef.exitStatus() != QProcess::NormalExit ||
            localedef.exitCode() != 0)
            problem = QStringLiteral("localedef -i ru_RU -f UTF-8 failed (the locales package "
                                     "holds its sources): ") +
                      QString::fromLocal8Bit(localedef.readAllStandardError()) +
                      localedef.errorString();
    }
};

Compiled& compiled()
{
    static Compiled once;
    return once;
}

} // namespace

RussianLocale::RussianLocale()
    : locpath_(save("LOCPATH")), lcAll_(save("LC_ALL")), language_(save("LANGUAGE"))
{
    if (!made())
        return;
    // The C library looks in LOCPATH for a folder named after the locale, so this is the parent
    // folder.
    qputenv("LOCPATH", compiled().folder.path().toLocal8Bit());
    qputenv("LC_ALL", localeName);
    // For gettext messages LANGUAGE outranks LC_ALL, so a value left here could bring in another
    // language.
    qunsetenv("LANGUAGE");
}

RussianLocale::~RussianLocale()
{
    restore("LOCPATH", locpath_);
    restore("LC_ALL", lcAll_);
    restore("LANGUAGE", language_);
}

bool RussianLocale::made() const
{
    return compiled().problem.isEmpty();
}

QString RussianLocale::problem() const
{
    return compiled().problem;
}

RussianLocale::Saved RussianLocale::save(const char* name)
{
    // The flag tells an unset variable from an empty one, since qgetenv() returns an empty array
    // for both.
    return {qEnvironmentVariableIsSet(name), qgetenv(name)};
}

void RussianLocale::restore(const char* name, const Saved& saved)
{
    if (saved.set)
        qputenv(name, saved.value);
    else
        qunsetenv(name);
}

} // namespace korva::test
