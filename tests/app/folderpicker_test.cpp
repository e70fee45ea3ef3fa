/*
 * Checks the folder picker both with its dialog replaced by a hook and with the real QFileDialog.
 * The hook returns a prepared path and records the title it was given, while the real dialog is
 * inspected and rejected from a ModalScript. Path normalization is tested on its own, without a
 * picker.
 */
#include "folderpicker.h"

#include "modalscript.h"

#include <QDir>
#include <QFileDialog>
#include <gtest/gtest.h>

namespace korva
{
namespace
{

// Replaces the dialog for one test and records how it was asked.
class FolderPickerTest : public testing::Test
{
protected:
    void answer(const QString& chosen)
    {
        // chosen is captured by value because the hook runs after answer() has returned. Calling
        // answer() again replaces the earlier reply.
        FolderPicker::setDialogHook([this, chosen](QWidget*, const QString& title) {
            titles << title;
            return chosen;
        });
    }
    void TearDown() override
    {
        // The hook is shared by all pickers. Left in place, it would keep a pointer to this
        // finished fixture and stand in for the real dialog in the tests below.
        FolderPicker::setDialogHook({});
    }

    QStringList titles;
    FolderPicker picker;
};

TEST_F(FolderPickerTest, ConfirmedFolderWithoutTrailingSeparator)
{
    EXPECT_TRUE(picker.directory().isEmpty());
    answer(QStringLiteral("/tmp/Закачки/"));
    EXPECT_TRUE(picker.execute());
    EXPECT_EQ(picker.directory(), QStringLiteral("/tmp/Закачки"));
    // Comparing the whole list also proves that the dialog was asked for just once.
    EXPECT_EQ(titles, QStringList{QStringLiteral("Выберите папку для всех закачек")});

    // The root's separator is the path itself, so it has to survive the stripping.
    answer(QStringLiteral("/"));
    EXPECT_TRUE(picker.execute());
    EXPECT_EQ(picker.directory(), QStringLiteral("/"));
}

TEST_F(FolderPickerTest, CancelKeepsFolder)
{
    answer(QStringLiteral("/srv/files"));
    ASSERT_TRUE(picker.execute());
    // An empty reply stands for a cancelled dialog.
    answer(QString());
    EXPECT_FALSE(picker.execute());
    EXPECT_EQ(picker.directory(), QStringLiteral("/srv/files"));
}

// The real dialog: folders only, titled, modal; cancelling it changes nothing.
TEST(FolderPicker, FileDialogOffersFoldersAndCancels)
{
    FolderPicker picker;
    QString title;
    // The starting values differ from the expected ones, so the checks fail if the script never
    // runs.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    bool modal = false;
    ModalScript script([&](QWidget* shown) {
        auto* dialog = qobject_cast<QFileDialog*>(shown);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        mode = dialog->fileMode();
        modal = dialog->windowModality() == Qt::ApplicationModal;
        dialog->reject();
    });
    EXPECT_FALSE(picker.execute());
    EXPECT_EQ(title, QStringLiteral("Выберите папку для всех закачек"));
    EXPECT_EQ(mode, QFileDialog::Directory);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(picker.directory().isEmpty());
}

TEST(FolderPicker, NormalizedPathIsAbsoluteAndClean)
{
    // The double slash collapses, "." disappears, "c/.." cancels out and the trailing slash goes,
    // leaving /a/b.
    EXPECT_EQ(FolderPicker::normalizedPath(QStringLiteral("/a//b/./c/../")),
              QStringLiteral("/a/b"));
    EXPECT_EQ(FolderPicker::normalizedPath(QStringLiteral("rel")),
              QDir::current().absoluteFilePath(QStringLiteral("rel")));
}

} // namespace
} // namespace korva
