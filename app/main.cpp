// The window program: the application "Korvalink" with its main window and
// its about window, created hidden, running until the main window is closed.
#include "aboutform.h"
#include "apppaths.h"
#include "comapartment.h"
#include "mainform.h"
#include "qttranslation.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>

namespace
{

// Without a platform chosen, a window needs an X or Wayland display.
bool displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv)
{
    if (!displayAvailable()) {
        std::fputs("korvalink: no display found. On a machine without a desktop, run it on a "
                   "virtual display:\n    xvfb-run -a korvalink\n",
                   stderr);
        return 1;
    }
    // The engine's module initialisation: COM for this thread, before any window.
    const korva::ComApartment apartment;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvalink"));
    // The desktop pairs the window with the installed launcher and its icon;
    // run from a build folder, no icon is found and the window has none.
    QApplication::setDesktopFileName(korva::AppId);
    QApplication::setWindowIcon(QIcon::fromTheme(korva::AppId));
    // The window is Russian, and so are the dialogs Qt draws for it.
    korva::installQtRussian(application);

    korva::TForm1 form1(korva::AppPaths::ofProcess());
    korva::TAboutF aboutF;
    form1.setAboutWindow(&aboutF);

    form1.show();
    QApplication::exec();
    // Leaving this scope destroys the about window, then the main window,
    // whose destruction writes the settings file.
    return 0;
}
