// The main download window: an address field with Start and Stop, a status
// line, a progress bar, a framed block of figures, the download-folder link and
// its label, the about link, the open-file button and a three-panel status
// bar. It owns the download component Downloader1 and turns its reports into
// texts. A page control that is never shown holds the log list, the web view
// and the preview memo, which some handlers fill.
//
// Creation reads the settings file (FormCreate); destruction writes it back
// (FormDestroy). Every download is saved as a file in the download folder.
#pragma once

#include "apppaths.h"
#include "downloadtypes.h"
#include "folderpicker.h"
#include "progressthrottle.h"
#include "windowplacement.h"

#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTimer;
class QToolButton;

namespace korva
{

class LinkLabel;
class LogList;
class PreviewMemo;
class TAboutF;
class TProgressCyl;
class TStatusBar;
class TWebView;

class TForm1 : public QWidget
{
    Q_OBJECT

public:
    // Builds the window with its designed settings, then runs FormCreate with
    // the settings file and folders of paths.
    explicit TForm1(const AppPaths& paths, QWidget* parent = nullptr);
    // Runs FormDestroy, then frees the download component.
    ~TForm1() override;

    // The about window that "О программе" shows; none until set.
    void setAboutWindow(TAboutF* about);

    // What the open-file button opens: the last completed download, the file
    // its data was saved in or the stream that held it; empty before the
    // first completion.
    struct CompletedDownload {
        QString file;
        TMemoryStreamPtr stream;
    };
    const CompletedDownload& completedDownload() const;

    // The hint text of a control (shown as its tool tip where hints are on).
    static QString hintOf(const QWidget* control);

    // The clock that times how often the figures of a running download are
    // redrawn; the system's until replaced (tests move one by hand).
    void setClock(std::shared_ptr<TransferClock> clock);

    // ---- Handlers
    // Reads the settings file, places the window (centred on the primary
    // screen when its saved place is out of reach), sets the download folder
    // (a drive path mapped into the home folder) and creates "Закачки" beside
    // the executable and the download folder.
    void FormCreate(QObject* Sender);
    // Writes the position (the one read at start where the platform cannot
    // tell it) and the download folder; a value that cannot be written ends
    // the writing and shows "Unable to write to <path>".
    void FormDestroy(QObject* Sender);
    void FormShow(QObject* Sender);
    // Starts a download of the address in the field, trimmed as
    // QString::trimmed trims (the field then shows it so), after clearing the
    // error and response panels.
    void btnStart2Click(QObject* Sender);
    // Key is a Qt key code; Enter (either key) calls btnStart2Click. Called
    // only for a key whose press the field had too, so the release of the
    // Enter that closed a dialog over the window starts nothing.
    void AddressEdit1KeyUp(QObject* Sender, int Key, Qt::KeyboardModifiers Shift);
    void btnStop2Click(QObject* Sender);
    void Downloader1BusyStateChange(TDownloader* Sender);
    // Every report of data (code 5) adds its log line at once, but its bar
    // and figures are redrawn at most every 100 ms, with the latest values;
    // every other report shows at once.
    void Downloader1Progress(TBSCB* Sender, quint64 ulProgress, quint64 ulProgressMax,
                             ULONG ulStatusCode, LPCWSTR szStatusText, const QString& Downloaded,
                             const QString& ElapsedTime, const QString& Speed,
                             const QString& RemainingTime, const QString& Status);
    void Downloader1StatusText(TBSCB* Sender, const QString& Text);
    void Downloader1ErrorText(TBSCB* Sender, const QString& Text);
    void Downloader1RespondText(TBSCB* Sender, const QString& Text);
    HRESULT Downloader1BeginningTransaction(TBSCB* Sender, LPCWSTR szURL, LPCWSTR szHeaders,
                                            DWORD dwReserved, LPWSTR& szAdditionalHeaders);
    HRESULT Downloader1Response(TBSCB* Sender, DWORD dwResponseCode, LPCWSTR szResponseHeaders,
                                LPCWSTR szRequestHeaders, LPWSTR& szAdditionalRequestHeaders);
    void Downloader1Complete(TBSCB* Sender, const TMemoryStreamPtr& Stream, HRESULT Result);
    void Downloader1Data(TBSCB* Sender, char*& Buffer, quint64& BufLength);
    void Timer1Timer(QObject* Sender);
    void Label9Click(QObject* Sender);
    void Label8Click(QObject* Sender);
    void Label8MouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    void Label9MouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y);
    void Label8MouseLeave(QObject* Sender);
    void Label9MouseLeave(QObject* Sender);
    void SpeedButton2Click(QObject* Sender);

    // ---- Controls, on the panel unless told otherwise
    QWidget* const Panel1;
    QLabel* const Label1;
    QLineEdit* const AddressEdit1;
    QToolButton* const btnStart;
    QToolButton* const btnStop;
    QLabel* const Label6;
    QLabel* const LabelStatus;
    TProgressCyl* const ProgressBar1;
    QFrame* const Bevel1;
    QLabel* const Label4;
    QLineEdit* const LabelAdress;
    QLabel* const Label2;
    QLabel* const LabelSpeed;
    QLabel* const Label11;
    QLabel* const Labelsize;
    QLabel* const Label5;
    QLabel* const LabelDownload;
    QLabel* const Label3;
    QLabel* const LabelProshlo;
    QLabel* const Label7;
    QLabel* const LabelOstalos;
    QToolButton* const SpeedButton2;
    QToolButton* const SpeedButton1;
    LinkLabel* const Label9;
    QLabel* const Label10;
    QLabel* const LabelFiles;
    LinkLabel* const Label8;
    // On the window, below the panel.
    TStatusBar* const StatusBar1;
    // On the window, hidden, with its pages "Информация" (Memo1), "Браузер"
    // (WebView1), "Предпросмотр файла" (memo2) and "Статус".
    QTabWidget* const PageControl1;
    LogList* const Memo1;
    TWebView* const WebView1;
    PreviewMemo* const memo2;

    // ---- Components without a place on the screen
    // The download component, owned by the window.
    TDownloader* Downloader1 = nullptr;
    FolderPicker SelectDirectory1;
    QTimer* const Timer1;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildFigures();
    void buildLinks();
    void buildPageControl();
    void setupDownloader();
    void bindDownloaderEvents();
    // The bar and the figures of one progress report.
    void showProgress(quint64 progress, quint64 progressMax, const QString& downloaded,
                      const QString& elapsed, const QString& speed, const QString& remaining,
                      const QString& status);

    AppPaths paths_;
    // Where the window opened and what to save for it; set by FormCreate.
    std::optional<WindowPlacement> placement_;
    // Keys pressed in the address field and not yet released there.
    QSet<int> keysPressedInField_;
    // Redraws the figures of data reports at most every 100 ms.
    ProgressThrottle figures_;
    TAboutF* about_ = nullptr;
    CompletedDownload completed_;
};

} // namespace korva
