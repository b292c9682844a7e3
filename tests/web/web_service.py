"""A real ZorirEderer service with its web console, for the browser tests.

The service runs as `zorirederer --headless` on a demo database made by `--demo`, with its web
console on a free loopback port, two web users (a yonetici and an izleyici) made with
`--web-user`, and its mail going to the SMTP peers of tests/peers: the fault peer (its fault
chosen through its OUTDIR/fault file) and the well-behaved peer that takes a login.

Nothing here waits for a fixed time: every wait polls for a condition and gives up after
`timeout` seconds (ZR_WEB_TEST_TIMEOUT, default 60), so a slow machine only makes it slower.
"""

import json
import os
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

PYTHON = "/usr/bin/python3"

MANAGER = ("ayse", "Yonetici-Parola-1923!")
VIEWER = ("zeki", "Izleyici-Parola-2023?")
MAIL_ACCOUNT = "bildirim@ornek-gumruk.com.tr"
MAIL_PASSWORD = "Smtp-Gizli-Parola-81"
TEST_ADDRESS = "test@ornek.com.tr"


def timeout_seconds():
    try:
        return float(os.environ.get("ZR_WEB_TEST_TIMEOUT", "60"))
    except ValueError:
        return 60.0


def wait_for(condition, what, timeout=None, interval=0.1):
    """Polls condition() until it returns something true and returns that; fails naming what."""
    limit = timeout_seconds() if timeout is None else timeout
    deadline = time.monotonic() + limit
    last = None
    while True:
        try:
            result = condition()
            if result:
                return result
        except Exception as e:  # a condition that cannot yet be read is not yet met
            last = e
        if time.monotonic() > deadline:
            raise AssertionError("beklenen olmadı (%s sn): %s%s" % (limit, what, " — son hata: %r" % last if last else ""))
        time.sleep(interval)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Peer:
    """One SMTP peer of tests/peers, started with /usr/bin/python3; its first line is its port."""

    def __init__(self, script, args, folder):
        os.makedirs(folder, exist_ok=True)
        self.folder = folder
        self.log = open(os.path.join(folder, "peer.log"), "wb")
        self.process = subprocess.Popen([PYTHON, "-I", script] + args, stdout=subprocess.PIPE, stderr=self.log)
        line = self.process.stdout.readline()
        try:
            self.port = int(line.strip())
        except ValueError:
            self.stop()
            raise AssertionError("SMTP eşi bağlantı noktasını bildirmedi: %r" % line)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.log.close()


class AuthPeer(Peer):
    """tests/peers/smtp_peer.py taking only MAIL_ACCOUNT with MAIL_PASSWORD."""

    def __init__(self, peers, folder):
        self.inbox = os.path.join(folder, "in")
        super().__init__(os.path.join(peers, "smtp_peer.py"),
                         [self.inbox, "--auth", MAIL_ACCOUNT + ":" + MAIL_PASSWORD], folder)

    def received(self):
        """The metadata of every message taken, oldest first."""
        if not os.path.isdir(self.inbox):
            return []
        out = []
        for name in sorted(os.listdir(self.inbox)):
            if name.endswith(".json") and name != "auth.jsonl":
                with open(os.path.join(self.inbox, name), encoding="utf-8") as f:
                    out.append(json.load(f))
        return out

    def logins(self):
        path = os.path.join(self.inbox, "auth.jsonl")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]


class FaultPeer(Peer):
    """tests/peers/smtp_fault_peer.py; set_fault() changes its fault for the next connection."""

    def __init__(self, peers, folder, fault):
        super().__init__(os.path.join(peers, "smtp_fault_peer.py"), [folder, fault], folder)

    def set_fault(self, fault):
        path = os.path.join(self.folder, "fault")
        with open(path + ".part", "w", encoding="utf-8") as f:
            f.write(fault + "\n")
        os.replace(path + ".part", path)

    def accepted(self):
        path = os.path.join(self.folder, "accepted")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [line.rstrip("\n") for line in f if line.strip()]


class WebService:
    """The demo database, its settings file with [web] listen, the users, the peers and the
    service process. start() makes all of it; stop() ends every process it started."""

    # Queued mails that the fault peer refuses for good at the first check: with
    # max_permanent_failures=1 both are then held.
    QUEUED = [
        ("musteri@ornek-ithalat.com.tr", "Fatura 2026/118 (web deneme)"),
        ("muhasebe@ornek-ithalat.com.tr", "Ekstre Aralık (web deneme)"),
    ]

    def __init__(self, binary, peers):
        self.binary = os.path.abspath(binary)
        self.peers = os.path.abspath(peers)
        self.root = tempfile.mkdtemp(prefix="zr-web-")
        self.dir = os.path.join(self.root, "demo")
        self.ini = os.path.join(self.dir, "zorirederer.ini")
        self.db_path = os.path.join(self.dir, "demo.sqlite")
        self.port = None
        self.process = None
        self.output = None
        self.fault = None
        self.auth = None
        self.queue_ids = []

    @property
    def base(self):
        return "http://127.0.0.1:%d" % self.port

    def environment(self):
        env = dict(os.environ)
        env.update({"LANG": "tr_TR.UTF-8", "LC_ALL": "tr_TR.UTF-8", "QT_QPA_PLATFORM": "offscreen",
                    "HOME": self.root, "XDG_CONFIG_HOME": os.path.join(self.root, "config")})
        return env

    def cli(self, *args, stdin=None):
        """The binary with this settings file; returns the finished process (text)."""
        return subprocess.run([self.binary] + list(args) + ["--config", self.ini], input=stdin,
                              capture_output=True, text=True, env=self.environment(),
                              cwd=self.dir, timeout=timeout_seconds())

    def db(self):
        return sqlite3.connect(self.db_path, timeout=timeout_seconds())

    def query(self, sql, params=()):
        with self.db() as c:
            return c.execute(sql, params).fetchall()

    def start(self):
        made = subprocess.run([self.binary, "--demo", self.dir], capture_output=True, text=True,
                              env=self.environment(), cwd=self.root, timeout=timeout_seconds())
        if made.returncode != 0:
            raise AssertionError("--demo başarısız: %s\n%s" % (made.stdout, made.stderr))
        self.fault = FaultPeer(self.peers, os.path.join(self.root, "fault"), "rcpt-550")
        self.auth = AuthPeer(self.peers, os.path.join(self.root, "auth"))
        self.port = free_port()
        with open(self.ini, "w", encoding="utf-8") as f:
            f.write("[database]\ndriver=sqlite\npath=demo.sqlite\n"
                    "[mail]\ntransport=smtp\nconnect_timeout=2\nreply_timeout=5\n"
                    "max_permanent_failures=1\n"
                    "[paths]\nwork_dir=.\n"
                    "[web]\nlisten=127.0.0.1:%d\n" % self.port)
        os.chmod(self.ini, 0o600)
        # The mail settings point at the fault peer, without a login, until the settings page
        # changes them.
        with self.db() as c:
            c.execute("UPDATE MESAJAYAR SET EPOSTASUNUCUADI='127.0.0.1', EPOSTASUNUCUPORT=?, "
                      "EPOSTAHESAPADI='', EPOSTATESTADRES=?, EPOSTAACIK=1", (self.fault.port, TEST_ADDRESS))
            for to, subject in self.QUEUED:
                cur = c.execute("INSERT INTO EPOSTAQUE (DOSYAID, KIMEGIDECEK, KONUTURU, MESAJTIPI, KONU, MESAJ, "
                                "EKLEMEZAMANI) VALUES (0, ?, 1, 1, ?, 'ileti', datetime('now','localtime','-2 hours'))",
                                (to, subject))
                self.queue_ids.append(cur.lastrowid)
        for (name, password), role in ((MANAGER, "yonetici"), (VIEWER, "izleyici")):
            r = self.cli("--web-user", name, "--role", role, stdin=password + "\n")
            if r.returncode != 0:
                raise AssertionError("--web-user %s başarısız: %s\n%s" % (name, r.stdout, r.stderr))
        self.output = open(os.path.join(self.root, "service.out"), "wb")
        self.process = subprocess.Popen([self.binary, "--headless", "--config", self.ini], stdout=self.output,
                                        stderr=subprocess.STDOUT, env=self.environment(), cwd=self.dir)
        wait_for(self._answers, "web konsolu %s adresinde yanıt vermedi" % self.base)

    def _answers(self):
        if self.process.poll() is not None:
            raise AssertionError("hizmet durdu (çıkış kodu %s): %s" % (self.process.returncode, self.service_output()))
        try:
            urllib.request.urlopen(self.base + "/saglik", timeout=2).close()
            return True
        except urllib.error.HTTPError:
            return True  # 503 is an answer too
        except OSError:
            return False

    def service_output(self):
        try:
            with open(os.path.join(self.root, "service.out"), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=timeout_seconds())
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.output:
            self.output.close()
        for peer in (self.fault, self.auth):
            if peer is not None:
                peer.stop()

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def status_json(self):
        r = self.cli("--status", "--json")
        if r.returncode not in (0, 6, 7):
            raise AssertionError("--status --json başarısız (%d): %s" % (r.returncode, r.stderr))
        return json.loads(r.stdout)

    def forecast_json(self, days):
        r = self.cli("--forecast", str(days), "--json")
        if r.returncode != 0:
            raise AssertionError("--forecast --json başarısız (%d): %s" % (r.returncode, r.stderr))
        return json.loads(r.stdout)


def write_stderr(text):
    sys.stderr.write(text + "\n")
    sys.stderr.flush()
