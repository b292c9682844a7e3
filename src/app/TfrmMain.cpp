#include "app/TfrmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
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
#include "app/OnOffSwitch.h"
#include "console/Console.h"
#include "data/DataModule.h"
#include "data/SettingsTable.h"
#include "helpers/ErrorText.h"
#include "helpers/RegionalFormat.h"
#include "mail/SettingsStore.h"
#include "mail/TestMail.h"
#include "rules/QueueStatus.h"

namespace {
QFont yaziTipi(const QString& aile, int piksel, bool kalin = false) {
    QFont f(aile);
    f.setPixelSize(piksel);
    f.setBold(kalin);
    return f;
}

QLineEdit* ayarKutusu(const QString& name, QWidget* parent) {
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
      cycle_(dm, console, store.record(), {}, CheckCycle::Kip::Pencere, this),
      kendiDialoglari_(std::make_unique<MessageBoxDialogs>()),
      dialogs_(kendiDialoglari_.get()),
      tepsiVarMi_([] { return QSystemTrayIcon::isSystemTrayAvailable(); }) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tarvo Mailer"));
    setWindowIcon(ImageList1::ikon(ImageList1::Calisiyor));
    setFont(yaziTipi(QStringLiteral("Tahoma"), 11));

    auto* merkez = new QWidget(this);
    auto* dikey = new QVBoxLayout(merkez);
    dikey->setContentsMargins(0, 0, 0, 0);
    dikey->setSpacing(0);
    PageControl1 = new QTabWidget(merkez);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = islemSayfasi();
    TabSheet2 = ayarlarSayfasi();
    PageControl1->addTab(TabSheet1, QStringLiteral("İşlem"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Ayarlar"));
    PageControl1->setCurrentWidget(TabSheet1);
    dikey->addWidget(PageControl1, 1);
    dikey->addWidget(altSerit());
    setCentralWidget(merkez);

    auto* durum = new QStatusBar(this);
    durum->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(durum);

    resize(614, 414);

    // "&Kapat" is the window's cancel button: Escape presses it wherever the focus is.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, BitBtn1, &QPushButton::click);

    connect(&cycle_, &CheckCycle::kalanZamanDegisti, EditKalanZaman, &QLineEdit::setText);
    connect(&cycle_, &CheckCycle::kalanZamanDegisti, this, &TfrmMain::trayIpucunuGuncelle);
    connect(&cycle_, &CheckCycle::trayResmiDegisti, this, &TfrmMain::trayDurumunuGoster);
    connect(&cycle_, &CheckCycle::durumDegisti, this, &TfrmMain::trayDurumunuGoster);
    connect(&cycle_, &CheckCycle::kontrolHatasi, this, &TfrmMain::kontrolHatasiGoster);
    connect(&console_, &Console::errorBoxChanged, EditHata, &QLineEdit::setText);
    EditHata->setText(console_.errorBoxText());

    trayKur();

    // While a check runs, "Şimdi kontrol et" has nothing to start.
    auto checkNowEnabled = [this](bool enabled) {
        checkNowButton_->setEnabled(enabled);
        checkNowAction_->setEnabled(enabled);
    };
    connect(&cycle_, &CheckCycle::kontrolBasladi, this,
            [checkNowEnabled] { checkNowEnabled(false); });
    connect(&cycle_, &CheckCycle::kontrolTamamlandi, this,
            [checkNowEnabled] { checkNowEnabled(true); });
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::setKontrol(std::function<void()> kontrol) {
    cycle_.setKontrol(std::move(kontrol));
}

void TfrmMain::setCheckWorker(CheckWorker& worker) {
    // The settings record and the inputs are copied on this thread as the check starts.
    cycle_.setArkaPlanKontrol(
        [this, &worker] { worker.start(store_.record(), SettingsSnapshot(*this)); });
    connect(&worker, &CheckWorker::bitti, &cycle_, &CheckCycle::kontrolBitti);
    connect(&worker, &CheckWorker::portDuzeltildi, this, &TfrmMain::setPortText);
    connect(&worker, &CheckWorker::kuyrukOzetiHazir, this, &TfrmMain::kuyrukOzetiniGoster);
    // The settings row is read and written there too: this thread only draws.
    worker.setSettingsKeyFile(store_.keyFile());
    connect(&worker, &CheckWorker::settingsSaved, this,
            [this](const std::optional<AppError>& error) {
                BitBtn2->setEnabled(true);
                settingsSaveEnded(error);
            });
    worker_ = &worker;
    connect(&worker, &CheckWorker::testBitti, this, [this](bool gonderildi) {
        BitBtn3->setEnabled(true);
        if (gonderildi) dialogs_->bilgi(this, QStringLiteral("Test mesajı gönderilmiştir."));
    });
}

void TfrmMain::setDialogs(Dialogs& dialogs) {
    dialogs_ = &dialogs;
}

void TfrmMain::setTepsiDenetimi(std::function<bool()> tepsiVarMi) {
    tepsiVarMi_ = std::move(tepsiVarMi);
}

QWidget* TfrmMain::islemSayfasi() {
    auto* sayfa = new QWidget;
    sayfa->setObjectName(QStringLiteral("TabSheet1"));
    auto* yatay = new QHBoxLayout(sayfa);
    yatay->setContentsMargins(4, 4, 4, 4);
    yatay->addWidget(new LogoPanel(sayfa), 0, Qt::AlignTop);

    auto* sag = new QVBoxLayout;
    yatay->addLayout(sag, 1);

    // The countdown strip.
    auto* serit = new QHBoxLayout;
    auto* sureSutunu = new QVBoxLayout;
    sureSutunu->setSpacing(1);
    auto* baslik = new QLabel(QStringLiteral("Bir sonraki gönderime kalan süre:"), sayfa);
    baslik->setObjectName(QStringLiteral("LabelKalanSure"));
    baslik->setFont(yaziTipi(QStringLiteral("Arial Narrow"), 12, true));
    QPalette baslikRengi = baslik->palette();
    baslikRengi.setColor(QPalette::WindowText, QColor(128, 0, 0));
    baslik->setPalette(baslikRengi);
    sureSutunu->addWidget(baslik);

    EditKalanZaman = new QLineEdit(sayfa);
    EditKalanZaman->setObjectName(QStringLiteral("EditKalanZaman"));
    EditKalanZaman->setReadOnly(true);
    EditKalanZaman->setFrame(false);
    EditKalanZaman->setFocusPolicy(Qt::NoFocus);
    QFont rakam = yaziTipi(QStringLiteral("Fixedsys"), 12, true);
    rakam.setStyleHint(QFont::TypeWriter);
    rakam.setFixedPitch(true);
    EditKalanZaman->setFont(rakam);
    EditKalanZaman->setStyleSheet(
        QStringLiteral("QLineEdit { background: black; color: lime; padding: 1px 4px; }"));
    EditKalanZaman->setFixedWidth(90);
    EditKalanZaman->setText(QStringLiteral("00:00:00"));
    // The reset and clear buttons stand right beside the digits they act on, not beyond the
    // end of the (wider) caption above them.
    auto* rakamSatiri = new QHBoxLayout;
    rakamSatiri->setSpacing(2);
    rakamSatiri->addWidget(EditKalanZaman);
    sureSutunu->addLayout(rakamSatiri);
    serit->addLayout(sureSutunu);

    SpeedButton1 = new QToolButton(sayfa);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setToolTip(QStringLiteral("Zaman sıfırla"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmMain::SpeedButton1Click);
    rakamSatiri->addWidget(SpeedButton1);

    SpeedButton2 = new QToolButton(sayfa);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setAutoRaise(true);
    SpeedButton2->setToolTip(QStringLiteral("Ekranı temizle"));
    SpeedButton2->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    SpeedButton2->setFocusPolicy(Qt::NoFocus);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfrmMain::SpeedButton2Click);
    rakamSatiri->addWidget(SpeedButton2);

    // A check now, then the countdown again: "Zaman sıfırla" only sets the countdown back and
    // is easily taken for this, so this one says what it does in words.
    checkNowButton_ = new QToolButton(sayfa);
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
    rakamSatiri->addWidget(checkNowButton_);
    rakamSatiri->addStretch(1);

    serit->addStretch(1);
    AdvSmoothSlider1 = new OnOffSwitch(sayfa);
    AdvSmoothSlider1->setObjectName(QStringLiteral("AdvSmoothSlider1"));
    connect(AdvSmoothSlider1, &OnOffSwitch::toggled, this, &TfrmMain::AdvSmoothSlider1StateChanged);
    serit->addWidget(AdvSmoothSlider1, 0, Qt::AlignBottom);
    sag->addLayout(serit);

    MesajKonsol = new ConsoleView(console_, sayfa);
    sag->addWidget(MesajKonsol, 1);

    EditHata = new QLineEdit(sayfa);
    EditHata->setObjectName(QStringLiteral("EditHata"));
    EditHata->setReadOnly(true);
    EditHata->setFocusPolicy(Qt::NoFocus);
    sag->addWidget(EditHata);
    return sayfa;
}

QWidget* TfrmMain::ayarlarSayfasi() {
    auto* sayfa = new QWidget;
    sayfa->setObjectName(QStringLiteral("TabSheet2"));
    auto* izgara = new QGridLayout(sayfa);
    izgara->setContentsMargins(12, 12, 12, 12);
    izgara->setColumnStretch(1, 1);

    EditePostaSunucuAdi = ayarKutusu(QStringLiteral("EditePostaSunucuAdi"), sayfa);
    EditEPostaSunucuPort = ayarKutusu(QStringLiteral("EditEPostaSunucuPort"), sayfa);
    EditEPostaHesapAdi = ayarKutusu(QStringLiteral("EditEPostaHesapAdi"), sayfa);
    EditEPostaSifre = ayarKutusu(QStringLiteral("EditEPostaSifre"), sayfa);
    EditEPostaSifre->setEchoMode(QLineEdit::Password);
    // Every character shows as "*", whatever mask the desktop style would pick (often a dot).
    EditEPostaSifre->setStyleSheet(
        QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    CheckBoxEPostaAcik = new QCheckBox(QStringLiteral("ePosta Açık"), sayfa);
    CheckBoxEPostaAcik->setObjectName(QStringLiteral("CheckBoxEPostaAcik"));
    EditSaatlikMailAdet = ayarKutusu(QStringLiteral("EditSaatlikMailAdet"), sayfa);
    EditePostaTestAdres = ayarKutusu(QStringLiteral("EditePostaTestAdres"), sayfa);
    EditDakikaKontrolAraligi = ayarKutusu(QStringLiteral("EditDakikaKontrolAraligi"), sayfa);
    EditDakikaKontrolAraligi->installEventFilter(this);

    int row = 0;
    auto etiketli = [&](const QString& etiket, QWidget* kutu) {
        auto* l = new QLabel(etiket, sayfa);
        l->setBuddy(kutu);
        izgara->addWidget(l, row, 0);
        izgara->addWidget(kutu, row, 1);
        return row++;
    };
    etiketli(QStringLiteral("ePosta Sunucu Adı"), EditePostaSunucuAdi);
    etiketli(QStringLiteral("ePosta Sunucu Port"), EditEPostaSunucuPort);
    etiketli(QStringLiteral("ePosta Hesap Adı (Kullanıcı Adı)"), EditEPostaHesapAdi);
    etiketli(QStringLiteral("ePosta Şifre"), EditEPostaSifre);
    izgara->addWidget(CheckBoxEPostaAcik, row++, 1);

    const int sinirSatiri =
        etiketli(QStringLiteral("1 Saat içerisinde maksimum gönderilebilecek e-Posta sayısı"),
                 EditSaatlikMailAdet);
    // On one line this caption alone would make the caption column half the window wide and
    // leave the inputs too narrow for a full mail address; it wraps instead.
    if (auto* l = qobject_cast<QLabel*>(izgara->itemAtPosition(sinirSatiri, 0)->widget())) {
        l->setObjectName(QStringLiteral("LabelSaatlikMailAdet"));
        l->setWordWrap(true);
    }
    auto* not_ = new QLabel(
        QStringLiteral("(Bu ayar e-Postalarınız'ın kara listeye alınarak bloklanmasını engeller.)"),
        sayfa);
    not_->setObjectName(QStringLiteral("LabelKaraListeNotu"));
    not_->setWordWrap(true);
    QPalette kirmizi = not_->palette();
    kirmizi.setColor(QPalette::WindowText, QColor(255, 0, 0));
    not_->setPalette(kirmizi);
    // Under the cap's input, across the input and button columns: beside it the window's width
    // would leave the note a few words per line.
    izgara->addWidget(not_, row++, 1, 1, 2);

    const int testSatiri =
        etiketli(QStringLiteral("Test ePostası Gönderim Adresi"), EditePostaTestAdres);
    BitBtn3 = new QPushButton(QStringLiteral("Test ePosta Gönder"), sayfa);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setFocusPolicy(Qt::NoFocus);  // the focus key skips it
    connect(BitBtn3, &QPushButton::clicked, this, &TfrmMain::BitBtn3Click);
    izgara->addWidget(BitBtn3, testSatiri, 2, Qt::AlignLeft);

    etiketli(QStringLiteral("Program Kontrol Aralığı (Dakika)"), EditDakikaKontrolAraligi);

    BitBtn2 = new QPushButton(QStringLiteral("&Ayarları Kaydet"), sayfa);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmMain::BitBtn2Click);
    izgara->addWidget(BitBtn2, row++, 1, Qt::AlignRight);
    izgara->setRowStretch(row, 1);

    const QList<QWidget*> sira = {
        EditePostaSunucuAdi, EditEPostaSunucuPort,     EditEPostaHesapAdi,
        EditEPostaSifre,     CheckBoxEPostaAcik,       EditSaatlikMailAdet,
        EditePostaTestAdres, EditDakikaKontrolAraligi, BitBtn2};
    for (int i = 1; i < sira.size(); ++i) QWidget::setTabOrder(sira[i - 1], sira[i]);
    return sayfa;
}

QWidget* TfrmMain::altSerit() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("Panel2"));
    panel->setFixedHeight(33);
    auto* yatay = new QHBoxLayout(panel);
    yatay->setContentsMargins(8, 2, 6, 2);

    Label1 = new QLabel(QStringLiteral("ZorirEderer"), panel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(yaziTipi(QStringLiteral("Arial"), 13, true));
    yatay->addWidget(Label1);

    Label2 = new QLabel(QStringLiteral("Uyarlama x.x Derleme x"), panel);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(yaziTipi(QStringLiteral("Arial"), 13));
    QPalette teal = Label2->palette();
    teal.setColor(QPalette::WindowText, QColor(0, 128, 128));
    Label2->setPalette(teal);
    yatay->addWidget(Label2);
    yatay->addStretch(1);

    BitBtn1 = new QPushButton(QStringLiteral("&Kapat"), panel);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmMain::BitBtn1Click);
    yatay->addWidget(BitBtn1);
    return panel;
}

void TfrmMain::trayKur() {
    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName(QStringLiteral("PopupMenu1"));
    popupMenu_->setFont(yaziTipi(QStringLiteral("Tahoma"), 12));

    QAction* baslik = popupMenu_->addAction(QStringLiteral("ZorirEderer"));
    baslik->setEnabled(false);
    QAction* altBaslik = popupMenu_->addAction(QStringLiteral("Mail Send Utility"));
    altBaslik->setEnabled(false);
    popupMenu_->addSeparator();
    // Each entry has a letter, so the menu works from the keyboard alone; "İ" is avoided
    // because the Turkish "i" key gives a letter whose capital is not "İ" to the menu.
    QAction* anaekran = popupMenu_->addAction(ImageList1::ikon(ImageList1::Pencere),
                                              QStringLiteral("İşlem &ekranı..."));
    anaekranAction_ = anaekran;
    anaekran->setObjectName(QStringLiteral("Anaekrana1"));
    connect(anaekran, &QAction::triggered, this, &TfrmMain::Anaekrana1Click);
    QAction* ayarlar =
        popupMenu_->addAction(ImageList1::ikon(ImageList1::Ayarlar), QStringLiteral("&Ayarlar..."));
    ayarlar->setObjectName(QStringLiteral("Ayarlar1"));
    connect(ayarlar, &QAction::triggered, this, &TfrmMain::Ayarlar1Click);
    checkNowAction_ = popupMenu_->addAction(style()->standardIcon(QStyle::SP_MediaPlay),
                                            QStringLiteral("Şimdi kon&trol et"));
    checkNowAction_->setObjectName(QStringLiteral("CheckNow"));
    connect(checkNowAction_, &QAction::triggered, this, &TfrmMain::CheckNowClick);
    popupMenu_->addSeparator();
    QAction* kapat = popupMenu_->addAction(QStringLiteral("Programı &kapat"));
    kapat->setObjectName(QStringLiteral("Programkapat1"));
    connect(kapat, &QAction::triggered, this, &TfrmMain::Programkapat1Click);
    // Opened from the keyboard, Enter at once takes the operator to the window.
    connect(popupMenu_, &QMenu::aboutToShow, this,
            [this] { popupMenu_->setActiveAction(anaekranAction_); });

    trayIcon_ = new QSystemTrayIcon(this);
    trayIcon_->setObjectName(QStringLiteral("TrayIcon1"));
    trayIcon_->setContextMenu(popupMenu_);
    trayDurumunuGoster();
    connect(trayIcon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason neden) {
                if (neden == QSystemTrayIcon::DoubleClick) Anaekrana1Click();
            });
    // Always asked for, tray or not: a notification area that appears later (a panel that
    // starts after the program at logon) then takes the icon by itself.
    trayIcon_->show();
}

void TfrmMain::trayDurumunuGoster() {
    int resim = ImageList1::Calisiyor;
    if (!cycle_.acik())
        resim = ImageList1::Durdu;
    else if (cycle_.durdu() || kuyrukSorunu_)
        resim = ImageList1::Error;
    if (resim != trayResmi_ || trayIcon_->icon().isNull()) {
        trayResmi_ = resim;
        trayIcon_->setIcon(ImageList1::ikon(resim));
    }
    // The digits turn red while checks fail, so the window does not look like normal running.
    EditKalanZaman->setStyleSheet(
        cycle_.durdu()
            ? QStringLiteral("QLineEdit { background: black; color: red; padding: 1px 4px; }")
            : QStringLiteral("QLineEdit { background: black; color: lime; padding: 1px 4px; }"));
    EditKalanZaman->setToolTip(cycle_.durdu() ? QStringLiteral("Son kontrol yapılamadı: ") +
                                                    cycle_.durmaNedeni()
                                              : QString());
    sonrakiKontrol_ = QDateTime();
    trayIpucunuGuncelle();
}

void TfrmMain::trayIpucunuGuncelle() {
    // The time of the next check moves only when the countdown is restarted, reset or
    // paused; between ticks it is recomputed only when it has drifted, so the tip does not
    // flicker by a second as the timer and the clock go slightly apart.
    if (cycle_.acik() && cycle_.sayacCalisiyor()) {
        const QDateTime tahmin = clock_.now().addMSecs(cycle_.KalanZaman());
        if (!sonrakiKontrol_.isValid() || qAbs(sonrakiKontrol_.msecsTo(tahmin)) > 1500)
            sonrakiKontrol_ = tahmin;
    } else {
        sonrakiKontrol_ = QDateTime();
    }
    const QString ipucu = trayIpucu();
    if (trayIcon_->toolTip() != ipucu) trayIcon_->setToolTip(ipucu);
}

QString TfrmMain::trayIpucu() const {
    QStringList rows{QStringLiteral("ZorirEderer")};
    if (cycle_.durdu()) {
        // The tip is small: the error's lines joined to one, cut to a readable length.
        QString neden = cycle_.durmaNedeni().simplified();
        if (neden.size() > 120) neden = neden.left(117) + QStringLiteral("...");
        rows << QStringLiteral("Son kontrol yapılamadı: ") + neden;
    }
    if (!cycle_.acik())
        rows << QStringLiteral("Kontroller kapalı (anahtar \"Kapalı\").");
    else if (sonrakiKontrol_.isValid())
        rows << (cycle_.durdu() ? QStringLiteral("Yeniden deneme: ")
                                    : QStringLiteral("Sonraki kontrol: ")) +
                        RegionalFormat::instance().dateAndTime(sonrakiKontrol_);
    if (!kuyrukOzeti_.isEmpty()) rows << kuyrukOzeti_;
    return rows.join(QLatin1Char('\n'));
}

void TfrmMain::kuyrukOzetiniGoster(const QString& ozet, bool sorunVar) {
    kuyrukOzeti_ = ozet;
    if (sorunVar != kuyrukSorunu_) {
        kuyrukSorunu_ = sorunVar;
        trayDurumunuGoster();  // the image, and the tip with it
        return;
    }
    trayIpucunuGuncelle();
}

void TfrmMain::kuyrukDurumunuOku() {
    if (worker_) {
        worker_->readQueueStatus();
        return;
    }
    try {
        const QueueStatus durum = QueueStatus::read(dm_, clock_.now());
        kuyrukOzetiniGoster(durum.ozet(), durum.failingCount() + durum.heldCount() > 0);
    } catch (const std::exception&) {
        // The first check reads it again and says what is wrong with the database.
    }
}

void TfrmMain::baslangicSatiriniYaz(const QString& veritabani) {
    console_.KonsolaYaz(
        cycle_.baslangicMetni(QStringLiteral("ZorirEderer başladı."), veritabani, clock_.now()) +
            QStringLiteral(" Beklemeden kontrol için: \"Şimdi kontrol et\"."),
        Renk::Blue);
}

void TfrmMain::FormCreate() {
    Label2->setText(QStringLiteral("Uyarlama: ") + dm_.Uyarlama() + QStringLiteral(" Derleme: ") +
                    dm_.Derleme());
    if (worker_) {
        // While the row is being read the inputs still hold nothing: what would act on them
        // (a check, a save over the row, a test mail) waits until they are filled.
        const QList<QWidget*> dugmeler{checkNowButton_, BitBtn2, BitBtn3};
        QList<bool> etkinler;
        for (QWidget* d : dugmeler) etkinler << d->isEnabled();
        const bool kontrolEtkin = checkNowAction_->isEnabled();
        for (QWidget* d : dugmeler) d->setEnabled(false);
        checkNowAction_->setEnabled(false);
        const auto geriVer = qScopeGuard([&] {
            for (qsizetype i = 0; i < dugmeler.size(); ++i) dugmeler[i]->setEnabled(etkinler[i]);
            checkNowAction_->setEnabled(kontrolEtkin);
        });
        std::optional<Result<SettingsRecord>> sonuc;
        QEventLoop bekle;
        const QMetaObject::Connection connection =
            connect(worker_, &CheckWorker::settingsLoaded, &bekle,
                    [&](const Result<SettingsRecord>& yuklenen) {
                        sonuc = yuklenen;
                        bekle.quit();
                    });
        worker_->loadSettings();
        bekle.exec();
        disconnect(connection);
        // No outcome: the program is being stopped (the end of the session) meanwhile.
        if (!sonuc) return;
        if (!sonuc->ok()) throw sonuc->error();
        store_.adopt(sonuc->value());
    } else {
        store_.AyarlariGetir();
    }
    ayarlariDoldur();
    cycle_.SayaciYenidenBaslat();
    cycle_.Timer2Timer();
}

void TfrmMain::ayarlariDoldur() {
    const SettingsRecord& a = store_.record();
    EditePostaSunucuAdi->setText(a.msj_ePostaSunucuAdi);
    EditEPostaSunucuPort->setText(QString::number(a.msj_ePostaSunucuPort));
    EditEPostaHesapAdi->setText(a.msj_ePostaHesapAdi);
    EditEPostaSifre->setText(a.msj_ePostaSifre);
    CheckBoxEPostaAcik->setChecked(a.msj_ePostaAcik);
    EditSaatlikMailAdet->setText(QString::number(a.msj_ePostaSaatlikMailAdet));
    EditePostaTestAdres->setText(a.msj_ePostaTestAdres);
    EditDakikaKontrolAraligi->setText(QString::number(a.msj_KontrolDakikaAraligi));
}

void TfrmMain::ilkGorunum() {
    if (!tepsiVar()) oneGetirVeGoster();
}

void TfrmMain::oneGel() {
    oneGetirVeGoster();
}

void TfrmMain::ortala() {
    if (ortalandi_) return;
    ortalandi_ = true;
    if (QScreen* ekran = screen()) {
        QRect cerceve = frameGeometry();
        cerceve.moveCenter(ekran->availableGeometry().center());
        move(cerceve.topLeft());
    }
}

void TfrmMain::oneGetirVeGoster() {
    if (!isVisible() && !konum_.isEmpty()) restoreGeometry(konum_);
    ortala();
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

// --- Tray menu and window -----------------------------------------------------------------

void TfrmMain::Anaekrana1Click() {
    PageControl1->setCurrentWidget(TabSheet1);
    oneGetirVeGoster();
}

void TfrmMain::Ayarlar1Click() {
    PageControl1->setCurrentWidget(TabSheet2);
    oneGetirVeGoster();
}

void TfrmMain::BitBtn1Click() {
    // Hidden without a notification area, the window could only be found again by a second
    // start: it is minimised instead, so the task bar still holds it.
    if (tepsiVar())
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
    if (!event->spontaneous() && !isMinimized()) konum_ = saveGeometry();
    QMainWindow::hideEvent(event);
}

// --- Countdown strip ----------------------------------------------------------------------

void TfrmMain::SpeedButton1Click() {
    if (dialogs_->soru(this, QStringLiteral("Zamanı sıfırlamak istiyor musunuz?")))
        cycle_.reset();
}

void TfrmMain::SpeedButton2Click() {
    console_.clear();
}

void TfrmMain::CheckNowClick() {
    cycle_.simdiKontrolEt();
}

void TfrmMain::AdvSmoothSlider1StateChanged(bool acik) {
    cycle_.setAcik(acik);
}

void TfrmMain::kontrolHatasiGoster(const CheckFailure& error) {
    // The countdown has started again: the box says when the retry comes, as the line does.
    const QDateTime simdi = clock_.now();
    dialogs_->error(
        isVisible() ? this : nullptr,
        QStringLiteral("Kontrol yapılamadı; %1 yeniden denenecek.\n\n%2")
            .arg(CheckCycle::zamanEkli(simdi.addMSecs(cycle_.KalanZaman()), simdi), error.reason));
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
        cycle_.sureDegistiIsaretle();
}

void TfrmMain::BitBtn2Click() {
    // A number that does not read becomes the setting's default, in the record and in its input.
    auto sayi = [](QLineEdit* girdi, const Settings::Number& ayar) {
        const Settings::InputNumber okunan = Settings::inputNumber(girdi->text(), ayar);
        if (okunan.tookDefault) girdi->setText(QString::number(okunan.value));
        return okunan.value;
    };
    SettingsRecord a = store_.record();
    a.msj_ePostaSunucuAdi = EditePostaSunucuAdi->text();
    a.msj_ePostaSunucuPort = sayi(EditEPostaSunucuPort, Settings::EPostaSunucuPort);
    a.msj_ePostaHesapAdi = EditEPostaHesapAdi->text();
    a.msj_ePostaSifre = EditEPostaSifre->text();
    a.msj_ePostaTestAdres = EditePostaTestAdres->text();
    a.msj_ePostaAcik = CheckBoxEPostaAcik->isChecked();
    a.msj_ePostaSaatlikMailAdet = sayi(EditSaatlikMailAdet, Settings::SaatlikMailAdedi);
    a.msj_KontrolDakikaAraligi = sayi(EditDakikaKontrolAraligi, Settings::KontrolDakikaAraligi);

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
    dialogs_->bilgi(this, QStringLiteral("Ayarlar kaydedilmiştir."));
}

void TfrmMain::BitBtn3Click() {
    if (worker_) {
        // One test mail at a time; the button comes back when the worker has sent it.
        BitBtn3->setEnabled(false);
        worker_->testPostasiGonder(SettingsSnapshot(*this));
        return;
    }
    TestMail testMail(console_, *this, transport_, clock_);
    if (testMail.send() == TestMail::Outcome::Sent)
        dialogs_->bilgi(this, QStringLiteral("Test mesajı gönderilmiştir."));
}
