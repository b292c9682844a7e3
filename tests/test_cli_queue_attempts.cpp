// What the drain remembers about queued mails that fail, seen from outside: a series of checks
// (--once) against an SMTP server that fails in a chosen way at each, then the attempts table,
// the held mark, the console and the connections the server saw; --status on a prepared
// database; and --retry releasing a held row that then goes out.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include "data/DataModule.h"
#include "data/SqlValue.h"
#include "support/FaultPeer.h"
#include "support/TestDatabase.h"
#include "test_cli_process.h"

namespace {

// The SMTP password saved with the mail settings. The tests check that it never appears on
// standard output or in the stored last error.
const QString Password = QStringLiteral("Gizli-Parola-1923");
// The subject of the one queued mail. heldLine() expects it inside the held message.
const QString Konu = QStringLiteral("Fatura 2024/17");

// One SQLite customs database with the mail settings pointing at `port`, a settings file for
// it, and one queued mail.
struct Setup {
    // mutable because the const members say() and attempts() open connections through it.
    mutable TestDatabase db{TestDatabase::Kind::Sqlite};
    QTemporaryDir work;
    QString ini;
    // Stays 0 until prepare() inserts the row. prepare() reports failure when the insert gives no
    // positive id.
    qint64 queueId = 0;

    // One-second connect and reply timeouts keep each failing check short. A negative capLimit
    // leaves max_permanent_failures out of the file, so the binary's own default applies. With
    // appendLine false, no mail is queued and the caller inserts its own rows.
    bool prepare(quint16 port, int capLimit, bool appendLine = true) {
        ini = work.filePath(QStringLiteral("zorirederer.ini"));
        QByteArray content = "[database]\ndriver=sqlite\npath=" + db.config().path.toUtf8() +
                            "\n[mail]\ntransport=smtp\nconnect_timeout=1\nreply_timeout=1\n";
        if (capLimit >= 0) content += "max_permanent_failures=" + QByteArray::number(capLimit) + "\n";
        content += "[paths]\nwork_dir=.\n";
        if (!cli::writeIni(ini, content)) return false;
        auto dm = db.open();
        if (!dm) return false;
        saveFaultPeerSettings(*dm, ini, port, Password);
        if (!appendLine) return true;
        queueId = SqlValue::integer(
            dm->insert(QStringLiteral("INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONUTURU, "
                                      "MESAJTIPI, KONU, MESAJ) VALUES (0, ?, 1, 1, ?, 'ileti')"),
                       {QStringLiteral("yok@ornek.com.tr"), Konu}));
        return queueId > 0;
    }

    // Appends --config with this setup's settings file after the given arguments, and runs with an
    // environment whose home is the work folder.
    cli::Result run(const QStringList& args) const {
        return cli::run(args + QStringList{QStringLiteral("--config"), ini},
                        cli::environment(work.path()));
    }

    // Returns -1 when no connection can be made. value(0) is the single COUNT column.
    int say(const QString& table) const {
        auto dm = db.connectOnly();
        return dm ? int(SqlValue::integer(
                        dm->readAll(QStringLiteral("SELECT COUNT(*) FROM ") + table)
                            .first()
                            .value(0)))
                  : -1;
    }

    // DENEMESAYISI, KALICIHATASAYISI, BEKLETILIYOR, SONHATATURU of the row; empty when none.
    QStringList attempts() const {
        // A failed connection gives a one-entry list, which can never match an expected record.
        auto dm = db.connectOnly();
        if (!dm) return {QStringLiteral("bağlanılamadı")};
        const auto r = dm->readAll(
            QStringLiteral("SELECT DENEMESAYISI, KALICIHATASAYISI, BEKLETILIYOR, SONHATATURU, "
                           "SONHATA, ILKDENEME, SONDENEME FROM EPOSTADENEME WHERE EPOSTAQUEID = ?"),
            {queueId});
        // Otherwise five entries come back: the four named above plus SONHATA. ILKDENEME and
        // SONDENEME are selected but not returned. BEKLETILIYOR goes through SqlValue::boolean and
        // QString::number, so it reads "1" or "0".
        if (r.isEmpty()) return {};
        return {r.first().value(0).toString(), r.first().value(1).toString(),
                QString::number(SqlValue::boolean(r.first().value(2))),
                r.first().value(3).toString(), r.first().value(4).toString()};
    }
};

// The start of the line printed when a row becomes held; callers match it with startsWith because
// the line goes on with the last error and the --retry hint. Example: id 1, limit 3 gives "HATA: 1
// numaralı kuyruk satırı (Fatura 2024/17) art arda 3 kez kalıcı olarak reddedildi; bekletmeye
// alındı".
QString heldLine(qint64 id, int capLimit) {
    return QStringLiteral(
               "HATA: %1 numaralı kuyruk satırı (%2) art arda %3 kez kalıcı olarak "
               "reddedildi; bekletmeye alındı")
        .arg(id)
        .arg(Konu)
        .arg(capLimit);
}

}  // namespace

class TestCliQueueAttempts : public QObject {
    Q_OBJECT

private slots:
    void failureSequences_data();
    void failureSequences();
    void statusReport_data();
    void statusReport();
    void retryReleasesHeldRow();
};

void TestCliQueueAttempts::failureSequences_data() {
    QTest::addColumn<QStringList>("faults");  // the server's behaviour at each check in turn
    QTest::addColumn<int>("limit");           // max_permanent_failures; -1: not in the file
    QTest::addColumn<int>("heldAtCheck");     // the check that makes the row held; 0: none
    QTest::addColumn<int>("connections");     // the server sees, over all checks
    QTest::addColumn<bool>("sent");
    // DENEMESAYISI, KALICIHATASAYISI, BEKLETILIYOR, SONHATATURU at the end (none when sent)
    QTest::addColumn<QStringList>("record");

    // Four checks, each answered with 550. With a limit of 3, the fourth check passes the held row
    // over without connecting, so the server sees 3 connections, not 4.
    const QStringList x4{"rcpt-550", "rcpt-550", "rcpt-550", "rcpt-550"};
    QTest::newRow("550 to RCPT, default limit: held after 3, then left alone")
        << x4 << -1 << 3 << 3 << false << QStringList{"3", "3", "1", "alici-kalici"};
    QTest::newRow("550 to RCPT, limit 2")
        << x4 << 2 << 2 << 2 << false << QStringList{"2", "2", "1", "alici-kalici"};
    QTest::newRow("554 after the data, limit 2")
        << QStringList{"data-554", "data-554", "data-554"} << 2 << 2 << 2 << false
        << QStringList{"2", "2", "1", "mesaj-kalici"};
    // With limit 0 the row is never held: all four checks connect, and all four count as
    // permanent.
    QTest::newRow("limit 0 never holds")
        << x4 << 0 << 0 << 4 << false << QStringList{"4", "4", "0", "alici-kalici"};
    QTest::newRow("450 forever is never held")
        << QStringList{"rcpt-450", "rcpt-450", "rcpt-450", "rcpt-450"} << -1 << 0 << 4 << false
        << QStringList{"4", "0", "0", "alici-gecici"};
    QTest::newRow("452 after the data is never held")
        << QStringList{"data-452", "data-452", "data-452"} << 2 << 0 << 3 << false
        << QStringList{"3", "0", "0", "mesaj-gecici"};
    // The 421 greeting resets the run of permanent refusals. The final 550 leaves KALICIHATASAYISI
    // at 1 while DENEMESAYISI reaches 4, so the default limit of 3 is never met.
    QTest::newRow("a refused connection breaks the run of refusals")
        << QStringList{"rcpt-550", "rcpt-550", "greet-421", "rcpt-550"} << -1 << 0 << 4 << false
        << QStringList{"4", "1", "0", "alici-kalici"};
    QTest::newRow("refused logins never count")
        << QStringList{"auth-535", "auth-535", "auth-535", "auth-535"} << 2 << 0 << 4 << false
        << QStringList{"4", "0", "0", "kimlik"};
    // Once the mail goes out, its attempts row is removed. attempts() then returns an empty list,
    // and its first four entries compare equal to the empty record.
    QTest::newRow("550 then success: the record goes with the row")
        << QStringList{"rcpt-550", "rcpt-550", "none"} << -1 << 0 << 3 << true << QStringList{};
}

void TestCliQueueAttempts::failureSequences() {
    QFETCH(QStringList, faults);
    QFETCH(int, limit);
    QFETCH(int, heldAtCheck);
    QFETCH(int, connections);
    QFETCH(bool, sent);
    QFETCH(QStringList, record);

    // The peer starts with the first fault. The loop sets each check's fault again, including the
    // first. Port 0 means the peer has no port to offer.
    FaultPeer peer(faults.first());
    QVERIFY(peer.port() != 0);
    Setup k;
    QVERIFY(k.prepare(peer.port(), limit));
    // -1 means the file has no limit, and the test assumes the binary's default of 3.
    const int capLimit = limit < 0 ? 3 : limit;

    int heldLines = 0;
    for (int i = 0; i < faults.size(); ++i) {
        QVERIFY(peer.setFault(faults.at(i)));
        const cli::Result r = k.run({QStringLiteral("--once")});
        QVERIFY2(r.finished, r.describe());
        QVERIFY(!r.out.contains(Password.toUtf8()));
        QStringList got;
        const QString format = cli::consoleTexts(r.out, got);
        QVERIFY2(format.isEmpty(), qPrintable(format));
        // Any line that starts like a held message must end with the --retry hint for this row and
        // must appear at exactly heldAtCheck. heldLines then makes sure it appears only once over
        // all checks.
        for (const QString& line : got)
            if (line.startsWith(heldLine(k.queueId, capLimit))) {
                ++heldLines;
                // It names the reason and how to release the row.
                QVERIFY2(
                    line.contains(QStringLiteral("Son hata: ")) &&
                        line.endsWith(QStringLiteral("zorirederer --retry %1").arg(k.queueId)),
                    qPrintable(line));
                QCOMPARE(i + 1, heldAtCheck);
            }
        // A check that passes a held row over tries nothing and so fails nothing.
        if (heldAtCheck > 0 && i + 1 > heldAtCheck) QCOMPARE(r.exitCode, 0);
    }
    // If the mail was sent, the queue is empty and there is one log row. Otherwise the row is
    // still queued and nothing is logged.
    QCOMPARE(heldLines, heldAtCheck > 0 ? 1 : 0);
    QCOMPARE(peer.connections(), connections);
    QCOMPARE(peer.accepted(), sent ? 1 : 0);
    QCOMPARE(k.say(QStringLiteral("EPOSTAQUE")), sent ? 0 : 1);
    QCOMPARE(k.say(QStringLiteral("GIDENMESAJLOG")), sent ? 1 : 0);
    const QStringList stored = k.attempts();
    QCOMPARE(stored.mid(0, 4), record);
    // The fifth entry is SONHATA. It must be filled in, and it must not contain the password.
    if (!stored.isEmpty()) {
        QVERIFY(!stored.at(4).isEmpty());
        QVERIFY(!stored.at(4).contains(Password));
    }
}

void TestCliQueueAttempts::statusReport_data() {
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("failing");
    QTest::addColumn<int>("exitCode");
    // The exit code is 6 when any row is held or failing, and 0 when none is.
    QTest::newRow("nothing wrong") << false << false << 0;
    QTest::newRow("one failing") << false << true << 6;
    QTest::newRow("one held") << true << false << 6;
    QTest::newRow("held and failing") << true << true << 6;
}

void TestCliQueueAttempts::statusReport() {
    QFETCH(bool, held);
    QFETCH(bool, failing);
    QFETCH(int, exitCode);

    Setup k;
    // Port 1 is only written into the settings. This test runs only --status, so nothing connects
    // to it.
    QVERIFY(k.prepare(1, -1, false));
    // One clock reading, taken before the inserts. Every stored time is an offset from it, so the
    // expected ages do not drift while the rows are written.
    const QDateTime now = QDateTime::currentDateTime();
    qint64 heldId = 0, failingId = 0;
    {
        auto dm = k.db.connectOnly();
        QVERIFY(dm);
        auto enqueue = [&](const QString& recipient, const QString& subject, const QDateTime& time) {
            return SqlValue::integer(dm->insert(
                QStringLiteral("INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONUTURU, MESAJTIPI, "
                               "KONU, MESAJ, EKLEMEZAMANI) VALUES (0, ?, 1, 1, ?, 'ileti', ?)"),
                {recipient, subject, time}));
        };
        // Each record says the first attempt was an hour ago and the last one a minute ago. held
        // is stored as the given integer.
        auto attempts = [&](qint64 id, int n, int permanent, const QString& kind, const QString& error,
                          int held) {
            dm->exec(
                QStringLiteral("INSERT INTO EPOSTADENEME (EPOSTAQUEID, DENEMESAYISI, "
                               "KALICIHATASAYISI, ILKDENEME, SONDENEME, SONHATATURU, SONHATA, "
                               "BEKLETILIYOR) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {id, n, permanent, now.addSecs(-3600), now.addSecs(-60), kind, error, held});
        };
        // The oldest row, two hours and five minutes old, never failed.
        enqueue(QStringLiteral("a@ornek.com.tr"), QStringLiteral("Eski"), now.addSecs(-7500));
        // A row only a minute old, so the 7500-second row stays the oldest.
        enqueue(QStringLiteral("b@ornek.com.tr"), QStringLiteral("Yeni"), now.addSecs(-60));
        if (held) {
            heldId = enqueue(QStringLiteral("yok@ornek.com.tr, c@ornek.com.tr"),
                             QStringLiteral("Beyanname 42"), now.addSecs(-600));
            // Held after three attempts that were all permanent refusals.
            attempts(heldId, 3, 3, QStringLiteral("alici-kalici"),
                   QStringLiteral("Alıcı reddedildi: 550 5.1.1 User unknown"), 1);
        }
        if (failing) {
            failingId = enqueue(QStringLiteral("d@ornek.com.tr"), QStringLiteral("Fatura 7"),
                                now.addSecs(-600));
            // Two attempts with temporary failures, none permanent, and not held, so this row
            // counts as failing.
            attempts(failingId, 2, 0, QStringLiteral("alici-gecici"),
                   QStringLiteral("Alıcı reddedildi: 450 4.2.0 Mailbox busy"), 0);
        }
        // The service's latest check went well a minute ago, so only the rows decide here.
        dm->exec(QStringLiteral("INSERT INTO KONTROLDURUMU (PROGRAMKIMLIGI, PROGRAM, BASLANGIC, "
                                "BITIS, SONUC, GONDERILEMEYEN) VALUES ('pc/zr/hizmet', 'hizmet', "
                                "?, ?, 'basarili', 0)"),
                 {now.addSecs(-60), now.addSecs(-55)});
        // A record whose queue row is gone is not shown.
        attempts(99999, 5, 5, QStringLiteral("alici-kalici"), QStringLiteral("eski"), 1);
        // The last hour: two mails to three addresses; an older one does not count.
        for (const auto& [recipients, once] :
             QList<QPair<QString, int>>{{QStringLiteral("x@o.com, y@o.com"), 300},
                                        {QStringLiteral("z@o.com"), 120},
                                        {QStringLiteral("w@o.com"), 7200}})
            dm->exec(QStringLiteral("INSERT INTO GIDENMESAJLOG (KONUTURU, KACGUNKALA, MESAJTIPI, "
                                    "DOSYAID, KONU, KIMEGITTI, GONDERIMZAMANI) VALUES (1, 0, 1, 0, "
                                    "'k', ?, ?)"),
                     {recipients, now.addSecs(-once)});
    }
    // Two rows are always queued, plus one for each optional row. Example: held and failing
    // together give 4.
    const int queued = 2 + (held ? 1 : 0) + (failing ? 1 : 0);

    const cli::Result js = k.run({QStringLiteral("--status"), QStringLiteral("--json")});
    QVERIFY2(js.finished && js.exitCode == exitCode, js.describe());
    QJsonParseError pe;
    const QJsonObject o = QJsonDocument::fromJson(js.out, &pe).object();
    QVERIFY2(pe.error == QJsonParseError::NoError, js.describe());
    QCOMPARE(o.value("queue_length").toInt(), queued);
    // The oldest row was inserted 7500 seconds before now. The 120-second margin covers the time
    // between the inserts and the run.
    QVERIFY2(qAbs(o.value("oldest_age_seconds").toInteger() - 7500) < 120, js.describe());
    QCOMPARE(o.value("held").toInt(), held ? 1 : 0);
    QCOMPARE(o.value("failing").toInt(), failing ? 1 : 0);
    QCOMPARE(o.value("exit_code").toInt(), exitCode);
    const QJsonObject hour = o.value("last_hour").toObject();
    QCOMPARE(hour.value("mails").toInt(), 2);
    QCOMPARE(hour.value("addresses").toInt(), 3);
    QCOMPARE(hour.value("cap").toInt(), 80);
    QVERIFY(!o.value("last_sent").toString().isEmpty());
    const QJsonArray rows = o.value("rows").toArray();
    // Only held and failing rows are listed. The two rows that never failed, and the record whose
    // queue row is gone, are left out.
    QCOMPARE(rows.size(), (held ? 1 : 0) + (failing ? 1 : 0));
    for (const QJsonValue& v : rows) {
        const QJsonObject r = v.toObject();
        // Rows are told apart by state, so the test does not depend on their order.
        if (r.value("state").toString() == QLatin1String("held")) {
            QCOMPARE(r.value("id").toInteger(), heldId);
            QCOMPARE(r.value("recipients").toString(),
                     QStringLiteral("yok@ornek.com.tr, c@ornek.com.tr"));
            QCOMPARE(r.value("subject").toString(), QStringLiteral("Beyanname 42"));
            QCOMPARE(r.value("attempts").toInt(), 3);
            QCOMPARE(r.value("last_error_kind").toString(), QStringLiteral("alici-kalici"));
            QCOMPARE(r.value("last_error").toString(),
                     QStringLiteral("Alıcı reddedildi: 550 5.1.1 User unknown"));
            QVERIFY(!r.value("last_attempt").toString().isEmpty());
        } else {
            QCOMPARE(r.value("state").toString(), QStringLiteral("failing"));
            QCOMPARE(r.value("id").toInteger(), failingId);
            QCOMPARE(r.value("attempts").toInt(), 2);
            QCOMPARE(r.value("last_error_kind").toString(), QStringLiteral("alici-gecici"));
        }
    }

    const cli::Result tx = k.run({QStringLiteral("--status")});
    QVERIFY2(tx.finished && tx.exitCode == exitCode, tx.describe());
    const QString t = tx.outText();
    QVERIFY2(t.contains(QStringLiteral("Kuyruktaki e-posta sayısı : %1\n").arg(queued)),
             qPrintable(t));
    // 7500 seconds is 2 hours 5 minutes. Time passing during the run can push the text to 6
    // minutes.
    QVERIFY2(t.contains(QStringLiteral("(2 saat 5 dakika önce)")) ||
                 t.contains(QStringLiteral("(2 saat 6 dakika önce)")),
             qPrintable(t));
    QVERIFY2(t.contains(QStringLiteral(
                 "Son bir saatte giden      : 2 mesaj, 3 adres (saatlik sınır: 80 adres)")),
             qPrintable(t));
    QVERIFY2(t.contains(QStringLiteral("Başarısız satır           : %1").arg(failing ? 1 : 0)),
             qPrintable(t));
    QVERIFY2(t.contains(QStringLiteral("Bekletilen satır          : %1").arg(held ? 1 : 0)),
             qPrintable(t));
    // The upper-case marker with a dotted İ appears only when a row is held.
    QCOMPARE(t.contains(QStringLiteral("BEKLETİLİYOR")), held);
    QCOMPARE(t.contains(QStringLiteral("Konu     : Beyanname 42")), held);
    QCOMPARE(t.contains(QStringLiteral("Son hata : Alıcı reddedildi: 450 4.2.0 Mailbox busy")),
             failing);
    // The id of the orphan record must not appear anywhere in the text.
    QVERIFY(!t.contains(QStringLiteral("99999")));
}

void TestCliQueueAttempts::retryReleasesHeldRow() {
    FaultPeer peer(QStringLiteral("rcpt-550"));
    QVERIFY(peer.port() != 0);
    Setup k;
    // A limit of 1 makes the first permanent refusal hold the row at once.
    QVERIFY(k.prepare(peer.port(), 1));

    cli::Result r = k.run({QStringLiteral("--once")});
    QVERIFY2(r.finished && r.exitCode == 5, r.describe());
    // One attempt, one permanent refusal, and the held mark set.
    QCOMPARE(k.attempts().mid(0, 3), (QStringList{"1", "1", "1"}));
    // The check that could not send it failed; that goes before the held row.
    cli::Result st = k.run({QStringLiteral("--status")});
    QVERIFY2(st.exitCode == 7, st.describe());

    // The recipient exists now; the held row is still passed over until it is released.
    QVERIFY(peer.setFault(QStringLiteral("none")));
    r = k.run({QStringLiteral("--once")});
    QVERIFY2(r.finished && r.exitCode == 0, r.describe());
    // Still one connection: the second check did not try the held row.
    QCOMPARE(peer.connections(), 1);
    // That check went well; the held row is what is left to see.
    st = k.run({QStringLiteral("--status")});
    QVERIFY2(st.exitCode == 6, st.describe());

    // A non-numeric id ends with code 2, and an id that is not in the queue ends with code 1.
    // Neither touches the stored record, so all five entries are still there.
    const cli::Result bad = k.run({QStringLiteral("--retry"), QStringLiteral("abc")});
    QVERIFY2(bad.exitCode == 2, bad.describe());
    const cli::Result gone = k.run({QStringLiteral("--retry"), QStringLiteral("99999")});
    QVERIFY2(gone.exitCode == 1, gone.describe());
    QCOMPARE(k.attempts().size(), 5);

    // Releasing the row deletes its attempts record, so attempts() comes back empty. The next
    // --once then sends the row.
    const cli::Result rt = k.run({QStringLiteral("--retry"), QString::number(k.queueId)});
    QVERIFY2(rt.finished && rt.exitCode == 0, rt.describe());
    QVERIFY2(rt.outText().contains(QStringLiteral("bir sonraki kontrolde gönderilecek")),
             rt.describe());
    QCOMPARE(k.attempts(), QStringList());

    r = k.run({QStringLiteral("--once")});
    QVERIFY2(r.finished && r.exitCode == 0, r.describe());
    QCOMPARE(peer.accepted(), 1);
    QCOMPARE(k.say(QStringLiteral("EPOSTAQUE")), 0);
    QCOMPARE(k.say(QStringLiteral("EPOSTADENEME")), 0);
    // With nothing queued, held or failing and the last check a success, --status ends with 0.
    const cli::Result son = k.run({QStringLiteral("--status")});
    QVERIFY2(son.exitCode == 0, son.describe());
}

QTEST_GUILESS_MAIN(TestCliQueueAttempts)
#include "test_cli_queue_attempts.moc"
