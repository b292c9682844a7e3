#!/usr/bin/python3
"""A loopback OAuth2 provider for the login tests.

    oauth_peer.py OUTDIR

Listens on 127.0.0.1 on a free port and prints that port on its first output line. Endpoints:

    POST /token      grant_type client_credentials, refresh_token, authorization_code (PKCE,
                     S256) and urn:ietf:params:oauth:grant-type:device_code
    POST /device     the device authorization request (RFC 8628)
    GET  /authorize  answers at once with a redirect to redirect_uri with a code and the state,
                     as a provider does once its user has signed in

OUTDIR/config.json (read at every request; every key optional):

    client_id, client_secret  the registered client ("zr-istemci", "zr-sir-0123456789")
    expires_in                life of an access token in seconds (3600)
    rotate                    a refresh issues a new refresh token and spends the old (true)
    refresh_tokens            refresh tokens that are good from the start ([])
    refresh_delay             seconds a refresh answer waits after it is decided (0)
    device_slow_down          polls answered slow_down first (0)
    device_pending            polls answered authorization_pending next (1)
    device_expire             every poll is answered expired_token (false)
    device_interval           the interval the device request asks for (0)
    down                      every request is answered 503 (false)

Control files, taken up within 50 ms: OUTDIR/expire makes every access token expired,
OUTDIR/revoke revokes every access and refresh token; each file is removed once done.

What it issued goes to OUTDIR: "tokens.json" maps every access token that is neither expired
nor revoked to its end (seconds since the epoch), for the SMTP peer; "requests" gets one line
per token request, "GRANT RESULT"; "refresh" holds the refresh tokens now good, one a line.
Error answers quote what they were sent, as some providers do, so that the tests see the
program keep secrets out of its texts.
"""

import base64
import hashlib
import json
import os
import secrets
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

OUTDIR = sys.argv[1]
lock = threading.Lock()
access = {}  # token -> end
refresh = set()
seeded = set()
device = {}  # device_code -> polls so far
codes = {}  # authorization code -> (challenge, redirect_uri)


def config():
    try:
        with open(os.path.join(OUTDIR, "config.json"), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def append(name, line):
    with open(os.path.join(OUTDIR, name), "a", encoding="utf-8") as f:
        f.write(line + "\n")


def publish():
    """Writes the token files; called with the lock held."""
    now = time.time()
    good = {t: end for t, end in access.items() if end > now}
    tmp = os.path.join(OUTDIR, "tokens.json.tmp")
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(good, f)
    os.replace(tmp, os.path.join(OUTDIR, "tokens.json"))
    tmp = os.path.join(OUTDIR, "refresh.tmp")
    with open(tmp, "w", encoding="utf-8") as f:
        f.write("".join(t + "\n" for t in sorted(refresh)))
    os.replace(tmp, os.path.join(OUTDIR, "refresh"))


def seed(cfg):
    for t in cfg.get("refresh_tokens", []):
        if t not in seeded:
            seeded.add(t)
            refresh.add(t)


def controls():
    while True:
        time.sleep(0.05)
        for name in ("expire", "revoke"):
            path = os.path.join(OUTDIR, name)
            if os.path.exists(path):
                with lock:
                    for t in access:
                        access[t] = 0
                    if name == "revoke":
                        refresh.clear()
                    publish()
                os.remove(path)


def issue(cfg, with_refresh):
    """New tokens; called with the lock held."""
    token = "at-" + secrets.token_urlsafe(24)
    access[token] = time.time() + cfg.get("expires_in", 3600)
    reply = {"access_token": token, "token_type": "Bearer",
             "expires_in": cfg.get("expires_in", 3600)}
    if with_refresh:
        rt = "rt-" + secrets.token_urlsafe(24)
        refresh.add(rt)
        reply["refresh_token"] = rt
    publish()
    return reply


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, status, body, headers=None):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(data)

    def form(self):
        length = int(self.headers.get("Content-Length", "0"))
        return {k: v[0] for k, v in urllib.parse.parse_qs(
            self.rfile.read(length).decode("utf-8"), keep_blank_values=True).items()}

    def do_GET(self):
        cfg = config()
        url = urllib.parse.urlparse(self.path)
        if url.path != "/authorize":
            self.send(404, {"error": "not_found"})
            return
        q = {k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()}
        if q.get("client_id") != cfg.get("client_id", "zr-istemci") or \
                q.get("code_challenge_method") != "S256":
            self.send(400, {"error": "invalid_request"})
            return
        code = "code-" + secrets.token_urlsafe(16)
        with lock:
            codes[code] = (q.get("code_challenge", ""), q.get("redirect_uri", ""))
        target = q["redirect_uri"] + "?" + urllib.parse.urlencode(
            {"code": code, "state": q.get("state", "")})
        self.send_response(302)
        self.send_header("Location", target)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_POST(self):
        cfg = config()
        if cfg.get("down"):
            self.send(503, {"error": "temporarily_unavailable"})
            return
        f = self.form()
        client_id = cfg.get("client_id", "zr-istemci")
        client_secret = cfg.get("client_secret", "zr-sir-0123456789")
        with lock:
            seed(cfg)
        if self.path == "/device":
            if f.get("client_id") != client_id:
                self.send(400, {"error": "invalid_client"})
                return
            code = "dc-" + secrets.token_urlsafe(16)
            with lock:
                device[code] = 0
            self.send(200, {"device_code": code, "user_code": "ZRKD-4821",
                            "verification_uri": "http://127.0.0.1:%d/cihaz" %
                            self.server.server_address[1],
                            "expires_in": 600, "interval": cfg.get("device_interval", 0)})
            return
        if self.path != "/token":
            self.send(404, {"error": "not_found"})
            return
        grant = f.get("grant_type", "")
        result, status, body, delay = self.token(cfg, f, grant, client_id, client_secret)
        append("requests", "%s %s" % (grant.rsplit(":", 1)[-1], result))
        if delay:
            time.sleep(delay)
        self.send(status, body)

    def token(self, cfg, f, grant, client_id, client_secret):
        if f.get("client_id") != client_id or \
                ("client_secret" in f and f["client_secret"] != client_secret):
            return ("invalid_client", 401,
                    {"error": "invalid_client",
                     "error_description": "AADSTS7000215: Invalid client secret provided: "
                                          "client_secret=%s" % f.get("client_secret", "")}, 0)
        with lock:
            if grant == "client_credentials":
                if f.get("client_secret") != client_secret:
                    return ("invalid_client", 401, {"error": "invalid_client"}, 0)
                return ("ok", 200, issue(cfg, False), 0)
            if grant == "refresh_token":
                rt = f.get("refresh_token", "")
                if rt not in refresh:
                    return ("invalid_grant", 400,
                            {"error": "invalid_grant",
                             "error_description": "AADSTS70000: refresh token %s was revoked or "
                                                  "already used" % rt}, 0)
                rotate = cfg.get("rotate", True)
                if rotate:
                    refresh.discard(rt)
                return ("ok", 200, issue(cfg, rotate), cfg.get("refresh_delay", 0))
            if grant == "authorization_code":
                code = f.get("code", "")
                if code not in codes:
                    return ("invalid_grant", 400, {"error": "invalid_grant"}, 0)
                challenge, redirect = codes.pop(code)
                verifier = f.get("code_verifier", "").encode()
                made = base64.urlsafe_b64encode(hashlib.sha256(verifier).digest()).rstrip(b"=")
                if made.decode() != challenge or f.get("redirect_uri") != redirect:
                    return ("invalid_grant", 400,
                            {"error": "invalid_grant", "error_description": "PKCE mismatch"}, 0)
                return ("ok", 200, issue(cfg, True), 0)
            if grant == "urn:ietf:params:oauth:grant-type:device_code":
                code = f.get("device_code", "")
                if code not in device:
                    return ("invalid_grant", 400, {"error": "invalid_grant"}, 0)
                if cfg.get("device_expire"):
                    return ("expired_token", 400, {"error": "expired_token"}, 0)
                device[code] += 1
                polls = device[code]
                slow = cfg.get("device_slow_down", 0)
                if polls <= slow:
                    return ("slow_down", 400, {"error": "slow_down"}, 0)
                if polls <= slow + cfg.get("device_pending", 1):
                    return ("authorization_pending", 400, {"error": "authorization_pending"}, 0)
                del device[code]
                return ("ok", 200, issue(cfg, True), 0)
        return ("unsupported_grant_type", 400, {"error": "unsupported_grant_type"}, 0)


def main():
    os.makedirs(OUTDIR, exist_ok=True)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    with lock:
        seed(config())
        publish()
    threading.Thread(target=controls, daemon=True).start()
    sys.stdout.write("%d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
