// Downloads one address through the real main window and measures how long
// input waits for the window meanwhile. A second thread posts an event every
// 5 ms, as the display connection posts the user's input from its own
// thread; the window's thread records how late each one is handled. Prints
// one line: the bytes saved, the download's wall time, the number of events
// and the median, 99th percentile and largest delay in milliseconds.
//
// Usage: korva_window_probe URL FOLDER
// FOLDER must exist and be empty: the window downloads into it, and its
// settings file and working folder are made there too.
#include "comapartment.h"
#include "downloader.h"
#include "mainform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{

using SteadyClock = std::chrono::steady_clock;

const QEvent::Type ProbeType = static_cast<QEvent::Type>(QEvent::User + 17);
constexpr auto ProbeInterval = std::chrono::milliseconds(5);

// An event stamped with the time it was posted.
class ProbeEvent final : public QEvent
{
public:
    ProbeEvent() : QEvent(ProbeType), posted(SteadyClock::now()) {}
    const SteadyClock::time_point posted;
};

// Lives on the window's thread and records the delay of every probe it gets
// while recording is on.
class DelayRecorder final : public QObject
{
public:
    bool recording = false;
    std::vector<double> delaysMs;

    bool event(QEvent* e) override
    {
        if (e->type() != ProbeType)
            return QObject::event(e);
        if (recording) {
            const auto waited = SteadyClock::now() - static_cast<ProbeEvent*>(e)->posted;
            delaysMs.push_back(std::chrono::duration<double, std::milli>(waited).count());
        }
        return true;
    }
};

double percentile(std::vector<double> sorted, double p)
{
    if (sorted.empty())
        return 0;
    const auto at = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(at, sorted.size() - 1)];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: korva_window_probe URL FOLDER\n", stderr);
        return 2;
    }
    const korva::ComApartment apartment;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvalink"));
    const QString url = QString::fromLocal8Bit(argv[1]);
    const QString folder = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    const QString downloads = folder + QStringLiteral("/downloads");
    {
        QFile settings(folder + QStringLiteral("/Options.ini"));
        if (!settings.open(QIODevice::WriteOnly))
            return 2;
        settings.write("[Settings]\nDownloadDir=" + downloads.toUtf8() + "\n");
    }

    DelayRecorder recorder;
    QElapsedTimer wall;
    int completions = 0;
    {
        korva::TForm1 window({folder, folder});
        window.show();
        QApplication::setActiveWindow(&window);

        // The completion box is answered as soon as it shows; it ends the run.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            recorder.recording = false;
            ++completions;
            box->done(QMessageBox::Ok);
            QTimer::singleShot(0, &application, &QCoreApplication::quit);
        });
        answer.start(50);
        // A failed download ends the run too.
        QTimer idle;
        QObject::connect(&idle, &QTimer::timeout, [&] {
            if (wall.isValid() && !window.Downloader1->busy() && completions == 0 &&
                !QApplication::activeModalWidget()) {
                recorder.recording = false;
                QCoreApplication::quit();
            }
        });
        idle.start(200);

        std::atomic<bool> posting{true};
        std::thread poster([&] {
            while (posting) {
                QCoreApplication::postEvent(&recorder, new ProbeEvent);
                std::this_thread::sleep_for(ProbeInterval);
            }
        });

        QTimer::singleShot(300, [&] {
            window.AddressEdit1->setText(url);
            recorder.recording = true;
            wall.start();
            window.btnStart->click();
        });
        QApplication::exec();
        const qint64 elapsedMs = wall.elapsed();
        posting = false;
        poster.join();

        std::vector<double> delays = recorder.delaysMs;
        std::sort(delays.begin(), delays.end());
        const QFileInfo saved(downloads + u'/' + QUrl(url).fileName());
        std::printf("bytes %lld wall_s %.3f completed %d events %zu median_ms %.2f p99_ms %.2f "
                    "max_ms %.2f\n",
                    saved.exists() ? static_cast<long long>(saved.size()) : -1LL,
                    static_cast<double>(elapsedMs) / 1000.0, completions, delays.size(),
                    percentile(delays, 0.5), percentile(delays, 0.99),
                    delays.empty() ? 0.0 : delays.back());
    }
    return completions == 1 ? 0 : 1;
}
