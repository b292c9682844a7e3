/*
 * Drives the program's main window through Qt Test. Most slots build a Window: a fresh test
 * database with a TfrmMain wired to it, a settings store, a pickup-folder mail transport, a clock
 * fixed at 09:05:03 on 14.12.2015, a console, and RecordingDialogs that answer boxes without
 * blocking. Tests act as an operator would, with clicks, keys and tray signals, or step the
 * countdown by calling Timer2Timer directly. They then read back widgets, the stored settings row,
 * console lines and the recorded boxes. Slots ending in _data feed rows to the slot of the same
 * name, and some rows repeat a case on each database kind.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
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
class RecordingDialogs final : public Dialogs {
public:
    // Queued answers for question(), taken from the front one per call; when the list is empty the
    // answer is no, so a test that queues nothing sees the cancel path.
    QList<bool> answers;
    QStringList questions, infos, errors;
    bool question(QWidget*, const QString& text) override {
        questions << text;
        // takeFirst consumes the answer, so {true, false} answers the first question yes and the
        // second no.
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    // Information and error boxes only record their text and show nothing, so no test ever blocks
    // on a modal box.
    void information(QWidget*, const QString& text) override { infos << text; }
    void error(QWidget*, const QString& text) override { errors << text; }
};

// One window over a fresh database, as start-up builds it.
struct Window {
    // Members are built in declaration order and destroyed in reverse, and this layout relies on
    // that. The database exists before it is opened, and the folder exists before secrets and
    // transport take paths inside it. The clock is built before the console that uses it. The
    // TfrmMain, declared last, is destroyed first, before the objects it was given by reference.
    TestDatabase database;
    // Stays null when opening the database fails; the constructor then returns early and no window
    // is built.
    std::unique_ptr<TDM1> dm;
    // Temporary folder that disappears with the fixture; it holds the key file and the pickup
    // outbox.
    QTemporaryDir folder;
    SecretBox secrets{folder.filePath(QStringLiteral("zorirederer.key"))};
    std::unique_ptr<SettingsStore> store;
    PickupTransport transport{folder.filePath(QStringLiteral("outbox"))};
    // Pinned time, so time stamps, countdown digits and retry times can be compared as fixed text;
    // for example, 09:05:03 plus 59:59 gives the 10:05:02 seen in the tray tip.
    FixedClock clock{QDateTime(QDate(2015, 12, 14), QTime(9, 5, 3))};
    Console console{clock};
    // Handed to the window through setDialogs, so every box the window would show is recorded here
    // instead.
    RecordingDialogs dialogs;
    std::unique_ptr<TfrmMain> w;

    // Builds the chain that start-up builds. The pickup folder is created first so a test mail can
    // be written into it, then come the database, the settings store and the window. If the
    // database does not open, no window is created, and OPEN_WINDOW rejects the fixture.
    explicit Window(TestDatabase::Kind kind = TestDatabase::Kind::Sqlite) : database(kind) {
        QDir().mkpath(transport.dir());
        dm = database.open();
        if (!dm) return;
        store = std::make_unique<SettingsStore>(*dm, secrets);
        w = std::make_unique<TfrmMain>(*dm, console, *store, transport, clock);
        w->setDialogs(dialogs);
    }
    template <class T>
    T* child(const char* name) const {
        // Finds a widget by object name anywhere under the window; when the name is not found it
        // prints the name and returns null, so a renamed widget shows up by name in the test
        // output.
        T* object = w->findChild<T*>(QString::fromLatin1(name));
        if (!object) qWarning("%s bulunamadı", name);
        return object;
    }
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(name); }
    // Console lines carry a time stamp before the text, as in "14.12.2015 09:05:03> text";
    // everything up to and including the first "> " is dropped so tests compare only the message.
    QStringList messages() const {
        QStringList out;
        for (const Console::Line& s : console.lines())
            out << s.text.mid(s.text.indexOf(QStringLiteral("> ")) + 2);
        return out;
    }
    // Tests that type, tab or move focus call this first, so key events reach an active, shown
    // window.
    void showAndActivate() {
        w->show();
        QApplication::setActiveWindow(w.get());
    }
    // The operator types into the interval input and clicks the save button.
    void typeIntervalAndSave(const QString& text) {
        // Focus plus select-all makes the typed text replace the old value instead of being
        // appended. Typing through the input, not setText, is what marks the interval as edited
        // for the countdown, as savedNumberRules and intervalChange show.
        QLineEdit* interval = edit("EditDakikaKontrolAraligi");
        interval->setFocus();
        interval->selectAll();
        QTest::keyClicks(interval, text);
        // BitBtn2 is the save button; the click takes the same path as the operator's.
        QTest::mouseClick(child<QPushButton>("BitBtn2"), Qt::LeftButton);
    }
};

// Declares the Window in the calling test and ends that test with a failure when no TfrmMain was
// built; any extra arguments, such as a database kind, go to the constructor.
#define OPEN_WINDOW(p, ...)     \
    Window p{__VA_ARGS__}; \
    QVERIFY((p).w)
}  // namespace

// Each private slot is one test case, and those that need a window build their own Window, so no
// state carries over from one case to the next.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void creationFillsWindow() {
        OPEN_WINDOW(p);
        // FormCreate fills the inputs from the settings row and starts the countdown, yet leaves
        // the window hidden until something shows it.
        p.w->FormCreate();
        QCOMPARE(p.w->windowTitle(), QStringLiteral("Tarvo Mailer"));
        QCOMPARE(p.child<QLabel>("Label2")->text(), QStringLiteral("Uyarlama: 1.0 Derleme: 10"));
        QCOMPARE(p.child<QLabel>("Label1")->text(), QStringLiteral("ZorirEderer"));
        // An empty MESAJAYAR gets its default row.
        QCOMPARE(p.edit("EditEPostaSunucuPort")->text(), QStringLiteral("587"));
        QCOMPARE(p.edit("EditSaatlikMailAdet")->text(), QStringLiteral("80"));
        QCOMPARE(p.edit("EditDakikaKontrolAraligi")->text(), QStringLiteral("60"));
        QCOMPARE(p.edit("EditEPostaSifre")->text(), QString());
        QVERIFY(!p.child<QCheckBox>("CheckBoxEPostaAcik")->isChecked());
        // The countdown starts at a 60-minute interval but shows 00:59:59; the tray tip's
        // next-check time below is built from the same 59:59.
        QCOMPARE(p.edit("EditKalanZaman")->text(), QStringLiteral("00:59:59"));
        QVERIFY(p.w->cycle().countdownRunning());
        QVERIFY(!p.w->isVisible());
        // Two tabs, with the first one current after creation.
        auto* tabs = p.child<QTabWidget>("PageControl1");
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("İşlem"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Ayarlar"));
        QCOMPARE(tabs->currentIndex(), 0);
        // The tip names the program and when the next check comes: 09:05:03 plus 59:59.
        QCOMPARE(p.w->TrayIcon1()->toolTip(), QStringLiteral("ZorirEderer\nSonraki kontrol: ") +
                                                  RegionalFormat::instance().dateAndTime(QDateTime(
                                                      QDate(2015, 12, 14), QTime(10, 5, 2))));
        // Image 1 is the running tray image, as opposed to 0 when the switch pauses the countdown
        // in switchChangesTrayImage.
        QCOMPARE(p.w->trayImage(), 1);

        // A saved row fills the next window: texts as they are, numbers as decimal text.
        SettingsRecord a = p.store->record();
        // Every field is changed from its default, so each value read back below can only have
        // come from this saved row.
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
        SettingsStore secondStore(*p.dm, p.secrets);
        // Shares the database, console, transport and clock with the first window, but reads its
        // settings afresh in FormCreate.
        TfrmMain second(*p.dm, p.console, secondStore, p.transport, p.clock);
        second.FormCreate();
        QCOMPARE(second.hostText(), QStringLiteral("smtp.ornek.com.tr"));
        QCOMPARE(second.portText(), QStringLiteral("2525"));
        QCOMPARE(second.accountText(), QStringLiteral("bildirim@ornek.com.tr"));
        QCOMPARE(second.passwordText(), QStringLiteral("gizli şifre"));
        // The password input masks its text: "gizli şifre" has 11 characters and shows as 11
        // asterisks, built here from the plain text's own size.
        auto* password = second.findChild<QLineEdit*>(QStringLiteral("EditEPostaSifre"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(password->displayText(), QString(QStringLiteral("gizli şifre").size(), u'*'));
        QCOMPARE(second.testAddressText(), QStringLiteral("a@ornek.com.tr,b@ornek.com.tr"));
        QVERIFY(second.findChild<QCheckBox*>(QStringLiteral("CheckBoxEPostaAcik"))->isChecked());
        QCOMPARE(second.hourlyCapText(), QStringLiteral("40"));
        // An interval of 15 minutes shows one second less, 00:14:59, just as 60 minutes shows
        // 00:59:59.
        QCOMPARE(second.findChild<QLineEdit*>(QStringLiteral("EditKalanZaman"))->text(),
                 QStringLiteral("00:14:59"));
    }

    void firstViewDependsOnTray_data() {
        QTest::addColumn<bool>("tray");
        QTest::newRow("tepsi var") << true;
        QTest::newRow("tepsi yok") << false;
    }
    void firstViewDependsOnTray() {
        QFETCH(bool, tray);
        OPEN_WINDOW(p);
        // The probe stands in for asking the system about a notification area, so both outcomes
        // run on any machine; it is set before FormCreate and firstShow so both see the chosen
        // answer.
        p.w->setTrayProbe([tray] { return tray; });
        p.w->FormCreate();
        p.w->firstShow();
        // Without a notification area the window is the only way in, so it is shown.
        QCOMPARE(p.w->isVisible(), !tray);
        // The icon is asked for either way, so a tray that comes later takes it.
        QVERIFY(p.w->TrayIcon1()->isVisible());
    }

    // The notification area is missing at start (a panel slower than the autostart entry)
    // and appears later: the window stays reachable all along, and once the tray is there
    // "&Kapat" hides the window into it.
    void trayArrivesLater() {
        OPEN_WINDOW(p);
        // Captured by reference, so setting it to true later changes the probe's answer without
        // installing a new probe.
        bool tray = false;
        p.w->setTrayProbe([&tray] { return tray; });
        p.w->FormCreate();
        p.w->firstShow();
        QVERIFY(p.w->isVisible());
        QVERIFY(p.w->TrayIcon1()->isVisible());
        // BitBtn1 is the close button; with no tray it minimises the window instead of hiding it,
        // so the window stays visible.
        QTest::mouseClick(p.child<QPushButton>("BitBtn1"), Qt::LeftButton);
        QVERIFY(p.w->isVisible());
        QVERIFY(p.w->isMinimized());

        // The tray arrives; a double click on the icon restores the window, and the same close
        // button now hides it into the tray.
        tray = true;
        emit p.w->TrayIcon1()->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(p.w->isVisible());
        QVERIFY(!p.w->isMinimized());
        QTest::mouseClick(p.child<QPushButton>("BitBtn1"), Qt::LeftButton);
        QVERIFY(!p.w->isVisible());
        QVERIFY(p.w->TrayIcon1()->isVisible());
    }

    void trayMenuEntries() {
        OPEN_WINDOW(p);
        QMenu* menu = p.w->PopupMenu1();
        // The tray icon's context menu is this same menu object, so tests can trigger its actions
        // directly.
        QCOMPARE(p.w->TrayIcon1()->contextMenu(), menu);
        const QList<QAction*> entries = menu->actions();
        // Eight entries: two disabled title lines, a separator, three entries with icons, another
        // separator and the quit entry.
        QCOMPARE(entries.size(), 8);
        struct ExpectedEntry {
            QString text;
            bool separator, enabled, hasIcon;
        };
        // Each row gives caption, whether it is a separator, whether it is enabled and whether it
        // has an icon, in menu order.
        const QList<ExpectedEntry> expected = {
            {QStringLiteral("ZorirEderer"), false, false, false},
            {QStringLiteral("Mail Send Utility"), false, false, false},
            {QString(), true, true, false},
            {QStringLiteral("İşlem ekranı..."), false, true, true},
            {QStringLiteral("Ayarlar..."), false, true, true},
            {QStringLiteral("Şimdi kontrol et"), false, true, true},
            {QString(), true, true, false},
            {QStringLiteral("Programı kapat"), false, true, false},
        };
        for (int i = 0; i < entries.size(); ++i) {
            QAction* g = entries[i];
            QCOMPARE(g->isSeparator(), expected[i].separator);
            // A separator has no caption or icon to compare, so only its kind is checked.
            if (expected[i].separator) continue;
            // The letter marks for the keyboard are not part of the caption.
            QCOMPARE(QString(g->text()).remove(QLatin1Char('&')), expected[i].text);
            QCOMPARE(g->isEnabled(), expected[i].enabled);
            QCOMPARE(!g->icon().isNull(), expected[i].hasIcon);
        }
        // A disabled title line does nothing when triggered.
        entries[0]->trigger();
        QVERIFY(!p.w->isVisible());
    }

    void menuShowsWindow_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("previousTab");
        QTest::addColumn<bool>("wasVisible");
        QTest::addColumn<int>("expectedTab");
        // Rows give the action's object name, or the sentinel "cift tik" for a tray double click,
        // then the tab before, whether the window was shown and the tab expected. The settings
        // entry always lands on tab 1, while the other entry and the double click land on tab 0.
        QTest::newRow("Ayarlar... gizliyken") << "Ayarlar1" << 0 << false << 1;
        QTest::newRow("İşlem ekranı... Ayarlar açıkken") << "Anaekrana1" << 1 << true << 0;
        QTest::newRow("İşlem ekranı... gizliyken") << "Anaekrana1" << 1 << false << 0;
        QTest::newRow("çift tık") << "cift tik" << 1 << false << 0;
    }
    void menuShowsWindow() {
        QFETCH(QString, entry);
        QFETCH(int, previousTab);
        QFETCH(bool, wasVisible);
        QFETCH(int, expectedTab);
        OPEN_WINDOW(p);
        auto* tabs = p.child<QTabWidget>("PageControl1");
        tabs->setCurrentIndex(previousTab);
        if (wasVisible) p.w->show();
        // The sentinel row emits the icon's activated signal as a real double click would; the
        // other rows find the action by object name inside the menu and trigger it.
        if (entry == QLatin1String("cift tik"))
            emit p.w->TrayIcon1()->activated(QSystemTrayIcon::DoubleClick);
        else
            p.w->PopupMenu1()->findChild<QAction*>(entry)->trigger();
        QVERIFY(p.w->isVisible());
        QCOMPARE(tabs->currentIndex(), expectedTab);
    }

    void hidingKeepsProgramRunning_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("tray");
        QTest::newRow("Escape") << "escape" << true;
        QTest::newRow("Kapat düğmesi") << "dugme" << true;
        QTest::newRow("Escape, tepsi yok") << "escape" << false;
        QTest::newRow("Kapat düğmesi, tepsi yok") << "dugme" << false;
    }
    void hidingKeepsProgramRunning() {
        QFETCH(QString, how);
        QFETCH(bool, tray);
        OPEN_WINDOW(p);
        p.w->setTrayProbe([tray] { return tray; });
        p.w->FormCreate();
        p.showAndActivate();
        // Escape goes to an input on the settings tab, so the case also covers Escape pressed
        // inside a line edit reaching the window.
        QLineEdit* server = p.edit("EditePostaSunucuAdi");
        p.w->Ayarlar1Click();
        server->setFocus();
        if (how == QLatin1String("escape"))
            QTest::keyClick(server, Qt::Key_Escape);
        else
            QTest::mouseClick(p.child<QPushButton>("BitBtn1"), Qt::LeftButton);
        // Hidden into the tray; without one, hidden it could not be found again: minimised.
        QCOMPARE(p.w->isVisible(), !tray);
        QCOMPARE(p.w->isMinimized(), !tray);
        // The program goes on in the tray: the countdown still runs and reaches its check.
        QVERIFY(p.w->cycle().countdownRunning());
        // FormCreate leaves 59:59, which is 3599 seconds, so 3599 ticks bring the countdown to
        // zero. The check installed by setCheck running exactly once shows the countdown kept
        // going while the window was hidden or minimised.
        int check = 0;
        p.w->setCheck([&] { ++check; });
        for (int i = 0; i < 3599; ++i) p.w->cycle().Timer2Timer();
        QCOMPARE(check, 1);
    }

    void closingEndsProgram_data() {
        QTest::addColumn<bool>("visible");
        QTest::newRow("kapatma kutusu") << true;
        QTest::newRow("Programı kapat, pencere gizliyken") << false;
    }
    void closingEndsProgram() {
        QFETCH(bool, visible);
        OPEN_WINDOW(p);
        p.w->FormCreate();
        if (visible) p.w->show();
        // Closing must ask the application to quit; the Quit event shows that it did.
        struct QuitWatcher : QObject {
            bool seen = false;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Quit) seen = true;
                return false;
            }
        } watcher;
        qApp->installEventFilter(&watcher);
        QObject guard;
        // The close happens from inside exec below, while the event loop runs and can be ended by
        // it; guard is the context object, so the lambda is dropped if guard is destroyed before
        // it fires.
        QTimer::singleShot(0, &guard, [&] {
            if (visible)
                p.w->close();
            else
                p.w->PopupMenu1()->findChild<QAction*>(QStringLiteral("Programkapat1"))->trigger();
            // Reached only if closing did not end the event loop: end it with a failure code.
            if (!watcher.seen) QCoreApplication::exit(7);
        });
        // exec returns 0 when closing ended the loop, and 7 from the fallback when it did not, so
        // a close that does not quit fails here instead of hanging.
        QCOMPARE(QCoreApplication::exec(), 0);
        // Removed before the local watcher goes out of scope, so qApp keeps no pointer to it.
        qApp->removeEventFilter(&watcher);
        QVERIFY(!p.w->isVisible());
        // The tray icon is gone as well, so nothing of the program remains on screen.
        QVERIFY(!p.w->TrayIcon1()->isVisible());
        QVERIFY(p.dialogs.questions.isEmpty());  // no question asked
    }

    void switchChangesTrayImage() {
        OPEN_WINDOW(p);
        p.w->FormCreate();
        p.w->show();
        // AdvSmoothSlider1 is the on/off switch, on after FormCreate.
        auto* key = p.child<OnOffSwitch>("AdvSmoothSlider1");
        QCOMPARE(key->stateText(), QStringLiteral("Açık"));
        // Remaining time before the switch is used, to show that pausing and resuming keep it
        // instead of restarting the countdown.
        const quint32 remaining = p.w->cycle().KalanZaman();

        // The first click turns the switch off: red state text, paused tray image 0 and a stopped
        // countdown with the same remaining time.
        QTest::mouseClick(key, Qt::LeftButton);
        QCOMPARE(key->stateText(), QStringLiteral("Kapalı"));
        QCOMPARE(key->stateColour(), QColor(210, 0, 0));
        QCOMPARE(p.w->trayImage(), 0);
        QVERIFY(!p.w->cycle().countdownRunning());
        QCOMPARE(p.w->cycle().KalanZaman(), remaining);

        // A second click turns it back on, and the countdown continues from that same remaining
        // time.
        QTest::mouseClick(key, Qt::LeftButton);
        QCOMPARE(key->stateText(), QStringLiteral("Açık"));
        QCOMPARE(key->stateColour(), QColor(0, 160, 0));
        QCOMPARE(p.w->trayImage(), 1);
        QVERIFY(p.w->cycle().countdownRunning());
        QCOMPARE(p.w->cycle().KalanZaman(), remaining);
    }

    void trayImagesDiffer() {
        // Counts the pixels that pass the colour test, converting each raw pixel value to a QColor
        // first.
        auto colouredPixels = [](const QImage& image, auto predicate) {
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (predicate(QColor::fromRgba(image.pixel(x, y)))) ++count;
            return count;
        };
        // Loose thresholds: strongly green with little red and blue; isRed below is the same test
        // for red.
        auto isGreen = [](const QColor& c) {
            return c.green() > 150 && c.red() < 80 && c.blue() < 80;
        };
        auto isRed = [](const QColor& c) {
            return c.red() > 180 && c.green() < 60 && c.blue() < 60;
        };
        // The images come straight from ImageList1 without a window, so this case needs no
        // database.
        const QImage stopped = ImageList1::image(ImageList1::Stopped).toImage();
        const QImage running = ImageList1::image(ImageList1::Running).toImage();
        // At least ten pixels of an image's own colour and none of the other's tell the two 16 by
        // 16 images apart at tray size.
        QCOMPARE(stopped.size(), QSize(16, 16));
        QVERIFY(colouredPixels(running, isGreen) >= 10);
        QCOMPARE(colouredPixels(running, isRed), 0);
        QVERIFY(colouredPixels(stopped, isRed) >= 10);
        QCOMPARE(colouredPixels(stopped, isGreen), 0);
    }

    void resetAsksFirst_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("Tamam") << true;
        QTest::newRow("İptal") << false;
    }
    void resetAsksFirst() {
        QFETCH(bool, answer);
        OPEN_WINDOW(p);
        p.w->FormCreate();
        // Ten ticks move the countdown off its full value, so a reset back to 3600000 can be told
        // from no reset.
        for (int i = 0; i < 10; ++i) p.w->cycle().Timer2Timer();
        const quint32 once = p.w->cycle().KalanZaman();
        // Console line count before the click; a cancelled reset must add no line.
        const int lines = p.console.lines().size();
        // The queued answer is what the question box returns: true for the OK row, false for the
        // cancel row.
        p.dialogs.answers = {answer};
        // SpeedButton1 is the reset button beside the countdown digits.
        QTest::mouseClick(p.child<QToolButton>("SpeedButton1"), Qt::LeftButton);
        QCOMPARE(p.dialogs.questions,
                 QStringList{QStringLiteral("Zamanı sıfırlamak istiyor musunuz?")});
        if (answer) {
            // 3600000 ms is the full 60-minute interval, 60 times 60000.
            QCOMPARE(p.w->cycle().KalanZaman(), quint32(3600000));
            QCOMPARE(p.messages().last(), QStringLiteral("Zaman sıfırlandı."));
        } else {
            QCOMPARE(p.w->cycle().KalanZaman(), once);
            QCOMPARE(p.console.lines().size(), lines);
        }
        // Either way the countdown keeps running; only the remaining time differs.
        QVERIFY(p.w->cycle().countdownRunning());
    }

    void consoleDisplay() {
        OPEN_WINDOW(p);
        // Written before the view exists, so the view has to pick up lines that are already in the
        // console when it is built.
        p.console.KonsolaYaz(QStringLiteral("pencereden önce"), Renk::Blue);
        // A window without FormCreate is enough here, since only its console view is used.
        TfrmMain w(*p.dm, p.console, *p.store, p.transport, p.clock);
        auto* consoleView = w.findChild<ConsoleView*>(QStringLiteral("MesajKonsol"));
        QVERIFY(consoleView);
        QCOMPARE(consoleView->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(consoleView->isReadOnly());
        QCOMPARE(consoleView->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

        p.console.KonsolaYaz(QStringLiteral("hata"), Renk::Red);
        // The test expects this line in red, the same colour as the line before it.
        p.console.KonsolaYaz(QStringLiteral("renksiz"), colourNamed(QStringLiteral("kirmizi")));
        p.console.KonsolaYaz(QStringLiteral("değişti"), Renk::Green);
        // Four blocks: the line from before the window plus the three just written.
        QCOMPARE(consoleView->blockCount(), 4);
        QCOMPARE(consoleView->document()->findBlockByNumber(0).text(),
                 QStringLiteral("14.12.2015 09:05:03> pencereden önce"));
        QCOMPARE(consoleView->lineColour(0), QColor(0, 0, 255));
        QCOMPARE(consoleView->lineColour(1), QColor(255, 0, 0));
        QCOMPARE(consoleView->lineColour(2), QColor(255, 0, 0));
        QCOMPARE(consoleView->lineColour(3), QColor(0, 128, 0));

        // showError sets the separate error input, apart from the coloured lines.
        p.console.showError(QStringLiteral("yazılamadı"));
        QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("EditHata"))->text(),
                 QStringLiteral("yazılamadı"));

        // SpeedButton2 empties both the view and the console's own list of lines.
        QTest::mouseClick(w.findChild<QToolButton*>(QStringLiteral("SpeedButton2")),
                          Qt::LeftButton);
        QVERIFY(consoleView->toPlainText().isEmpty());
        QVERIFY(p.console.lines().isEmpty());

        // The 500th line stays; the 501st empties the console.
        for (int i = 1; i <= 500; ++i) p.console.KonsolaYaz(QString::number(i), std::nullopt);
        QCOMPARE(consoleView->blockCount(), 500);
        p.console.KonsolaYaz(QStringLiteral("501"), std::nullopt);
        QVERIFY(consoleView->toPlainText().isEmpty());
    }

    // Columns: the database kind, the three texts typed, the three ints expected in the record and
    // the database row, and the three texts the inputs show afterwards. For example, " 25" saves
    // 25 and the input keeps " 25", while "abc" as a port saves 587 and the input is rewritten to
    // "587".
    void savedNumberRules_data() {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<int>("bPort");
        QTest::addColumn<int>("badCount");
        QTest::addColumn<int>("badInterval");
        QTest::addColumn<QString>("gPort");
        QTest::addColumn<QString>("goodCount");
        QTest::addColumn<QString>("goodInterval");
        // Every case runs once on each database kind. A leading blank or a plus sign is accepted.
        // Letters, blanks, an empty count, a trailing blank, or a port of 2147483648 (one past
        // 2147483647) fall back to 587, 80 and 60. A negative count such as -3 is kept.
        for (const char* db : {"sqlite", "postgres"}) {
            // Adds a row named after the kind and the case, fills its first column with the kind
            // and returns a pointer to the row, so the remaining values are streamed onto the same
            // row with *row(...) << ....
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
    void savedNumberRules() {
        QFETCH(QString, db);
        QFETCH(QString, port);
        QFETCH(QString, count);
        QFETCH(QString, interval);
        QFETCH(int, bPort);
        QFETCH(int, badCount);
        QFETCH(int, badInterval);
        QFETCH(QString, gPort);
        QFETCH(QString, goodCount);
        QFETCH(QString, goodInterval);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        // The Window opens on the kind the row names, so the same save is checked against each
        // database.
        OPEN_WINDOW(p, TestDatabase::kindFromName(db));
        p.w->FormCreate();
        p.edit("EditePostaSunucuAdi")->setText(QStringLiteral("smtp.ornek.com.tr"));
        // The account name has a leading blank which, unlike the numbers, is stored exactly as
        // typed.
        p.edit("EditEPostaHesapAdi")->setText(QStringLiteral(" bildirim@ornek.com.tr"));
        p.edit("EditEPostaSifre")->setText(QStringLiteral("gizli şifre"));
        p.edit("EditePostaTestAdres")->setText(QStringLiteral("test@ornek.com.tr"));
        p.child<QCheckBox>("CheckBoxEPostaAcik")->setChecked(true);
        p.edit("EditEPostaSunucuPort")->setText(port);
        p.edit("EditSaatlikMailAdet")->setText(count);
        p.edit("EditDakikaKontrolAraligi")->setText(interval);
        // click() runs the save without the window being shown or active.
        p.child<QPushButton>("BitBtn2")->click();

        // After the save the store's record holds the parsed numbers; the inputs are checked
        // separately for the text they show.
        const SettingsRecord& a = p.store->record();
        QCOMPARE(a.msj_ePostaSunucuPort, bPort);
        QCOMPARE(a.msj_ePostaSaatlikMailAdet, badCount);
        QCOMPARE(a.msj_KontrolDakikaAraligi, badInterval);
        QCOMPARE(a.msj_ePostaHesapAdi, QStringLiteral(" bildirim@ornek.com.tr"));  // not trimmed
        QCOMPARE(a.msj_ePostaSifre, QStringLiteral("gizli şifre"));
        QVERIFY(a.msj_ePostaAcik);
        QCOMPARE(p.edit("EditEPostaSunucuPort")->text(), gPort);
        QCOMPARE(p.edit("EditSaatlikMailAdet")->text(), goodCount);
        QCOMPARE(p.edit("EditDakikaKontrolAraligi")->text(), goodInterval);

        // Reads the table with plain SQL, so the check covers what is stored, not just the store's
        // record in memory.
        const QList<QSqlRecord> lines = p.dm->readAll(QStringLiteral(
            "SELECT EPOSTASUNUCUADI, EPOSTASUNUCUPORT, SAATLIKMAILADEDI, KONTROLDAKIKAARALIGI, "
            "EPOSTASIFRE FROM MESAJAYAR"));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].value(0).toString(), QStringLiteral("smtp.ornek.com.tr"));
        QCOMPARE(lines[0].value(1).toInt(), bPort);
        QCOMPARE(lines[0].value(2).toInt(), badCount);
        QCOMPARE(lines[0].value(3).toInt(), badInterval);
        // The password column must not contain the plain text; the test looks for the word "gizli"
        // in it.
        QVERIFY(!lines[0].value(4).toString().contains(QStringLiteral("gizli")));

        // A successful save writes a black console line and shows one information box and no error
        // box.
        QCOMPARE(p.messages().last(), QStringLiteral("Ayarlar kaydedildi."));
        QCOMPARE(p.console.lines().last().colour, Renk::Black);
        QCOMPARE(p.dialogs.infos, QStringList{QStringLiteral("Ayarlar kaydedilmiştir.")});
        QVERIFY(p.dialogs.errors.isEmpty());
        // The interval text was not edited through its input: the countdown runs on.
        QCOMPARE(p.w->cycle().KontrolSure(), quint32(3600000));
    }

    // Columns: the interval saved before the window starts, the text typed, the minutes expected
    // stored, the text then shown, and the green console line expected, or empty when the
    // countdown must not restart.
    void intervalChange_data() {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("greenLine");
        const QString changed =
            QStringLiteral("Kontrol dakika aralığı %1 dakika olarak değiştirildi");
        // Typing 30 over 60 restarts the countdown at 30 × 60000 = 1800000 ms and logs the change
        // in green.
        QTest::newRow("60'tan 30'a") << "60"
                                     << "30" << 30 << "30" << changed.arg(30);
        // Letters are stored as the default 60, yet typing them still counts as an edit, so the
        // countdown restarts at 60 minutes with its change line.
        QTest::newRow("harf, 60 olur") << "60"
                                       << "x" << 60 << "60" << changed.arg(60);
        // Blanks around the text do not count as an edit, so the countdown runs on; the save
        // still reads "30 " as no number and stores 60.
        QTest::newRow("sonda boşluk, 60 olur ama sayaç sürer") << "30"
                                                               << "30 " << 60 << "60"
                                                               << "";
        // " 30" parses to the same 30 and, blanks not counting as an edit, leaves the countdown
        // running while the input keeps the leading blank.
        QTest::newRow("önde boşluk aynı sayı") << "30"
                                               << " 30" << 30 << " 30"
                                               << "";
        // Retyping the same text is no edit either, so only the save line appears.
        QTest::newRow("aynı metin") << "60"
                                    << "60" << 60 << "60"
                                    << "";
    }
    void intervalChange() {
        QFETCH(QString, old);
        QFETCH(QString, typed);
        QFETCH(int, minutes);
        QFETCH(QString, shown);
        QFETCH(QString, greenLine);
        OPEN_WINDOW(p);
        SettingsRecord record = p.store->record();
        // The starting interval goes into the stored row before FormCreate, so the window starts
        // with it.
        record.msj_KontrolDakikaAraligi = old.toInt();
        p.store->AyarlariKaydet(record);
        p.w->FormCreate();
        p.showAndActivate();
        p.w->Ayarlar1Click();
        // Five ticks make the remaining time differ from a full interval, so a restart would be
        // visible.
        for (int i = 0; i < 5; ++i) p.w->cycle().Timer2Timer();
        const quint32 once = p.w->cycle().KalanZaman();

        p.typeIntervalAndSave(typed);

        QCOMPARE(p.store->record().msj_KontrolDakikaAraligi, minutes);
        QCOMPARE(p.edit("EditDakikaKontrolAraligi")->text(), shown);
        // After every save the edited flag is clear, whether or not the save restarted the
        // countdown.
        QVERIFY(!p.w->cycle().SureDegisti());
        QVERIFY(p.w->cycle().countdownRunning());
        // An empty greenLine means no restart: the remaining time is untouched and the save line
        // is the last one.
        if (greenLine.isEmpty()) {
            QCOMPARE(p.w->cycle().KalanZaman(), once);
            QCOMPARE(p.messages().last(), QStringLiteral("Ayarlar kaydedildi."));
        } else {
            // On a restart both the interval and the remaining time are minutes × 60000, for
            // example 1800000 for 30.
            QCOMPARE(p.w->cycle().KontrolSure(), quint32(minutes) * 60000u);
            QCOMPARE(p.w->cycle().KalanZaman(), quint32(minutes) * 60000u);
            const QStringList m = p.messages();
            // The save line comes first and the green change line follows it, as the last two
            // console lines.
            QCOMPARE(m.mid(m.size() - 2),
                     (QStringList{QStringLiteral("Ayarlar kaydedildi."), greenLine}));
            QCOMPARE(p.console.lines().last().colour, Renk::Green);
        }
        QCOMPARE(p.dialogs.infos, QStringList{QStringLiteral("Ayarlar kaydedilmiştir.")});
    }

    void savingWhileOffStartsTimer() {
        OPEN_WINDOW(p);
        p.w->FormCreate();
        p.showAndActivate();
        auto* key = p.child<OnOffSwitch>("AdvSmoothSlider1");
        // Turns the switch off, which pauses the countdown.
        QTest::mouseClick(key, Qt::LeftButton);
        QVERIFY(!p.w->cycle().countdownRunning());
        p.w->Ayarlar1Click();
        // Saving an edited interval starts the countdown at 15 × 60000 = 900000 ms even with the
        // switch off.
        p.typeIntervalAndSave(QStringLiteral("15"));
        QVERIFY(p.w->cycle().countdownRunning());
        QCOMPARE(p.w->cycle().KalanZaman(), quint32(15 * 60000));
        // The switch and the tray image are left as the operator set them.
        QCOMPARE(key->stateText(), QStringLiteral("Kapalı"));
        QCOMPARE(p.w->trayImage(), 0);
    }

    // A check that ends while an edited interval waits clears the flag: the later save
    // stores the interval but lets the running countdown go on.
    void savingAfterCheckDoesNotRestart() {
        OPEN_WINDOW(p);
        p.w->FormCreate();
        p.showAndActivate();
        p.w->Ayarlar1Click();
        QLineEdit* interval = p.edit("EditDakikaKontrolAraligi");
        interval->setFocus();
        interval->selectAll();
        // Typing 2 and leaving the input with Tab marks the interval as edited, which SureDegisti
        // then reports.
        QTest::keyClicks(interval, QStringLiteral("2"));
        QTest::keyClick(interval, Qt::Key_Tab);
        QVERIFY(p.w->cycle().SureDegisti());
        int check = 0;
        p.w->setCheck([&] { ++check; });
        // 3599 ticks reach the first check, and that check clears the edited flag.
        for (int i = 0; i < 3599; ++i) p.w->cycle().Timer2Timer();
        QCOMPARE(check, 1);
        QVERIFY(!p.w->cycle().SureDegisti());
        // One more tick, so a restart caused by the save would show as a changed remaining time.
        p.w->cycle().Timer2Timer();
        const quint32 once = p.w->cycle().KalanZaman();

        // The save stores 2 minutes but, with the flag cleared, keeps the countdown that is
        // already running.
        QTest::mouseClick(p.child<QPushButton>("BitBtn2"), Qt::LeftButton);
        QCOMPARE(p.store->record().msj_KontrolDakikaAraligi, 2);
        QCOMPARE(p.w->cycle().KalanZaman(), once);
        QCOMPARE(p.messages().last(), QStringLiteral("Ayarlar kaydedildi."));
        // The next countdown has the new length.
        for (int i = 0; i < 3599; ++i) p.w->cycle().Timer2Timer();
        // One tick before the save and 3599 after it make the 3600 seconds of the running hour;
        // the second check then takes the new length of 2 × 60000 = 120000 ms.
        QCOMPARE(check, 2);
        QCOMPARE(p.w->cycle().KontrolSure(), quint32(2 * 60000));
    }

    void saveErrorIsShown_data() { addDatabaseRows(); }
    void saveErrorIsShown() {
        QFETCH(QString, db);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        OPEN_WINDOW(p, TestDatabase::kindFromName(db));
        p.w->FormCreate();
        p.showAndActivate();
        p.w->Ayarlar1Click();
        // Dropping the settings table makes the next save fail in the database.
        p.dm->exec(QStringLiteral("DROP TABLE MESAJAYAR"));
        const quint32 once = p.w->cycle().KalanZaman();

        p.typeIntervalAndSave(QStringLiteral("5"));

        // A failed save gives one error box and no information box; the typed interval does not
        // restart the countdown either.
        QCOMPARE(p.dialogs.errors.size(), 1);
        QVERIFY2(p.dialogs.errors[0].startsWith(QStringLiteral("Ayarlar kaydedilemedi.")),
                 qPrintable(p.dialogs.errors[0]));
        QVERIFY(p.dialogs.infos.isEmpty());
        const QStringList m = p.messages();
        QVERIFY(!m.contains(QStringLiteral("Ayarlar kaydedildi.")));
        QVERIFY2(m.last().startsWith(QStringLiteral("HATA: Ayarlar kaydedilemedi: ")),
                 qPrintable(m.last()));
        QCOMPARE(p.console.lines().last().colour, Renk::Red);
        QCOMPARE(p.w->cycle().KalanZaman(), once);
    }

    // A check that fails on the database shows it everywhere the operator looks: once in a
    // box, on the console, on the tray image and tip and in the digits. The countdown goes on;
    // once the connection is back, the next check succeeds and the stall display goes.
    void checkErrorIsShownThenCleared_data() { addDatabaseRows(); }
    void checkErrorIsShownThenCleared() {
        QFETCH(QString, db);
        ZR_REQUIRE_DB(TestDatabase::kindFromName(db));
        OPEN_WINDOW(p, TestDatabase::kindFromName(db));
        p.w->FormCreate();
        // Decides whether the next check closes the connection before querying, so the query that
        // follows fails.
        bool drop = true;
        int check = 0;
        // The check installed here closes the connection and then reads from it, so a check fails
        // on the database in the same way on each kind.
        p.w->setCheck([&] {
            ++check;
            if (drop) p.dm->connection().close();
            p.dm->readAll(QStringLiteral("SELECT COUNT(*) FROM MESAJAYAR"));
        });
        for (int i = 0; i < 3599; ++i) p.w->cycle().Timer2Timer();

        // The check ran once, on reaching zero after 3599 ticks.
        QCOMPARE(check, 1);
        // 09:05:03 and an hour's interval: the retry is at 10:05, in the box and on the line.
        QCOMPARE(p.dialogs.errors.size(), 1);
        // The box opens with the retry time, a blank line and then the database error. The console
        // line carries the same error after a colon, so it is rebuilt below from the box text that
        // follows boxLead.
        const QString boxLead =
            QStringLiteral("Kontrol yapılamadı; 10:05'te yeniden denenecek.\n\n");
        QVERIFY2(p.dialogs.errors[0].startsWith(boxLead + QStringLiteral("Veritabanı hatası")),
                 qPrintable(p.dialogs.errors[0]));
        QStringList m = p.messages();
        const int stoppedLine =
            m.indexOf(QStringLiteral("HATA: Kontrol yapılamadı; 10:05'te yeniden denenecek: ") +
                      p.dialogs.errors[0].mid(boxLead.size()));
        // When the line is not found, the whole console is printed to help find it.
        QVERIFY2(stoppedLine >= 0, qPrintable(m.join(QLatin1Char('\n'))));
        QCOMPARE(p.console.lines()[stoppedLine].colour, Renk::Red);
        // After the error line, the last console line reports the database connection reopened.
        QCOMPARE(m.last(), QStringLiteral("Veritabanı bağlantısı yeniden kuruldu."));
        QCOMPARE(p.w->trayImage(), int(ImageList1::Error));
        QVERIFY(p.w->cycle().countdownRunning());
        // One tick into the restarted hour shows 00:59:59, in red digits while the failure stands.
        p.w->cycle().Timer2Timer();
        QCOMPARE(p.edit("EditKalanZaman")->text(), QStringLiteral("00:59:59"));
        QVERIFY2(p.edit("EditKalanZaman")->styleSheet().contains(QStringLiteral("color: red")),
                 qPrintable(p.edit("EditKalanZaman")->styleSheet()));
        // The countdown restarted at 09:05:03 with the full hour; the error's lines are
        // joined to one in the small tip.
        const QString date =
            RegionalFormat::instance().dateAndTime(QDateTime(QDate(2015, 12, 14), QTime(10, 5, 3)));
        // The tip has exactly three lines: the program name, the failure and the retry time.
        const QStringList tooltip = p.w->TrayIcon1()->toolTip().split(QLatin1Char('\n'));
        QCOMPARE(tooltip.size(), 3);
        QCOMPARE(tooltip[0], QStringLiteral("ZorirEderer"));
        QVERIFY2(tooltip[1].startsWith(QStringLiteral("Son kontrol yapılamadı: Veritabanı hatası")),
                 qPrintable(tooltip[1]));
        QCOMPARE(tooltip[2], QStringLiteral("Yeniden deneme: ") + date);
        // The switch turned off during the stall: the paused image, and the tip says both.
        p.child<OnOffSwitch>("AdvSmoothSlider1")->click();
        QCOMPARE(p.w->trayImage(), int(ImageList1::Stopped));
        QVERIFY(p.w->TrayIcon1()->toolTip().endsWith(
            QStringLiteral("Kontroller kapalı (anahtar \"Kapalı\").")));
        p.child<OnOffSwitch>("AdvSmoothSlider1")->click();
        QCOMPARE(p.w->trayImage(), int(ImageList1::Error));

        // The database answers again: the next check succeeds and everything looks normal.
        drop = false;
        // 3599 ticks reach the second check, which now succeeds: no new box, a recovery line, the
        // running image and green digits again.
        for (int i = 0; i < 3599; ++i) p.w->cycle().Timer2Timer();
        QCOMPARE(check, 2);
        QCOMPARE(p.dialogs.errors.size(), 1);
        QCOMPARE(p.messages().last(), QStringLiteral("Kontroller yeniden çalışıyor."));
        QCOMPARE(p.w->trayImage(), int(ImageList1::Running));
        QVERIFY(p.edit("EditKalanZaman")->styleSheet().contains(QStringLiteral("color: lime")));
        QVERIFY2(p.w->TrayIcon1()->toolTip().startsWith(
                     QStringLiteral("ZorirEderer\nSonraki kontrol: ")),
                 qPrintable(p.w->TrayIcon1()->toolTip()));
        QVERIFY(p.w->cycle().countdownRunning());
    }

    void testMailWithoutAddress() {
        OPEN_WINDOW(p);
        p.w->FormCreate();
        // With an empty test address, BitBtn3 does nothing visible: no console line, no box and no
        // file in the pickup folder.
        p.edit("EditePostaTestAdres")->setText(QString());
        // A bad port is typed as well; the test expects it to be rewritten to 587 even though no
        // mail is sent.
        p.edit("EditEPostaSunucuPort")->setText(QStringLiteral("abc"));
        const int lines = p.console.lines().size();
        p.child<QPushButton>("BitBtn3")->click();
        QCOMPARE(p.console.lines().size(), lines);
        QVERIFY(p.dialogs.infos.isEmpty());
        QVERIFY(p.dialogs.errors.isEmpty());
        QVERIFY(QDir(p.transport.dir()).entryList(QDir::Files).isEmpty());
        QCOMPARE(p.edit("EditEPostaSunucuPort")->text(), QStringLiteral("587"));
    }

    void testMail_data() {
        QTest::addColumn<bool>("goes");
        QTest::newRow("gönderildi") << true;
        QTest::newRow("gönderilemedi") << false;
    }
    void testMail() {
        QFETCH(bool, goes);
        OPEN_WINDOW(p);
        p.w->FormCreate();
        if (!goes) {
            // The pickup folder cannot be written: a plain file stands in its place.
            QDir(p.transport.dir()).removeRecursively();
            // Opening for writing creates the file, and the QFile closes it when it goes out of
            // scope.
            QFile blocker(p.transport.dir());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        p.edit("EditEPostaHesapAdi")->setText(QStringLiteral("bildirim@ornek.com.tr"));
        p.edit("EditePostaTestAdres")->setText(QStringLiteral("operator@ornek.com.tr"));
        // BitBtn3 sends the test mail, which the transport writes as a file into the pickup
        // folder.
        p.child<QPushButton>("BitBtn3")->click();
        if (goes) {
            QCOMPARE(p.dialogs.infos,
                     QStringList{QStringLiteral("Test mesajı gönderilmiştir.")});
            const QStringList files = QDir(p.transport.dir()).entryList(QDir::Files);
            QCOMPARE(files.size(), 1);
            QFile eml(QDir(p.transport.dir()).filePath(files[0]));
            QVERIFY(eml.open(QIODevice::ReadOnly));
            // The written file holds the test message's marker text.
            QVERIFY(eml.readAll().contains("ZORIREDERER TEST MESAJI"));
        } else {
            // A failed send shows no box, only a red console line that starts with the error
            // prefix.
            QVERIFY(p.dialogs.infos.isEmpty());
            QVERIFY(p.messages().last().startsWith(QStringLiteral("HATA: ")));
            QCOMPARE(p.console.lines().last().colour, Renk::Red);
        }
        // Neither outcome opens an error box.
        QVERIFY(p.dialogs.errors.isEmpty());
    }

    void focusOrder() {
        OPEN_WINDOW(p);
        p.w->FormCreate();
        p.showAndActivate();
        p.w->Ayarlar1Click();
        // Tabbing starts from the server input; each Tab goes to whichever widget has focus, so
        // the list is the tab chain in order.
        p.edit("EditePostaSunucuAdi")->setFocus();
        // The login method follows the password; with "Parola" its OAuth2 fields are hidden.
        const QStringList expected = {
            "EditEPostaSunucuPort", "EditEPostaHesapAdi",       "EditEPostaSifre",
            "ComboLoginMethod",     "CheckBoxEPostaAcik",       "EditSaatlikMailAdet",
            "EditePostaTestAdres",  "EditDakikaKontrolAraligi", "BitBtn2"};
        for (const QString& name : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), name);
        }
        // With "OAuth2" the password is out of use and the client's fields come in its place.
        auto* method = p.child<QComboBox>("ComboLoginMethod");
        // Index 1 selects the second login method, which takes the password out of the chain and
        // brings the client fields into it.
        method->setCurrentIndex(1);
        // Tabbing restarts from the account input, just before the login method.
        p.edit("EditEPostaHesapAdi")->setFocus();
        const QStringList oauthOrder = {
            "ComboLoginMethod",      "ComboOAuthProvider", "EditOAuthTenant",
            "ComboOAuthGrant",       "EditOAuthTokenUrl",  "EditOAuthDeviceUrl",
            "EditOAuthAuthorizeUrl", "EditOAuthClientId",  "EditOAuthClientSecret",
            "EditOAuthScope",        "CheckBoxEPostaAcik"};
        for (const QString& name : oauthOrder) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), name);
        }
        // The test-mail button is used with the mouse only; it never takes focus.
        QCOMPARE(p.child<QPushButton>("BitBtn3")->focusPolicy(), Qt::NoFocus);
        QCOMPARE(p.child<QPushButton>("BitBtn3")->text(), QStringLiteral("Test ePosta Gönder"));
    }

    // A second start always brings the window up, hidden, minimised or behind others, and
    // leaves the tab as the operator left it.
    void bringToFrontShowsWindow_data() {
        // Rows give the window's state before comeForward: hidden, minimised or already shown.
        QTest::addColumn<QString>("once");
        QTest::newRow("gizli") << "gizli";
        QTest::newRow("simge durumunda") << "simge";
        QTest::newRow("açık") << "acik";
    }
    void bringToFrontShowsWindow() {
        QFETCH(QString, once);
        OPEN_WINDOW(p);
        p.w->setTrayProbe([] { return true; });
        p.w->FormCreate();
        // The settings tab is chosen beforehand to show that comeForward leaves the tab as it was.
        p.child<QTabWidget>("PageControl1")->setCurrentIndex(1);
        if (once == QLatin1String("simge")) p.w->showMinimized();
        if (once == QLatin1String("acik")) p.w->show();
        // Called as a second start of the program would call it, with the tray present.
        p.w->comeForward();
        QVERIFY(p.w->isVisible());
        QVERIFY(!p.w->isMinimized());
        QCOMPARE(p.child<QTabWidget>("PageControl1")->currentIndex(), 1);
    }

    // Hidden and shown again, the window comes back where the operator had moved it.
    void windowOpensWhereItWas() {
        OPEN_WINDOW(p);
        p.w->setTrayProbe([] { return true; });
        p.w->FormCreate();
        p.w->Anaekrana1Click();
        // An arbitrary offset from wherever the window first opened, so the position check cannot
        // pass by chance.
        const QPoint yer = p.w->pos() + QPoint(37, 23);
        p.w->move(yer);
        QCOMPARE(p.w->pos(), yer);
        // With the probe reporting a tray, the close button hides the window.
        p.child<QPushButton>("BitBtn1")->click();
        QVERIFY(!p.w->isVisible());
        // Showing it again through the settings entry puts it back at the moved position.
        p.w->Ayarlar1Click();
        QVERIFY(p.w->isVisible());
        QCOMPARE(p.w->pos(), yer);
    }

    // The tray menu works from the keyboard: Enter at once opens the window, the letters
    // choose their entries, the arrows move between the enabled ones.
    void trayMenuByKeyboard_data() {
        // Each row is a key sequence sent to the open menu and the tab expected afterwards.
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("tab");
        // Enter on the freshly opened menu triggers the first enabled entry, which opens tab 0.
        QTest::newRow("Enter") << QList<int>{Qt::Key_Return} << 0;
        QTest::newRow("a harfi") << QList<int>{Qt::Key_A} << 1;
        QTest::newRow("e harfi") << QList<int>{Qt::Key_E} << 0;
        // Down moves from the first enabled entry to the next one, the entry that opens tab 1.
        QTest::newRow("aşağı ok, Enter") << QList<int>{Qt::Key_Down, Qt::Key_Return} << 1;
    }
    void trayMenuByKeyboard() {
        QFETCH(QList<int>, keys);
        QFETCH(int, tab);
        OPEN_WINDOW(p);
        p.w->FormCreate();
        // Starting on the other tab makes every row prove that the entry switched tabs: 1 - tab is
        // 1 when 0 is expected and 0 when 1 is.
        p.child<QTabWidget>("PageControl1")->setCurrentIndex(1 - tab);
        QMenu* menu = p.w->PopupMenu1();
        // The menu must be exposed on screen before key events reach it.
        menu->popup(QPoint(20, 20));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        for (int key : keys) QTest::keyClick(menu, Qt::Key(key));
        QVERIFY(p.w->isVisible());
        QCOMPARE(p.child<QTabWidget>("PageControl1")->currentIndex(), tab);
        // Choosing an entry closes the menu.
        QVERIFY(!menu->isVisible());
    }

    // At the window's own size a whole typical address fits the mail inputs.
    void settingsFieldsFitAddress_data() {
        // Rows name an input and a long sample address that must fit it.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("sample");
        QTest::newRow("sunucu") << "EditePostaSunucuAdi"
                                << "smtp.ornek-gumruk.com.tr";
        QTest::newRow("hesap") << "EditEPostaHesapAdi"
                               << "bildirim@ornek-gumruk.com.tr";
        QTest::newRow("test adresi") << "EditePostaTestAdres"
                                     << "operator@ornek-gumruk.com.tr";
    }
    void settingsFieldsFitAddress() {
        QFETCH(QString, edit);
        QFETCH(QString, sample);
        OPEN_WINDOW(p);
        p.w->FormCreate();
        p.w->Ayarlar1Click();
        QVERIFY(QTest::qWaitForWindowExposed(p.w.get()));
        // 614 pixels is the window's own width, and the fit is checked only at that size.
        QCOMPARE(p.w->centralWidget()->width(), 614);
        QLineEdit* e = p.edit(qPrintable(edit));
        e->setText(sample);
        // The text's width plus the frame and the inner margins of the input.
        const int needed = e->fontMetrics().horizontalAdvance(sample) + 12;
        // On failure, both the input's width and the width needed appear in the message.
        QVERIFY2(e->width() >= needed,
                 qPrintable(QStringLiteral("%1 < %2").arg(e->width()).arg(needed)));
    }

    // The reset and clear buttons stand right beside the countdown digits.
    void countdownButtonsBesideDigits() {
        OPEN_WINDOW(p);
        p.w->FormCreate();
        p.w->Anaekrana1Click();
        QVERIFY(QTest::qWaitForWindowExposed(p.w.get()));
        QLineEdit* digits = p.edit("EditKalanZaman");
        // Right edge of a widget in window coordinates, mapped from its top right corner so that
        // nested layouts do not matter; the lambda below gives the left edge the same way.
        auto sag = [&](QWidget* w) { return w->mapTo(p.w.get(), QPoint(w->width(), 0)).x(); };
        auto sol = [&](QWidget* w) { return w->mapTo(p.w.get(), QPoint(0, 0)).x(); };
        auto* reset = p.child<QToolButton>("SpeedButton1");
        auto* clear = p.child<QToolButton>("SpeedButton2");
        // The reset button starts at or after the digits' right edge, with a gap of at most 6
        // pixels, and the clear button follows the reset one just as closely.
        QVERIFY(sol(reset) >= sag(digits));
        QVERIFY2(sol(reset) - sag(digits) <= 6,
                 qPrintable(QString::number(sol(reset) - sag(digits))));
        QVERIFY(sol(clear) - sag(reset) <= 6);
        // On the digits' line, not under or above them.
        const int middle = digits->mapTo(p.w.get(), digits->rect().center()).y();
        // A zero-height button would make the span check below meaningless.
        QVERIFY(reset->geometry().height() > 0);
        const QRect button(reset->mapTo(p.w.get(), QPoint(0, 0)), reset->size());
        QVERIFY(button.top() <= middle && middle <= button.bottom());
    }

    // Every real box of the program, the start-up ones too, has Turkish buttons.
    void messageBoxesAreTurkish_data() {
        // Rows pick which MessageBoxDialogs call to make and give the button captions expected,
        // compared regardless of order.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("soru") << "soru" << QStringList{"Tamam", "İptal"};
        QTest::newRow("bilgi") << "bilgi" << QStringList{"Tamam"};
        QTest::newRow("hata") << "hata" << QStringList{"Tamam"};
        QTest::newRow("başlangıç hatası") << "baslangic" << QStringList{"Tamam"};
    }
    void messageBoxesAreTurkish() {
        QFETCH(QString, edit);
        QFETCH(QStringList, buttons);
        QStringList seen;
        bool boxSeen = false;
        // The box is modal: it is read and closed from the event loop it runs.
        QTimer::singleShot(0, [&] {
            // The box now running is the active modal widget; with none open the lambda gives up,
            // boxSeen stays false and the test fails.
            auto* openBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!openBox) return;
            boxSeen = true;
            for (QAbstractButton* b : openBox->buttons()) seen << b->text();
            // done(0) ends the box's own loop, so the call below returns.
            openBox->done(0);
        });
        // The real dialogs, not the recording ones, so actual boxes appear.
        MessageBoxDialogs boxes;
        if (edit == QLatin1String("soru"))
            boxes.question(nullptr, QStringLiteral("Emin misiniz?"));
        else if (edit == QLatin1String("bilgi"))
            boxes.information(nullptr, QStringLiteral("Bilgi."));
        else if (edit == QLatin1String("hata"))
            boxes.error(nullptr, QStringLiteral("Hata."));
        else
            MessageBoxDialogs::startupError(QStringLiteral("Veritabanı bağlantısı kurulamadı!"));
        QVERIFY(boxSeen);
        // Both lists are sorted so the comparison ignores the order of the buttons.
        seen.sort();
        buttons.sort();
        QCOMPARE(seen, buttons);
    }

    // The operator sees the queue where the next check's time is: after a check the tray tip
    // carries the queue length and how many mails fail or are held, read from the database.
    void queueSummaryInTrayTooltip() {
        OPEN_WINDOW(p);
        p.w->FormCreate();
        // Three queue rows, with each subject bound as a parameter.
        for (const char* subject : {"Bekleyen", "Umutsuz", "Geçici"})
            p.dm->exec(QStringLiteral("INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONU) VALUES "
                                      "(0, 'a@ornek.com.tr', ?)"),
                       {QString::fromUtf8(subject)});
        // One row gets an attempt record with three permanent failures, marked held.
        p.dm->exec(QStringLiteral(
            "INSERT INTO EPOSTADENEME (EPOSTAQUEID, DENEMESAYISI, KALICIHATASAYISI, BEKLETILIYOR) "
            "SELECT EPOSTAQUEID, 3, 3, 1 FROM EPOSTAQUE WHERE KONU = 'Umutsuz'"));
        // Another row gets a single attempt with no permanent failures and not held; the third row
        // has no attempt record.
        p.dm->exec(QStringLiteral("INSERT INTO EPOSTADENEME (EPOSTAQUEID, DENEMESAYISI, "
                                  "KALICIHATASAYISI, BEKLETILIYOR) "
                                  "SELECT EPOSTAQUEID, 1, 0, 0 FROM EPOSTAQUE WHERE KONU = ?"),
                   {QStringLiteral("Geçici")});
        // Until a summary is shown, the tip has no queue line.
        QVERIFY(!p.w->trayToolTip().contains(QStringLiteral("Kuyruk")));

        // QueueStatus reads the queue at the clock's time, and its summary text goes to the
        // window, which appends it to the tip.
        p.w->showQueueSummary(QueueStatus::read(*p.dm, p.clock.now()).summary());
        const QString expected = QStringLiteral("Kuyruk: 3 e-posta, 1 başarısız, 1 bekletilen");
        QVERIFY2(p.w->trayToolTip().endsWith(QLatin1Char('\n') + expected),
                 qPrintable(p.w->trayToolTip()));
        // The window's tip text and the icon's tip are the same.
        QCOMPARE(p.w->TrayIcon1()->toolTip(), p.w->trayToolTip());
    }

    // The start line: that the program started, on which database, and when the first check
    // comes (09:05:03 plus the countdown's 59:59), in the colour of the cycle's own lines.
    void startLine() {
        OPEN_WINDOW(p);
        p.w->FormCreate();
        // The database description is passed in as text and quoted back unchanged.
        p.w->writeStartLine(QStringLiteral("SQLite /srv/gumruk/gumruk.sqlite"));
        // First check 10:05, which is 09:05:03 plus the 60-minute interval shown to the minute.
        QCOMPARE(
            p.messages().last(),
            QStringLiteral("ZorirEderer başladı. Veritabanı: SQLite /srv/gumruk/gumruk.sqlite. "
                           "İlk kontrol 10:05'te (60 dakika sonra), sonra her 60 dakikada "
                           "bir. Beklemeden kontrol için: \"Şimdi kontrol et\"."));
        QCOMPARE(p.console.lines().last().colour, Renk::Blue);
    }

    // "Şimdi kontrol et" from the tray menu and from the countdown strip: the same action, a
    // check at once and then the full countdown again; both are off while a check runs.
    void checkNow_data() {
        // The same action is reached from the tray menu and from the button beside the countdown.
        QTest::addColumn<QString>("whence");
        QTest::newRow("tray menüsü") << "menu";
        QTest::newRow("sayaç şeridi") << "dugme";
    }
    void checkNow() {
        QFETCH(QString, whence);
        OPEN_WINDOW(p);
        p.w->FormCreate();
        int check = 0;
        p.w->setCheck([&] { ++check; });
        // 600 ticks take ten minutes off, so the full 3600000 after the action shows the countdown
        // restarted.
        for (int i = 0; i < 600; ++i) p.w->cycle().Timer2Timer();
        auto* button = p.child<QToolButton>("CheckNowButton");
        QAction* entry = p.w->PopupMenu1()->findChild<QAction*>(QStringLiteral("CheckNow"));
        QVERIFY(button && entry);
        QCOMPARE(button->text(), QStringLiteral("Şimdi kontrol et"));
        // Asks for a check in the way the row chose.
        auto tick = [&] {
            if (whence == QLatin1String("menu"))
                entry->trigger();
            else
                QTest::mouseClick(button, Qt::LeftButton);
        };
        // The button is clicked on a shown window, while the menu action is triggered with the
        // window hidden.
        if (whence == QLatin1String("dugme")) p.w->show();

        tick();
        QCOMPARE(check, 1);
        QCOMPARE(p.w->cycle().KalanZaman(), quint32(3600000));
        QVERIFY(p.w->cycle().countdownRunning());
        QVERIFY(p.messages().contains(QStringLiteral("İstek üzerine kontrol şimdi yapılıyor.")));
        QVERIFY(p.dialogs.questions.isEmpty());  // no question: it does what it says

        // A check on the worker's thread is running: nothing to start, both are off.
        bool started = false;
        // With a background check set, the action starts it and returns, leaving the check running
        // until checkFinished is called.
        p.w->cycle().setBackgroundCheck([&] { started = true; });
        tick();
        QVERIFY(started);
        QVERIFY(p.w->cycle().checkRunning());
        QVERIFY(!button->isEnabled());
        QVERIFY(!entry->isEnabled());
        // checkFinished with no error enables both again and keeps the restarted full countdown.
        p.w->cycle().checkFinished(std::nullopt);
        QVERIFY(button->isEnabled());
        QVERIFY(entry->isEnabled());
        QCOMPARE(p.w->cycle().KalanZaman(), quint32(3600000));
    }

    // Lines longer than the console is wide wrap at the window's own width of 614 pixels:
    // nothing is cut at the edge, no sideways scrolling, each line keeps its colour and its
    // time stamp, a word longer than the width (a path) included.
    void longLinesWrap() {
        OPEN_WINDOW(p);
        p.w->FormCreate();
        p.w->Anaekrana1Click();
        QVERIFY(QTest::qWaitForWindowExposed(p.w.get()));
        QCOMPARE(p.w->width(), 614);
        auto* consoleView = p.child<ConsoleView>("MesajKonsol");
        // An error line long enough to need several rows at this width.
        const QString red = QStringLiteral(
            "HATA: (Bildirim 12) konulu mesaj gönderilemedi! Alıcı reddedildi: 550 5.1.1 "
            "<muhasebe.birimi@cok-uzun-bir-alan-adi.ornek.com.tr>: Recipient address rejected: "
            "User unknown in virtual mailbox table");
        // A path with a 180-character run and no blanks, so wrapping has to break inside a word.
        const QString path = QStringLiteral("/var/lib/zorirederer/epostatemp/") +
                            QString(180, QLatin1Char('x')) + QStringLiteral("/fatura.pdf");
        const QString black = QStringLiteral(
            "ahmet@ornek.com.tr, mehmet@ornek.com.tr, ayse@ornek.com.tr adres(ler)ine uyarı "
            "mesajı gönderildi.");
        p.console.KonsolaYaz(red, Renk::Red);
        p.console.KonsolaYaz(path, Renk::Blue);
        p.console.KonsolaYaz(black, Renk::Black);
        // Lets the layout run before widths are measured.
        QApplication::processEvents();

        // A horizontal maximum of 0 means there is no sideways scrolling.
        QCOMPARE(consoleView->horizontalScrollBar()->maximum(), 0);
        const int width = consoleView->viewport()->width();
        const QStringList texts{red, path, black};
        const QList<QColor> colours{QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 0, 0)};
        // The three lines just written are the last three blocks; earlier blocks may hold other
        // lines.
        const int first = consoleView->blockCount() - 3;
        for (int i = 0; i < 3; ++i) {
            const QTextBlock blok = consoleView->document()->findBlockByNumber(first + i);
            QCOMPARE(blok.text(), QStringLiteral("14.12.2015 09:05:03> ") + texts[i]);
            QCOMPARE(consoleView->lineColour(first + i), colours[i]);
            QTextLayout* layout = blok.layout();
            // More than one layout line shows the block wrapped.
            QVERIFY2(layout->lineCount() > 1, qPrintable(texts[i]));
            for (int s = 0; s < layout->lineCount(); ++s) {
                const QTextLine row = layout->lineAt(s);
                // The right end of each layout line stays inside the viewport width, so nothing is
                // cut at the edge.
                QVERIFY2(row.x() + row.naturalTextWidth() <= width,
                         qPrintable(QStringLiteral("%1: satır %2, %3 + %4 > %5")
                                        .arg(i)
                                        .arg(s)
                                        .arg(row.x())
                                        .arg(row.naturalTextWidth())
                                        .arg(width)));
            }
        }
        // Narrower still, the lines follow the window.
        p.w->resize(450, 414);
        // After the resize to 450 pixels, the layout runs again before the scroll bar is checked.
        QApplication::processEvents();
        QCOMPARE(consoleView->horizontalScrollBar()->maximum(), 0);
    }

    // The tray shows the warning image while some queued mail is failing or held, not only
    // while checks fail: read at start (a mail held since an earlier run) and after every
    // check; the switch's paused image still comes first.
    void warningImageOnQueueTrouble_data() {
        QTest::addColumn<int>("permanentFailures");  // -1: no attempt recorded
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("warning");
        // A held row warns, and the tip counts it as held, not as failing: 0 failing, 1 held.
        QTest::newRow("bekletilen") << 3 << true << true;
        // A permanent failure that is not held warns and counts as failing: the tip ends with 1
        // failing, 0 held.
        QTest::newRow("başarısız") << 1 << false << true;
        // No attempt record leaves the running image and counts of 0 and 0.
        QTest::newRow("sorun yok") << -1 << false << false;
    }
    void warningImageOnQueueTrouble() {
        QFETCH(int, permanentFailures);
        QFETCH(bool, held);
        QFETCH(bool, warning);
        OPEN_WINDOW(p);
        p.w->FormCreate();
        p.dm->exec(
            QStringLiteral("INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONU) VALUES "
                           "(0, 'yok@ornek.com.tr', 'Fatura')"));
        if (permanentFailures >= 0)
            p.dm->exec(QStringLiteral("INSERT INTO EPOSTADENEME (EPOSTAQUEID, DENEMESAYISI, "
                                      "KALICIHATASAYISI, BEKLETILIYOR) SELECT EPOSTAQUEID, ?, ?, ? "
                                      "FROM EPOSTAQUE"),
                       {permanentFailures, permanentFailures, held ? 1 : 0});
        // Inserting rows changes nothing until the queue is read.
        QCOMPARE(p.w->trayImage(), int(ImageList1::Running));

        // readQueueStatus reads the queue and sets the image and tip; the icon is compared pixel
        // for pixel with ImageList1's 16 by 16 image.
        p.w->readQueueStatus();
        const int expected = warning ? ImageList1::Error : ImageList1::Running;
        QCOMPARE(p.w->trayImage(), expected);
        QCOMPARE(p.w->TrayIcon1()->icon().pixmap(16, 16).toImage(),
                 ImageList1::image(expected).toImage());
        QVERIFY2(p.w->TrayIcon1()->toolTip().endsWith(
                     QStringLiteral("Kuyruk: 1 e-posta, %1 başarısız, %2 bekletilen")
                         .arg(warning && !held ? 1 : 0)
                         .arg(held ? 1 : 0)),
                 qPrintable(p.w->TrayIcon1()->toolTip()));
        // The countdown itself runs normally: its digits stay green.
        QVERIFY(p.edit("EditKalanZaman")->styleSheet().contains(QStringLiteral("lime")));

        // The switch turned off: the paused image, whatever the queue.
        p.child<OnOffSwitch>("AdvSmoothSlider1")->click();
        QCOMPARE(p.w->trayImage(), int(ImageList1::Stopped));
        p.child<OnOffSwitch>("AdvSmoothSlider1")->click();
        QCOMPARE(p.w->trayImage(), expected);

        // Released (--retry on another workstation): the next reading clears the warning.
        p.dm->exec(QStringLiteral("DELETE FROM EPOSTADENEME"));
        // With the attempt records gone, reading again returns to the running image.
        p.w->readQueueStatus();
        QCOMPARE(p.w->trayImage(), int(ImageList1::Running));
    }

    // The login method on the settings tab: the OAuth2 fields show only with "OAuth2", a preset
    // fills the addresses and scope from the tenant and the grant, the inputs are in effect
    // before a save (as the server and password are), and a save stores them with the row.
    void oauthLoginOnTheSettingsTab() {
        OPEN_WINDOW(p);
        p.w->FormCreate();
        auto* method = p.child<QComboBox>("ComboLoginMethod");
        auto* fields = p.child<QWidget>("OAuthFields");
        QVERIFY(method && fields);
        QCOMPARE(method->currentText(), QStringLiteral("Parola"));
        QVERIFY(fields->isHidden());
        QVERIFY(p.edit("EditEPostaSifre")->isEnabled());
        QVERIFY(!p.w->oauthSettings().enabled());

        // Picking the OAuth2 method by its text shows the extra fields and disables the password
        // input.
        method->setCurrentIndex(method->findText(QStringLiteral("OAuth2")));
        QVERIFY(!fields->isHidden());
        QVERIFY(!p.edit("EditEPostaSifre")->isEnabled());
        QCOMPARE(p.child<QComboBox>("ComboOAuthProvider")->currentText(),
                 QStringLiteral("Microsoft 365"));
        // Typing the tenant fills the token address of the current preset, with the tenant placed
        // inside its path.
        QTest::keyClicks(p.edit("EditOAuthTenant"), QStringLiteral("firma.onmicrosoft.com"));
        QCOMPARE(p.edit("EditOAuthTokenUrl")->text(),
                 QStringLiteral("https://login.microsoftonline.com/firma.onmicrosoft.com/oauth2/"
                                "v2.0/token"));
        QCOMPARE(p.edit("EditOAuthScope")->text(),
                 QStringLiteral("https://outlook.office365.com/.default"));
        auto* grant = p.child<QComboBox>("ComboOAuthGrant");
        // Index 1 of the grant list is the refresh grant; it changes the scope, and the hint names
        // the --oauth-login option.
        grant->setCurrentIndex(1);
        QCOMPARE(p.edit("EditOAuthScope")->text(),
                 QStringLiteral("https://outlook.office365.com/SMTP.Send offline_access"));
        QVERIFY(p.child<QLabel>("LabelOAuthRefreshState")
                    ->text()
                    .contains(QStringLiteral("--oauth-login")));
        p.edit("EditOAuthClientId")->setText(QStringLiteral("0b5c1e0a-istemci"));
        p.edit("EditOAuthClientSecret")->setText(QStringLiteral("Q~8Kx.v_Zr-2sd-uzun"));
        // The client secret is masked like the password.
        QCOMPARE(p.edit("EditOAuthClientSecret")->echoMode(), QLineEdit::Password);

        // In effect for the next mail before it is saved.
        const OAuthSettings typed = p.w->oauthSettings();
        QVERIFY(typed.enabled());
        QVERIFY(typed.refreshGrant());
        QCOMPARE(typed.clientSecret, QStringLiteral("Q~8Kx.v_Zr-2sd-uzun"));
        QVERIFY(!p.store->record().oauth.enabled());

        QTest::mouseClick(p.child<QPushButton>("BitBtn2"), Qt::LeftButton);
        QCOMPARE(p.dialogs.infos, QStringList{QStringLiteral("Ayarlar kaydedilmiştir.")});
        // A separate store reading the row back with AyarlariGetir shows what the save really
        // wrote.
        SettingsStore again(*p.dm, p.secrets);
        again.AyarlariGetir();
        QCOMPARE(again.record().oauth.tokenUrl, typed.tokenUrl);
        QCOMPARE(again.record().oauth.clientSecret, typed.clientSecret);
        QVERIFY(again.record().oauth.refreshGrant());

        // Google: its addresses, and no device flow for mail.
        p.child<QComboBox>("ComboOAuthProvider")->setCurrentIndex(1);
        QVERIFY(p.edit("EditOAuthTenant")->isHidden());
        QCOMPARE(p.edit("EditOAuthTokenUrl")->text(),
                 QStringLiteral("https://oauth2.googleapis.com/token"));
        QCOMPARE(p.edit("EditOAuthDeviceUrl")->text(), QString());
        QCOMPARE(p.edit("EditOAuthScope")->text(), QStringLiteral("https://mail.google.com/"));

        // A window started on the saved row shows it as it was saved, preset and tenant too.
        TfrmMain second(*p.dm, p.console, again, p.transport, p.clock);
        second.setDialogs(p.dialogs);
        second.FormCreate();
        auto child = [&](const char* name) {
            return second.findChild<QWidget*>(QString::fromLatin1(name));
        };
        QCOMPARE(qobject_cast<QComboBox*>(child("ComboLoginMethod"))->currentText(),
                 QStringLiteral("OAuth2"));
        QCOMPARE(qobject_cast<QComboBox*>(child("ComboOAuthProvider"))->currentText(),
                 QStringLiteral("Microsoft 365"));
        QCOMPARE(qobject_cast<QLineEdit*>(child("EditOAuthTenant"))->text(),
                 QStringLiteral("firma.onmicrosoft.com"));
        QVERIFY(!qobject_cast<QLineEdit*>(child("EditEPostaSifre"))->isEnabled());
    }
};

// Supplies main, which creates the application object the widgets need and runs every private slot
// in turn.
QTEST_MAIN(TestMainWindow)
#include "test_app_mainwindow.moc"
