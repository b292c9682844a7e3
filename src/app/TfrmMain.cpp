#include "app/TfrmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "app/CheckWorker.h"
#include "app/ConsoleView.h"
#include "app/Dialogs.h"
#include "app/ImageList.h"
#include "app/LogoPanel.h"
#include "app/OAuthPanel.h"
#include "app/OnOffSwitch.h"
#include "app/WebSide.h"
#include "console/Console.h"
#include "data/DataModule.h"
#include "data/SettingsTable.h"
#include "helpers/ErrorText.h"
#include "helpers/RegionalFormat.h"
#include "mail/SettingsForm.h"
#include "mail/SettingsStore.h"
#include "mail/TestMail.h"
#include "rules/QueueStatus.h"

namespace {
QFont makeFont(const QString& family, int pixels, bool bold = false) {
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QLineEdit* settingsEdit(const QString& name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}
}  // namespace

TfrmMain::TfrmMain(TDM1& dm, Console& console, SettingsStore& store, MailTransport& transport,
                   const Clock& clock, QWidget* parent)
    : QMainWindow(parent),
      dm_(dm),
      console_(console),
      store_(store),
      transport_(transport),
      clock_(clock),
      cycle_(dm, console, store.record(), {}, CheckCycle::Mode::Window, this),
      ownDialogs_(std::make_unique<MessageBoxDialogs>()),
      dialogs_(ownDialogs_.get()),
      trayProbe_([] { return QSystemTrayIcon::isSystemTrayAvailable(); }) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tarvo Mailer"));
    setWindowIcon(ImageList1::icon(ImageList1::Running));
    setFont(makeFont(QStringLiteral("Tahoma"), 11));

    auto* centre = new QWidget(this);
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    PageControl1 = new QTabWidget(centre);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = operationsPage();
    TabSheet2 = settingsPage();
    PageControl1->addTab(TabSheet1, QStringLiteral("İşlem"));
    // The settings scroll rather than grow the window: with the OAuth2 fields the tab is taller
    // than a 1366x768 office screen leaves room for, and the window's bottom row would fall off it.
    settingsScroll_ = new QScrollArea;
    settingsScroll_->setObjectName(QStringLiteral("SettingsScroll"));
    settingsScroll_->setFrameShape(QFrame::NoFrame);
    settingsScroll_->setWidgetResizable(true);
    settingsScroll_->setWidget(TabSheet2);
    PageControl1->addTab(settingsScroll_, QStringLiteral("Ayarlar"));
    PageControl1->setCurrentWidget(TabSheet1);
    column->addWidget(PageControl1, 1);
    column->addWidget(bottomStrip());
    setCentralWidget(centre);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(status);

    resize(614, 414);

    // "&Kapat" is the window's cancel button: Escape presses it wherever the focus is.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, BitBtn1, &QPushButton::click);

    connect(&cycle_, &CheckCycle::remainingChanged, EditKalanZaman, &QLineEdit::setText);
    connect(&cycle_, &CheckCycle::remainingChanged, this, &TfrmMain::updateTrayToolTip);
    connect(&cycle_, &CheckCycle::trayIconChanged, this, &TfrmMain::showTrayState);
    connect(&cycle_, &CheckCycle::stateChanged, this, &TfrmMain::showTrayState);
    connect(&cycle_, &CheckCycle::checkFailed, this, &TfrmMain::showCheckError);
    connect(&console_, &Console::errorBoxChanged, EditHata, &QLineEdit::setText);
    EditHata->setText(console_.errorBoxText());

    setUpTray();

    // While a check runs, "Şimdi kontrol et" has nothing to start.
    auto checkNowEnabled = [this](bool enabled) {
        checkNowButton_->setEnabled(enabled);
        checkNowAction_->setEnabled(enabled);
    };
    connect(&cycle_, &CheckCycle::checkStarted, this,
            [checkNowEnabled] { checkNowEnabled(false); });
    connect(&cycle_, &CheckCycle::checkCompleted, this,
            [checkNowEnabled] { checkNowEnabled(true); });
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::setCheck(std::function<void()> check) {
    cycle_.setCheck(std::move(check));
}

void TfrmMain::setCheckWorker(CheckWorker& worker) {
    // The settings record and the inputs are copied on this thread as the check starts.
    cycle_.setBackgroundCheck(
        [this, &worker] { worker.start(store_.record(), SettingsSnapshot(*this)); });
    connect(&worker, &CheckWorker::finished, &cycle_, &CheckCycle::checkFinished);
    connect(&worker, &CheckWorker::portCorrected, this, &TfrmMain::setPortText);
    connect(&worker, &CheckWorker::queueSummaryReady, this, &TfrmMain::showQueueSummary);
    // The settings row is read and written there too: this thread only draws.
    worker.setSettingsKeyFile(store_.keyFile());
    connect(&worker, &CheckWorker::settingsSaved, this,
            [this](const std::optional<AppError>& error) {
                BitBtn2->setEnabled(true);
                settingsSaveEnded(error);
            });
    worker_ = &worker;
    connect(&worker, &CheckWorker::testMailFinished, this, [this](bool sent) {
        BitBtn3->setEnabled(true);
        if (sent) dialogs_->information(this, QStringLiteral("Test mesajı gönderilmiştir."));
    });
}

void TfrmMain::setDialogs(Dialogs& dialogs) {
    dialogs_ = &dialogs;
}

void TfrmMain::setTrayProbe(std::function<bool()> trayProbe) {
    trayProbe_ = std::move(trayProbe);
}

QWidget* TfrmMain::operationsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(new LogoPanel(page), 0, Qt::AlignTop);

    auto* right = new QVBoxLayout;
    row->addLayout(right, 1);

    // The countdown strip.
    auto* strip = new QHBoxLayout;
    auto* timeColumn = new QVBoxLayout;
    timeColumn->setSpacing(1);
    auto* title = new QLabel(QStringLiteral("Bir sonraki gönderime kalan süre:"), page);
    title->setObjectName(QStringLiteral("LabelKalanSure"));
    title->setFont(makeFont(QStringLiteral("Arial Narrow"), 12, true));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, QColor(128, 0, 0));
    title->setPalette(titlePalette);
    timeColumn->addWidget(title);

    EditKalanZaman = new QLineEdit(page);
    EditKalanZaman->setObjectName(QStringLiteral("EditKalanZaman"));
    EditKalanZaman->setReadOnly(true);
    EditKalanZaman->setFrame(false);
    EditKalanZaman->setFocusPolicy(Qt::NoFocus);
    QFont digit = makeFont(QStringLiteral("Fixedsys"), 12, true);
    digit.setStyleHint(QFont::TypeWriter);
    digit.setFixedPitch(true);
    EditKalanZaman->setFont(digit);
    EditKalanZaman->setStyleSheet(
        QStringLiteral("QLineEdit { background: black; color: lime; padding: 1px 4px; }"));
    EditKalanZaman->setFixedWidth(90);
    EditKalanZaman->setText(QStringLiteral("00:00:00"));
    // The reset and clear buttons stand right beside the digits they act on, not beyond the
    // end of the (wider) caption above them.
    auto* digitRow = new QHBoxLayout;
    digitRow->setSpacing(2);
    digitRow->addWidget(EditKalanZaman);
    timeColumn->addLayout(digitRow);
    strip->addLayout(timeColumn);

    SpeedButton1 = new QToolButton(page);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setToolTip(QStringLiteral("Zaman sıfırla"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmMain::SpeedButton1Click);
    digitRow->addWidget(SpeedButton1);

    SpeedButton2 = new QToolButton(page);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setAutoRaise(true);
    SpeedButton2->setToolTip(QStringLiteral("Ekranı temizle"));
    SpeedButton2->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    SpeedButton2->setFocusPolicy(Qt::NoFocus);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfrmMain::SpeedButton2Click);
    digitRow->addWidget(SpeedButton2);

    // A check now, then the countdown again: "Zaman sıfırla" only sets the countdown back and
    // is easily taken for this, so this one says what it does in words.
    checkNowButton_ = new QToolButton(page);
    checkNowButton_->setObjectName(QStringLiteral("CheckNowButton"));
    checkNowButton_->setText(QStringLiteral("Şimdi kontrol et"));
    checkNowButton_->setToolTip(QStringLiteral(
        "Bir kontrolü hemen yapar (süre uyarıları ve e-posta kuyruğu), ardından sayacı yeniden "
        "başlatır."));
    checkNowButton_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    checkNowButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    checkNowButton_->setAutoRaise(true);
    checkNowButton_->setFocusPolicy(Qt::NoFocus);
    connect(checkNowButton_, &QToolButton::clicked, this, &TfrmMain::CheckNowClick);
    digitRow->addWidget(checkNowButton_);
    digitRow->addStretch(1);

    strip->addStretch(1);
    AdvSmoothSlider1 = new OnOffSwitch(page);
    AdvSmoothSlider1->setObjectName(QStringLiteral("AdvSmoothSlider1"));
    connect(AdvSmoothSlider1, &OnOffSwitch::toggled, this, &TfrmMain::AdvSmoothSlider1StateChanged);
    strip->addWidget(AdvSmoothSlider1, 0, Qt::AlignBottom);
    right->addLayout(strip);

    MesajKonsol = new ConsoleView(console_, page);
    right->addWidget(MesajKonsol, 1);

    EditHata = new QLineEdit(page);
    EditHata->setObjectName(QStringLiteral("EditHata"));
    EditHata->setReadOnly(true);
    EditHata->setFocusPolicy(Qt::NoFocus);
    right->addWidget(EditHata);
    return page;
}

QWidget* TfrmMain::settingsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet2"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setColumnStretch(1, 1);

    EditePostaSunucuAdi = settingsEdit(QStringLiteral("EditePostaSunucuAdi"), page);
    EditEPostaSunucuPort = settingsEdit(QStringLiteral("EditEPostaSunucuPort"), page);
    EditEPostaHesapAdi = settingsEdit(QStringLiteral("EditEPostaHesapAdi"), page);
    EditEPostaSifre = settingsEdit(QStringLiteral("EditEPostaSifre"), page);
    EditEPostaSifre->setEchoMode(QLineEdit::Password);
    // Every character shows as "*", whatever mask the desktop style would pick (often a dot).
    EditEPostaSifre->setStyleSheet(
        QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    CheckBoxEPostaAcik = new QCheckBox(QStringLiteral("ePosta Açık"), page);
    CheckBoxEPostaAcik->setObjectName(QStringLiteral("CheckBoxEPostaAcik"));
    EditSaatlikMailAdet = settingsEdit(QStringLiteral("EditSaatlikMailAdet"), page);
    EditePostaTestAdres = settingsEdit(QStringLiteral("EditePostaTestAdres"), page);
    EditDakikaKontrolAraligi = settingsEdit(QStringLiteral("EditDakikaKontrolAraligi"), page);
    EditDakikaKontrolAraligi->installEventFilter(this);

    int row = 0;
    auto addLabelled = [&](const QString& label, QWidget* box) {
        auto* l = new QLabel(label, page);
        l->setBuddy(box);
        grid->addWidget(l, row, 0);
        grid->addWidget(box, row, 1);
        return row++;
    };
    addLabelled(QStringLiteral("ePosta Sunucu Adı"), EditePostaSunucuAdi);
    addLabelled(QStringLiteral("ePosta Sunucu Port"), EditEPostaSunucuPort);
    addLabelled(QStringLiteral("ePosta Hesap Adı (Kullanıcı Adı)"), EditEPostaHesapAdi);
    addLabelled(QStringLiteral("ePosta Şifre"), EditEPostaSifre);
    oauthPanel_ = new OAuthPanel(page);
    // With OAuth2 the account logs in with a token; its password is not used.
    connect(oauthPanel_, &OAuthPanel::methodChanged, EditEPostaSifre,
            [this](bool oauth) { EditEPostaSifre->setEnabled(!oauth); });
    grid->addWidget(oauthPanel_, row++, 0, 1, 2);
    grid->addWidget(CheckBoxEPostaAcik, row++, 1);

    const int capRow =
        addLabelled(QStringLiteral("1 Saat içerisinde maksimum gönderilebilecek e-Posta sayısı"),
                 EditSaatlikMailAdet);
    // On one line this caption alone would make the caption column half the window wide and
    // leave the inputs too narrow for a full mail address; it wraps instead.
    if (auto* l = qobject_cast<QLabel*>(grid->itemAtPosition(capRow, 0)->widget())) {
        l->setObjectName(QStringLiteral("LabelSaatlikMailAdet"));
        l->setWordWrap(true);
    }
    auto* not_ = new QLabel(
        QStringLiteral("(Bu ayar e-Postalarınız'ın kara listeye alınarak bloklanmasını engeller.)"),
        page);
    not_->setObjectName(QStringLiteral("LabelKaraListeNotu"));
    not_->setWordWrap(true);
    QPalette red = not_->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    not_->setPalette(red);
    // Under the cap's input, across the input and button columns: beside it the window's width
    // would leave the note a few words per line.
    grid->addWidget(not_, row++, 1, 1, 2);

    const int testRow =
        addLabelled(QStringLiteral("Test ePostası Gönderim Adresi"), EditePostaTestAdres);
    BitBtn3 = new QPushButton(QStringLiteral("Test ePosta Gönder"), page);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setFocusPolicy(Qt::NoFocus);  // the focus key skips it
    connect(BitBtn3, &QPushButton::clicked, this, &TfrmMain::BitBtn3Click);
    grid->addWidget(BitBtn3, testRow, 2, Qt::AlignLeft);

    addLabelled(QStringLiteral("Program Kontrol Aralığı (Dakika)"), EditDakikaKontrolAraligi);

    BitBtn2 = new QPushButton(QStringLiteral("&Ayarları Kaydet"), page);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmMain::BitBtn2Click);
    grid->addWidget(BitBtn2, row++, 1, Qt::AlignRight);
    grid->setRowStretch(row, 1);
    // One caption column for the tab and the login method's panel: their inputs line up.
    int captionWidth = oauthPanel_->captionWidthHint();
    for (int i = 0; i < grid->rowCount(); ++i)
        if (QLayoutItem* o = grid->itemAtPosition(i, 0))
            if (auto* l = qobject_cast<QLabel*>(o->widget()); l && !l->wordWrap())
                captionWidth = std::max(captionWidth, l->sizeHint().width());
    grid->setColumnMinimumWidth(0, captionWidth);
    oauthPanel_->alignCaptions(captionWidth);

    QList<QWidget*> tabOrder = {EditePostaSunucuAdi, EditEPostaSunucuPort, EditEPostaHesapAdi,
                            EditEPostaSifre};
    // The login method and its fields follow the password they stand in for.
    tabOrder << oauthPanel_->methodBox() << oauthPanel_->providerBox() << oauthPanel_->tenantEdit()
         << oauthPanel_->grantBox();
    for (const char* name : {"EditOAuthTokenUrl", "EditOAuthDeviceUrl", "EditOAuthAuthorizeUrl",
                           "EditOAuthClientId", "EditOAuthClientSecret", "EditOAuthScope"})
        tabOrder << oauthPanel_->findChild<QLineEdit*>(QString::fromLatin1(name));
    tabOrder << CheckBoxEPostaAcik << EditSaatlikMailAdet << EditePostaTestAdres
         << EditDakikaKontrolAraligi << BitBtn2;
    for (int i = 1; i < tabOrder.size(); ++i) QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
    return page;
}

QWidget* TfrmMain::bottomStrip() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("Panel2"));
    panel->setFixedHeight(33);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 2, 6, 2);

    Label1 = new QLabel(QStringLiteral("ZorirEderer"), panel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(makeFont(QStringLiteral("Arial"), 13, true));
    row->addWidget(Label1);

    Label2 = new QLabel(QStringLiteral("Uyarlama x.x Derleme x"), panel);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(makeFont(QStringLiteral("Arial"), 13));
    QPalette teal = Label2->palette();
    teal.setColor(QPalette::WindowText, QColor(0, 128, 128));
    Label2->setPalette(teal);
    row->addWidget(Label2);
    row->addStretch(1);

    BitBtn1 = new QPushButton(QStringLiteral("&Kapat"), panel);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmMain::BitBtn1Click);
    row->addWidget(BitBtn1);
    return panel;
}

void TfrmMain::setUpTray() {
    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName(QStringLiteral("PopupMenu1"));
    popupMenu_->setFont(makeFont(QStringLiteral("Tahoma"), 12));

    QAction* title = popupMenu_->addAction(QStringLiteral("ZorirEderer"));
    title->setEnabled(false);
    QAction* subtitle = popupMenu_->addAction(QStringLiteral("Mail Send Utility"));
    subtitle->setEnabled(false);
    popupMenu_->addSeparator();
    // Each entry has a letter, so the menu works from the keyboard alone; "İ" is avoided
    // because the Turkish "i" key gives a letter whose capital is not "İ" to the menu.
    QAction* mainWindow = popupMenu_->addAction(ImageList1::icon(ImageList1::Window),
                                              QStringLiteral("İşlem &ekranı..."));
    mainWindowAction_ = mainWindow;
    mainWindow->setObjectName(QStringLiteral("Anaekrana1"));
    connect(mainWindow, &QAction::triggered, this, &TfrmMain::Anaekrana1Click);
    QAction* settingsAction =
        popupMenu_->addAction(ImageList1::icon(ImageList1::Settings), QStringLiteral("&Ayarlar..."));
    settingsAction->setObjectName(QStringLiteral("Ayarlar1"));
    connect(settingsAction, &QAction::triggered, this, &TfrmMain::Ayarlar1Click);
    checkNowAction_ = popupMenu_->addAction(style()->standardIcon(QStyle::SP_MediaPlay),
                                            QStringLiteral("Şimdi kon&trol et"));
    checkNowAction_->setObjectName(QStringLiteral("CheckNow"));
    connect(checkNowAction_, &QAction::triggered, this, &TfrmMain::CheckNowClick);
    popupMenu_->addSeparator();
    QAction* quitAction = popupMenu_->addAction(QStringLiteral("Programı &kapat"));
    quitAction->setObjectName(QStringLiteral("Programkapat1"));
    connect(quitAction, &QAction::triggered, this, &TfrmMain::Programkapat1Click);
    // Opened from the keyboard, Enter at once takes the operator to the window.
    connect(popupMenu_, &QMenu::aboutToShow, this,
            [this] { popupMenu_->setActiveAction(mainWindowAction_); });

    trayIcon_ = new QSystemTrayIcon(this);
    trayIcon_->setObjectName(QStringLiteral("TrayIcon1"));
    trayIcon_->setContextMenu(popupMenu_);
    showTrayState();
    connect(trayIcon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick) Anaekrana1Click();
            });
    // Always asked for, tray or not: a notification area that appears later (a panel that
    // starts after the program at logon) then takes the icon by itself.
    trayIcon_->show();
}

void TfrmMain::showTrayState() {
    int image = ImageList1::Running;
    if (!cycle_.switchedOn())
        image = ImageList1::Stopped;
    else if (cycle_.stopped() || queueProblem_)
        image = ImageList1::Error;
    if (image != trayImage_ || trayIcon_->icon().isNull()) {
        trayImage_ = image;
        trayIcon_->setIcon(ImageList1::icon(image));
    }
    // The digits turn red while checks fail, so the window does not look like normal running.
    EditKalanZaman->setStyleSheet(
        cycle_.stopped()
            ? QStringLiteral("QLineEdit { background: black; color: red; padding: 1px 4px; }")
            : QStringLiteral("QLineEdit { background: black; color: lime; padding: 1px 4px; }"));
    EditKalanZaman->setToolTip(cycle_.stopped() ? QStringLiteral("Son kontrol yapılamadı: ") +
                                                    cycle_.stopReason()
                                              : QString());
    nextCheck_ = QDateTime();
    updateTrayToolTip();
}

void TfrmMain::updateTrayToolTip() {
    // The time of the next check moves only when the countdown is restarted, reset or
    // paused; between ticks it is recomputed only when it has drifted, so the tip does not
    // flicker by a second as the timer and the clock go slightly apart.
    if (cycle_.switchedOn() && cycle_.countdownRunning()) {
        const QDateTime expected = clock_.now().addMSecs(cycle_.KalanZaman());
        if (!nextCheck_.isValid() || qAbs(nextCheck_.msecsTo(expected)) > 1500)
            nextCheck_ = expected;
    } else {
        nextCheck_ = QDateTime();
    }
    const QString tip = trayToolTip();
    if (trayIcon_->toolTip() != tip) trayIcon_->setToolTip(tip);
}

QString TfrmMain::trayToolTip() const {
    QStringList rows{QStringLiteral("ZorirEderer")};
    if (cycle_.stopped()) {
        // The tip is small: the error's lines joined to one, cut to a readable length.
        QString reason = cycle_.stopReason().simplified();
        if (reason.size() > 120) reason = reason.left(117) + QStringLiteral("...");
        rows << QStringLiteral("Son kontrol yapılamadı: ") + reason;
    }
    if (!cycle_.switchedOn())
        rows << QStringLiteral("Kontroller kapalı (anahtar \"Kapalı\").");
    else if (nextCheck_.isValid())
        rows << (cycle_.stopped() ? QStringLiteral("Yeniden deneme: ")
                                    : QStringLiteral("Sonraki kontrol: ")) +
                        RegionalFormat::instance().dateAndTime(nextCheck_);
    if (!queueSummary_.isEmpty()) rows << queueSummary_;
    return rows.join(QLatin1Char('\n'));
}

void TfrmMain::showQueueSummary(const QString& summary, bool problem) {
    queueSummary_ = summary;
    if (problem != queueProblem_) {
        queueProblem_ = problem;
        showTrayState();  // the image, and the tip with it
        return;
    }
    updateTrayToolTip();
}

void TfrmMain::readQueueStatus() {
    if (worker_) {
        worker_->readQueueStatus();
        return;
    }
    try {
        const QueueStatus status = QueueStatus::read(dm_, clock_.now());
        showQueueSummary(status.summary(), status.failingCount() + status.heldCount() > 0);
    } catch (const std::exception&) {
        // The first check reads it again and says what is wrong with the database.
    }
}

void TfrmMain::writeStartLine(const QString& databaseName) {
    console_.KonsolaYaz(
        cycle_.startLine(QStringLiteral("ZorirEderer başladı."), databaseName, clock_.now()) +
            QStringLiteral(" Beklemeden kontrol için: \"Şimdi kontrol et\"."),
        Renk::Blue);
}

void TfrmMain::FormCreate() {
    Label2->setText(QStringLiteral("Uyarlama: ") + dm_.Uyarlama() + QStringLiteral(" Derleme: ") +
                    dm_.Derleme());
    if (worker_) {
        // While the row is being read the inputs still hold nothing: what would act on them
        // (a check, a save over the row, a test mail) waits until they are filled.
        const QList<QWidget*> buttons{checkNowButton_, BitBtn2, BitBtn3};
        QList<bool> enabledStates;
        for (QWidget* d : buttons) enabledStates << d->isEnabled();
        const bool checkNowWasEnabled = checkNowAction_->isEnabled();
        for (QWidget* d : buttons) d->setEnabled(false);
        checkNowAction_->setEnabled(false);
        const auto restore = qScopeGuard([&] {
            for (qsizetype i = 0; i < buttons.size(); ++i) buttons[i]->setEnabled(enabledStates[i]);
            checkNowAction_->setEnabled(checkNowWasEnabled);
        });
        std::optional<Result<SettingsRecord>> result;
        QEventLoop wait;
        const QMetaObject::Connection connection =
            connect(worker_, &CheckWorker::settingsLoaded, &wait,
                    [&](const Result<SettingsRecord>& loaded) {
                        result = loaded;
                        wait.quit();
                    });
        worker_->loadSettings();
        wait.exec();
        disconnect(connection);
        // No outcome: the program is being stopped (the end of the session) meanwhile.
        if (!result) return;
        if (!result->ok()) throw result->error();
        store_.adopt(result->value());
    } else {
        store_.AyarlariGetir();
    }
    fillSettings();
    cycle_.SayaciYenidenBaslat();
    cycle_.Timer2Timer();
}

void TfrmMain::fillSettings() {
    const SettingsRecord& a = store_.record();
    EditePostaSunucuAdi->setText(a.msj_ePostaSunucuAdi);
    EditEPostaSunucuPort->setText(QString::number(a.msj_ePostaSunucuPort));
    EditEPostaHesapAdi->setText(a.msj_ePostaHesapAdi);
    EditEPostaSifre->setText(a.msj_ePostaSifre);
    CheckBoxEPostaAcik->setChecked(a.msj_ePostaAcik);
    EditSaatlikMailAdet->setText(QString::number(a.msj_ePostaSaatlikMailAdet));
    EditePostaTestAdres->setText(a.msj_ePostaTestAdres);
    EditDakikaKontrolAraligi->setText(QString::number(a.msj_KontrolDakikaAraligi));
    oauthPanel_->showSettings(a.oauth);
}

void TfrmMain::firstShow() {
    if (!hasTray()) bringForwardAndShow();
}

void TfrmMain::comeForward() {
    bringForwardAndShow();
}

void TfrmMain::centreOnScreen() {
    if (centred_) return;
    centred_ = true;
    if (QScreen* screenHere = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screenHere->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TfrmMain::bringForwardAndShow() {
    if (!isVisible() && !geometry_.isEmpty()) restoreGeometry(geometry_);
    centreOnScreen();
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

// --- SettingsInput ------------------------------------------------------------------------

QString TfrmMain::hostText() const {
    return EditePostaSunucuAdi->text();
}
QString TfrmMain::portText() const {
    return EditEPostaSunucuPort->text();
}
void TfrmMain::setPortText(const QString& text) {
    EditEPostaSunucuPort->setText(text);
}
QString TfrmMain::accountText() const {
    return EditEPostaHesapAdi->text();
}
QString TfrmMain::passwordText() const {
    return EditEPostaSifre->text();
}
QString TfrmMain::testAddressText() const {
    return EditePostaTestAdres->text();
}
QString TfrmMain::hourlyCapText() const {
    return EditSaatlikMailAdet->text();
}
OAuthSettings TfrmMain::oauthSettings() const {
    OAuthSettings o = oauthPanel_->settings();
    o.refreshToken = store_.record().oauth.refreshToken;
    return o;
}

// --- Tray menu and window -----------------------------------------------------------------

void TfrmMain::Anaekrana1Click() {
    PageControl1->setCurrentWidget(TabSheet1);
    bringForwardAndShow();
}

void TfrmMain::Ayarlar1Click() {
    PageControl1->setCurrentWidget(settingsScroll_);
    bringForwardAndShow();
}

void TfrmMain::BitBtn1Click() {
    // Hidden without a notification area, the window could only be found again by a second
    // start: it is minimised instead, so the task bar still holds it.
    if (hasTray())
        hide();
    else
        showMinimized();
}

void TfrmMain::Programkapat1Click() {
    close();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // Closing the main window always ends the program, without a question; "&Kapat" and
    // Escape are the ways to only hide it.
    // A check running on the worker's thread is waited for after the event loop has ended.
    event->accept();
    trayIcon_->hide();
    QCoreApplication::quit();
}

void TfrmMain::hideEvent(QHideEvent* event) {
    // Shown again, the window comes back where the operator left it, not where the window
    // manager would place a new one. A minimised window keeps its place by itself.
    if (!event->spontaneous() && !isMinimized()) geometry_ = saveGeometry();
    QMainWindow::hideEvent(event);
}

// --- Countdown strip ----------------------------------------------------------------------

void TfrmMain::SpeedButton1Click() {
    if (dialogs_->question(this, QStringLiteral("Zamanı sıfırlamak istiyor musunuz?")))
        cycle_.reset();
}

void TfrmMain::SpeedButton2Click() {
    console_.clear();
}

void TfrmMain::CheckNowClick() {
    cycle_.checkNow();
}

void TfrmMain::setSwitchedOn(bool switchedOn) {
    // The switch's own signal carries it to the cycle, as the operator's click does.
    AdvSmoothSlider1->setChecked(switchedOn);
}

void TfrmMain::adoptSavedSettings(const SettingsRecord& record) {
    ::adoptSavedSettings(store_, cycle_, console_, record);
    fillSettings();
}

void TfrmMain::AdvSmoothSlider1StateChanged(bool switchedOn) {
    cycle_.setSwitchedOn(switchedOn);
}

void TfrmMain::showCheckError(const CheckFailure& error) {
    // The countdown has started again: the box says when the retry comes, as the line does.
    const QDateTime now = clock_.now();
    dialogs_->error(
        isVisible() ? this : nullptr,
        QStringLiteral("Kontrol yapılamadı; %1 yeniden denenecek.\n\n%2")
            .arg(CheckCycle::withTimeSuffix(now.addMSecs(cycle_.KalanZaman()), now), error.reason));
}

// --- Settings tab -------------------------------------------------------------------------

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditDakikaKontrolAraligi) {
        if (event->type() == QEvent::FocusIn) EditDakikaKontrolAraligiEnter();
        if (event->type() == QEvent::FocusOut) EditDakikaKontrolAraligiExit();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::EditDakikaKontrolAraligiEnter() {
    EskiSure = EditDakikaKontrolAraligi->text();
}

void TfrmMain::EditDakikaKontrolAraligiExit() {
    // Blanks around the number do not make it a different interval. The flag is only ever
    // set here; the countdown clears it when it starts again from the interval.
    if (EskiSure.trimmed() != EditDakikaKontrolAraligi->text().trimmed())
        cycle_.markIntervalChanged();
}

void TfrmMain::BitBtn2Click() {
    SettingsForm::Inputs inputs;
    inputs.server = EditePostaSunucuAdi->text();
    inputs.port = EditEPostaSunucuPort->text();
    inputs.account = EditEPostaHesapAdi->text();
    inputs.password = EditEPostaSifre->text();
    inputs.testAddress = EditePostaTestAdres->text();
    inputs.mailEnabled = CheckBoxEPostaAcik->isChecked();
    inputs.hourlyCap = EditSaatlikMailAdet->text();
    inputs.intervalMinutes = EditDakikaKontrolAraligi->text();
    inputs.oauth = oauthSettings();
    // The inputs show the stored secrets, so what they hold (empty too) is what is saved.
    const SettingsForm::Outcome form =
        SettingsForm::apply(store_.record(), inputs, SettingsForm::EmptySecret::Clears);
    // A number that does not read became the setting's default, in the record and in its input.
    for (const SettingsForm::Correction& c : form.corrections) {
        QLineEdit* input = c.field == SettingsForm::Field::Port        ? EditEPostaSunucuPort
                           : c.field == SettingsForm::Field::HourlyCap ? EditSaatlikMailAdet
                                                                       : EditDakikaKontrolAraligi;
        input->setText(QString::number(c.value));
    }
    const SettingsRecord& a = form.record;

    if (worker_) {
        // The record is the one in use from now on, whether or not the row takes it; the row
        // is written on the worker's thread, and settingsSaved carries on from there. One save
        // at a time.
        store_.adopt(a);
        BitBtn2->setEnabled(false);
        worker_->saveSettings(a);
        return;
    }
    std::optional<AppError> error;
    try {
        store_.AyarlariKaydet(a);
    } catch (const std::exception& e) {
        error = AppError::of(e, AppError::Kind::Database);
    }
    settingsSaveEnded(error);
}

void TfrmMain::settingsSaveEnded(const std::optional<AppError>& error) {
    if (error) {
        // Nothing may look saved: no "saved" line, no restart, no information box.
        console_.KonsolaYaz(errorLine(QStringLiteral("Ayarlar kaydedilemedi: ") + error->text()),
                            Renk::Red);
        dialogs_->error(this, QStringLiteral("Ayarlar kaydedilemedi.\n\n") + error->text());
        return;
    }

    console_.KonsolaYaz(QStringLiteral("Ayarlar kaydedildi."), Renk::Black);
    if (cycle_.SureDegisti()) {
        cycle_.SayaciYenidenBaslat();
        console_.KonsolaYaz(QStringLiteral("Kontrol dakika aralığı ") +
                                EditDakikaKontrolAraligi->text() +
                                QStringLiteral(" dakika olarak değiştirildi"),
                            Renk::Green);
    }
    dialogs_->information(this, QStringLiteral("Ayarlar kaydedilmiştir."));
}

void TfrmMain::BitBtn3Click() {
    if (worker_) {
        // One test mail at a time; the button comes back when the worker has sent it.
        BitBtn3->setEnabled(false);
        worker_->sendTestMail(SettingsSnapshot(*this));
        return;
    }
    TestMail testMail(console_, *this, transport_, clock_);
    if (testMail.send() == TestMail::Outcome::Sent)
        dialogs_->information(this, QStringLiteral("Test mesajı gönderilmiştir."));
}
