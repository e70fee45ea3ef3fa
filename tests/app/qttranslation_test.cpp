// Qt's own texts in the window's language: the real folder picker with Qt's
// Russian translation loaded, and with the translation missing.
#include "folderpicker.h"
#include "modalscript.h"
#include "qttranslation.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

namespace korva
{
namespace
{

// Takes every installed translator out again, so that other tests see Qt's
// texts as they were.
void removeTranslators()
{
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

TEST(QtRussian, FolderPickerButtonsInRussianWhenTheTranslationIsThere)
{
    struct Case {
        const char* name;
        QString folder;
        bool installed;
        QStringList buttons;
    };
    // clang-format off
    const Case cases[] = {
        {"Qt's translations", qtTranslationsFolder(), true, {QStringLiteral("Выбрать"), QStringLiteral("Отмена")}},
        {"no translation there", QStringLiteral("/nonexistent"), false, {QStringLiteral("Choose"), QStringLiteral("Cancel")}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(installQtRussian(*QCoreApplication::instance(), c.folder), c.installed);
        QStringList buttons;
        ModalScript script([&](QWidget* modal) {
            auto* fileDialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(fileDialog, nullptr);
            const auto* box = fileDialog->findChild<QDialogButtonBox*>();
            ASSERT_NE(box, nullptr);
            for (const QAbstractButton* button : box->buttons())
                buttons << button->text().remove(u'&');
            fileDialog->reject();
        });
        FolderPicker picker;
        EXPECT_FALSE(picker.execute());
        EXPECT_EQ(buttons, c.buttons);
        removeTranslators();
    }
}

} // namespace
} // namespace korva
