#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlRecord>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "app/ConsoleView.h"
#include "app/Dialogs.h"
#include "app/ImageList.h"
#include "app/OnOffSwitch.h"
#include "app/TfrmMain.h"
#include "console/Console.h"
#include "data/DataModule.h"
#include "data/DatabaseError.h"
#include "helpers/Clock.h"
#include "helpers/RegionalFormat.h"
#include "mail/PickupTransport.h"
#include "mail/SecretBox.h"
#include "mail/SettingsStore.h"
#include "rules/QueueStatus.h"
#include "support/TestDatabase.h"

namespace {
// Answers the window's boxes without blocking and remembers what they said.
class KayitDialoglari final : public Dialogs {
public:
    QList<bool> cevaplar;
    QStringList sorular, bilgiler, hatalar;
    bool question(QWidget*, const QString& text) override {
        sorular << text;
        return cevaplar.isEmpty() ? false : cevaplar.takeFirst();
    }
    void information(QWidget*, const QString& text) override { bilgiler << text; }
    void error(QWidget*, const QString& text) override { hatalar << text; }
};

// One window over a fresh database, as start-up builds it.
struct Window {
    TestDatabase veritabani;
    std::unique_ptr<TDM1> dm;
    QTemporaryDir klasor;
    SecretBox secrets{klasor.filePath(QStringLiteral("zorirederer.key"))};
    std::unique_ptr<SettingsStore> store;
    PickupTransport transport{klasor.filePath(QStringLiteral("outbox"))};
    FixedClock clock{QDateTime(QDate(2015, 12, 14), QTime(9, 5, 3))};
    Console console{clock};
    KayitDialoglari dialoglar;
    std::unique_ptr<TfrmMain> w;

    explicit Window(TestDatabase::Kind kind = TestDatabase::Kind::Sqlite) : veritabani(kind) {
        QDir().mkpath(transport.dir());
        dm = veritabani.open();
        if (!dm) return;
        store = std::make_unique<SettingsStore>(*dm, secrets);
        w = std::make_unique<TfrmMain>(*dm, console, *store, transport, clock);
        w->setDialogs(dialoglar);
    }
    template <class T>
    T* bul(const char* name) const {
        T* nesne = w->findChild<T*>(QString::fromLatin1(name));
        if (!nesne) qWarning("%s bulunamadı", name);
        return nesne;
    }
    QLineEdit* kutu(const char* name) const { return bul<QLineEdit>(name); }
    QStringList mesajlar() const {
        QStringList out;
        for (const Console::Line& s : console.lines())
            out << s.text.mid(s.text.indexOf(QStringLiteral("> ")) + 2);
        return out;
    }
    void gosterVeEtkinlestir() {
        w->show();
        QApplication::setActiveWindow(w.get());
    }
    // The operator types into the interval input and clicks the save button.
    void araligiYazVeKaydet(const QString& text) {
        QLineEdit* aralik = kutu("EditDakikaKontrolAraligi");
        aralik->setFocus();
        aralik->selectAll();
        QTest::keyClicks(aralik, text);
        QTest::mouseClick(bul<QPushButton>("BitBtn2"), Qt::LeftButton);
    }
};

#define PENCERE(p, ...)     \
    Window p{__VA_ARGS__}; \
    QVERIFY((p).w)
}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void olusturmaPencereyiDoldurur() {
        PENCERE(p);
        p.w->FormCreate();
        QCOMPARE(p.w->windowTitle(), QStringLiteral("Tarvo Mailer"));
        QCOMPARE(p.bul<QLabel>("Label2")->text(), QStringLiteral("Uyarlama: 1.0 Derleme: 10"));
        QCOMPARE(p.bul<QLabel>("Label1")->text(), QStringLiteral("ZorirEderer"));
        // An empty MESAJAYAR gets its default row.
        QCOMPARE(p.kutu("EditEPostaSunucuPort")->text(), QStringLiteral("587"));
        QCOMPARE(p.kutu("EditSaatlikMailAdet")->text(), QStringLiteral("80"));
        QCOMPARE(p.kutu("EditDakikaKontrolAraligi")->text(), QStringLiteral("60"));
        QCOMPARE(p.kutu("EditEPostaSifre")->text(), QString());
        QVERIFY(!p.bul<QCheckBox>("CheckBoxEPostaAcik")->isChecked());
        QCOMPARE(p.kutu("EditKalanZaman")->text(), QStringLiteral("00:59:59"));
        QVERIFY(p.w->cycle().countdownRunning());
        QVERIFY(!p.w->isVisible());
        auto* sekmeler = p.bul<QTabWidget>("PageControl1");
        QCOMPARE(sekmeler->count(), 2);
        QCOMPARE(sekmeler->tabText(0), QStringLiteral("İşlem"));
        QCOMPARE(sekmeler->tabText(1), QStringLiteral("Ayarlar"));
        QCOMPARE(sekmeler->currentIndex(), 0);
        // The tip names the program and when the next check comes: 09:05:03 plus 59:59.
        QCOMPARE(p.w->TrayIcon1()->toolTip(), QStringLiteral("ZorirEderer\nSonraki kontrol: ") +
                                                  RegionalFormat::instance().dateAndTime(QDateTime(
                                                      QDate(2015, 12, 14), QTime(10, 5, 2))));
        QCOMPARE(p.w->trayImage(), 1);

        // A saved row fills the next window: texts as they are, numbers as decimal text.
        SettingsRecord a = p.store->record();
        a.msj_ePostaSunucuAdi = QStringLiteral("smtp.ornek.com.tr");
        a.msj_ePostaSunucuPort = 2525;
        a.msj_ePostaHesapAdi = QStringLiteral("bildirim@ornek.com.tr");
        a.msj_ePostaSifre = QStringLiteral("gizli şifre");
        a.msj_ePostaTestAdres = QStringLiteral("a@ornek.com.tr,b@ornek.com.tr");
        a.msj_ePostaAcik = true;
        a.msj_ePostaSaatlikMailAdet = 40;
        a.msj_KontrolDakikaAraligi = 15;
        p.store->AyarlariKaydet(a);
        // A store of its own, holding nothing yet: what the window shows comes from the row.
        SettingsStore ikinciStore(*p.dm, p.secrets);
        TfrmMain ikinci(*p.dm, p.console, ikinciStore, p.transport, p.clock);
        ikinci.FormCreate();
        QCOMPARE(ikinci.hostText(), QStringLiteral("smtp.ornek.com.tr"));
        QCOMPARE(ikinci.portText(), QStringLiteral("2525"));
        QCOMPARE(ikinci.accountText(), QStringLiteral("bildirim@ornek.com.tr"));
        QCOMPARE(ikinci.passwordText(), QStringLiteral("gizli şifre"));
        auto* sifre = ikinci.findChild<QLineEdit*>(QStringLiteral("EditEPostaSifre"));
        QCOMPARE(sifre->echoMode(), QLineEdit::Password);
        QCOMPARE(sifre->displayText(), QString(QStringLiteral("gizli şifre").size(), u'*'));
        QCOMPARE(ikinci.testAddressText(), QStringLiteral("a@ornek.com.tr,b@ornek.com.tr"));
        QVERIFY(ikinci.findChild<QCheckBox*>(QStringLiteral("CheckBoxEPostaAcik"))->isChecked());
        QCOMPARE(ikinci.hourlyCapText(), QStringLiteral("40"));
        QCOMPARE(ikinci.findChild<QLineEdit*>(QStringLiteral("EditKalanZaman"))->text(),
                 QStringLiteral("00:14:59"));
    }

    void ilkGorunumTepsiyeGore_data() {
        QTest::addColumn<bool>("tepsi");
        QTest::newRow("tepsi var") << true;
        QTest::newRow("tepsi yok") << false;
    }
    void ilkGorunumTepsiyeGore() {
        QFETCH(bool, tepsi);
        PENCERE(p);
        p.w->setTrayProbe([tepsi] { return tepsi; });
        p.w->FormCreate();
        p.w->firstShow();
        // Without a notification area the window is the only way in, so it is shown.
        QCOMPARE(p.w->isVisible(), !tepsi);
        // The icon is asked for either way, so a tray that comes later takes it.
        QVERIFY(p.w->TrayIcon1()->isVisible());
    }

    // The notification area is missing at start (a panel slower than the autostart entry)
    // and appears later: the window stays reachable all along, and once the tray is there
    // "&Kapat" hides the window into it.
    void tepsiSonradanGelir() {
        PENCERE(p);
        bool tepsi = false;
        p.w->setTrayProbe([&tepsi] { return tepsi; });
        p.w->FormCreate();
        p.w->firstShow();
        QVERIFY(p.w->isVisible());
        QVERIFY(p.w->TrayIcon1()->isVisible());
        QTest::mouseClick(p.bul<QPushButton>("BitBtn1"), Qt::LeftButton);
        QVERIFY(p.w->isVisible());
        QVERIFY(p.w->isMinimized());

        tepsi = true;
        emit p.w->TrayIcon1()->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(p.w->isVisible());
        QVERIFY(!p.w->isMinimized());
        QTest::mouseClick(p.bul<QPushButton>("BitBtn1"), Qt::LeftButton);
        QVERIFY(!p.w->isVisible());
        QVERIFY(p.w->TrayIcon1()->isVisible());
    }

    void trayMenusu() {
        PENCERE(p);
        QMenu* menu = p.w->PopupMenu1();
        QCOMPARE(p.w->TrayIcon1()->contextMenu(), menu);
        const QList<QAction*> girisler = menu->actions();
        QCOMPARE(girisler.size(), 8);
        struct Beklenen {
            QString yazi;
            bool ayirici, etkin, resimli;
        };
        const QList<Beklenen> beklenen = {
            {QStringLiteral("ZorirEderer"), false, false, false},
            {QStringLiteral("Mail Send Utility"), false, false, false},
            {QString(), true, true, false},
            {QStringLiteral("İşlem ekranı..."), false, true, true},
            {QStringLiteral("Ayarlar..."), false, true, true},
            {QStringLiteral("Şimdi kontrol et"), false, true, true},
            {QString(), true, true, false},
            {QStringLiteral("Programı kapat"), false, true, false},
        };
        for (int i = 0; i < girisler.size(); ++i) {
            QAction* g = girisler[i];
            QCOMPARE(g->isSeparator(), beklenen[i].ayirici);
            if (beklenen[i].ayirici) continue;
            // The letter marks for the keyboard are not part of the caption.
            QCOMPARE(QString(g->text()).remove(QLatin1Char('&')), beklenen[i].yazi);
            QCOMPARE(g->isEnabled(), beklenen[i].etkin);
            QCOMPARE(!g->icon().isNull(), beklenen[i].resimli);
        }
        // A disabled title line does nothing when triggered.
        girisler[0]->trigger();
        QVERIFY(!p.w->isVisible());
    }

    void menuPencereyiGosterir_data() {
        QTest::addColumn<QString>("giris");
        QTest::addColumn<int>("oncekiSekme");
        QTest::addColumn<bool>("gorunurdu");
        QTest::addColumn<int>("beklenenSekme");
        QTest::newRow("Ayarlar... gizliyken") << "Ayarlar1" << 0 << false << 1;
        QTest::newRow("İşlem ekranı... Ayarlar açıkken") << "Anaekrana1" << 1 << true << 0;
        QTest::newRow("İşlem ekranı... gizliyken") << "Anaekrana1" << 1 << false << 0;
        QTest::newRow("çift tık") << "cift tik" << 1 << false << 0;
    }
    void menuPencereyiGosterir() {
        QFETCH(QString, giris);
        QFETCH(int, oncekiSekme);
        QFETCH(bool, gorunurdu);
        QFETCH(int, beklenenSekme);
        PENCERE(p);
        auto* sekmeler = p.bul<QTabWidget>("PageControl1");
        sekmeler->setCurrentIndex(oncekiSekme);
        if (gorunurdu) p.w->show();
        if (giris == QLatin1String("cift tik"))
            emit p.w->TrayIcon1()->activated(QSystemTrayIcon::DoubleClick);
        else
            p.w->PopupMenu1()->findChild<QAction*>(giris)->trigger();
        QVERIFY(p.w->isVisible());
        QCOMPARE(sekmeler->currentIndex(), beklenenSekme);
    }

    void gizlemeProgramiSurdurur_data() {
        QTest::addColumn<QString>("nasil");
        QTest::addColumn<bool>("tepsi");
        QTest::newRow("Escape") << "escape" << true;
        QTest::newRow("Kapat düğmesi") << "dugme" << true;
        QTest::newRow("Escape, tepsi yok") << "escape" << false;
        QTest::newRow("Kapat düğmesi, tepsi yok") << "dugme" << false;
    }
    void gizlemeProgramiSurdurur() {
        QFETCH(QString, nasil);
        QFETCH(bool, tepsi);
        PENCERE(p);
        p.w->setTrayProbe([tepsi] { return tepsi; });
        p.w->FormCreate();
        p.gosterVeEtkinlestir();
        QLineEdit* server = p.kutu("EditePostaSunucuAdi");
        p.w->Ayarlar1Click();
        server->setFocus();
        if (nasil == QLatin1String("escape"))
            QTest::keyClick(server, Qt::Key_Escape);
        else
            QTest::mouseClick(p.bul<QPushButton>("BitBtn1"), Qt::LeftButton);
        // Hidden into the tray; without one, hidden it could not be found again: minimised.
        QCOMPARE(p.w->isVisible(), !tepsi);
        QCOMPARE(p.w->isMinimized(), !tepsi);
        // The program goes on in the tray: the countdown still runs and reaches its check.
        QVERIFY(p.w->cycle().countdownRunning());
        int kontrol = 0;
        p.w->setCheck([&] { ++kontrol; });
        for (int i = 0; i < 3599; ++i) p.w->cycle().Timer2Timer();
        QCOMPARE(kontrol, 1);
    }

    void kapatmaProgramiBitirir_data() {
        QTest::addColumn<bool>("gorunur");
        QTest::newRow("kapatma kutusu") << true;
        QTest::newRow("Programı kapat, pencere gizliyken") << false;
    }
    void kapatmaProgramiBitirir() {
        QFETCH(bool, gorunur);
        PENCERE(p);
        p.w->FormCreate();
        if (gorunur) p.w->show();
        // Closing must ask the application to quit; the Quit event shows that it did.
        struct CikisGozcusu : QObject {
            bool goruldu = false;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Quit) goruldu = true;
                return false;
            }
        } gozcu;
        qApp->installEventFilter(&gozcu);
        QObject bekci;
        QTimer::singleShot(0, &bekci, [&] {
            if (gorunur)
                p.w->close();
            else
                p.w->PopupMenu1()->findChild<QAction*>(QStringLiteral("Programkapat1"))->trigger();
            // Reached only if closing did not end the event loop: end it with a failure code.
            if (!gozcu.goruldu) QCoreApplication::exit(7);
        });
        QCOMPARE(QCoreApplication::exec(), 0);
        qApp->removeEventFilter(&gozcu);
        QVERIFY(!p.w->isVisible());
        QVERIFY(!p.w->TrayIcon1()->isVisible());
        QVERIFY(p.dialoglar.sorular.isEmpty());  // no question asked
    }

    void anahtarTrayResminiDegistirir() {
        PENCERE(p);
        p.w->FormCreate();
        p.w->show();
        auto* key = p.bul<OnOffSwitch>("AdvSmoothSlider1");
        QCOMPARE(key->stateText(), QStringLiteral("Açık"));
        const quint32 kalan = p.w->cycle().KalanZaman();

        QTest::mouseClick(key, Qt::LeftButton);
        QCOMPARE(key->stateText(), QStringLiteral("Kapalı"));
        QCOMPARE(key->stateColour(), QColor(210, 0, 0));
        QCOMPARE(p.w->trayImage(), 0);
        QVERIFY(!p.w->cycle().countdownRunning());
        QCOMPARE(p.w->cycle().KalanZaman(), kalan);

        QTest::mouseClick(key, Qt::LeftButton);
        QCOMPARE(key->stateText(), QStringLiteral("Açık"));
        QCOMPARE(key->stateColour(), QColor(0, 160, 0));
        QCOMPARE(p.w->trayImage(), 1);
        QVERIFY(p.w->cycle().countdownRunning());
        QCOMPARE(p.w->cycle().KalanZaman(), kalan);
    }

    void trayResimleriFarkli() {
        auto renkliNokta = [](const QImage& image, auto kosul) {
            int sayi = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (kosul(QColor::fromRgba(image.pixel(x, y)))) ++sayi;
            return sayi;
        };
        auto yesil = [](const QColor& c) {
            return c.green() > 150 && c.red() < 80 && c.blue() < 80;
        };
        auto kirmizi = [](const QColor& c) {
            return c.red() > 180 && c.green() < 60 && c.blue() < 60;
        };
        const QImage stopped = ImageList1::image(ImageList1::Stopped).toImage();
        const QImage calisiyor = ImageList1::image(ImageList1::Running).toImage();
        QCOMPARE(stopped.size(), QSize(16, 16));
        QVERIFY(renkliNokta(calisiyor, yesil) >= 10);
        QCOMPARE(renkliNokta(calisiyor, kirmizi), 0);
        QVERIFY(renkliNokta(stopped, kirmizi) >= 10);
        QCOMPARE(renkliNokta(stopped, yesil), 0);
    }

    void sifirlamaSorusu_data() {
        QTest::addColumn<bool>("cevap");
        QTest::newRow("Tamam") << true;
        QTest::newRow("İptal") << false;
    }
    void sifirlamaSorusu() {
        QFETCH(bool, cevap);
        PENCERE(p);
        p.w->FormCreate();
        for (int i = 0; i < 10; ++i) p.w->cycle().Timer2Timer();
        const quint32 once = p.w->cycle().KalanZaman();
        const int lines = p.console.lines().size();
        p.dialoglar.cevaplar = {cevap};
        QTest::mouseClick(p.bul<QToolButton>("SpeedButton1"), Qt::LeftButton);
        QCOMPARE(p.dialoglar.sorular,
                 QStringList{QStringLiteral("Zamanı sıfırlamak istiyor musunuz?")});
        if (cevap) {
            QCOMPARE(p.w->cycle().KalanZaman(), quint32(3600000));
            QCOMPARE(p.mesajlar().last(), QStringLiteral("Zaman sıfırlandı."));
        } else {
            QCOMPARE(p.w->cycle().KalanZaman(), once);
            QCOMPARE(p.console.lines().size(), lines);
        }
        QVERIFY(p.w->cycle().countdownRunning());
    }

    void konsolGosterimi() {
        PENCERE(p);
        p.console.KonsolaYaz(QStringLiteral("pencereden önce"), Renk::Blue);
        TfrmMain w(*p.dm, p.console, *p.store, p.transport, p.clock);
        auto* konsol = w.findChild<ConsoleView*>(QStringLiteral("MesajKonsol"));
        QVERIFY(konsol);
        QCOMPARE(konsol->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(konsol->isReadOnly());
        QCOMPARE(konsol->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

        p.console.KonsolaYaz(QStringLiteral("hata"), Renk::Red);
        p.console.KonsolaYaz(QStringLiteral("renksiz"), colourNamed(QStringLiteral("kirmizi")));
        p.console.KonsolaYaz(QStringLiteral("değişti"), Renk::Green);
        QCOMPARE(konsol->blockCount(), 4);
        QCOMPARE(konsol->document()->findBlockByNumber(0).text(),
                 QStringLiteral("14.12.2015 09:05:03> pencereden önce"));
        QCOMPARE(konsol->lineColour(0), QColor(0, 0, 255));
        QCOMPARE(konsol->lineColour(1), QColor(255, 0, 0));
        QCOMPARE(konsol->lineColour(2), QColor(255, 0, 0));
        QCOMPARE(konsol->lineColour(3), QColor(0, 128, 0));

        p.console.showError(QStringLiteral("yazılamadı"));
        QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("EditHata"))->text(),
                 QStringLiteral("yazılamadı"));

        QTest::mouseClick(w.findChild<QToolButton*>(QStringLiteral("SpeedButton2")),
                          Qt::LeftButton);
        QVERIFY(konsol->toPlainText().isEmpty());
        QVERIFY(p.console.lines().isEmpty());

        // The 500th line stays; the 501st empties the console.
        for (int i = 1; i <= 500; ++i) p.console.KonsolaYaz(QString::number(i), std::nullopt);
        QCOMPARE(konsol->blockCount(), 500);
        p.console.KonsolaYaz(QStringLiteral("501"), std::nullopt);
        QVERIFY(konsol->toPlainText().isEmpty());
    }

    void kaydetSayiKurallari_data() {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("adet");
        QTest::addColumn<QString>("aralik");
        QTest::addColumn<int>("bPort");
        QTest::addColumn<int>("bAdet");
        QTest::addColumn<int>("bAralik");
        QTest::addColumn<QString>("gPort");
        QTest::addColumn<QString>("gAdet");
        QTest::addColumn<QString>("gAralik");
        for (const char* db : {"sqlite", "postgres"}) {
            auto row = [&](const char* name) {
                return &(QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(db, name)))
                         << QString::fromLatin1(db));
            };
            *row("geçerli, önde boşluk ve işaret") << " 25"
                                                     << "+40"
                                                     << " 15" << 25 << 40 << 15 << " 25"
                                                     << "+40"
                                                     << " 15";
            *row("harfli port") << "abc"
                                  << "80"
                                  << "60" << 587 << 80 << 60 << "587"
                                  << "80"
                                  << "60";
            *row("harf karışık sınır") << "587"
                                         << "12a"
                                         << "60" << 587 << 80 << 60 << "587"
                                         << "80"
                                         << "60";
            *row("boşluktan sınır") << "587"
                                      << "   "
                                      << "60" << 587 << 80 << 60 << "587"
                                      << "80"
                                      << "60";
            *row("boş sınır") << "587"
                                << ""
                                << "60" << 587 << 80 << 60 << "587"
                                << "80"
                                << "60";
            *row("eksi sınır kabul edilir") << "587"
                                              << "-3"
                                              << "60" << 587 << -3 << 60 << "587"
                                              << "-3"
                                              << "60";
            *row("sonda boşluklu aralık") << "587"
                                            << "80"
                                            << "30 " << 587 << 80 << 60 << "587"
                                            << "80"
                                            << "60";
            *row("harf aralık") << "587"
                                  << "80"
                                  << "x" << 587 << 80 << 60 << "587"
                                  << "80"
                                  << "60";
            *row("32 biti aşan port") << "2147483648"
                                        << "80"
                                        << "60" << 587 << 80 << 60 << "587"
                                        << "80"
                                        << "60";
        }
    }
    void kaydetSayiKurallari() {
        QFETCH(QString, db);
        QFETCH(QString, port);
        QFETCH(QString, adet);
        QFETCH(QString, aralik);
        QFETCH(int, bPort);
        QFETCH(int, bAdet);
        QFETCH(int, bAralik);
        QFETCH(QString, gPort);
        QFETCH(QString, gAdet);
        QFETCH(QString, gAralik);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        PENCERE(p, TestDatabase::kindFromName(db));
        p.w->FormCreate();
        p.kutu("EditePostaSunucuAdi")->setText(QStringLiteral("smtp.ornek.com.tr"));
        p.kutu("EditEPostaHesapAdi")->setText(QStringLiteral(" bildirim@ornek.com.tr"));
        p.kutu("EditEPostaSifre")->setText(QStringLiteral("gizli şifre"));
        p.kutu("EditePostaTestAdres")->setText(QStringLiteral("test@ornek.com.tr"));
        p.bul<QCheckBox>("CheckBoxEPostaAcik")->setChecked(true);
        p.kutu("EditEPostaSunucuPort")->setText(port);
        p.kutu("EditSaatlikMailAdet")->setText(adet);
        p.kutu("EditDakikaKontrolAraligi")->setText(aralik);
        p.bul<QPushButton>("BitBtn2")->click();

        const SettingsRecord& a = p.store->record();
        QCOMPARE(a.msj_ePostaSunucuPort, bPort);
        QCOMPARE(a.msj_ePostaSaatlikMailAdet, bAdet);
        QCOMPARE(a.msj_KontrolDakikaAraligi, bAralik);
        QCOMPARE(a.msj_ePostaHesapAdi, QStringLiteral(" bildirim@ornek.com.tr"));  // not trimmed
        QCOMPARE(a.msj_ePostaSifre, QStringLiteral("gizli şifre"));
        QVERIFY(a.msj_ePostaAcik);
        QCOMPARE(p.kutu("EditEPostaSunucuPort")->text(), gPort);
        QCOMPARE(p.kutu("EditSaatlikMailAdet")->text(), gAdet);
        QCOMPARE(p.kutu("EditDakikaKontrolAraligi")->text(), gAralik);

        const QList<QSqlRecord> lines = p.dm->readAll(QStringLiteral(
            "SELECT EPOSTASUNUCUADI, EPOSTASUNUCUPORT, SAATLIKMAILADEDI, KONTROLDAKIKAARALIGI, "
            "EPOSTASIFRE FROM MESAJAYAR"));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].value(0).toString(), QStringLiteral("smtp.ornek.com.tr"));
        QCOMPARE(lines[0].value(1).toInt(), bPort);
        QCOMPARE(lines[0].value(2).toInt(), bAdet);
        QCOMPARE(lines[0].value(3).toInt(), bAralik);
        QVERIFY(!lines[0].value(4).toString().contains(QStringLiteral("gizli")));

        QCOMPARE(p.mesajlar().last(), QStringLiteral("Ayarlar kaydedildi."));
        QCOMPARE(p.console.lines().last().colour, Renk::Black);
        QCOMPARE(p.dialoglar.bilgiler, QStringList{QStringLiteral("Ayarlar kaydedilmiştir.")});
        QVERIFY(p.dialoglar.hatalar.isEmpty());
        // The interval text was not edited through its input: the countdown runs on.
        QCOMPARE(p.w->cycle().KontrolSure(), quint32(3600000));
    }

    void aralikDegisikligi_data() {
        QTest::addColumn<QString>("eski");
        QTest::addColumn<QString>("yazilan");
        QTest::addColumn<int>("dakika");
        QTest::addColumn<QString>("gorunen");
        QTest::addColumn<QString>("yesilSatir");
        const QString degisti =
            QStringLiteral("Kontrol dakika aralığı %1 dakika olarak değiştirildi");
        QTest::newRow("60'tan 30'a") << "60"
                                     << "30" << 30 << "30" << degisti.arg(30);
        QTest::newRow("harf, 60 olur") << "60"
                                       << "x" << 60 << "60" << degisti.arg(60);
        // Blanks around the text do not count as an edit, so the countdown runs on; the save
        // still reads "30 " as no number and stores 60.
        QTest::newRow("sonda boşluk, 60 olur ama sayaç sürer") << "30"
                                                               << "30 " << 60 << "60"
                                                               << "";
        QTest::newRow("önde boşluk aynı sayı") << "30"
                                               << " 30" << 30 << " 30"
                                               << "";
        QTest::newRow("aynı metin") << "60"
                                    << "60" << 60 << "60"
                                    << "";
    }
    void aralikDegisikligi() {
        QFETCH(QString, eski);
        QFETCH(QString, yazilan);
        QFETCH(int, dakika);
        QFETCH(QString, gorunen);
        QFETCH(QString, yesilSatir);
        PENCERE(p);
        SettingsRecord record = p.store->record();
        record.msj_KontrolDakikaAraligi = eski.toInt();
        p.store->AyarlariKaydet(record);
        p.w->FormCreate();
        p.gosterVeEtkinlestir();
        p.w->Ayarlar1Click();
        for (int i = 0; i < 5; ++i) p.w->cycle().Timer2Timer();
        const quint32 once = p.w->cycle().KalanZaman();

        p.araligiYazVeKaydet(yazilan);

        QCOMPARE(p.store->record().msj_KontrolDakikaAraligi, dakika);
        QCOMPARE(p.kutu("EditDakikaKontrolAraligi")->text(), gorunen);
        QVERIFY(!p.w->cycle().SureDegisti());
        QVERIFY(p.w->cycle().countdownRunning());
        if (yesilSatir.isEmpty()) {
            QCOMPARE(p.w->cycle().KalanZaman(), once);
            QCOMPARE(p.mesajlar().last(), QStringLiteral("Ayarlar kaydedildi."));
        } else {
            QCOMPARE(p.w->cycle().KontrolSure(), quint32(dakika) * 60000u);
            QCOMPARE(p.w->cycle().KalanZaman(), quint32(dakika) * 60000u);
            const QStringList m = p.mesajlar();
            QCOMPARE(m.mid(m.size() - 2),
                     (QStringList{QStringLiteral("Ayarlar kaydedildi."), yesilSatir}));
            QCOMPARE(p.console.lines().last().colour, Renk::Green);
        }
        QCOMPARE(p.dialoglar.bilgiler, QStringList{QStringLiteral("Ayarlar kaydedilmiştir.")});
    }

    void kapaliykenKaydetmeSayaciBaslatir() {
        PENCERE(p);
        p.w->FormCreate();
        p.gosterVeEtkinlestir();
        auto* key = p.bul<OnOffSwitch>("AdvSmoothSlider1");
        QTest::mouseClick(key, Qt::LeftButton);
        QVERIFY(!p.w->cycle().countdownRunning());
        p.w->Ayarlar1Click();
        p.araligiYazVeKaydet(QStringLiteral("15"));
        QVERIFY(p.w->cycle().countdownRunning());
        QCOMPARE(p.w->cycle().KalanZaman(), quint32(15 * 60000));
        // The switch and the tray image are left as the operator set them.
        QCOMPARE(key->stateText(), QStringLiteral("Kapalı"));
        QCOMPARE(p.w->trayImage(), 0);
    }

    // A check that ends while an edited interval waits clears the flag: the later save
    // stores the interval but lets the running countdown go on.
    void kontrolSonrasiKaydetmeYenidenBaslatmaz() {
        PENCERE(p);
        p.w->FormCreate();
        p.gosterVeEtkinlestir();
        p.w->Ayarlar1Click();
        QLineEdit* aralik = p.kutu("EditDakikaKontrolAraligi");
        aralik->setFocus();
        aralik->selectAll();
        QTest::keyClicks(aralik, QStringLiteral("2"));
        QTest::keyClick(aralik, Qt::Key_Tab);
        QVERIFY(p.w->cycle().SureDegisti());
        int kontrol = 0;
        p.w->setCheck([&] { ++kontrol; });
        for (int i = 0; i < 3599; ++i) p.w->cycle().Timer2Timer();
        QCOMPARE(kontrol, 1);
        QVERIFY(!p.w->cycle().SureDegisti());
        p.w->cycle().Timer2Timer();
        const quint32 once = p.w->cycle().KalanZaman();

        QTest::mouseClick(p.bul<QPushButton>("BitBtn2"), Qt::LeftButton);
        QCOMPARE(p.store->record().msj_KontrolDakikaAraligi, 2);
        QCOMPARE(p.w->cycle().KalanZaman(), once);
        QCOMPARE(p.mesajlar().last(), QStringLiteral("Ayarlar kaydedildi."));
        // The next countdown has the new length.
        for (int i = 0; i < 3599; ++i) p.w->cycle().Timer2Timer();
        QCOMPARE(kontrol, 2);
        QCOMPARE(p.w->cycle().KontrolSure(), quint32(2 * 60000));
    }

    void kaydetmeHatasiGosterilir_data() { addDatabaseRows(); }
    void kaydetmeHatasiGosterilir() {
        QFETCH(QString, db);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        PENCERE(p, TestDatabase::kindFromName(db));
        p.w->FormCreate();
        p.gosterVeEtkinlestir();
        p.w->Ayarlar1Click();
        p.dm->exec(QStringLiteral("DROP TABLE MESAJAYAR"));
        const quint32 once = p.w->cycle().KalanZaman();

        p.araligiYazVeKaydet(QStringLiteral("5"));

        QCOMPARE(p.dialoglar.hatalar.size(), 1);
        QVERIFY2(p.dialoglar.hatalar[0].startsWith(QStringLiteral("Ayarlar kaydedilemedi.")),
                 qPrintable(p.dialoglar.hatalar[0]));
        QVERIFY(p.dialoglar.bilgiler.isEmpty());
        const QStringList m = p.mesajlar();
        QVERIFY(!m.contains(QStringLiteral("Ayarlar kaydedildi.")));
        QVERIFY2(m.last().startsWith(QStringLiteral("HATA: Ayarlar kaydedilemedi: ")),
                 qPrintable(m.last()));
        QCOMPARE(p.console.lines().last().colour, Renk::Red);
        QCOMPARE(p.w->cycle().KalanZaman(), once);
    }

    // A check that fails on the database shows it everywhere the operator looks: once in a
    // box, on the console, on the tray image and tip and in the digits. The countdown goes on;
    // once the connection is back, the next check succeeds and the stall display goes.
    void kontrolHatasiGosterilirVeKalkar_data() { addDatabaseRows(); }
    void kontrolHatasiGosterilirVeKalkar() {
        QFETCH(QString, db);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        PENCERE(p, TestDatabase::kindFromName(db));
        p.w->FormCreate();
        bool kopar = true;
        int kontrol = 0;
        p.w->setCheck([&] {
            ++kontrol;
            if (kopar) p.dm->connection().close();
            p.dm->readAll(QStringLiteral("SELECT COUNT(*) FROM MESAJAYAR"));
        });
        for (int i = 0; i < 3599; ++i) p.w->cycle().Timer2Timer();

        QCOMPARE(kontrol, 1);
        // 09:05:03 and an hour's interval: the retry is at 10:05, in the box and on the line.
        QCOMPARE(p.dialoglar.hatalar.size(), 1);
        const QString kutuBasi =
            QStringLiteral("Kontrol yapılamadı; 10:05'te yeniden denenecek.\n\n");
        QVERIFY2(p.dialoglar.hatalar[0].startsWith(kutuBasi + QStringLiteral("Veritabanı hatası")),
                 qPrintable(p.dialoglar.hatalar[0]));
        QStringList m = p.mesajlar();
        const int durduSatiri =
            m.indexOf(QStringLiteral("HATA: Kontrol yapılamadı; 10:05'te yeniden denenecek: ") +
                      p.dialoglar.hatalar[0].mid(kutuBasi.size()));
        QVERIFY2(durduSatiri >= 0, qPrintable(m.join(QLatin1Char('\n'))));
        QCOMPARE(p.console.lines()[durduSatiri].colour, Renk::Red);
        QCOMPARE(m.last(), QStringLiteral("Veritabanı bağlantısı yeniden kuruldu."));
        QCOMPARE(p.w->trayImage(), int(ImageList1::Error));
        QVERIFY(p.w->cycle().countdownRunning());
        p.w->cycle().Timer2Timer();
        QCOMPARE(p.kutu("EditKalanZaman")->text(), QStringLiteral("00:59:59"));
        QVERIFY2(p.kutu("EditKalanZaman")->styleSheet().contains(QStringLiteral("color: red")),
                 qPrintable(p.kutu("EditKalanZaman")->styleSheet()));
        // The countdown restarted at 09:05:03 with the full hour; the error's lines are
        // joined to one in the small tip.
        const QString tarih =
            RegionalFormat::instance().dateAndTime(QDateTime(QDate(2015, 12, 14), QTime(10, 5, 3)));
        const QStringList ipucu = p.w->TrayIcon1()->toolTip().split(QLatin1Char('\n'));
        QCOMPARE(ipucu.size(), 3);
        QCOMPARE(ipucu[0], QStringLiteral("ZorirEderer"));
        QVERIFY2(ipucu[1].startsWith(QStringLiteral("Son kontrol yapılamadı: Veritabanı hatası")),
                 qPrintable(ipucu[1]));
        QCOMPARE(ipucu[2], QStringLiteral("Yeniden deneme: ") + tarih);
        // The switch turned off during the stall: the paused image, and the tip says both.
        p.bul<OnOffSwitch>("AdvSmoothSlider1")->click();
        QCOMPARE(p.w->trayImage(), int(ImageList1::Stopped));
        QVERIFY(p.w->TrayIcon1()->toolTip().endsWith(
            QStringLiteral("Kontroller kapalı (anahtar \"Kapalı\").")));
        p.bul<OnOffSwitch>("AdvSmoothSlider1")->click();
        QCOMPARE(p.w->trayImage(), int(ImageList1::Error));

        // The database answers again: the next check succeeds and everything looks normal.
        kopar = false;
        for (int i = 0; i < 3599; ++i) p.w->cycle().Timer2Timer();
        QCOMPARE(kontrol, 2);
        QCOMPARE(p.dialoglar.hatalar.size(), 1);
        QCOMPARE(p.mesajlar().last(), QStringLiteral("Kontroller yeniden çalışıyor."));
        QCOMPARE(p.w->trayImage(), int(ImageList1::Running));
        QVERIFY(p.kutu("EditKalanZaman")->styleSheet().contains(QStringLiteral("color: lime")));
        QVERIFY2(p.w->TrayIcon1()->toolTip().startsWith(
                     QStringLiteral("ZorirEderer\nSonraki kontrol: ")),
                 qPrintable(p.w->TrayIcon1()->toolTip()));
        QVERIFY(p.w->cycle().countdownRunning());
    }

    void testPostasiBosAdres() {
        PENCERE(p);
        p.w->FormCreate();
        p.kutu("EditePostaTestAdres")->setText(QString());
        p.kutu("EditEPostaSunucuPort")->setText(QStringLiteral("abc"));
        const int lines = p.console.lines().size();
        p.bul<QPushButton>("BitBtn3")->click();
        QCOMPARE(p.console.lines().size(), lines);
        QVERIFY(p.dialoglar.bilgiler.isEmpty());
        QVERIFY(p.dialoglar.hatalar.isEmpty());
        QVERIFY(QDir(p.transport.dir()).entryList(QDir::Files).isEmpty());
        QCOMPARE(p.kutu("EditEPostaSunucuPort")->text(), QStringLiteral("587"));
    }

    void testPostasi_data() {
        QTest::addColumn<bool>("gider");
        QTest::newRow("gönderildi") << true;
        QTest::newRow("gönderilemedi") << false;
    }
    void testPostasi() {
        QFETCH(bool, gider);
        PENCERE(p);
        p.w->FormCreate();
        if (!gider) {
            // The pickup folder cannot be written: a plain file stands in its place.
            QDir(p.transport.dir()).removeRecursively();
            QFile engel(p.transport.dir());
            QVERIFY(engel.open(QIODevice::WriteOnly));
        }
        p.kutu("EditEPostaHesapAdi")->setText(QStringLiteral("bildirim@ornek.com.tr"));
        p.kutu("EditePostaTestAdres")->setText(QStringLiteral("operator@ornek.com.tr"));
        p.bul<QPushButton>("BitBtn3")->click();
        if (gider) {
            QCOMPARE(p.dialoglar.bilgiler,
                     QStringList{QStringLiteral("Test mesajı gönderilmiştir.")});
            const QStringList dosyalar = QDir(p.transport.dir()).entryList(QDir::Files);
            QCOMPARE(dosyalar.size(), 1);
            QFile eml(QDir(p.transport.dir()).filePath(dosyalar[0]));
            QVERIFY(eml.open(QIODevice::ReadOnly));
            QVERIFY(eml.readAll().contains("ZORIREDERER TEST MESAJI"));
        } else {
            QVERIFY(p.dialoglar.bilgiler.isEmpty());
            QVERIFY(p.mesajlar().last().startsWith(QStringLiteral("HATA: ")));
            QCOMPARE(p.console.lines().last().colour, Renk::Red);
        }
        QVERIFY(p.dialoglar.hatalar.isEmpty());
    }

    void odakSirasi() {
        PENCERE(p);
        p.w->FormCreate();
        p.gosterVeEtkinlestir();
        p.w->Ayarlar1Click();
        p.kutu("EditePostaSunucuAdi")->setFocus();
        const QStringList beklenen = {"EditEPostaSunucuPort",     "EditEPostaHesapAdi",
                                      "EditEPostaSifre",          "CheckBoxEPostaAcik",
                                      "EditSaatlikMailAdet",      "EditePostaTestAdres",
                                      "EditDakikaKontrolAraligi", "BitBtn2"};
        for (const QString& name : beklenen) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), name);
        }
        QCOMPARE(p.bul<QPushButton>("BitBtn3")->focusPolicy(), Qt::NoFocus);
        QCOMPARE(p.bul<QPushButton>("BitBtn3")->text(), QStringLiteral("Test ePosta Gönder"));
    }

    // A second start always brings the window up, hidden, minimised or behind others, and
    // leaves the tab as the operator left it.
    void oneGelPencereyiGosterir_data() {
        QTest::addColumn<QString>("once");
        QTest::newRow("gizli") << "gizli";
        QTest::newRow("simge durumunda") << "simge";
        QTest::newRow("açık") << "acik";
    }
    void oneGelPencereyiGosterir() {
        QFETCH(QString, once);
        PENCERE(p);
        p.w->setTrayProbe([] { return true; });
        p.w->FormCreate();
        p.bul<QTabWidget>("PageControl1")->setCurrentIndex(1);
        if (once == QLatin1String("simge")) p.w->showMinimized();
        if (once == QLatin1String("acik")) p.w->show();
        p.w->comeForward();
        QVERIFY(p.w->isVisible());
        QVERIFY(!p.w->isMinimized());
        QCOMPARE(p.bul<QTabWidget>("PageControl1")->currentIndex(), 1);
    }

    // Hidden and shown again, the window comes back where the operator had moved it.
    void pencereYerindeAcilir() {
        PENCERE(p);
        p.w->setTrayProbe([] { return true; });
        p.w->FormCreate();
        p.w->Anaekrana1Click();
        const QPoint yer = p.w->pos() + QPoint(37, 23);
        p.w->move(yer);
        QCOMPARE(p.w->pos(), yer);
        p.bul<QPushButton>("BitBtn1")->click();
        QVERIFY(!p.w->isVisible());
        p.w->Ayarlar1Click();
        QVERIFY(p.w->isVisible());
        QCOMPARE(p.w->pos(), yer);
    }

    // The tray menu works from the keyboard: Enter at once opens the window, the letters
    // choose their entries, the arrows move between the enabled ones.
    void trayMenusuKlavyeyle_data() {
        QTest::addColumn<QList<int>>("tuslar");
        QTest::addColumn<int>("sekme");
        QTest::newRow("Enter") << QList<int>{Qt::Key_Return} << 0;
        QTest::newRow("a harfi") << QList<int>{Qt::Key_A} << 1;
        QTest::newRow("e harfi") << QList<int>{Qt::Key_E} << 0;
        QTest::newRow("aşağı ok, Enter") << QList<int>{Qt::Key_Down, Qt::Key_Return} << 1;
    }
    void trayMenusuKlavyeyle() {
        QFETCH(QList<int>, tuslar);
        QFETCH(int, sekme);
        PENCERE(p);
        p.w->FormCreate();
        p.bul<QTabWidget>("PageControl1")->setCurrentIndex(1 - sekme);
        QMenu* menu = p.w->PopupMenu1();
        menu->popup(QPoint(20, 20));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        for (int tus : tuslar) QTest::keyClick(menu, Qt::Key(tus));
        QVERIFY(p.w->isVisible());
        QCOMPARE(p.bul<QTabWidget>("PageControl1")->currentIndex(), sekme);
        QVERIFY(!menu->isVisible());
    }

    // At the window's own size a whole typical address fits the mail inputs.
    void ayarKutulariAdresSigar_data() {
        QTest::addColumn<QString>("kutu");
        QTest::addColumn<QString>("ornek");
        QTest::newRow("sunucu") << "EditePostaSunucuAdi"
                                << "smtp.ornek-gumruk.com.tr";
        QTest::newRow("hesap") << "EditEPostaHesapAdi"
                               << "bildirim@ornek-gumruk.com.tr";
        QTest::newRow("test adresi") << "EditePostaTestAdres"
                                     << "operator@ornek-gumruk.com.tr";
    }
    void ayarKutulariAdresSigar() {
        QFETCH(QString, kutu);
        QFETCH(QString, ornek);
        PENCERE(p);
        p.w->FormCreate();
        p.w->Ayarlar1Click();
        QVERIFY(QTest::qWaitForWindowExposed(p.w.get()));
        QCOMPARE(p.w->centralWidget()->width(), 614);
        QLineEdit* e = p.kutu(qPrintable(kutu));
        e->setText(ornek);
        // The text's width plus the frame and the inner margins of the input.
        const int gereken = e->fontMetrics().horizontalAdvance(ornek) + 12;
        QVERIFY2(e->width() >= gereken,
                 qPrintable(QStringLiteral("%1 < %2").arg(e->width()).arg(gereken)));
    }

    // The reset and clear buttons stand right beside the countdown digits.
    void sayacDugmeleriRakamlarinYaninda() {
        PENCERE(p);
        p.w->FormCreate();
        p.w->Anaekrana1Click();
        QVERIFY(QTest::qWaitForWindowExposed(p.w.get()));
        QLineEdit* rakamlar = p.kutu("EditKalanZaman");
        auto sag = [&](QWidget* w) { return w->mapTo(p.w.get(), QPoint(w->width(), 0)).x(); };
        auto sol = [&](QWidget* w) { return w->mapTo(p.w.get(), QPoint(0, 0)).x(); };
        auto* reset = p.bul<QToolButton>("SpeedButton1");
        auto* temizle = p.bul<QToolButton>("SpeedButton2");
        QVERIFY(sol(reset) >= sag(rakamlar));
        QVERIFY2(sol(reset) - sag(rakamlar) <= 6,
                 qPrintable(QString::number(sol(reset) - sag(rakamlar))));
        QVERIFY(sol(temizle) - sag(reset) <= 6);
        // On the digits' line, not under or above them.
        const int orta = rakamlar->mapTo(p.w.get(), rakamlar->rect().center()).y();
        QVERIFY(reset->geometry().height() > 0);
        const QRect dugme(reset->mapTo(p.w.get(), QPoint(0, 0)), reset->size());
        QVERIFY(dugme.top() <= orta && orta <= dugme.bottom());
    }

    // Every real box of the program, the start-up ones too, has Turkish buttons.
    void kutularTurkce_data() {
        QTest::addColumn<QString>("kutu");
        QTest::addColumn<QStringList>("dugmeler");
        QTest::newRow("soru") << "soru" << QStringList{"Tamam", "İptal"};
        QTest::newRow("bilgi") << "bilgi" << QStringList{"Tamam"};
        QTest::newRow("hata") << "hata" << QStringList{"Tamam"};
        QTest::newRow("başlangıç hatası") << "baslangic" << QStringList{"Tamam"};
    }
    void kutularTurkce() {
        QFETCH(QString, kutu);
        QFETCH(QStringList, dugmeler);
        QStringList gorulen;
        bool kutuGoruldu = false;
        // The box is modal: it is read and closed from the event loop it runs.
        QTimer::singleShot(0, [&] {
            auto* acik = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!acik) return;
            kutuGoruldu = true;
            for (QAbstractButton* b : acik->buttons()) gorulen << b->text();
            acik->done(0);
        });
        MessageBoxDialogs kutular;
        if (kutu == QLatin1String("soru"))
            kutular.question(nullptr, QStringLiteral("Emin misiniz?"));
        else if (kutu == QLatin1String("bilgi"))
            kutular.information(nullptr, QStringLiteral("Bilgi."));
        else if (kutu == QLatin1String("hata"))
            kutular.error(nullptr, QStringLiteral("Hata."));
        else
            MessageBoxDialogs::startupError(QStringLiteral("Veritabanı bağlantısı kurulamadı!"));
        QVERIFY(kutuGoruldu);
        gorulen.sort();
        dugmeler.sort();
        QCOMPARE(gorulen, dugmeler);
    }

    // The operator sees the queue where the next check's time is: after a check the tray tip
    // carries the queue length and how many mails fail or are held, read from the database.
    void kuyrukOzetiTrayIpucunda() {
        PENCERE(p);
        p.w->FormCreate();
        for (const char* subject : {"Bekleyen", "Umutsuz", "Geçici"})
            p.dm->exec(QStringLiteral("INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONU) VALUES "
                                      "(0, 'a@ornek.com.tr', ?)"),
                       {QString::fromUtf8(subject)});
        p.dm->exec(QStringLiteral(
            "INSERT INTO EPOSTADENEME (EPOSTAQUEID, DENEMESAYISI, KALICIHATASAYISI, BEKLETILIYOR) "
            "SELECT EPOSTAQUEID, 3, 3, 1 FROM EPOSTAQUE WHERE KONU = 'Umutsuz'"));
        p.dm->exec(QStringLiteral("INSERT INTO EPOSTADENEME (EPOSTAQUEID, DENEMESAYISI, "
                                  "KALICIHATASAYISI, BEKLETILIYOR) "
                                  "SELECT EPOSTAQUEID, 1, 0, 0 FROM EPOSTAQUE WHERE KONU = ?"),
                   {QStringLiteral("Geçici")});
        QVERIFY(!p.w->trayToolTip().contains(QStringLiteral("Kuyruk")));

        p.w->showQueueSummary(QueueStatus::read(*p.dm, p.clock.now()).summary());
        const QString beklenen = QStringLiteral("Kuyruk: 3 e-posta, 1 başarısız, 1 bekletilen");
        QVERIFY2(p.w->trayToolTip().endsWith(QLatin1Char('\n') + beklenen),
                 qPrintable(p.w->trayToolTip()));
        QCOMPARE(p.w->TrayIcon1()->toolTip(), p.w->trayToolTip());
    }

    // The start line: that the program started, on which database, and when the first check
    // comes (09:05:03 plus the countdown's 59:59), in the colour of the cycle's own lines.
    void baslangicSatiri() {
        PENCERE(p);
        p.w->FormCreate();
        p.w->writeStartLine(QStringLiteral("SQLite /srv/gumruk/gumruk.sqlite"));
        QCOMPARE(
            p.mesajlar().last(),
            QStringLiteral("ZorirEderer başladı. Veritabanı: SQLite /srv/gumruk/gumruk.sqlite. "
                           "İlk kontrol 10:05'te (60 dakika sonra), sonra her 60 dakikada "
                           "bir. Beklemeden kontrol için: \"Şimdi kontrol et\"."));
        QCOMPARE(p.console.lines().last().colour, Renk::Blue);
    }

    // "Şimdi kontrol et" from the tray menu and from the countdown strip: the same action, a
    // check at once and then the full countdown again; both are off while a check runs.
    void simdiKontrolEt_data() {
        QTest::addColumn<QString>("nereden");
        QTest::newRow("tray menüsü") << "menu";
        QTest::newRow("sayaç şeridi") << "dugme";
    }
    void checkNow() {
        QFETCH(QString, nereden);
        PENCERE(p);
        p.w->FormCreate();
        int kontrol = 0;
        p.w->setCheck([&] { ++kontrol; });
        for (int i = 0; i < 600; ++i) p.w->cycle().Timer2Timer();
        auto* dugme = p.bul<QToolButton>("CheckNowButton");
        QAction* giris = p.w->PopupMenu1()->findChild<QAction*>(QStringLiteral("CheckNow"));
        QVERIFY(dugme && giris);
        QCOMPARE(dugme->text(), QStringLiteral("Şimdi kontrol et"));
        auto tikla = [&] {
            if (nereden == QLatin1String("menu"))
                giris->trigger();
            else
                QTest::mouseClick(dugme, Qt::LeftButton);
        };
        if (nereden == QLatin1String("dugme")) p.w->show();

        tikla();
        QCOMPARE(kontrol, 1);
        QCOMPARE(p.w->cycle().KalanZaman(), quint32(3600000));
        QVERIFY(p.w->cycle().countdownRunning());
        QVERIFY(p.mesajlar().contains(QStringLiteral("İstek üzerine kontrol şimdi yapılıyor.")));
        QVERIFY(p.dialoglar.sorular.isEmpty());  // no question: it does what it says

        // A check on the worker's thread is running: nothing to start, both are off.
        bool basladi = false;
        p.w->cycle().setBackgroundCheck([&] { basladi = true; });
        tikla();
        QVERIFY(basladi);
        QVERIFY(p.w->cycle().checkRunning());
        QVERIFY(!dugme->isEnabled());
        QVERIFY(!giris->isEnabled());
        p.w->cycle().checkFinished(std::nullopt);
        QVERIFY(dugme->isEnabled());
        QVERIFY(giris->isEnabled());
        QCOMPARE(p.w->cycle().KalanZaman(), quint32(3600000));
    }

    // Lines longer than the console is wide wrap at the window's own width of 614 pixels:
    // nothing is cut at the edge, no sideways scrolling, each line keeps its colour and its
    // time stamp, a word longer than the width (a path) included.
    void uzunSatirlarSarilir() {
        PENCERE(p);
        p.w->FormCreate();
        p.w->Anaekrana1Click();
        QVERIFY(QTest::qWaitForWindowExposed(p.w.get()));
        QCOMPARE(p.w->width(), 614);
        auto* konsol = p.bul<ConsoleView>("MesajKonsol");
        const QString red = QStringLiteral(
            "HATA: (Bildirim 12) konulu mesaj gönderilemedi! Alıcı reddedildi: 550 5.1.1 "
            "<muhasebe.birimi@cok-uzun-bir-alan-adi.ornek.com.tr>: Recipient address rejected: "
            "User unknown in virtual mailbox table");
        const QString yol = QStringLiteral("/var/lib/zorirederer/epostatemp/") +
                            QString(180, QLatin1Char('x')) + QStringLiteral("/fatura.pdf");
        const QString siyah = QStringLiteral(
            "ahmet@ornek.com.tr, mehmet@ornek.com.tr, ayse@ornek.com.tr adres(ler)ine uyarı "
            "mesajı gönderildi.");
        p.console.KonsolaYaz(red, Renk::Red);
        p.console.KonsolaYaz(yol, Renk::Blue);
        p.console.KonsolaYaz(siyah, Renk::Black);
        QApplication::processEvents();

        QCOMPARE(konsol->horizontalScrollBar()->maximum(), 0);
        const int genislik = konsol->viewport()->width();
        const QStringList metinler{red, yol, siyah};
        const QList<QColor> renkler{QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 0, 0)};
        const int ilk = konsol->blockCount() - 3;
        for (int i = 0; i < 3; ++i) {
            const QTextBlock blok = konsol->document()->findBlockByNumber(ilk + i);
            QCOMPARE(blok.text(), QStringLiteral("14.12.2015 09:05:03> ") + metinler[i]);
            QCOMPARE(konsol->lineColour(ilk + i), renkler[i]);
            QTextLayout* dizilim = blok.layout();
            QVERIFY2(dizilim->lineCount() > 1, qPrintable(metinler[i]));
            for (int s = 0; s < dizilim->lineCount(); ++s) {
                const QTextLine row = dizilim->lineAt(s);
                QVERIFY2(row.x() + row.naturalTextWidth() <= genislik,
                         qPrintable(QStringLiteral("%1: satır %2, %3 + %4 > %5")
                                        .arg(i)
                                        .arg(s)
                                        .arg(row.x())
                                        .arg(row.naturalTextWidth())
                                        .arg(genislik)));
            }
        }
        // Narrower still, the lines follow the window.
        p.w->resize(450, 414);
        QApplication::processEvents();
        QCOMPARE(konsol->horizontalScrollBar()->maximum(), 0);
    }

    // The tray shows the warning image while some queued mail is failing or held, not only
    // while checks fail: read at start (a mail held since an earlier run) and after every
    // check; the switch's paused image still comes first.
    void uyariResmiKuyrukSorununda_data() {
        QTest::addColumn<int>("kaliciHata");  // -1: no attempt recorded
        QTest::addColumn<bool>("bekletiliyor");
        QTest::addColumn<bool>("uyari");
        QTest::newRow("bekletilen") << 3 << true << true;
        QTest::newRow("başarısız") << 1 << false << true;
        QTest::newRow("sorun yok") << -1 << false << false;
    }
    void uyariResmiKuyrukSorununda() {
        QFETCH(int, kaliciHata);
        QFETCH(bool, held);
        QFETCH(bool, uyari);
        PENCERE(p);
        p.w->FormCreate();
        p.dm->exec(
            QStringLiteral("INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONU) VALUES "
                           "(0, 'yok@ornek.com.tr', 'Fatura')"));
        if (kaliciHata >= 0)
            p.dm->exec(QStringLiteral("INSERT INTO EPOSTADENEME (EPOSTAQUEID, DENEMESAYISI, "
                                      "KALICIHATASAYISI, BEKLETILIYOR) SELECT EPOSTAQUEID, ?, ?, ? "
                                      "FROM EPOSTAQUE"),
                       {kaliciHata, kaliciHata, held ? 1 : 0});
        QCOMPARE(p.w->trayImage(), int(ImageList1::Running));

        p.w->readQueueStatus();
        const int beklenen = uyari ? ImageList1::Error : ImageList1::Running;
        QCOMPARE(p.w->trayImage(), beklenen);
        QCOMPARE(p.w->TrayIcon1()->icon().pixmap(16, 16).toImage(),
                 ImageList1::image(beklenen).toImage());
        QVERIFY2(p.w->TrayIcon1()->toolTip().endsWith(
                     QStringLiteral("Kuyruk: 1 e-posta, %1 başarısız, %2 bekletilen")
                         .arg(uyari && !held ? 1 : 0)
                         .arg(held ? 1 : 0)),
                 qPrintable(p.w->TrayIcon1()->toolTip()));
        // The countdown itself runs normally: its digits stay green.
        QVERIFY(p.kutu("EditKalanZaman")->styleSheet().contains(QStringLiteral("lime")));

        // The switch turned off: the paused image, whatever the queue.
        p.bul<OnOffSwitch>("AdvSmoothSlider1")->click();
        QCOMPARE(p.w->trayImage(), int(ImageList1::Stopped));
        p.bul<OnOffSwitch>("AdvSmoothSlider1")->click();
        QCOMPARE(p.w->trayImage(), beklenen);

        // Released (--retry on another workstation): the next reading clears the warning.
        p.dm->exec(QStringLiteral("DELETE FROM EPOSTADENEME"));
        p.w->readQueueStatus();
        QCOMPARE(p.w->trayImage(), int(ImageList1::Running));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_app_mainwindow.moc"
