"""The web console in a real browser (Debian's chromium, headless, through chromium-driver and
python3-selenium) against a real service: `zorirederer --headless` on a demo database, its mail
going to the SMTP peers of tests/peers.

    test_web_browser.py --binary build/src/zorirederer --peers tests/peers

The steps build on one another (a held row is retried after a check held it, a password is kept
after it was saved), so they run in their order in one class. What a page shows is compared
with what the program says elsewhere: `--status --json`, `--forecast --json`, the database and
what the SMTP peers received.

ZR_WEB_TEST_TIMEOUT (seconds, default 60) bounds every wait; ZR_WEB_SHOTS=DIR saves a
screenshot of every page at 1366x768 and at a phone's 390 px width into DIR.
"""

import argparse
import datetime
import os
import socket
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from selenium import webdriver  # noqa: E402
from selenium.common.exceptions import NoSuchElementException  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

import web_service  # noqa: E402
from web_service import MANAGER, VIEWER, MAIL_ACCOUNT, MAIL_PASSWORD, TEST_ADDRESS, wait_for  # noqa: E402

ARGS = None

DESK = (1366, 768)
PHONE = (390, 844)
PAGES = ["/", "/konsol", "/kuyruk", "/gonderilenler", "/yaklasan", "/bakiye", "/ayarlar"]


def page_name(path):
    return path.strip("/") or "durum"


def tr_time(text):
    """'2026-12-17 19:10:47' or '2026-12-17T19:10:47' → '17.12.2026 19:10:47'."""
    d = datetime.datetime.strptime(text.replace("T", " ")[:19], "%Y-%m-%d %H:%M:%S")
    return d.strftime("%d.%m.%Y %H:%M:%S")


class Browser:
    """One headless chromium with its own profile (its own cookies)."""

    def __init__(self, base):
        self.base = base
        self.profile = tempfile.mkdtemp(prefix="zr-chromium-")
        options = webdriver.ChromeOptions()
        for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                  "--lang=tr-TR", "--window-size=%d,%d" % DESK, "--user-data-dir=" + self.profile,
                  "--no-first-run", "--disable-extensions", "--disable-background-networking"):
            options.add_argument(a)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.driver.set_script_timeout(web_service.timeout_seconds())
        self.size(DESK)
        self.problems = []

    def quit(self):
        self.driver.quit()
        import shutil
        shutil.rmtree(self.profile, ignore_errors=True)

    def size(self, wh):
        w, h = wh
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": w, "height": h, "deviceScaleFactor": 1, "mobile": w < 600})

    def open(self, path):
        self.driver.get(self.base + path)
        if not path.startswith("/giris"):
            self.wait_ready()

    def wait_ready(self):
        # The shared script has read the session and drawn the bar (or gone to the login page).
        wait_for(lambda: self.driver.execute_script(
            "return location.pathname === '/giris' || !!document.getElementById('logout')"),
            "sayfa hazır olmadı: " + self.driver.current_url)

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def finds(self, css):
        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def text(self, css):
        return self.find(css).text

    def wait_text(self, css, predicate, what):
        def check():
            try:
                t = self.find(css).text
            except NoSuchElementException:
                return None
            return t if predicate(t) else None
        return wait_for(check, what)

    def messages(self):
        # Read in one script: a message the page replaces meanwhile cannot go stale half-way.
        return [tuple(m) for m in self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#messages .notice'))"
            ".map(n => [n.className, n.innerText]);")]

    def wait_message(self, kind, fragment):
        def check():
            for cls, text in self.messages():
                if "notice-" + kind in cls and fragment in text:
                    return text
            return None
        return wait_for(check, "'%s' iletisi (%s) görünmedi; görünenler: %r" % (fragment, kind, self.messages()))

    def api(self, method, path, body=None):
        """A request made by the page's own script, with the browser's session and CSRF token."""
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "ZR.api(arguments[0], arguments[1], arguments[2], {stayOn401: true}).then("
            "  d => done({ok: true, data: d}),"
            "  e => done({ok: false, status: e.status, message: e.message}));",
            method, path, body)

    def state(self):
        r = self.api("GET", "/api/durum")
        assert r["ok"], r
        return r["data"]

    def login(self, user, password):
        self.open("/giris")
        wait_for(lambda: self.find("#user").is_displayed(), "giriş formu")
        self.find("#user").clear()
        self.find("#user").send_keys(user)
        self.find("#password").clear()
        self.find("#password").send_keys(password)
        self.find("#login").click()

    def script_problems(self):
        """Errors of the page's scripts and anything the content policy blocked, since the last
        call (failed requests the test provoked are the server's answers, not problems)."""
        out = []
        for entry in self.driver.get_log("browser"):
            m = entry.get("message", "")
            if "Content Security Policy" in m or "Uncaught" in m or "SyntaxError" in m:
                out.append(m)
        return out

    def shot(self, name):
        folder = os.environ.get("ZR_WEB_SHOTS")
        if not folder:
            return
        os.makedirs(folder, exist_ok=True)
        self.driver.save_screenshot(os.path.join(folder, name + ".png"))

    def no_sideways_scroll(self):
        return self.driver.execute_script(
            "return document.documentElement.scrollWidth <= window.innerWidth + 1")


class WebConsoleInBrowser(unittest.TestCase):
    service = None
    browser = None

    @classmethod
    def setUpClass(cls):
        cls.service = web_service.WebService(ARGS.binary, ARGS.peers)
        try:
            cls.service.start()
            cls.browser = Browser(cls.service.base)
        except Exception:
            cls.service.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.browser:
            cls.browser.quit()
        if cls.service:
            cls.service.stop()
            if os.environ.get("ZR_WEB_KEEP"):
                web_service.write_stderr("kept: " + cls.service.root)
            else:
                cls.service.remove()

    def setUp(self):
        self.b = self.browser
        self.s = self.service

    def tearDown(self):
        problems = self.b.script_problems()
        self.assertEqual(problems, [], "sayfa betiği hata verdi ya da içerik politikası bir şeyi engelledi")

    # ---- helpers -------------------------------------------------------------------------------

    def console_texts(self):
        r = self.b.api("GET", "/api/konsol?sonra=0")
        self.assertTrue(r["ok"], r)
        return [(line["colour"], line["text"]) for line in r["data"]["lines"]]

    def wait_check_done(self, after_end):
        """Until the serving program's last check ended after after_end (its end time text)."""
        def done():
            st = self.b.state()
            last = st.get("last_check") or {}
            return not st["check_running"] and last.get("end") and last.get("end") != after_end and st
        return wait_for(done, "kontrol bitmedi")

    def click_check_now(self):
        self.b.open("/")
        before = (self.b.state().get("last_check") or {}).get("end")
        wait_for(lambda: self.b.find("#check-now").is_enabled(), "'Şimdi kontrol et' etkin değil")
        self.b.find("#check-now").click()
        self.b.wait_message("ok", "")
        return self.wait_check_done(before)

    def held(self, queue_id):
        rows = self.s.query("SELECT BEKLETILIYOR FROM EPOSTADENEME WHERE EPOSTAQUEID=?", (queue_id,))
        return bool(rows and rows[0][0])

    # ---- the steps ----------------------------------------------------------------------------

    def test_01_login(self):
        b = self.b
        # Without a session a page leads to the login page.
        b.driver.get(self.s.base + "/kuyruk")
        wait_for(lambda: "/giris" in b.driver.current_url, "oturumsuz sayfa giriş sayfasına gitmedi")
        # The login page is told where to lead back to.
        self.assertTrue(b.driver.current_url.endswith("/giris?sonra=%2Fkuyruk"), b.driver.current_url)
        b.shot("giris-desk")
        b.size(PHONE)
        b.shot("giris-phone")
        b.size(DESK)

        # A wrong password: the server's Turkish answer on the page, still on the login page.
        b.login(MANAGER[0], "yanlis-parola")
        text = b.wait_message("error", "")
        self.assertNotIn("yanlis-parola", text)
        self.assertIn("/giris", b.driver.current_url)
        self.assertEqual(b.find("#password").get_attribute("value"), "", "yanlış şifre kutuda kaldı")
        b.shot("giris-hata-desk")

        b.login(*MANAGER)
        wait_for(lambda: "/giris" not in b.driver.current_url, "doğru şifreyle giriş olmadı")
        b.wait_ready()
        self.assertEqual(b.text("#who-user"), MANAGER[0])
        self.assertEqual(b.text("#who-role"), "yönetici")
        # The failed login is a red console line with the address, never the password.
        lines = self.console_texts()
        failed = [t for c, t in lines if "127.0.0.1" in t and "giriş" in t]
        self.assertTrue(failed, lines)
        self.assertTrue(all(c == "red" for c, t in lines if t in failed))
        self.assertFalse(any("yanlis-parola" in t for c, t in lines))

    def test_02_status_figures(self):
        b = self.b
        b.open("/")
        status = self.s.status_json()
        hour = status["last_hour"]
        b.wait_text("#hour-addresses", lambda t: "/" in t, "son bir saat gösterilmedi")
        self.assertEqual(b.text("#hour-mails"), str(hour["mails"]))
        self.assertEqual(b.text("#hour-addresses"), "%d / %d" % (hour["addresses"], hour["cap"]))
        self.assertEqual(b.text("#queue-length"), str(status["queue_length"]))
        self.assertEqual(b.text("#queue-failing"), str(status["failing"]))
        self.assertEqual(b.text("#queue-held"), str(status["held"]))
        self.assertEqual(b.text("#last-sent"), tr_time(status["last_sent"]))
        self.assertEqual(status["queue_length"], len(self.s.QUEUED))

        # "--version" says "Uyarlama: 1.0 Derleme: 10"; the page "1.0.10".
        words = self.s.cli("--version").stdout.split()
        self.assertEqual(b.text("#version"), words[words.index("Uyarlama:") + 1] + "." + words[words.index("Derleme:") + 1])
        self.assertEqual(b.text("#program"), "hizmet")
        note = b.text("#switch-note")
        self.assertIn("(hizmet, %s)" % b.state()["host"], note)
        self.assertIn("yalnızca bu sayfayı sunan programın", note)
        self.assertIn(socket.gethostname(), note)
        # Before the first check: 60 minutes of countdown, ticking in the page between polls.
        first = b.text("#remaining")
        self.assertRegex(first, r"^\d\d:\d\d:\d\d$")
        b.wait_text("#remaining", lambda t: t != first, "geri sayım ilerlemedi")
        self.assertEqual(b.find("#switch").get_attribute("aria-checked"), "true")

    def test_03_switch_off_and_on(self):
        b = self.b
        b.open("/")
        switch = b.find("#switch")
        wait_for(lambda: switch.get_attribute("aria-checked") == "true", "anahtar açık görünmedi")
        switch.click()
        b.wait_message("ok", "kapatıldı")
        wait_for(lambda: b.find("#switch").get_attribute("aria-checked") == "false", "anahtar kapanmadı")
        self.assertFalse(b.state()["switched_on"])
        self.assertIn("paused", b.find("#remaining").get_attribute("class"))
        frozen = b.text("#remaining")
        self.assertEqual(b.text("#next-check"), "Anahtar kapalı")
        b.shot("durum-kapali-desk")
        # The countdown stands while the switch is off: two polls later it shows the same.
        b.driver.refresh()
        b.wait_ready()
        b.wait_text("#next-check", lambda t: t == "Anahtar kapalı", "kapalı durum yeniden yüklenmedi")
        self.assertEqual(b.text("#remaining"), frozen)

        b.find("#switch").click()
        b.wait_message("ok", "açıldı")
        wait_for(lambda: b.find("#switch").get_attribute("aria-checked") == "true", "anahtar açılmadı")
        self.assertTrue(b.state()["switched_on"])
        lines = [t for c, t in self.console_texts()]
        self.assertTrue(any(MANAGER[0] + "@127.0.0.1" in t and "kapattı" in t for t in lines), lines)
        self.assertTrue(any(MANAGER[0] + "@127.0.0.1" in t and "açtı" in t for t in lines), lines)

    def test_04_check_now_writes_console_lines_live(self):
        b = self.b
        d = b.driver
        b.open("/")
        status_window = d.current_window_handle
        d.switch_to.new_window("window")
        console_window = d.current_window_handle
        b.size(DESK)
        b.open("/konsol")
        wait_for(lambda: b.finds("#console .line"), "konsol satırları gelmedi")
        before = max(int(n.get_attribute("data-seq")) for n in b.finds("#console .line"))

        d.switch_to.window(status_window)
        self.click_check_now()

        # The console page, left open, got the check's lines without being reloaded.
        d.switch_to.window(console_window)
        held_subject = self.s.QUEUED[0][1]

        def new_lines():
            return [(n.get_attribute("class"), n.text) for n in b.finds("#console .line")
                    if int(n.get_attribute("data-seq")) > before]
        wait_for(lambda: any("İşlemler tamamlandı" in t for c, t in new_lines()), "kontrolün satırları konsola gelmedi")
        lines = new_lines()
        self.assertTrue(any("şimdi kontrol" in t and MANAGER[0] in t for c, t in lines), lines)
        red = [t for c, t in lines if "line-red" in c]
        self.assertTrue(any(held_subject in t for t in red), lines)
        # Following the newest line: the view is scrolled to its end.
        self.assertTrue(d.execute_script(
            "const c = document.getElementById('console');"
            "return c.scrollHeight - c.scrollTop - c.clientHeight < 30;"))
        b.shot("konsol-canli-desk")
        d.close()
        d.switch_to.window(status_window)

        for qid in self.s.queue_ids:
            self.assertTrue(self.held(qid), "satır %d bekletilmedi" % qid)

    def test_05_queue_page_retry_one_and_all(self):
        b = self.b
        b.open("/kuyruk")
        first, second = self.s.queue_ids
        wait_for(lambda: len(b.finds("#queue-rows tr[data-id]")) == 2, "kuyruk satırları gösterilmedi")
        status = self.s.status_json()
        self.assertEqual(sorted(r["id"] for r in status["rows"] if r["state"] == "held"), sorted(self.s.queue_ids))
        for qid, (to, subject) in zip(self.s.queue_ids, self.s.QUEUED):
            row = b.find('#queue-rows tr[data-id="%d"]' % qid)
            self.assertIn("Bekletiliyor", row.text)
            self.assertIn(to, row.text)
            self.assertIn(subject, row.text)
            self.assertIn("550", row.text)
        self.assertEqual(b.text("#queue-held"), "2")
        b.shot("kuyruk-bekletilen-desk")
        b.size(PHONE)
        b.shot("kuyruk-bekletilen-phone")
        b.size(DESK)

        # One row.
        b.find('#queue-rows tr[data-id="%d"] button.retry' % first).click()
        b.wait_message("ok", "")
        wait_for(lambda: "Bekliyor" in b.find('#queue-rows tr[data-id="%d"]' % first).text, "satır serbest kalmadı")
        self.assertFalse(self.held(first))
        self.assertTrue(self.held(second))

        # All of them, after a confirmation; declined, nothing changes.
        b.find("#retry-all").click()
        alert = wait_for(lambda: b.driver.switch_to.alert, "onay sorulmadı")
        self.assertIn("yeniden denensin mi", alert.text)
        alert.dismiss()
        self.assertTrue(self.held(second))
        b.find("#retry-all").click()
        wait_for(lambda: b.driver.switch_to.alert, "onay sorulmadı").accept()
        b.wait_message("ok", "")
        wait_for(lambda: not self.held(second), "tümünü yeniden dene satırı serbest bırakmadı")
        lines = [t for c, t in self.console_texts()]
        self.assertTrue(any("%d numaralı kuyruk satırını" % first in t and MANAGER[0] in t for t in lines), lines)

        # The server takes them now: the next check sends both and the queue is empty.
        self.s.fault.set_fault("none")
        self.click_check_now()
        wait_for(lambda: self.s.query("SELECT COUNT(*) FROM EPOSTAQUE")[0][0] == 0, "kuyruk boşalmadı")
        self.assertEqual(len(self.s.fault.accepted()), 2)
        b.open("/kuyruk")
        b.wait_text("#queue-rows", lambda t: "Kuyrukta bekleyen mail yok" in t, "boş kuyruk gösterilmedi")

    def test_06_sent_log_filters_and_pages(self):
        b = self.b
        s = self.s
        # 120 older rows, so that the pages have something to turn.
        with s.db() as c:
            for i in range(120):
                c.execute("INSERT INTO GIDENMESAJLOG (KONUTURU, KACGUNKALA, MESAJTIPI, DOSYAID, KONU, MESAJ, KIMEGITTI, "
                          "GONDERIMZAMANI, MESAJID) VALUES (1, NULL, 1, 0, ?, 'ileti', ?, "
                          "datetime('now','localtime','-3 days', ?), ?)",
                          ("Sayfa deneme %03d" % i, "sayfa%03d@ornek.com.tr" % i, "+%d minutes" % i,
                           "<sayfa.%d@ornek.com.tr>" % i))
        newest = s.query("SELECT GONDERIMZAMANI, KONU FROM GIDENMESAJLOG ORDER BY GONDERIMZAMANI DESC, "
                         "GIDENMESAJLOGID DESC LIMIT 1")[0]
        b.open("/gonderilenler")
        wait_for(lambda: len(b.finds("#sent-rows tr")) == 50, "ilk sayfa 50 satır göstermedi")
        first = b.finds("#sent-rows tr")[0]
        self.assertIn(tr_time(newest[0]), first.text)
        self.assertIn(newest[1], first.text)
        b.shot("gonderilenler-ilk-desk")
        b.size(PHONE)
        b.shot("gonderilenler-ilk-phone")
        b.size(DESK)

        def rows():
            return [r.text for r in b.finds("#sent-rows tr")]

        def apply(**fields):
            for name in ("from", "to", "recipient", "subject", "dosyaid"):
                box = b.find("#" + name)
                box.clear()
                box.send_keys(fields.get(name, ""))
            b.find("#apply").click()

        # The subject filter and the pages: 50, 50, 20, newest first.
        apply(subject="Sayfa deneme")
        wait_for(lambda: rows() and "Sayfa deneme 119" in rows()[0], "konu süzgeci uygulanmadı")
        self.assertEqual(len(rows()), 50)
        self.assertFalse(b.find("#previous").is_enabled())
        b.find("#next").click()
        wait_for(lambda: rows() and "Sayfa deneme 069" in rows()[0], "ikinci sayfa gelmedi")
        self.assertEqual(len(rows()), 50)
        self.assertIn("page=2", b.driver.current_url)
        b.find("#next").click()
        wait_for(lambda: rows() and "Sayfa deneme 019" in rows()[0], "üçüncü sayfa gelmedi")
        self.assertEqual(len(rows()), 20)
        self.assertIn("Sayfa deneme 000", rows()[-1])
        self.assertFalse(b.find("#next").is_enabled())
        b.find("#previous").click()
        wait_for(lambda: rows() and "Sayfa deneme 069" in rows()[0], "önceki sayfa gelmedi")

        # The queue mails that went at the last step; a LIKE wildcard is a plain character.
        apply(subject="(web deneme)")
        wait_for(lambda: len(rows()) == 2, "kuyruk mailleri süzülmedi: %r" % rows())
        self.assertTrue(all("Kuyruk" in r for r in rows()))
        apply(subject="Sayfa deneme 1_9")
        wait_for(lambda: rows() and "Süzgece uyan gönderim yok" in rows()[0], "'_' joker gibi davrandı: %r" % rows())

        # Recipient, DOSYAID and the date range.
        apply(recipient="sayfa007@")
        wait_for(lambda: len(rows()) == 1 and "Sayfa deneme 007" in rows()[0], "alıcı süzgeci: %r" % rows())
        file_id, file_count = s.query("SELECT DOSYAID, COUNT(*) FROM GIDENMESAJLOG WHERE DOSYAID > 0 "
                                      "GROUP BY DOSYAID ORDER BY COUNT(*) DESC, DOSYAID LIMIT 1")[0]
        apply(dosyaid=str(file_id))
        wait_for(lambda: len(rows()) == file_count and
                 all(r.find_element(By.CSS_SELECTOR, "td:nth-child(3)").text == str(file_id)
                     for r in b.finds("#sent-rows tr")),
                 "DOSYAID süzgeci: %r" % rows())
        tomorrow = (datetime.date.today() + datetime.timedelta(days=1)).strftime("%d.%m.%Y")
        apply(**{"from": tomorrow})
        wait_for(lambda: rows() and "Süzgece uyan gönderim yok" in rows()[0], "tarih süzgeci: %r" % rows())
        three_days = (datetime.date.today() - datetime.timedelta(days=3)).strftime("%d.%m.%Y")
        apply(**{"from": three_days, "to": three_days, "subject": "Sayfa deneme"})
        wait_for(lambda: rows() and "Sayfa deneme" in rows()[0], "tarih aralığı: %r" % rows())
        # A date that is no day is refused on the page, in Turkish.
        apply(**{"from": "31.02.2026"})
        b.wait_message("error", "gg.aa.yyyy")

    def test_07_forecast_matches_the_command(self):
        b = self.b
        for days in (7, 30):
            expected = self.s.forecast_json(days)
            b.open("/yaklasan" + ("" if days == 7 else "?days=%d" % days))
            self.assertEqual(b.find("#days").get_attribute("value"), str(days))
            want = [str(n["DOSYAID"]) for n in expected["notices"]]
            wait_for(lambda: [r.get_attribute("data-dosyaid") for r in b.finds("#forecast-rows tr[data-dosyaid]")] == want,
                     "%d gün: sayfadaki DOSYAID'ler komutunkilerle aynı değil (%r)" % (days, want))
            days_shown = [r.get_attribute("data-date") for r in b.finds("#forecast-rows tr.day-row")]
            self.assertEqual(days_shown, sorted(set(n["date"] for n in expected["notices"])))
            for n, row in zip(expected["notices"], b.finds("#forecast-rows tr[data-dosyaid]")):
                self.assertIn(n["registration_number"], row.text)
                self.assertIn(str(n["KACGUNKALA"]), row.text)
                for address in n["recipients"]:
                    self.assertIn(address, row.text)
            if days == 7:
                self.assertTrue(want, "demo verisi önümüzdeki 7 günde uyarı vermeli")
                b.shot("yaklasan-7-desk")
                b.size(PHONE)
                b.shot("yaklasan-7-phone")
                b.size(DESK)

    def test_08_balance_list_opens_in_its_own_tab(self):
        b = self.b
        d = b.driver
        notice = self.s.forecast_json(30)["notices"][0]
        b.open("/bakiye")
        main_window = d.current_window_handle
        b.find("#dosyaid").send_keys(str(notice["DOSYAID"]))
        b.find("#open").click()
        wait_for(lambda: len(d.window_handles) == 2, "bakiye listesi yeni sekmede açılmadı")
        b.wait_message("ok", str(notice["DOSYAID"]))
        b.shot("bakiye-acildi-desk")
        d.switch_to.window([h for h in d.window_handles if h != main_window][0])
        wait_for(lambda: "BAKİYE LİSTESİ" in d.find_element(By.TAG_NAME, "body").text, "belge gösterilmedi")
        self.assertEqual(d.execute_script("return document.characterSet").lower(), "windows-1254")
        self.assertIn(notice["registration_number"], d.find_element(By.TAG_NAME, "body").text)
        b.shot("bakiye-belge-desk")
        d.close()
        d.switch_to.window(main_window)
        # The bytes a browser gets are those of the attachment (--balance-report writes them).
        out = os.path.join(self.s.root, "bakiye.html")
        report = self.s.cli("--balance-report", str(notice["DOSYAID"]), "--output", out)
        self.assertEqual(report.returncode, 0, report.stderr)
        fetched = d.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch('/bakiye-listesi/' + arguments[0]).then(r => r.arrayBuffer())"
            "  .then(a => done(Array.from(new Uint8Array(a))), e => done(String(e)));",
            notice["DOSYAID"])
        with open(out, "rb") as f:
            self.assertEqual(bytes(fetched), f.read(), "tarayıcının aldığı belge --balance-report'unkiyle aynı değil")

        # A declaration that is not there: said on the page, no empty tab.
        box = b.find("#dosyaid")
        box.clear()
        box.send_keys("987654321")
        b.find("#open").click()
        b.wait_message("error", "987654321")
        self.assertEqual(len(d.window_handles), 1)
        b.size(PHONE)
        b.shot("bakiye-yok-phone")
        b.size(DESK)

    def test_09_settings_keep_the_password_and_send_the_test_mail(self):
        b = self.b
        s = self.s
        b.open("/ayarlar")
        wait_for(lambda: b.find("#server").get_attribute("value") == "127.0.0.1", "ayarlar okunmadı")
        self.assertEqual(b.find("#port").get_attribute("value"), str(s.fault.port))
        self.assertEqual(b.find("#test-address").get_attribute("value"), TEST_ADDRESS)
        self.assertEqual(b.find("#password").get_attribute("value"), "")

        def fill(name, value):
            box = b.find("#" + name)
            box.clear()
            box.send_keys(value)

        def save():
            b.find("#save").click()
            return b.wait_message("ok", "kaydedildi")

        def send_test_mail(count):
            b.find("#test-mail").click()
            b.wait_text("#test-result", lambda t: "gönderil" in t and "gönderiliyor" not in t,
                        "test mesajının sonucu gösterilmedi")
            self.assertIn("good", b.find("#test-result").get_attribute("class"), b.text("#test-result"))
            wait_for(lambda: len(s.auth.received()) == count, "test mesajı SMTP eşine ulaşmadı")
            mail = s.auth.received()[-1]
            self.assertEqual(mail["rcpt_tos"], [TEST_ADDRESS])
            self.assertEqual(mail["login"], MAIL_ACCOUNT)

        # A new server, account and password.
        fill("port", str(s.auth.port))
        fill("account", MAIL_ACCOUNT)
        fill("password", MAIL_PASSWORD)
        save()
        stored = s.query("SELECT EPOSTASUNUCUPORT, EPOSTAHESAPADI, EPOSTASIFRE FROM MESAJAYAR")[0]
        self.assertEqual((stored[0], stored[1]), (s.auth.port, MAIL_ACCOUNT))
        self.assertTrue(stored[2] and MAIL_PASSWORD not in stored[2], "şifre açık yazıldı ya da yazılmadı")
        self.assertEqual(b.find("#password").get_attribute("value"), "")
        self.assertIn("korunur", b.find("#password").get_attribute("placeholder"))
        send_test_mail(1)

        # Saved again with the password field empty: the stored password is kept, and the test
        # mail still logs in with it.
        b.open("/ayarlar")
        wait_for(lambda: b.find("#port").get_attribute("value") == str(s.auth.port), "ayarlar yeniden okunmadı")
        self.assertNotIn(MAIL_PASSWORD, b.driver.page_source)
        fill("hourly-cap", "75")
        save()
        # (The protected form changes at every save; the login of the test mail below is what
        # shows that the password in it is still the one typed at the first save.)
        cap, kept = s.query("SELECT SAATLIKMAILADEDI, EPOSTASIFRE FROM MESAJAYAR")[0]
        self.assertEqual(cap, 75)
        self.assertTrue(kept and MAIL_PASSWORD not in kept, "boş şifre kutusu kayıtlı şifreyi sildi")
        send_test_mail(2)
        self.assertTrue(all(x["ok"] for x in s.auth.logins()), s.auth.logins())
        b.shot("ayarlar-kaydedildi-desk")
        b.size(PHONE)
        b.shot("ayarlar-kaydedildi-phone")
        b.size(DESK)
        lines = [t for c, t in self.console_texts()]
        self.assertTrue(any(MANAGER[0] in t and "ayarları kaydetti" in t for t in lines), lines)
        self.assertFalse(any(MAIL_PASSWORD in t for t in lines))

    def test_10_wrong_csrf_token_is_refused_and_said(self):
        b = self.b
        b.open("/")
        wait_for(lambda: b.find("#switch").get_attribute("aria-checked") == "true", "anahtar açık görünmedi")
        b.driver.execute_script("ZR.session.csrf = 'yanlis-belirtec';")
        b.find("#switch").click()
        text = b.wait_message("error", "")
        self.assertNotIn("HTTP", text, "sunucunun Türkçe açıklaması yerine durum kodu gösterildi")
        b.shot("durum-csrf-desk")
        self.assertTrue(b.state()["switched_on"])
        b.driver.refresh()
        b.wait_ready()

    def test_11_layout_at_both_sizes(self):
        # Each page once its data is there: nothing runs off the side of the page (a wide table
        # scrolls in its own frame), no script error, nothing the content policy blocked.
        b = self.b
        ready = {
            "/": lambda: "/" in b.text("#hour-addresses"),
            "/konsol": lambda: b.finds("#console .line"),
            "/kuyruk": lambda: b.finds("#queue-rows tr"),
            "/gonderilenler": lambda: b.finds("#sent-rows tr"),
            "/yaklasan": lambda: b.finds("#forecast-rows tr"),
            "/bakiye": lambda: True,
            "/ayarlar": lambda: b.find("#server").get_attribute("value"),
        }
        for size, tag in ((DESK, "desk"), (PHONE, "phone")):
            b.size(size)
            for path in PAGES:
                b.open(path)
                wait_for(ready[path], "%s verisi gelmedi" % path)
                self.assertTrue(b.no_sideways_scroll(), "%s %s: sayfa yana taşıyor" % (path, tag))
                self.assertEqual(b.script_problems(), [], path)
                b.shot("%s-%s" % (page_name(path), tag))
        b.size(DESK)

    def test_12_viewer_sees_but_cannot_change(self):
        viewer = Browser(self.s.base)
        try:
            viewer.login(*VIEWER)
            wait_for(lambda: "/giris" not in viewer.driver.current_url, "izleyici giriş yapamadı")
            viewer.wait_ready()
            self.assertEqual(viewer.text("#who-role"), "izleyici")
            viewer.wait_message("warn", "izleyici")
            for css in ("#switch", "#check-now"):
                button = viewer.find(css)
                self.assertFalse(button.is_enabled(), css)
                self.assertIn("yönetici", button.get_attribute("title"))
            viewer.shot("izleyici-durum-desk")
            answer = viewer.api("POST", "/api/anahtar", {"on": False})
            self.assertFalse(answer["ok"])
            self.assertEqual(answer["status"], 403)
            self.assertTrue(self.b.state()["switched_on"])

            viewer.open("/ayarlar")
            wait_for(lambda: viewer.find("#server").get_attribute("value"), "ayarlar okunmadı")
            for css in ("#server", "#password", "#save", "#test-mail", "#mail-enabled"):
                self.assertFalse(viewer.find(css).is_enabled(), css)
            viewer.shot("izleyici-ayarlar-desk")
            viewer.size(PHONE)
            viewer.shot("izleyici-ayarlar-phone")
            viewer.size(DESK)
            viewer.open("/kuyruk")
            self.assertFalse(viewer.find("#retry-all").is_enabled())
            self.assertEqual(viewer.script_problems(), [])
        finally:
            viewer.quit()

    def test_13_logout(self):
        b = self.b
        b.open("/")
        b.find("#logout").click()
        wait_for(lambda: b.driver.current_url.endswith("/giris"), "çıkış giriş sayfasına götürmedi")
        b.driver.get(self.s.base + "/ayarlar")
        wait_for(lambda: "/giris" in b.driver.current_url, "çıkıştan sonra sayfa açıldı")


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--binary", required=True)
    p.add_argument("--peers", required=True)
    ARGS, rest = p.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
