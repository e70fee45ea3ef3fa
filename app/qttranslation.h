// Qt's own texts in Russian: the buttons of message boxes, the folder picker
// and the other dialogs Qt draws speak the window's language whatever the
// user's locale. The translation comes with Qt (Debian's
// qt6-translations-l10n); where it is missing, Qt's texts stay English.
#pragma once

#include <QString>

class QCoreApplication;

namespace korva
{

// Qt's folder of translations.
QString qtTranslationsFolder();

// Loads "qtbase_ru.qm" from folder and installs it in application, which owns
// it from then on. Answers whether it was found and installed.
bool installQtRussian(QCoreApplication& application,
                      const QString& folder = qtTranslationsFolder());

} // namespace korva
