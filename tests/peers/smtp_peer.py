#!/usr/bin/python3
"""A loopback SMTP server for the mail tests (Debian's python3-aiosmtpd).

Listens on 127.0.0.1 on a free port and prints that port on its first output line. Every
accepted message is stored in OUTDIR as NNNN.eml (the bytes as received, dot-unstuffed) and
NNNN.json (envelope sender, recipients, the EHLO/HELO name, whether the session was under TLS and
which user had logged in). Every AUTH attempt is appended to OUTDIR/auth.jsonl with its mechanism,
user name, outcome and whether it came under TLS, so that a test can tell that no password crossed
a plain connection.

With --parse FILE it starts no server: it reads the message in FILE with Python's own e-mail
parser and prints what a mail reader would see (decoded headers, body, attachments) as JSON. The
stored NNNN.json carries the same reading under "parsed". A reader written apart from the
program's composer is the fairest judge of what the composer wrote.

Run it with /usr/bin/python3: the package lives in Debian's own Python.
"""

import argparse
import asyncio
import base64
import email
import email.policy
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("outdir", nargs="?")
    p.add_argument("--parse", metavar="FILE", nargs="+",
                   help="print the reading of the messages and exit: one JSON object for one file, "
                        "a JSON list for several")
    p.add_argument("--auth", metavar="USER:PASSWORD",
                   help="offer AUTH (LOGIN and PLAIN) and accept only this pair")
    p.add_argument("--port", type=int, default=0, help="listen on this port (default: a free one)")
    p.add_argument("--starttls", nargs=2, metavar=("CERT", "KEY"), help="offer STARTTLS")
    p.add_argument("--implicit-tls", nargs=2, metavar=("CERT", "KEY"),
                   help="speak TLS from the first byte, as on port 465")
    p.add_argument("--refuse-rcpt", action="append", default=[], metavar="ADDR",
                   help="answer 550 to RCPT TO for this address")
    p.add_argument("--drop-data", action="store_true",
                   help="close the connection at the end of DATA without a reply")
    p.add_argument("--no-login", action="store_true",
                   help="offer AUTH with PLAIN only")
    p.add_argument("--smtputf8", action="store_true",
                   help="offer SMTPUTF8; without it a command that is not ASCII gets 500")
    p.add_argument("--no-ehlo", action="store_true",
                   help="refuse EHLO with 502 so that the client must fall back to HELO")
    return p.parse_args()


def under_tls(server, session):
    """After STARTTLS, or on a connection that was TLS from its first byte."""
    if session.ssl is not None:
        return True
    transport = server.transport
    return transport is not None and transport.get_extra_info("sslcontext") is not None


def login_of(session):
    data = session.auth_data if session.authenticated else None
    if isinstance(data, LoginPassword):
        return data.login.decode("utf-8", "replace")
    return None


def read_message(raw):
    """What a mail reader makes of the bytes: decoded headers, body and attachments."""
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    defects = [repr(d) for d in msg.defects]
    headers = []
    for name, value in msg.items():
        headers.append([name, str(value)])
        defects += [repr(d) for d in getattr(value, "defects", ())]
    to = []
    if msg["To"] is not None:
        to = [[a.display_name, a.addr_spec] for a in msg["To"].addresses]
    body = msg.get_body(preferencelist=("plain",))
    attachments = []
    for part in msg.iter_attachments():
        defects += [repr(d) for d in part.defects]
        attachments.append({
            "filename": part.get_filename(),
            "content_type": part.get_content_type(),
            "disposition": part.get_content_disposition(),
            "transfer_encoding": part.get("Content-Transfer-Encoding", ""),
            "data_b64": base64.b64encode(part.get_payload(decode=True) or b"").decode("ascii"),
        })
    reading = {
        "headers": headers,
        "to": to,
        "content_type": msg.get_content_type(),
        "defects": defects,
        "attachments": attachments,
    }
    if body is not None:
        reading["body_content_type"] = body.get_content_type()
        reading["body_charset"] = body.get_content_charset()
        reading["body_transfer_encoding"] = body.get("Content-Transfer-Encoding", "")
        reading["body_b64"] = base64.b64encode(body.get_payload(decode=True) or b"").decode("ascii")
    return reading


class Store:
    def __init__(self, outdir):
        self.outdir = outdir
        self.count = 0

    def _write_atomically(self, name, data):
        path = os.path.join(self.outdir, name)
        tmp = path + ".part"
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, path)

    def message(self, session, envelope, tls):
        self.count += 1
        stem = "%04d" % self.count
        content = envelope.content
        if isinstance(content, str):
            content = content.encode("utf-8")
        self._write_atomically(stem + ".eml", content)
        meta = {
            "mail_from": envelope.mail_from,
            "mail_options": list(envelope.mail_options),
            "rcpt_tos": list(envelope.rcpt_tos),
            "host_name": session.host_name,
            "tls": tls,
            "login": login_of(session),
            "parsed": read_message(content),
        }
        # The metadata file comes last: a message counts as received once it is there.
        self._write_atomically(stem + ".json", json.dumps(meta).encode("utf-8"))

    def auth(self, mechanism, user, ok, tls):
        line = json.dumps({"mechanism": mechanism, "user": user, "ok": ok, "tls": tls})
        with open(os.path.join(self.outdir, "auth.jsonl"), "a", encoding="utf-8") as f:
            f.write(line + "\n")


class Handler:
    def __init__(self, args, store):
        self.args = args
        self.store = store

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in (a.lower() for a in self.args.refuse_rcpt):
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.args.drop_data:
            server.transport.close()
            return None
        self.store.message(session, envelope, under_tls(server, session))
        return "250 Message accepted for delivery"


class PeerSMTP(SMTP):
    no_ehlo = False

    async def smtp_EHLO(self, hostname):
        if self.no_ehlo:
            await self.push("502 5.5.1 EHLO not supported")
            return
        await super().smtp_EHLO(hostname)


def make_authenticator(args, store):
    user, _, password = args.auth.partition(":")

    def authenticator(server, session, envelope, mechanism, auth_data):
        tls = under_tls(server, session)
        if not isinstance(auth_data, LoginPassword):
            store.auth(mechanism, None, False, tls)
            return AuthResult(success=False, handled=False)
        login = auth_data.login.decode("utf-8", "replace")
        ok = login == user and auth_data.password.decode("utf-8", "replace") == password
        store.auth(mechanism, login, ok, tls)
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    return authenticator


async def serve(args):
    os.makedirs(args.outdir, exist_ok=True)
    store = Store(args.outdir)
    handler = Handler(args, store)

    def context(pair):
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(pair[0], pair[1])
        return ctx

    tls_context = context(args.starttls) if args.starttls else None
    wrap_context = context(args.implicit_tls) if args.implicit_tls else None

    kwargs = dict(hostname="peer.test", tls_context=tls_context, require_starttls=False,
                  enable_SMTPUTF8=args.smtputf8)
    if args.auth:
        # Plain connections may log in too: the client decides whether it upgrades first.
        kwargs.update(authenticator=make_authenticator(args, store), auth_require_tls=False)
        if args.no_login:
            kwargs["auth_exclude_mechanism"] = ["LOGIN"]

    def factory():
        smtp = PeerSMTP(handler, **kwargs)
        smtp.no_ehlo = args.no_ehlo
        return smtp

    loop = asyncio.get_running_loop()
    server = await loop.create_server(factory, host="127.0.0.1", port=args.port,
                                      ssl=wrap_context)
    port = server.sockets[0].getsockname()[1]
    sys.stdout.write("%d\n" % port)
    sys.stdout.flush()
    async with server:
        await server.serve_forever()


def main():
    args = parse_args()
    if args.parse:
        readings = []
        for name in args.parse:
            with open(name, "rb") as f:
                readings.append(read_message(f.read()))
        sys.stdout.write(json.dumps(readings[0] if len(readings) == 1 else readings))
        return
    if not args.outdir:
        sys.exit("smtp_peer.py: OUTDIR is needed")
    try:
        asyncio.run(serve(args))
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
