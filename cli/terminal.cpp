#include "terminal.h"

#include "bytestext.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace korva::cli
{

namespace
{

int signalPipe[2] = {-1, -1};

// How long the program may take to end after Ctrl-C or SIGTERM.
constexpr unsigned interruptDeadlineSeconds = 2;

void onDeadline(int)
{
    ::_exit(130);
}

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    // A write blocked on a stalled reader must not keep the program alive:
    // whatever is still running when the deadline passes ends here, leaving
    // the partial files as they are.
    ::alarm(interruptDeadlineSeconds);
}

} // namespace

bool isTerminal(int fd)
{
    return ::isatty(fd) == 1;
}

int terminalWidth(int fd)
{
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

std::optional<QString> askPassword(const QString& prompt)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    termios saved{};
    const bool haveTerminal = ::tcgetattr(fd, &saved) == 0;
    if (haveTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    const QByteArray text = prompt.toUtf8();
    [[maybe_unused]] ssize_t n = ::write(fd, text.constData(), static_cast<size_t>(text.size()));
    QByteArray answer;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        answer.append(c);
    if (haveTerminal)
        ::tcsetattr(fd, TCSAFLUSH, &saved);
    n = ::write(fd, "\n", 1);
    ::close(fd);
    return QString::fromUtf8(answer);
}

std::optional<QStringList> readAddressList(const QString& path)
{
    QFile file;
    const bool opened = path == "-" ? file.open(stdin, QIODevice::ReadOnly)
                                    : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened)
        return std::nullopt;
    // Read whole, then taken apart line by line.
    const QByteArray list = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringList urls;
    for (qsizetype start = 0; start < list.size();) {
        qsizetype end = list.indexOf('\n', start);
        end = end < 0 ? list.size() : end + 1;
        // The bytes as they are: the list may be in another encoding.
        const QString line =
            korva::platform::textFromBytes(QByteArrayView(list).sliced(start, end - start))
                .trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            urls.append(line);
        start = end;
    }
    return urls;
}

void watchInterrupts(std::function<void()> onInterrupt)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    // A child of the application object, so it goes with it.
    auto* notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onInterrupt] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
        onInterrupt();
    });
    struct sigaction action {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART, so that a blocked system call returns.
    action.sa_flags = 0;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    struct sigaction deadline {
    };
    deadline.sa_handler = onDeadline;
    sigemptyset(&deadline.sa_mask);
    ::sigaction(SIGALRM, &deadline, nullptr);
    // A reader that went away ends the transfer as a failed write (EPIPE)
    // instead of killing the program.
    ::signal(SIGPIPE, SIG_IGN);
}

} // namespace korva::cli
