#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>

#include "app/CheckCycle.h"
#include "mail/SettingsInput.h"

class CheckWorker;
class Clock;
class Console;
class ConsoleView;
class Dialogs;
class MailTransport;
class OAuthPanel;
class OnOffSwitch;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QScrollArea;
class QTabWidget;
class QToolButton;
class SettingsStore;
class TDM1;

// The program's one window and its tray icon. It is a thin shell: the check cycle, the console,
// the settings store and the test mail live in the core; the window shows them and passes the
// operator's actions on. It also answers the core's questions about the settings inputs, whose
// current texts (saved or not) are what the next mail uses.
class TfrmMain : public QMainWindow, public SettingsInput {
    Q_OBJECT
public:
    TfrmMain(TDM1& dm, Console& console, SettingsStore& store, MailTransport& transport,
             const Clock& clock, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The work of one check (hourly count, deadline scan, queue). May throw: the error is then
    // shown (box, console, tray) and the next check after the interval is the retry.
    void setCheck(std::function<void()> check);
    // The same work on the worker's thread: the window stays with the operator meanwhile.
    // The worker is not owned and must outlive the window's event loop.
    void setCheckWorker(CheckWorker& worker);
    // Message boxes go through this; tests answer them themselves. Not owned.
    void setDialogs(Dialogs& dialogs);

    // Version label, settings loaded into the inputs, countdown started with one tick at once.
    // With a worker the row is read on the worker's thread and the window waits for the
    // outcome, answering the desktop meanwhile. Throws the AppError (DatabaseError,
    // SecretError) that kept the settings from loading.
    void FormCreate();
    // The window starts hidden in the tray; on a desktop without a tray it is shown instead,
    // since nothing else could bring it up.
    void firstShow();
    // A second start asked this instance to come forward: the window is shown (restored if
    // minimised) and raised, hidden or not. Starting the program again is what an operator
    // does who cannot find it, for instance when the tray icon never appeared.
    void comeForward();

    // Whether a notification area is there to hold the icon now. The desktop's answer by
    // default; tests stand in for a tray that appears or goes away.
    void setTrayProbe(std::function<bool()> trayProbe);
    bool hasTray() const { return trayProbe_(); }

    CheckCycle& cycle() { return cycle_; }
    QSystemTrayIcon* TrayIcon1() const { return trayIcon_; }
    QMenu* PopupMenu1() const { return popupMenu_; }
    int trayImage() const { return trayImage_; }
    // The tray icon's tool tip: the program's name, and either the time of the next check,
    // or that the checks are paused, or that they fail and why.
    QString trayToolTip() const;
    // The outgoing queue in one line (length, failing, held), shown in the tray tip from now
    // on; empty hides it. While problem (some queued mail is failing or held) the tray shows
    // the warning image, as while checks fail.
    void showQueueSummary(const QString& summary, bool problem = false);
    // Reads the queue's state (at start, so that a mail held since an earlier run shows at
    // once, not only after the first check): on the worker's thread when there is one. A queue
    // that cannot be read now leaves the tray as it is.
    void readQueueStatus();
    bool hasQueueProblem() const { return queueProblem_; }

    // A browser turned the switch: the window's switch follows, and the cycle with it.
    void setSwitchedOn(bool switchedOn);
    // A browser saved the settings row with record: it is the window's record from now on, the
    // settings tab shows it, and a changed interval starts the countdown again with its line.
    void adoptSavedSettings(const SettingsRecord& record);

    // The start line on the console: that the program started, the database (never its
    // password) and when the first check comes.
    void writeStartLine(const QString& databaseName);

    // SettingsInput: the texts of the settings tab as they stand.
    QString hostText() const override;
    QString portText() const override;
    void setPortText(const QString& text) override;
    QString accountText() const override;
    QString passwordText() const override;
    QString testAddressText() const override;
    QString hourlyCapText() const override;
    OAuthSettings oauthSettings() const override;
    OAuthPanel* oauthPanel() const { return oauthPanel_; }

    // Event handlers, named after their control and event.
    void Anaekrana1Click();
    void Ayarlar1Click();
    void BitBtn1Click();
    void Programkapat1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    // "Şimdi kontrol et" on the countdown strip and in the tray menu.
    void CheckNowClick();
    void AdvSmoothSlider1StateChanged(bool switchedOn);
    void EditDakikaKontrolAraligiEnter();
    void EditDakikaKontrolAraligiExit();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* operationsPage();
    QWidget* settingsPage();
    QWidget* bottomStrip();
    void setUpTray();
    void fillSettings();
    void showCheckError(const CheckFailure& error);
    // What follows the save of the settings row, on the window's thread: the lines, the
    // countdown and the box, or the error (none: saved).
    void settingsSaveEnded(const std::optional<AppError>& error);
    void showTrayState();
    void updateTrayToolTip();
    void bringForwardAndShow();
    void centreOnScreen();

    TDM1& dm_;
    Console& console_;
    SettingsStore& store_;
    MailTransport& transport_;
    const Clock& clock_;
    CheckCycle cycle_;
    std::unique_ptr<Dialogs> ownDialogs_;
    Dialogs* dialogs_;
    CheckWorker* worker_ = nullptr;  // the test mail goes there too when set

    QString EskiSure;  // the interval text when its input gained the focus

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QScrollArea* settingsScroll_ = nullptr;  // holds TabSheet2
    QLineEdit* EditKalanZaman = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* checkNowButton_ = nullptr;
    OnOffSwitch* AdvSmoothSlider1 = nullptr;
    ConsoleView* MesajKonsol = nullptr;
    QLineEdit* EditHata = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* BitBtn1 = nullptr;

    QLineEdit* EditePostaSunucuAdi = nullptr;
    QLineEdit* EditEPostaSunucuPort = nullptr;
    QLineEdit* EditEPostaHesapAdi = nullptr;
    QLineEdit* EditEPostaSifre = nullptr;
    OAuthPanel* oauthPanel_ = nullptr;  // the login method and the OAuth2 client
    QCheckBox* CheckBoxEPostaAcik = nullptr;
    QLineEdit* EditSaatlikMailAdet = nullptr;
    QLineEdit* EditePostaTestAdres = nullptr;
    QLineEdit* EditDakikaKontrolAraligi = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtn3 = nullptr;

    QSystemTrayIcon* trayIcon_ = nullptr;
    QMenu* popupMenu_ = nullptr;
    QAction* mainWindowAction_ = nullptr;
    QAction* checkNowAction_ = nullptr;
    int trayImage_ = 1;
    QDateTime nextCheck_;   // when the running countdown reaches zero
    QString queueSummary_;        // the queue line of the tray tip
    bool queueProblem_ = false;  // some queued mail is failing or held
    std::function<bool()> trayProbe_;
    bool centred_ = false;  // centred on the screen at the first show only
    QByteArray geometry_;        // where the window was when it was last hidden
};
