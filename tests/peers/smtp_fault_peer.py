#!/usr/bin/python3
"""A loopback SMTP server that misbehaves in one chosen way, for the delivery tests.

    smtp_fault_peer.py OUTDIR FAULT

Listens on 127.0.0.1 on a free port and prints that port on its first output line. Faults:

    none           a well-behaved server
    greet-silent   accepts the connection and never says a word
    greet-421      greets with 421 and closes
    auth-535       offers AUTH LOGIN and refuses every login with 535
    auth-535-echo  offers AUTH LOGIN and PLAIN and refuses every login with a 535 that quotes
                   what it was sent: the base64 lines, the decoded user and password, and the
                   same login in AUTH PLAIN's base64 form
    rcpt-450       answers RCPT TO with 450
    rcpt-550       answers RCPT TO with 550
    data-452       answers the end of the message data with 452
    data-554       answers the end of the message data with 554
    data-drop      closes the connection in the middle of the message data
    data-silent    never answers the end of the message data
    close-after-2  closes a connection, without a word, once it has taken two messages
    421-after-2    answers a third MAIL FROM on one connection with 421 and closes
    xoauth2        offers AUTH XOAUTH2 only and takes a login only with a current token
    oauthbearer    offers AUTH OAUTHBEARER only, likewise
    starttls       offers STARTTLS (and answers it with 454, having no certificate)

A token is current when OUTDIR/bearer names (first line) the token file of the OAuth2 peer, which
lists its tokens that are neither expired nor revoked, and the login's user is the second line
of OUTDIR/bearer. "auth" gets one line per such login, "N ok" or "N refused", never the token.

A file OUTDIR/fault, when present, names the fault for every connection made after it was
written, so that one server can fail in one way at one check and in another at the next.

What it saw goes to OUTDIR: "connections" gets one line per accepted connection, "commands"
one line "N VERB" per command of connection N, and "accepted" one line per message it took.
Written by hand on asyncio streams, so that a fault can strike at any point of the exchange.
"""

import asyncio
import base64
import json
import os
import sys
import time

OUTDIR = sys.argv[1]
FAULT = sys.argv[2]
state = {"connections": 0}


def append(name, line):
    with open(os.path.join(OUTDIR, name), "a", encoding="utf-8") as f:
        f.write(line + "\n")


def current_fault():
    try:
        with open(os.path.join(OUTDIR, "fault"), encoding="utf-8") as f:
            return f.read().strip()
    except FileNotFoundError:
        return sys.argv[2]


def current_token(user, token):
    try:
        with open(os.path.join(OUTDIR, "bearer"), encoding="utf-8") as f:
            token_file, expected_user = f.read().split("\n")[:2]
        with open(token_file, encoding="utf-8") as f:
            tokens = json.load(f)
    except (OSError, ValueError):
        return False
    return user == expected_user.strip() and tokens.get(token, 0) > time.time()


def bearer_login(decoded):
    """User and token of a SASL XOAUTH2 ("user=U^Aauth=Bearer T^A^A") or OAUTHBEARER
    ("n,a=U,^Ahost=...^Aauth=Bearer T^A^A") initial response."""
    user, token = "", ""
    parts = decoded.split("\x01")
    head = parts[0]
    if head.startswith("user="):
        user = head[5:]
    elif head.startswith("n,"):
        for field in head.split(","):
            if field.startswith("a="):
                user = field[2:]
    for part in parts[1:]:
        if part.startswith("auth=Bearer "):
            token = part[len("auth=Bearer "):]
    return user, token


async def session(reader, writer):
    FAULT = current_fault()
    state["connections"] += 1
    n = state["connections"]
    append("connections", str(n))
    taken = 0  # messages this connection has accepted

    async def say(line):
        writer.write(line.encode("ascii") + b"\r\n")
        await writer.drain()

    async def drain_until_closed():
        # A silent server still reads, so that the test can see what the client sent after.
        while True:
            line = await reader.readline()
            if not line:
                return
            verb = line.decode("latin-1").strip().split(" ")[0].upper()
            if verb:
                append("commands", "%d %s" % (n, verb))

    try:
        if FAULT == "greet-silent":
            await drain_until_closed()
            return
        if FAULT == "greet-421":
            await say("421 4.3.2 peer.test Service not available")
            return
        await say("220 peer.test ESMTP")
        while True:
            line = await reader.readline()
            if not line:
                return
            text = line.decode("latin-1").rstrip("\r\n")
            verb = text.split(" ")[0].upper()
            append("commands", "%d %s" % (n, verb))
            if verb == "EHLO":
                if FAULT == "auth-535":
                    await say("250-peer.test")
                    await say("250 AUTH LOGIN")
                elif FAULT == "auth-535-echo":
                    await say("250-peer.test")
                    await say("250 AUTH LOGIN PLAIN")
                elif FAULT == "xoauth2":
                    await say("250-peer.test")
                    await say("250 AUTH XOAUTH2")
                elif FAULT == "oauthbearer":
                    await say("250-peer.test")
                    await say("250 AUTH OAUTHBEARER")
                elif FAULT == "starttls":
                    await say("250-peer.test")
                    await say("250 STARTTLS")
                else:
                    await say("250 peer.test")
            elif verb == "HELO":
                await say("250 peer.test")
            elif verb == "STARTTLS":
                await say("454 4.7.0 TLS not available")
            elif verb == "AUTH" and text.split(" ")[1:2] and text.split(" ")[1].upper() in (
                    "XOAUTH2", "OAUTHBEARER"):
                words = text.split(" ")
                if len(words) > 2:
                    response = words[2]
                else:
                    await say("334 ")
                    response = (await reader.readline()).decode("latin-1").strip()
                try:
                    decoded = base64.b64decode(response).decode("utf-8", "replace")
                except ValueError:
                    decoded = ""
                user, token = bearer_login(decoded)
                if current_token(user, token):
                    append("auth", "%d ok" % n)
                    await say("235 2.7.0 Accepted")
                else:
                    append("auth", "%d refused" % n)
                    # As Gmail does: a JSON challenge first, then the refusal, quoting the user
                    # and what it was sent.
                    status = base64.b64encode(b'{"status":"401","schemes":"bearer"}').decode()
                    await say("334 " + status)
                    await reader.readline()
                    await say("535 5.7.8 Username and Password not accepted for %s: %s"
                              % (user, response))
            elif verb == "AUTH":
                await say("334 VXNlcm5hbWU6")
                user_line = await reader.readline()
                if not user_line:
                    return
                await say("334 UGFzc3dvcmQ6")
                password_line = await reader.readline()
                if not password_line:
                    return
                if FAULT == "auth-535-echo":
                    sent_user = user_line.strip()
                    sent_password = password_line.strip()
                    user = base64.b64decode(sent_user)
                    password = base64.b64decode(sent_password)
                    plain = base64.b64encode(b"\0" + user + b"\0" + password)
                    reply = (b"535 5.7.8 Authentication failed: got " + sent_user + b" " +
                             sent_password + b" (user " + user + b", password " + password +
                             b", as PLAIN " + plain + b")")
                    writer.write(reply + b"\r\n")
                    await writer.drain()
                else:
                    await say("535 5.7.8 Authentication credentials invalid")
            elif verb == "MAIL":
                if FAULT == "421-after-2" and taken >= 2:
                    await say("421 4.7.0 peer.test Too many messages in this session")
                    return
                await say("250 2.1.0 Ok")
            elif verb == "RCPT":
                if FAULT == "rcpt-450":
                    await say("450 4.2.0 Mailbox temporarily unavailable")
                elif FAULT == "rcpt-550":
                    await say("550 5.1.1 User unknown")
                else:
                    await say("250 2.1.5 Ok")
            elif verb == "DATA":
                await say("354 End data with <CR><LF>.<CR><LF>")
                while True:
                    data = await reader.readline()
                    if not data:
                        return
                    if FAULT == "data-drop":
                        return
                    if data in (b".\r\n", b".\n"):
                        break
                if FAULT == "data-452":
                    await say("452 4.3.1 Insufficient system storage")
                elif FAULT == "data-554":
                    await say("554 5.7.1 Message rejected as spam")
                elif FAULT == "data-silent":
                    await drain_until_closed()
                    return
                else:
                    append("accepted", str(n))
                    await say("250 2.0.0 Ok: queued")
                    taken += 1
                    if FAULT == "close-after-2" and taken >= 2:
                        return
            elif verb == "QUIT":
                await say("221 2.0.0 Bye")
                return
            elif verb in ("RSET", "NOOP"):
                await say("250 2.0.0 Ok")
            else:
                await say("502 5.5.2 Command not recognized")
    except (ConnectionError, asyncio.IncompleteReadError):
        pass
    finally:
        writer.close()


async def main():
    os.makedirs(OUTDIR, exist_ok=True)
    server = await asyncio.start_server(session, host="127.0.0.1", port=0)
    sys.stdout.write("%d\n" % server.sockets[0].getsockname()[1])
    sys.stdout.flush()
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
