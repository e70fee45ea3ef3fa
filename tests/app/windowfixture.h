// Shared ground for the main window's tests: COM for the test's thread, a
// scratch folder standing in for the program's folder and the home folder,
// message boxes answered by the test, and input sent to the widgets.
#pragma once

#include "apppaths.h"
#include "comapartment.h"
#include "folderpicker.h"
#include "mainform.h"
#include "shellexecute.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace korva::test
{

// Runs the event loop until done() answers true or timeoutMs have passed;
// answers done() at the end.
template <typename Predicate> bool waitFor(Predicate done, int timeoutMs = 15000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return done();
}

inline void runEventsFor(int ms)
{
    waitFor([] { return false; }, ms);
}

// While it lives, every message box that opens is recorded and answered with
// its default button from inside its own modal loop.
class MessageBoxAnswerer
{
public:
    struct Shown {
        QString title;
        QString text;
    };

    MessageBoxAnswerer()
    {
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            shown.push_back({box->windowTitle(), box->text()});
            box->done(QMessageBox::Ok);
        });
        poll_.start();
    }

    QStringList texts() const
    {
        QStringList all;
        for (const Shown& s : shown)
            all << s.text;
        return all;
    }

    std::vector<Shown> shown;

private:
    QTimer poll_;
};

// A scratch program folder ("program") and home folder ("home").
class WindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(QDir(scratch.path()).mkpath(QStringLiteral("program")));
        ASSERT_TRUE(QDir(scratch.path()).mkpath(QStringLiteral("home")));
        paths = {scratch.filePath(QStringLiteral("program")),
                 scratch.filePath(QStringLiteral("home"))};
    }

    void TearDown() override
    {
        closeWindow();
        FolderPicker::setDialogHook({});
        setShellExecuteHook({});
    }

    // The settings file beside the stand-in executable.
    QString settingsFile() const
    {
        return paths.settingsFile();
    }

    void writeSettings(const QByteArray& content) const
    {
        QFile file(settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    QByteArray readSettings() const
    {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TForm1& openWindow()
    {
        form = std::make_unique<TForm1>(paths);
        return *form;
    }

    // Destroys the window (which writes the settings file), answering any
    // message box it shows.
    std::vector<MessageBoxAnswerer::Shown> closeWindow()
    {
        MessageBoxAnswerer boxes;
        form.reset();
        return boxes.shown;
    }

    ComApartment apartment;
    QTemporaryDir scratch;
    AppPaths paths;
    std::unique_ptr<TForm1> form;
};

inline void sendKey(QWidget* target, int key, const QString& text = {},
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// Types text into target character by character.
inline void typeText(QWidget* target, const QString& text)
{
    for (QChar c : text)
        sendKey(target, c.isLetterOrNumber() ? QChar(c.toUpper()).unicode() : c.unicode(),
                QString(c));
}

inline void sendMouse(QWidget* widget, QEvent::Type type, QPoint at = {5, 5})
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void clickWidget(QWidget* widget)
{
    sendMouse(widget, QEvent::MouseButtonPress);
    sendMouse(widget, QEvent::MouseButtonRelease);
}

inline void sendLeave(QWidget* widget)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

} // namespace korva::test
