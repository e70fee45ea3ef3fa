#include "modalscript.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <gtest/gtest.h>

ModalScript::ModalScript(std::function<void(QWidget* modal)> action, int limitMs)
{
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout,
                     [action = std::move(action)] { action(QApplication::activeModalWidget()); });
    start.start(0);
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        ADD_FAILURE() << "modal window still open: " << modal->windowTitle().toStdString();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->hide();
    });
    watchdog.start(limitMs);
}
