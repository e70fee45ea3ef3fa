#include "mainform.h"

#include "aboutform.h"
#include "bscb.h"
#include "buttonpictures.h"
#include "displaytext.h"
#include "downloader.h"
#include "linklabel.h"
#include "loglist.h"
#include "outputnames.h"
#include "previewmemo.h"
#include "progresscyl.h"
#include "safenames.h"
#include "settingsfile.h"
#include "shellexecute.h"
#include "statusbar.h"
#include "texts.h"
#include "webview.h"
#include "windowfonts.h"
#include "windowspaths.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cstring>

namespace korva
{

namespace
{

constexpr int ClientWidth = 597;
constexpr int ClientHeight = 250;
constexpr int StatusBarHeight = 19;
constexpr int TimerInterval = 100;

const char* const HintProperty = "korvaHint";

// The caption of the application's message and error boxes.
QString applicationTitle()
{
    return QCoreApplication::applicationName();
}

// Sets a label's text and fits the label to it.
void setCaption(QLabel* label, const QString& text)
{
    label->setText(withoutControls(text));
    label->adjustSize();
}

void place(QLabel* label, int x, int y)
{
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->adjustSize();
    label->move(x, y);
}

// Every control keeps its hint text; only where hints are on does it show as
// the control's tool tip.
void setHint(QWidget* control, const QString& hint, bool showHint)
{
    control->setProperty(HintProperty, hint);
    if (showHint)
        control->setToolTip(hint);
}

QToolButton* pictureButton(const QIcon& picture, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(picture);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// A page of the page control filled by one control.
QWidget* page(QWidget* content)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content);
    return holder;
}

} // namespace

TForm1::TForm1(const AppPaths& paths, QWidget* parent)
    : QWidget(parent), Panel1(new QWidget(this)),
      Label1(new QLabel(QStringLiteral("Адрес закачки:"), Panel1)),
      AddressEdit1(new QLineEdit(QStringLiteral("http://"), Panel1)),
      btnStart(pictureButton(startPicture(), Panel1)),
      btnStop(pictureButton(stopPicture(), Panel1)),
      Label6(new QLabel(QStringLiteral("Статус:"), Panel1)),
      LabelStatus(new QLabel(QStringLiteral("Не начато"), Panel1)),
      ProgressBar1(new TProgressCyl(Panel1)), Bevel1(new QFrame(Panel1)),
      Label4(new QLabel(QStringLiteral("Адрес:"), Panel1)),
      LabelAdress(new QLineEdit(QStringLiteral("Нет"), Panel1)),
      Label2(new QLabel(QStringLiteral("Скорость:"), Panel1)),
      LabelSpeed(new QLabel(QStringLiteral("0"), Panel1)),
      Label11(new QLabel(QStringLiteral("Размер:"), Panel1)),
      Labelsize(new QLabel(QStringLiteral("0"), Panel1)),
      Label5(new QLabel(QStringLiteral("Загружено:"), Panel1)),
      LabelDownload(new QLabel(QStringLiteral("0"), Panel1)),
      Label3(new QLabel(QStringLiteral("Прошло:"), Panel1)),
      LabelProshlo(new QLabel(QStringLiteral("0"), Panel1)),
      Label7(new QLabel(QStringLiteral("Осталось:"), Panel1)),
      LabelOstalos(new QLabel(QStringLiteral("0"), Panel1)),
      SpeedButton2(pictureButton(openFilePicture(), Panel1)),
      SpeedButton1(pictureButton(settingsPicture(), Panel1)),
      Label9(new LinkLabel(QStringLiteral("Папка закачек"), Panel1)),
      Label10(new QLabel(QStringLiteral("-"), Panel1)), LabelFiles(new QLabel(Panel1)),
      Label8(new LinkLabel(QStringLiteral("О программе"), Panel1)),
      StatusBar1(new TStatusBar(this)), PageControl1(new QTabWidget(this)), Memo1(new LogList),
      WebView1(new TWebView), memo2(new PreviewMemo), Timer1(new QTimer(this)), paths_(paths)
{
    setWindowTitle(QStringLiteral("Korvalink 1.3.1 Single Edition"));
    // Fixed single border with the system menu and the minimise button.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);
    setFont(tahomaFont(11));

    buildControls();
    buildFigures();
    buildLinks();
    buildPageControl();
    setupDownloader();
    // What the labels show may come from a server or a file name: it is never
    // read as rich text.
    for (QLabel* label : findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);

    Timer1->setInterval(TimerInterval);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
    Timer1->start();

    FormCreate(this);
}

TForm1::~TForm1()
{
    Timer1->stop();
    FormDestroy(this);
    // Transfers still running are detached: they raise no further event.
    delete Downloader1;
    Downloader1 = nullptr;
}

void TForm1::buildControls()
{
    Panel1->setGeometry(0, 0, ClientWidth, ClientHeight - StatusBarHeight);

    place(Label1, 16, 24);
    AddressEdit1->setGeometry(104, 22, 369, 21);
    AddressEdit1->installEventFilter(this);

    btnStart->setGeometry(488, 8, 41, 49);
    btnStart->setIconSize(QSize(32, 32));
    btnStart->setCursor(Qt::PointingHandCursor);
    setHint(btnStart, QStringLiteral("Старт"), false);
    connect(btnStart, &QToolButton::clicked, this, [this] { btnStart2Click(btnStart); });

    btnStop->setGeometry(536, 8, 41, 49);
    btnStop->setIconSize(QSize(32, 32));
    btnStop->setCursor(Qt::PointingHandCursor);
    setHint(btnStop, QStringLiteral("Стоп"), false);
    connect(btnStop, &QToolButton::clicked, this, [this] { btnStop2Click(btnStop); });

    place(Label6, 40, 65);
    LabelStatus->setFont(tahomaFont(11, true));
    place(LabelStatus, 87, 65);

    ProgressBar1->setGeometry(32, 83, 537, 22);

    // The frame lies under the figures it surrounds.
    Bevel1->setFrameShape(QFrame::Panel);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setLineWidth(1);
    Bevel1->setGeometry(32, 112, 530, 89);
    Bevel1->lower();

    SpeedButton2->setGeometry(566, 144, 23, 22);
    SpeedButton2->setAutoRaise(true);
    setHint(SpeedButton2, QStringLiteral("Открыть файл"), true);
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(SpeedButton2); });

    // Stays disabled and has no action.
    SpeedButton1->setGeometry(567, 168, 23, 22);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setEnabled(false);
    setHint(SpeedButton1, QStringLiteral("Настройки"), true);

    StatusBar1->setGeometry(0, ClientHeight - StatusBarHeight, ClientWidth, StatusBarHeight);
    StatusBar1->setPanelWidths({200, 230, 200});

    // The address field comes first and has the focus at start.
    setTabOrder(AddressEdit1, LabelAdress);
    AddressEdit1->setFocus();
}

void TForm1::buildFigures()
{
    place(Label4, 40, 115);
    // A borderless, read-only edit on the face colour, so that the address can
    // be selected and copied.
    LabelAdress->setReadOnly(true);
    LabelAdress->setFrame(false);
    QPalette face = LabelAdress->palette();
    face.setColor(QPalette::Base, palette().color(QPalette::Window));
    LabelAdress->setPalette(face);
    // Text on the line of the caption beside it.
    LabelAdress->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelAdress->setGeometry(104, 115, 441, 17);
    LabelAdress->setCursorPosition(0);

    place(Label2, 40, 131);
    place(LabelSpeed, 104, 131);
    place(Label11, 40, 147);
    place(Labelsize, 104, 147);
    place(Label5, 40, 163);
    place(LabelDownload, 104, 163);
    place(Label3, 40, 179);
    place(LabelProshlo, 104, 179);
    place(Label7, 200, 179);
    place(LabelOstalos, 264, 179);
}

void TForm1::buildLinks()
{
    Label9->setFontColor(Qt::blue);
    place(Label9, 16, 205);
    setHint(Label9, QStringLiteral("Директория сохранения всех скачанных файлов"), true);
    Label9->OnClick = [this](QObject* sender) { Label9Click(sender); };
    Label9->OnMouseMove = [this](QObject* sender, Qt::KeyboardModifiers shift, int x, int y) {
        Label9MouseMove(sender, shift, x, y);
    };
    Label9->OnMouseLeave = [this](QObject* sender) { Label9MouseLeave(sender); };

    place(Label10, 96, 206);
    LabelFiles->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelFiles->setText(hostPath(DesignedDownloadDirText, paths_.homeDir));
    LabelFiles->setGeometry(104, 206, 337, 13);

    Label8->setFontColor(Qt::blue);
    place(Label8, 520, 205);
    setHint(Label8, QStringLiteral("Просмотр информации о программе"), true);
    Label8->OnClick = [this](QObject* sender) { Label8Click(sender); };
    Label8->OnMouseMove = [this](QObject* sender, Qt::KeyboardModifiers shift, int x, int y) {
        Label8MouseMove(sender, shift, x, y);
    };
    Label8->OnMouseLeave = [this](QObject* sender) { Label8MouseLeave(sender); };
}

void TForm1::buildPageControl()
{
    PageControl1->setGeometry(392, 240, 351, 71);
    PageControl1->tabBar()->hide();
    WebView1->setUserAgent(QStringLiteral("Korvalink Pro"));
    PageControl1->addTab(page(Memo1), QStringLiteral("Информация"));
    PageControl1->addTab(page(WebView1), QStringLiteral("Браузер"));
    PageControl1->addTab(page(memo2), QStringLiteral("Предпросмотр файла"));
    PageControl1->addTab(page(nullptr), QStringLiteral("Статус"));
    PageControl1->setCurrentIndex(1);
    PageControl1->hide();
}

void TForm1::setupDownloader()
{
    Downloader1 = new TDownloader;
    Downloader1->TimeOut = 0;
    Downloader1->setDefaultProtocol(QStringLiteral("http://"));
    Downloader1->UrlEncode = {};
    Downloader1->Security.InheritHandle = false;
    Downloader1->Range = {0, 0};
    Downloader1->AdditionalHeader = {
        QStringLiteral("Content-Type: application/x-www-form-urlencoded")};
    Downloader1->UserAgent = QStringLiteral("Mozilla/4.0 (compatible; MSIE 5.0; Win32)");
    Downloader1->DownloadDir = hostPath(DesignedDownloadDirText, paths_.homeDir);
    // Every download is saved in the download folder.
    Downloader1->DownloadMethod = TDownloadMethod::dlFile;
    bindDownloaderEvents();
    Downloader1->Loaded();
}

void TForm1::bindDownloaderEvents()
{
    TDownloader& d = *Downloader1;
    d.OnBusyStateChange = [this](TDownloader* sender) { Downloader1BusyStateChange(sender); };
    d.OnErrorText = [this](TBSCB* sender, const QString& text) {
        Downloader1ErrorText(sender, text);
    };
    d.OnRespondText = [this](TBSCB* sender, const QString& text) {
        Downloader1RespondText(sender, text);
    };
    d.OnStatusText = [this](TBSCB* sender, const QString& text) {
        Downloader1StatusText(sender, text);
    };
    d.OnProgress = [this](TBSCB* sender, quint64 progress, quint64 progressMax, ULONG code,
                          LPCWSTR statusText, const QString& downloaded, const QString& elapsed,
                          const QString& speed, const QString& remaining, const QString& status) {
        Downloader1Progress(sender, progress, progressMax, code, statusText, downloaded, elapsed,
                            speed, remaining, status);
    };
    d.OnBeginningTransaction = [this](TBSCB* sender, LPCWSTR url, LPCWSTR headers, DWORD reserved,
                                      LPWSTR& additional) {
        return Downloader1BeginningTransaction(sender, url, headers, reserved, additional);
    };
    d.OnResponse = [this](TBSCB* sender, DWORD code, LPCWSTR responseHeaders,
                          LPCWSTR requestHeaders, LPWSTR& additional) {
        return Downloader1Response(sender, code, responseHeaders, requestHeaders, additional);
    };
    d.OnComplete = [this](TBSCB* sender, const TMemoryStreamPtr& stream, HRESULT result) {
        Downloader1Complete(sender, stream, result);
    };
    d.OnData = [this](TBSCB* sender, char*& buffer, quint64& length) {
        Downloader1Data(sender, buffer, length);
    };
}

void TForm1::setAboutWindow(TAboutF* about)
{
    about_ = about;
}

const TForm1::CompletedDownload& TForm1::completedDownload() const
{
    return completed_;
}

QString TForm1::hintOf(const QWidget* control)
{
    return control->property(HintProperty).toString();
}

void TForm1::setClock(std::shared_ptr<TransferClock> clock)
{
    figures_.setClock(std::move(clock));
}

void TForm1::FormCreate(QObject*)
{
    const WindowSettings settings =
        readWindowSettings(paths_.settingsFile(), hostPath(DefaultDownloadDirText, paths_.homeDir));
    placement_.emplace(QPoint(settings.left, settings.top), size(),
                       WindowPlacement::desktopScreens(),
                       WindowPlacement::platformReportsPositions());
    move(placement_->startPosition());
    // A drive path from the file is mapped as the default is, and saved so.
    Downloader1->DownloadDir = hostPath(settings.downloadDir, paths_.homeDir);
    Downloader1->Connections = settings.connections;
    // Both folders one level deep; an existing folder or a failure is ignored.
    QDir().mkdir(paths_.workFolder());
    if (!Downloader1->DownloadDir.isEmpty())
        QDir().mkdir(Downloader1->DownloadDir);
}

void TForm1::FormDestroy(QObject*)
{
    const QString fileName = paths_.settingsFile();
    const QPoint position = placement_ ? placement_->positionToSave(pos()) : pos();
    if (writeWindowSettings(
            fileName,
            {.left = position.x(), .top = position.y(), .downloadDir = Downloader1->DownloadDir}))
        return;
    QMessageBox error(QMessageBox::Critical, applicationTitle(), unableToWriteText(fileName),
                      QMessageBox::Ok);
    error.exec();
}

void TForm1::FormShow(QObject*)
{
    WebView1->navigate(QStringLiteral("about:blank"));
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The program showing the window, not the desktop restoring it.
    if (!event->spontaneous())
        FormShow(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != AddressEdit1)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        keysPressedInField_.insert(static_cast<QKeyEvent*>(event)->key());
        break;
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A held key repeats its presses, not its release. A key pressed
        // elsewhere (the Enter that closed a message box) is not the field's.
        if (!key->isAutoRepeat() && keysPressedInField_.remove(key->key()))
            AddressEdit1KeyUp(AddressEdit1, key->key(), key->modifiers());
        break;
    }
    case QEvent::FocusOut:
        // Released while a dialog has the focus, a key lands in that dialog.
        keysPressedInField_.clear();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::btnStart2Click(QObject*)
{
    // Blanks and line breaks a paste brought around the address are not part
    // of it, and the field shows what is downloaded.
    const QString address = AddressEdit1->text().trimmed();
    if (address != AddressEdit1->text())
        AddressEdit1->setText(address);
    // An earlier download's error and answer do not stand beside this one's.
    StatusBar1->setPanelText(1, QString());
    StatusBar1->setPanelText(2, QString());
    setCaption(LabelStatus, QStringLiteral("Соединение..."));
    Downloader1->StartDownload(address);
}

void TForm1::AddressEdit1KeyUp(QObject* Sender, int Key, Qt::KeyboardModifiers)
{
    // Busy or not: Enter starts a further download while one runs.
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        btnStart2Click(Sender);
}

void TForm1::btnStop2Click(QObject*)
{
    Downloader1->Stop();
    // The figures of a report older than the stop are not drawn over it.
    figures_.drop();
    setCaption(LabelStatus, QStringLiteral("Закачка остановлена"));
}

void TForm1::Downloader1BusyStateChange(TDownloader*)
{
    const bool busy = Downloader1->busy();
    btnStart->setEnabled(!busy);
    btnStop->setEnabled(busy);
}

void TForm1::Downloader1Progress(TBSCB*, quint64 ulProgress, quint64 ulProgressMax,
                                 ULONG ulStatusCode, LPCWSTR, const QString& Downloaded,
                                 const QString& ElapsedTime, const QString& Speed,
                                 const QString& RemainingTime, const QString& Status)
{
    const auto show = [=, this] {
        showProgress(ulProgress, ulProgressMax, Downloaded, ElapsedTime, Speed, RemainingTime,
                     Status);
    };
    if (ulStatusCode != BINDSTATUS_DOWNLOADINGDATA) {
        figures_.showNow(show);
        return;
    }
    // Data reports come many times a second: the log takes each, the figures
    // only the latest every 100 ms.
    Memo1->appendEntry(BindStatusToText(ulStatusCode) + QStringLiteral(" (") +
                       QString::number(ulProgress) + u'/' + QString::number(ulProgressMax) + u')');
    figures_.offer(show);
}

void TForm1::showProgress(quint64 progress, quint64 progressMax, const QString& downloaded,
                          const QString& elapsed, const QString& speed, const QString& remaining,
                          const QString& status)
{
    // Counts beyond the bar's int range are scaled down together, so that
    // downloads of several GiB show their true percentage.
    const TProgressCyl::Counts counts = TProgressCyl::fitToRange(progress, progressMax);
    ProgressBar1->setMax(counts.maximum);
    ProgressBar1->setPosition(counts.position);
    // Set only when it changes, so that a selection made for copying survives
    // the reports of a running download.
    if (LabelAdress->text() != AddressEdit1->text()) {
        LabelAdress->setText(AddressEdit1->text());
        LabelAdress->setCursorPosition(0);
    }
    setCaption(LabelSpeed, speed);
    setCaption(LabelDownload, downloaded);
    setCaption(LabelProshlo, elapsed);
    setCaption(LabelOstalos, remaining);
    setCaption(LabelStatus, status);
}

void TForm1::Downloader1StatusText(TBSCB*, const QString& Text)
{
    StatusBar1->setPanelText(0, QStringLiteral("Статус: ") + Text);
}

void TForm1::Downloader1ErrorText(TBSCB*, const QString& Text)
{
    StatusBar1->setPanelText(1, QStringLiteral("Ошибки: ") + Text);
}

void TForm1::Downloader1RespondText(TBSCB*, const QString& Text)
{
    StatusBar1->setPanelText(2, QStringLiteral("Respond: ") + Text);
}

HRESULT TForm1::Downloader1BeginningTransaction(TBSCB*, LPCWSTR, LPCWSTR, DWORD, LPWSTR&)
{
    Memo1->appendEntry(QStringLiteral("Скачивание с: ") + Downloader1->url());
    return S_OK;
}

HRESULT TForm1::Downloader1Response(TBSCB*, DWORD, LPCWSTR, LPCWSTR, LPWSTR&)
{
    // Every response the component accepts is downloaded to its end.
    return S_OK;
}

void TForm1::Downloader1Complete(TBSCB* Sender, const TMemoryStreamPtr& Stream, HRESULT Result)
{
    if (Result != S_OK) {
        const auto code = static_cast<qint32>(Sender ? Sender->responseCode() : 0);
        // A failure the server's answer caused names that answer itself.
        const QString text = isHttpStatusResult(Result)
                                 ? ResultCodeToText(Result)
                                 : ResultCodeToText(Result) + u' ' + HttpStatusToText(code);
        Memo1->appendEntry(text);
        if (isHttpStatusResult(Result))
            setCaption(LabelStatus, ResultCodeToText(Result));
        return;
    }
    if (Sender && Sender->outcome() == TransferOutcome::NoBody) {
        // Nothing came to show or save: the server's answer is the result.
        const auto code = static_cast<qint32>(Sender->responseCode());
        setCaption(LabelStatus, QString::number(code) + u' ' + HttpStatusToText(code));
        Memo1->appendEntry(LabelStatus->text());
        return;
    }
    if (Sender && !Sender->info().FileName.isEmpty() &&
        Sender->info().FileName != NameFromAddress(Sender->info().Url) &&
        Sender->info().FileName != NameFromUrlPath(Sender->info().Url))
        StatusBar1->setPanelText(0, QStringLiteral("Статус: сохранено как ") +
                                        Sender->info().FileName);
    // A transfer with a file name saved its data in that file; a memory stream
    // it may also hold (made before the name was known) stays empty then.
    QString savedFile;
    if (Sender && !Sender->info().FileName.isEmpty())
        savedFile = QDir::cleanPath(QDir::current().absoluteFilePath(Sender->FullFileName()));
    const TMemoryStreamPtr inMemory = savedFile.isEmpty() ? Stream : nullptr;
    if (inMemory)
        WebView1->loadFromStream(inMemory);
    else if (!savedFile.isEmpty())
        WebView1->navigate(QUrl::fromLocalFile(savedFile).toString());
    Memo1->appendEntry(QStringLiteral("Закачка завершена..."));
    completed_ = {savedFile, inMemory};
    // Modal: the transfer's completion waits until the user has closed it,
    // while the event loop keeps serving the window and other downloads.
    QMessageBox done(QMessageBox::NoIcon, applicationTitle(), QStringLiteral("Закачка завершена!"),
                     QMessageBox::Ok, this);
    done.exec();
    setCaption(LabelStatus, QStringLiteral("Закачка завершена"));
}

void TForm1::Downloader1Data(TBSCB*, char*& Buffer, quint64& BufLength)
{
    // The engine ends every chunk with a zero byte; the text stops at the first.
    const size_t length = Buffer ? strnlen(Buffer, static_cast<size_t>(BufLength)) : 0;
    memo2->appendLine(QByteArrayView(Buffer, static_cast<qsizetype>(length)));
    setCaption(Labelsize, QString::number(BufLength));
}

void TForm1::Timer1Timer(QObject*)
{
    const QString folder = withoutControls(Downloader1->DownloadDir);
    if (LabelFiles->text() != folder)
        LabelFiles->setText(folder);
}

void TForm1::Label9Click(QObject*)
{
    if (SelectDirectory1.execute(this))
        Downloader1->DownloadDir = SelectDirectory1.directory();
}

void TForm1::Label8Click(QObject*)
{
    if (about_)
        about_->exec();
}

void TForm1::Label8MouseMove(QObject*, Qt::KeyboardModifiers, int, int)
{
    Label8->setFontColor(Qt::red);
}

void TForm1::Label9MouseMove(QObject*, Qt::KeyboardModifiers, int, int)
{
    Label9->setFontColor(Qt::red);
}

void TForm1::Label8MouseLeave(QObject*)
{
    Label8->setFontColor(Qt::blue);
}

void TForm1::Label9MouseLeave(QObject*)
{
    Label9->setFontColor(Qt::blue);
}

void TForm1::SpeedButton2Click(QObject*)
{
    // The last saved download; before any, the download folder.
    const QString target = completed_.file.isEmpty() ? Downloader1->DownloadDir : completed_.file;
    const QByteArray file = target.toUtf8();
    ShellExecuteA(nullptr, "", file.constData(), nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace korva
