// The main window: its controls as placed, and its handlers fed by hand or by
// a local server.
#include "aboutform.h"
#include "bscb.h"
#include "downloader.h"
#include "httptestserver.h"
#include "linklabel.h"
#include "loglist.h"
#include "manualclock.h"
#include "modalscript.h"
#include "previewmemo.h"
#include "progresscyl.h"
#include "statusbar.h"
#include "texts.h"
#include "webview.h"
#include "windowfixture.h"
#include <QPushButton>

#include <QBuffer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

namespace korva::test
{
namespace
{

using MainWindow = WindowTest;

// openWindow() hands over the window before the tests call show(), so the checks below cover what
// construction alone sets up.
TEST_F(MainWindow, FixedWindowWithDesignedSettings)
{
    TForm1& w = openWindow();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Korvalink 1.3.1 Single Edition"));
    EXPECT_EQ(w.size(), QSize(597, 250));
    // Equal minimum and maximum sizes are what keep the window from being resized. The panel and
    // the status bar must then fill the 250 pixels exactly: 231 + 19.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w.font().pixelSize(), 11);
    EXPECT_EQ(w.Panel1->geometry(), QRect(0, 0, 597, 231));
    EXPECT_EQ(w.StatusBar1->geometry(), QRect(0, 231, 597, 19));

    const TDownloader& d = *w.Downloader1;
    EXPECT_EQ(d.DownloadMethod, TDownloadMethod::dlFile);
    EXPECT_EQ(d.TimeOut, 0);
    EXPECT_EQ(d.defaultProtocol(), QStringLiteral("http://"));
    EXPECT_EQ(d.AdditionalHeader,
              QStringList{QStringLiteral("Content-Type: application/x-www-form-urlencoded")});
    EXPECT_EQ(d.UserAgent, QStringLiteral("Mozilla/4.0 (compatible; MSIE 5.0; Win32)"));
    // Only the end of the full agent string is compared, which leaves room for text in front of
    // the UserAgent setting.
    EXPECT_TRUE(d.fullUserAgent().endsWith(d.UserAgent));
    EXPECT_FALSE(d.busy());
}

// What the user sees of the panel: every control shows its first text, lies
// inside the window, and none covers another (the framed block holds the
// figures); the address field comes first in the tab order.
TEST_F(MainWindow, ControlsShowTheirTextsSideBySide)
{
    TForm1& w = openWindow();
    struct Shown {
        QWidget* control;
        const char* name;
        QString text; // empty: a control without text
    };
    // clang-format off
    const Shown controls[] = {
        {w.Label1, "Label1", QStringLiteral("Адрес закачки:")},
        {w.AddressEdit1, "AddressEdit1", QStringLiteral("http://")},
        {w.btnStart, "btnStart", {}},
        {w.btnStop, "btnStop", {}},
        {w.Label6, "Label6", QStringLiteral("Статус:")},
        {w.LabelStatus, "LabelStatus", QStringLiteral("Не начато")},
        {w.ProgressBar1, "ProgressBar1", {}},
        {w.Label4, "Label4", QStringLiteral("Адрес:")},
        {w.LabelAdress, "LabelAdress", QStringLiteral("Нет")},
        {w.Label2, "Label2", QStringLiteral("Скорость:")},
        {w.LabelSpeed, "LabelSpeed", QStringLiteral("0")},
        {w.Label11, "Label11", QStringLiteral("Размер:")},
        {w.Labelsize, "Labelsize", QStringLiteral("0")},
        {w.Label5, "Label5", QStringLiteral("Загружено:")},
        {w.LabelDownload, "LabelDownload", QStringLiteral("0")},
        {w.Label3, "Label3", QStringLiteral("Прошло:")},
        {w.LabelProshlo, "LabelProshlo", QStringLiteral("0")},
        {w.Label7, "Label7", QStringLiteral("Осталось:")},
        {w.LabelOstalos, "LabelOstalos", QStringLiteral("0")},
        {w.SpeedButton2, "SpeedButton2", {}},
        {w.SpeedButton1, "SpeedButton1", {}},
        {w.Label9, "Label9", QStringLiteral("Папка закачек")},
        {w.Label10, "Label10", QStringLiteral("-")},
        {w.LabelFiles, "LabelFiles", paths.homeDir + QStringLiteral("/Korvalink/Files")},
        {w.Label8, "Label8", QStringLiteral("О программе")},
    };
    // clang-format on
    const QRect panel = w.Panel1->rect();
    // Holds the areas already checked, so each pair of controls is compared once, when the later
    // of the two comes up.
    QList<QPair<const char*, QRect>> seen;
    for (const Shown& c : controls) {
        SCOPED_TRACE(c.name);
        // Geometry is relative to the parent, so the tests against the panel and between controls
        // mean something only when all share Panel1. ASSERT ends the test here if one does not.
        ASSERT_EQ(c.control->parentWidget(), w.Panel1);
        // isVisibleTo() asks whether the control would show if the window did, so the check does
        // not need the window on screen.
        EXPECT_TRUE(c.control->isVisibleTo(&w));
        // Starts as the whole control and is narrowed below for labels and frameless edits. Their
        // boxes may overlap a neighbour as long as the drawn text does not. Buttons, the bar and
        // framed edits keep their full area.
        QRect area = c.control->geometry();
        if (auto* label = qobject_cast<QLabel*>(c.control)) {
            EXPECT_EQ(label->text(), c.text);
            // A label shows its text from its left edge.
            area.setWidth(label->fontMetrics().horizontalAdvance(label->text()));
        } else if (auto* edit = qobject_cast<QLineEdit*>(c.control)) {
            EXPECT_EQ(edit->text(), c.text);
            // A frameless edit shows only its line of text, centred.
            if (!edit->hasFrame()) {
                // Half of the spare height goes above the line: a field 21 pixels high with a
                // 13-pixel line gives an area starting 4 pixels down.
                const int line = edit->fontMetrics().height();
                area = QRect(area.x(), area.y() + (area.height() - line) / 2,
                             edit->fontMetrics().horizontalAdvance(edit->text()), line);
            }
        }
        EXPECT_TRUE(panel.contains(area)) << "outside the window";
        for (const auto& [other, otherArea] : seen)
            EXPECT_FALSE(area.intersects(otherArea)) << "covers " << other;
        seen.append({c.name, area});
    }
    // The framed block holds the figures from "Адрес:" to "Осталось:".
    for (const QWidget* figure :
         std::initializer_list<const QWidget*>{w.Label4, w.LabelAdress, w.Label3, w.LabelOstalos})
        EXPECT_TRUE(w.Bevel1->geometry().contains(figure->geometry()));
    EXPECT_TRUE(panel.contains(w.Bevel1->geometry()));

    // Tab: the address field first, then the address figure, then round again;
    // the buttons take no focus.
    const auto nextTabStop = [&w](QWidget* from) {
        // The focus chain is a ring, so the walk stops at the starting widget if nothing else
        // qualifies. It then returns that widget, and the comparison fails instead of looping for
        // ever.
        QWidget* next = from->nextInFocusChain();
        while (next != from && !((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(&w) &&
                                 next->isEnabled()))
            next = next->nextInFocusChain();
        return next;
    };
    // focusWidget() names the child that will get the focus when the window becomes active, so
    // this holds for an inactive window too.
    EXPECT_EQ(w.focusWidget(), w.AddressEdit1);
    EXPECT_EQ(nextTabStop(w.AddressEdit1), w.LabelAdress);
    EXPECT_EQ(nextTabStop(w.LabelAdress), w.AddressEdit1);

    EXPECT_TRUE(w.LabelStatus->font().bold());
    EXPECT_TRUE(w.LabelAdress->isReadOnly());
    EXPECT_FALSE(w.LabelAdress->hasFrame());
    EXPECT_FALSE(w.SpeedButton1->isEnabled());
    EXPECT_TRUE(w.btnStart->isEnabled());
    // Stop is enabled although nothing is running. StopBeforeAnyDownload depends on this, since
    // click() does nothing on a disabled button.
    EXPECT_TRUE(w.btnStop->isEnabled());
    EXPECT_EQ(w.btnStart->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(w.Label9->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(w.Label8->fontColor(), QColor(Qt::blue));
    EXPECT_EQ(w.Label9->fontColor(), QColor(Qt::blue));
    EXPECT_EQ(w.ProgressBar1->displayText(), QStringLiteral("0%"));

    // Hints: carried by all six, shown as tool tips by four.
    EXPECT_EQ(TForm1::hintOf(w.btnStart), QStringLiteral("Старт"));
    EXPECT_EQ(TForm1::hintOf(w.btnStop), QStringLiteral("Стоп"));
    EXPECT_TRUE(w.btnStart->toolTip().isEmpty());
    EXPECT_TRUE(w.btnStop->toolTip().isEmpty());
    EXPECT_EQ(w.SpeedButton2->toolTip(), QStringLiteral("Открыть файл"));
    EXPECT_EQ(w.SpeedButton1->toolTip(), QStringLiteral("Настройки"));
    EXPECT_EQ(w.Label9->toolTip(), QStringLiteral("Директория сохранения всех скачанных файлов"));
    EXPECT_EQ(w.Label8->toolTip(), QStringLiteral("Просмотр информации о программе"));

    // The status bar's three panels; the last one runs past the window's edge.
    ASSERT_EQ(w.StatusBar1->panelCount(), 3);
    EXPECT_EQ(w.StatusBar1->panelRect(0).left(), 0);
    EXPECT_EQ(w.StatusBar1->panelRect(1).left(), 200);
    EXPECT_EQ(w.StatusBar1->panelRect(2).left(), 430);
    // The third panel starts at 430, so a width of 200 would end at 630, beyond the 597 pixels of
    // the window.
    EXPECT_GT(w.StatusBar1->panelRect(2).left() + 200, w.width());

    // The page control: hidden, tabs hidden, on the browser page.
    EXPECT_FALSE(w.PageControl1->isVisibleTo(&w));
    EXPECT_EQ(w.PageControl1->parentWidget(), &w);
    ASSERT_EQ(w.PageControl1->count(), 4);
    EXPECT_EQ(w.PageControl1->tabText(0), QStringLiteral("Информация"));
    EXPECT_EQ(w.PageControl1->tabText(1), QStringLiteral("Браузер"));
    EXPECT_EQ(w.PageControl1->tabText(2), QStringLiteral("Предпросмотр файла"));
    EXPECT_EQ(w.PageControl1->tabText(3), QStringLiteral("Статус"));
    EXPECT_EQ(w.PageControl1->currentIndex(), 1);
    // isAncestorOf() accepts any depth of nesting, so a page may hold its control inside further
    // containers.
    EXPECT_TRUE(w.PageControl1->widget(0)->isAncestorOf(w.Memo1));
    EXPECT_TRUE(w.PageControl1->widget(1)->isAncestorOf(w.WebView1));
    EXPECT_TRUE(w.PageControl1->widget(2)->isAncestorOf(w.memo2));
    EXPECT_EQ(w.WebView1->userAgent(), QStringLiteral("Korvalink Pro"));
}

TEST_F(MainWindow, ShowingOpensBlankPageAndFocusesAddress)
{
    TForm1& w = openWindow();
    // Creating the window loads nothing; the blank page comes only with show(), and the address is
    // already set when show() returns.
    EXPECT_FALSE(w.WebView1->hasDocument());
    w.show();
    EXPECT_EQ(w.WebView1->address(), QStringLiteral("about:blank"));
    // A widget has the focus only in an active window, and the focus may arrive through events,
    // hence the activation and the wait.
    QApplication::setActiveWindow(&w);
    EXPECT_TRUE(waitFor([&] { return w.AddressEdit1->hasFocus(); }, 1000));
}

// Progress reports: bar, figures, address and the log line of code 5.
TEST_F(MainWindow, ProgressHandler)
{
    TForm1& w = openWindow();
    // 4 * GiB is 2^32 and 5 * GiB is larger still, so neither maximum fits in 32 bits. The shares
    // must still come out as 25% and 50%.
    constexpr quint64 GiB = quint64(1) << 30;
    struct Case {
        quint64 progress;
        quint64 maximum;
        QString shown;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, QStringLiteral("0%")},
        {994, 1000, QStringLiteral("99%")},
        {996, 1000, QStringLiteral("Done")},
        {1500, 1000, QStringLiteral("Done")},
        {GiB, 4 * GiB, QStringLiteral("25%")},
        {5 * GiB / 2, 5 * GiB, QStringLiteral("50%")},
        {3 * GiB, 2 * GiB, QStringLiteral("Done")},
        {7, 100, QStringLiteral("7%")},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.progress) + "/" + std::to_string(c.maximum));
        // Code 4 keeps these reports out of the log. Shares round to the nearest percent: 994 of
        // 1000 is 99.4 and shows "99%", while 996 of 1000 is 99.6, rounds to 100 and shows "Done".
        // Progress beyond the maximum, as in 1500 of 1000, also ends at "Done".
        w.Downloader1Progress(nullptr, c.progress, c.maximum, 4, nullptr, {}, {}, {}, {}, {});
        EXPECT_EQ(w.ProgressBar1->displayText(), c.shown);
        // Even the case with 0 as the maximum must leave the bar a range of at least 1.
        EXPECT_GE(w.ProgressBar1->max(), 1);
    }
    w.Downloader1Progress(nullptr, 0, 0, 1, nullptr, {}, {}, {}, {}, {});
    EXPECT_EQ(w.ProgressBar1->max(), 1);
    EXPECT_EQ(w.ProgressBar1->position(), 0);
    // No report so far had code 5, so nothing may have been logged.
    EXPECT_TRUE(w.Memo1->entries().isEmpty());

    // The address is not an argument of the handler: the figure below takes it from this field.
    w.AddressEdit1->setText(QStringLiteral("example.org/a.zip"));
    // The texts come in the order downloaded, elapsed, speed, remaining and status. Each has a
    // different value, so two swapped labels would be noticed.
    w.Downloader1Progress(nullptr, 4096, 10000, 5, nullptr, QStringLiteral("4.00 Кб"),
                          QStringLiteral("0:00:02"), QStringLiteral("2.0 kb/sec"),
                          QStringLiteral("0:00:03"), QStringLiteral("Загрузка..."));
    EXPECT_EQ(w.LabelAdress->text(), QStringLiteral("example.org/a.zip"));
    EXPECT_EQ(w.LabelDownload->text(), QStringLiteral("4.00 Кб"));
    EXPECT_EQ(w.LabelProshlo->text(), QStringLiteral("0:00:02"));
    EXPECT_EQ(w.LabelSpeed->text(), QStringLiteral("2.0 kb/sec"));
    EXPECT_EQ(w.LabelOstalos->text(), QStringLiteral("0:00:03"));
    EXPECT_EQ(w.LabelStatus->text(), QStringLiteral("Загрузка..."));
    // 4096 of 10000 is 40.96 percent, which rounds up to 41.
    EXPECT_EQ(w.ProgressBar1->displayText(), QStringLiteral("41%"));
    EXPECT_EQ(w.Memo1->entries(),
              QStringList{BindStatusToText(5) + QStringLiteral(" (4096/10000)")});
    // Figures take every text as it comes, empty ones included.
    w.Downloader1Progress(nullptr, 0, 0, 6, nullptr, {}, {}, {}, {}, {});
    EXPECT_TRUE(w.LabelStatus->text().isEmpty());
    EXPECT_TRUE(w.LabelSpeed->text().isEmpty());
    // Still the one line from the code 5 report: code 6 changes the figures but adds nothing to
    // the log.
    EXPECT_EQ(w.Memo1->entries().size(), 1);
}

// Data reports redraw the figures at most every 100 ms, with the latest
// values; any other report shows at once and drops the data report waiting;
// the log takes every data report as it comes.
TEST_F(MainWindow, DataReportsRedrawnEvery100Ms)
{
    TForm1& w = openWindow();
    auto clock = std::make_shared<ManualClock>();
    // Set before the first report, so that the 100 ms are measured on this clock and pass only
    // when the test moves it.
    w.setClock(clock);
    struct Step {
        const char* name;
        qint64 advanceMs; // moved on before the report
        ULONG code;       // 0: no report
        const char* downloaded;
        const char* shown;
    };
    // clang-format off
    const Step steps[] = {
        {"the first data report at once", 0, 5, "1 Кб", "1 Кб"},
        {"30 ms later it waits", 30, 5, "2 Кб", "1 Кб"},
        {"a later one replaces it", 30, 5, "3 Кб", "1 Кб"},
        {"the latest when 100 ms are over", 40, 0, "", "3 Кб"},
        {"50 ms after that it waits again", 50, 5, "4 Кб", "3 Кб"},
        {"the end of the data at once", 10, 6, "Done.", "Done."},
        {"the report it dropped never shows", 200, 0, "", "Done."},
        {"the next data report at once", 0, 5, "5 Кб", "5 Кб"},
        {"a status report at once", 1, 1, "", ""},
    };
    // clang-format on
    int dataReports = 0;
    // On the clock the reports come at 0, 30 and 60 ms, and the redraw at 100 shows "3 Кб". The
    // report at 150 would be due at 200, but the end of data at 160 drops it, so 360 still shows
    // "Done.". By then 100 ms have long passed, so the next data report shows at once, and so does
    // the status report at 361.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Time moves before the report is made, so a waiting report that falls due is drawn first.
        // In a step with code 0 the clock alone must cause the redraw.
        clock->advance(step.advanceMs);
        if (step.code != 0) {
            w.Downloader1Progress(nullptr, 1024, 4096, step.code, nullptr,
                                  QString::fromUtf8(step.downloaded), {}, {}, {}, {});
            // Counts data reports held back from the labels too, since the log must grow by one
            // for each of them.
            dataReports += step.code == 5 ? 1 : 0;
        }
        EXPECT_EQ(w.LabelDownload->text(), QString::fromUtf8(step.shown));
        EXPECT_EQ(w.Memo1->entries().size(), dataReports);
    }
}

TEST_F(MainWindow, StatusBarPanels)
{
    TForm1& w = openWindow();
    w.Downloader1StatusText(nullptr, QStringLiteral("Соединение"));
    w.Downloader1ErrorText(nullptr, QStringLiteral("Нет связи"));
    w.Downloader1RespondText(nullptr, QStringLiteral("OK"));
    EXPECT_EQ(w.StatusBar1->panelText(0), QStringLiteral("Статус: Соединение"));
    EXPECT_EQ(w.StatusBar1->panelText(1), QStringLiteral("Ошибки: Нет связи"));
    EXPECT_EQ(w.StatusBar1->panelText(2), QStringLiteral("Respond: OK"));
    // An empty text clears the old error but keeps the prefix, and the other panels stay as they
    // were.
    w.Downloader1ErrorText(nullptr, {});
    EXPECT_EQ(w.StatusBar1->panelText(1), QStringLiteral("Ошибки: "));
    EXPECT_EQ(w.StatusBar1->panelText(0), QStringLiteral("Статус: Соединение"));
}

// Text that may come from a server or a file name shows without its control
// characters, and markup in it stays text.
TEST_F(MainWindow, OutsideTextPlainWithoutControls)
{
    TForm1& w = openWindow();
    // Holds an escape character, a bell, U+0085 and the line separator U+2028. Only those
    // characters are removed, not the sequence they begin, so "[31m" stays readable.
    w.Downloader1StatusText(nullptr, QStringLiteral("<b>x</b>\x1b[31m\ay\u0085\u2028z"));
    EXPECT_EQ(w.StatusBar1->panelText(0), QStringLiteral("Статус: <b>x</b>[31myz"));
    w.Downloader1Progress(nullptr, 0, 0, 0, nullptr, {}, {}, {}, {},
                          QStringLiteral("<i>s</i>\x1b\n\t"));
    EXPECT_EQ(w.LabelStatus->text(), QStringLiteral("<i>s</i>"));
    // A QLabel left on automatic format would render text that looks like HTML. Every label is
    // checked, because any of them could later receive outside text.
    for (const QLabel* label : w.findChildren<QLabel*>()) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    w.Memo1->appendEntry(QStringLiteral("Скачивание с: http://h/a\x1b\x7f\u009bb"));
    EXPECT_EQ(w.Memo1->item(w.Memo1->count() - 1)->text(),
              QStringLiteral("Скачивание с: http://h/ab"));
    // Only the displayed item is cleaned; entries() gives back the text exactly as it was
    // appended.
    EXPECT_EQ(w.Memo1->entries().last(), QStringLiteral("Скачивание с: http://h/a\x1b\x7f\u009bb"));
}

// The size label shows each chunk's own length; the preview gets its text up
// to the first zero byte, one line per chunk.
TEST_F(MainWindow, DataHandler)
{
    TForm1& w = openWindow();
    QByteArray chunk(1000, 'a');
    // The terminating zero lies just past the stated length, so the label must say 1000 and not
    // 1001.
    chunk.append('\0');
    char* buffer = chunk.data();
    quint64 length = 1000;
    w.Downloader1Data(nullptr, buffer, length);
    EXPECT_EQ(w.Labelsize->text(), QStringLiteral("1000"));
    // The handler is given variables, not temporaries, so the test can see that it left both the
    // pointer and the length alone.
    EXPECT_EQ(buffer, chunk.data());
    EXPECT_EQ(length, 1000u);

    // The explicit size is needed because a QByteArray built from a plain literal would stop at
    // the first zero. The 9 bytes are 8 of data and the closing zero. Only "ab" reaches the
    // preview; "cd", the line break and "ef" after the zero are left out.
    QByteArray zeroThird("ab\0cd\nef", 9);
    buffer = zeroThird.data();
    length = 8;
    w.Downloader1Data(nullptr, buffer, length);
    QByteArray lines("one\ntwo", 8);
    buffer = lines.data();
    length = 7;
    w.Downloader1Data(nullptr, buffer, length);
    // An empty chunk still points at a valid zero byte. It sets the size label to 0 and adds an
    // empty line.
    char end = 0;
    buffer = &end;
    length = 0;
    w.Downloader1Data(nullptr, buffer, length);
    EXPECT_EQ(w.Labelsize->text(), QStringLiteral("0"));
    // Four chunks give five lines, because the line break inside the third one splits it in two.
    EXPECT_EQ(w.memo2->lines(), (QStringList{QString(1000, u'a'),
                                             QStringLiteral("ab"),
                                             QStringLiteral("one"),
                                             QStringLiteral("two"),
                                             {}}));
}

// A text download larger than the preview's capacity leaves its last 1 MiB.
TEST_F(MainWindow, PreviewKeepsLastMebibyte)
{
    TForm1& w = openWindow();
    QByteArray chunk(256 * 1024 + 1, 'x');
    // 40 chunks of 256 KiB make 10 MiB, far more than the preview keeps, so old text has to be
    // dropped again and again.
    for (int i = 0; i < 40; ++i) {
        // The letter tells the chunks apart: i = 39 gives 39 % 26 = 13, which is 'n'.
        chunk.fill(char('a' + i % 26));
        // fill() has overwritten the terminator as well, so it is put back before the chunk is
        // handed over.
        chunk[chunk.size() - 1] = 0;
        char* buffer = chunk.data();
        quint64 length = quint64(chunk.size() - 1);
        w.Downloader1Data(nullptr, buffer, length);
    }
    const QString kept = w.memo2->text();
    EXPECT_EQ(kept.size(), PreviewMemo::Capacity);
    // The last chunk (i = 39, 'n') closes the text.
    EXPECT_TRUE(kept.endsWith(QString(256 * 1024, u'n')));
}

TEST_F(MainWindow, TimerShowsDownloadFolder)
{
    TForm1& w = openWindow();
    EXPECT_EQ(w.Timer1->interval(), 100);
    EXPECT_TRUE(w.Timer1->isActive());
    // At 100 ms a tick, the wait of 500 ms leaves room for several ticks.
    EXPECT_TRUE(waitFor([&] { return w.LabelFiles->text() == w.Downloader1->DownloadDir; }, 500));
    // A plain assignment tells the window nothing; the label follows because the timer handler
    // reads the folder anew.
    w.Downloader1->DownloadDir = QStringLiteral("/srv/Загрузки");
    EXPECT_TRUE(
        waitFor([&] { return w.LabelFiles->text() == QStringLiteral("/srv/Загрузки"); }, 300));
}

TEST_F(MainWindow, LinksRedUnderMouse)
{
    TForm1& w = openWindow();
    for (LinkLabel* link : {w.Label8, w.Label9}) {
        SCOPED_TRACE(link->text().toStdString());
        // The events go straight to the label, so the real mouse pointer plays no part.
        sendMouse(link, QEvent::MouseMove);
        EXPECT_EQ(link->fontColor(), QColor(Qt::red));
        sendLeave(link);
        EXPECT_EQ(link->fontColor(), QColor(Qt::blue));
    }
}

// "О программе" shows the one about window modally, each time the same.
TEST_F(MainWindow, AboutLinkShowsAboutWindow)
{
    TForm1& w = openWindow();
    // The test owns this window and lends its address to the main window.
    TAboutF about;
    w.setAboutWindow(&about);
    QList<QWidget*> shown;
    for (int i = 0; i < 2; ++i) {
        // Must exist before the click, which does not return until the modal window closes. Each
        // script acts once, so every round needs a new one.
        ModalScript script([&](QWidget* modal) {
            shown << modal;
            // Closing the about window from inside the script is what lets clickWidget() return.
            about.Button1->click();
        });
        clickWidget(w.Label8);
    }
    EXPECT_EQ(shown, (QList<QWidget*>{&about, &about}));
    EXPECT_FALSE(about.isVisible());
}

// Stop before any download only changes the status line.
TEST_F(MainWindow, StopBeforeAnyDownload)
{
    TForm1& w = openWindow();
    w.btnStop->click();
    EXPECT_EQ(w.LabelStatus->text(), QStringLiteral("Закачка остановлена"));
    // The request is recorded even though there is no download for it to stop.
    EXPECT_TRUE(w.Downloader1->stopRequested());
    EXPECT_TRUE(w.Memo1->entries().isEmpty());
    // The text goes to the label only. The downloader's status panel, which would start with
    // "Статус: ", is still empty.
    EXPECT_EQ(w.StatusBar1->panelText(0), QString());
    EXPECT_TRUE(w.btnStart->isEnabled());
    EXPECT_TRUE(w.btnStop->isEnabled());
}

// The open-file button: the download folder before any completion, then the
// file of the last completed download.
TEST_F(MainWindow, OpenFileButton)
{
    std::vector<ShellExecuteCall> calls;
    // The hook holds calls by reference, so the vector must outlive every click made while the
    // hook is in place.
    setShellExecuteHook([&calls](const ShellExecuteCall& call) {
        calls.push_back(call);
        // Reports that no program is associated with the file, a failure value in the Windows API.
        return SE_ERR_NOASSOC;
    });
    TForm1& w = openWindow();
    w.SpeedButton2->click();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, w.Downloader1->DownloadDir.toStdString());
    EXPECT_EQ(calls[0].owner, nullptr);
    // The operation is passed as an empty string, while parameters and directory are not passed at
    // all; std::nullopt keeps the two apart.
    EXPECT_EQ(calls[0].operation, "");
    EXPECT_EQ(calls[0].parameters, std::nullopt);
    EXPECT_EQ(calls[0].directory, std::nullopt);
    EXPECT_EQ(calls[0].showCommand, SW_SHOWNORMAL);
}

// A completion that delivers its data in memory: the view takes the stream,
// the box is shown and closed, then the status line changes.
TEST_F(MainWindow, CompletionWithStream)
{
    TForm1& w = openWindow();
    auto stream = std::make_shared<TMemoryStream>();
    stream->open(QIODevice::ReadWrite);
    // Writing leaves the stream at position 9, so the check for position 0 below shows that it was
    // rewound for reading.
    stream->write("<p>hi</p>");
    // Starts empty, so the comparison below also fails if the script never ran.
    QString statusWhileBoxOpen;
    // The answerer and the script both have to be ready before the completion call, which blocks
    // while the box is open.
    MessageBoxAnswerer boxes;
    ModalScript script([&](QWidget*) { statusWhileBoxOpen = w.LabelStatus->text(); });
    w.Downloader1Complete(nullptr, stream, S_OK);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Закачка завершена!"));
    EXPECT_EQ(boxes.shown[0].title, QApplication::applicationName());
    EXPECT_EQ(statusWhileBoxOpen, QStringLiteral("Не начато"));
    EXPECT_EQ(w.LabelStatus->text(), QStringLiteral("Закачка завершена"));
    // Comparing the shared pointers shows that the view holds this very stream, not a copy of its
    // bytes.
    EXPECT_EQ(w.WebView1->documentStream(), stream);
    EXPECT_EQ(stream->pos(), 0);
    EXPECT_EQ(w.Memo1->entries(), QStringList{QStringLiteral("Закачка завершена...")});
    EXPECT_EQ(w.completedDownload().stream, stream);
}

TEST_F(MainWindow, FailedCompletionAddsOneLogLine)
{
    TForm1& w = openWindow();
    MessageBoxAnswerer boxes;
    // A failed download has no stream to show. The result code alone decides that no box appears
    // and the status line stays as it was.
    w.Downloader1Complete(nullptr, nullptr, E_ABORT);
    EXPECT_TRUE(boxes.shown.empty());
    // No response was received, so the HTTP part of the line is the text for status 0.
    EXPECT_EQ(w.Memo1->entries(),
              QStringList{ResultCodeToText(E_ABORT) + u' ' + HttpStatusToText(0)});
    EXPECT_EQ(w.LabelStatus->text(), QStringLiteral("Не начато"));
    EXPECT_FALSE(w.WebView1->hasDocument());
}

} // namespace
} // namespace korva::test
