// Drives a modal showing from a test: the action runs from inside the modal
// event loop with the active modal widget. While the script lives, a modal
// widget still open after the time limit is closed and the test fails, so a
// broken test cannot hang the suite.
#pragma once

#include <QTimer>
#include <functional>

class QWidget;

class ModalScript
{
public:
    explicit ModalScript(std::function<void(QWidget* modal)> action, int limitMs = 5000);

private:
    QTimer start_;
    QTimer watchdog_;
};
