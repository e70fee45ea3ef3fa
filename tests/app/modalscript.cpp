/*
 * Runs an action on the modal window from within its event loop, and closes one still open at the
 * time limit, so that a blocked test fails instead of hanging.
 */
#include "modalscript.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <gtest/gtest.h>

ModalScript::ModalScript(std::function<void(QWidget* modal)> action, int limitMs)
{
    start_.setSingleShot(true);
    QObject::connect(&start_, &QTimer::timeout,
                     [action = std::move(action)] { action(QApplication::activeModalWidget()); });
    // A zero delay still waits for an event loop, here the modal window's own.
    start_.start(0);
    watchdog_.setSingleShot(true);
    QObject::connect(&watchdog_, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        ADD_FAILURE() << "modal window still open: " << modal->windowTitle().toStdString();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->hide();
    });
    watchdog_.start(limitMs);
}
