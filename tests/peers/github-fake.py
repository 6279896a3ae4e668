#!/usr/bin/env python3
"""A fake of the code-hosting service's REST interface (commits, contents) and raw-content host
for the card source tests, over TLS with a throw-away authority (trustme). One port on two
loopback addresses: 127.0.0.1 answers as the REST API host, 127.0.0.2 as the raw-content host.

Usage: github-fake.py <folder> <starters owner/repo> <official owner/repo>. Writes the authority to <folder>/ca.pem, notes every request as
one JSON line in <folder>/requests.log ({"host", "path", "accept", "agent", "cookie"}), and
prints "READY <port>" once both addresses listen. While <folder>/down exists, the API host
answers 503. Loopback only; ends when stdin closes.

The repositories it serves (owner "octo" unless said):
  cards     HEAD and "v1": a folder of cards with everything a listing can hold (see ROOT)
  empty     a folder with no entries
  allbad    card files that all fail: a 404 and one that isn't JSON
  file      the contents answer is an object (the path names a file)
  missing   404            limited  403           busy  429
  teapot    418            stale    304
  garbage   a commit answer that isn't a sha
  huge      a commit answer of 6 MiB
  away      the commit redirects to https://evil.example
  plain     the commit redirects to plain http on the API host
  nowhere   the commit redirects to a place without a host
  the starter and the official repositories: the kit at HEAD, the files tea.json, water.json
            and kettle.json (cards) and notes.json (bytes that are no card), no "lamp.json"
and /size/<n> on either host: n bytes of "a" (?chunked=1: without a length, in pieces).
"""

import asyncio
import json
import os
import socket
import ssl
import sys

import trustme
from aiohttp import web

folder = sys.argv[1]
KITS = {sys.argv[2].lower(), sys.argv[3].lower()}

API = "127.0.0.1"
RAW = "127.0.0.2"

PORT = 0

SHA = "0123456789abcdef0123456789abcdef01234567"
SHA_V1 = "89abcdef0123456789abcdef0123456789abcdef"
SHA_STARTERS = "fedcba9876543210fedcba9876543210fedcba98"


def card(app, name=None, **more):
    document = {"schema": "merrowby/v0", "app": app, "cards": [{"id": "main", "layout": {"text": app}}]}
    if name is not None:
        document["name"] = name
    document.update(more)
    return json.dumps(document).encode()


def entry(name, kind="file", size=None, path=None):
    value = {"name": name, "type": kind, "path": path or name}
    if size is not None:
        value["size"] = size
    return value


# The root of octo/cards at SHA: what a listing may hold, and what each file answers.
ROOT = [
    entry("water.json", size=200),
    entry("tea.json", size="unknown"),
    entry("README.md"),
    entry(".hidden.json"),
    entry("tools", kind="dir"),
    entry("broken.json"),
    entry("gone.json"),
    entry("huge.json", size=120),
    entry("moved.json"),
    entry("bounce.json"),
    entry("listed-big.json", size=5242881),
    entry("sneaky.json", path="../sneaky.json"),
]
FILES = {
    "water.json": card("water", "Water", description="Glasses today", icon="drop.fill"),
    "tea.json": card("tea", "Tea Timer"),
    ".hidden.json": card("hidden", "Hidden"),
    "broken.json": b"this is not json",
    "tools/timer.json": card("timer", "Timer"),
    "listed-big.json": card("listedbig", "Listed big"),
}
HUGE = 6 * 1024 * 1024

KIT = {
    "tea.json": card("tea", "Tea"),
    "water.json": card("water", "Water"),
    "kettle.json": card("kettle", "Kettle"),
    "notes.json": b"not a card, but bytes all the same",
}

STATUS = {"missing": 404, "limited": 403, "busy": 429, "teapot": 418, "stale": 304}


def note(request):
    local = request.transport.get_extra_info("sockname")[0] if request.transport else ""
    line = {
        "host": local,
        "path": request.path_qs,
        "accept": request.headers.get("Accept", ""),
        "agent": request.headers.get("User-Agent", ""),
        "cookie": request.headers.get("Cookie", ""),
    }
    with open(os.path.join(folder, "requests.log"), "a") as log:
        log.write(json.dumps(line) + "\n")
    return local


def answer(body, content_type="application/json", status=200):
    response = web.Response(body=body, status=status, content_type=content_type)
    # A cookie on every answer: the reader must never send one back.
    response.set_cookie("seen", "yes")
    return response


async def sized(request, size):
    if request.query.get("chunked") != "1":
        return answer(b"a" * size, "application/octet-stream")
    response = web.StreamResponse()
    response.set_cookie("seen", "yes")
    response.content_type = "application/octet-stream"
    response.enable_chunked_encoding()
    await response.prepare(request)
    piece = b"a" * 65536
    sent = 0
    try:
        while sent < size:
            chunk = piece[: min(len(piece), size - sent)]
            await response.write(chunk)
            sent += len(chunk)
        await response.write_eof()
    except (ConnectionResetError, ConnectionError):
        pass
    return response


def api_host_url(path):
    return "https://%s:%d%s" % (API, PORT, path)


async def api(request, owner, repo, what, rest):
    key = owner + "/" + repo
    if os.path.exists(os.path.join(folder, "down")):
        return answer(b'{"message": "down"}', status=503)
    if repo in STATUS and owner == "octo":
        return answer(b'{"message": "no"}', status=STATUS[repo])
    if what == "commits":
        if request.headers.get("Accept") != "application/vnd.github.sha":
            # GitHub answers with the commit's JSON to any other Accept.
            return answer(json.dumps({"sha": SHA}).encode())
        if key == "octo/garbage":
            return answer(b"<html>not a commit</html>", "text/html")
        if key == "octo/huge":
            return answer(b"a" * HUGE, "text/plain")
        if key == "octo/away":
            raise web.HTTPFound("https://evil.example/repos/octo/away/commits/HEAD")
        if key == "octo/plain":
            raise web.HTTPFound("http://%s:%d/repos/octo/cards/commits/HEAD" % (API, PORT))
        if key == "octo/nowhere":
            raise web.HTTPFound("mailto:someone@example.com")
        if key.lower() in KITS and rest == "HEAD":
            return answer((SHA_STARTERS.upper() + "\n").encode(), "text/plain")
        if key.startswith("octo/") and rest in ("HEAD", "main"):
            return answer((SHA + "\n").encode(), "text/plain")
        if key == "octo/cards" and rest == "v1":
            return answer((SHA_V1 + "\n").encode(), "text/plain")
        return answer(b'{"message": "Not Found"}', status=404)
    if what == "contents":
        ref = request.query.get("ref")
        if key.lower() in KITS and ref == SHA_STARTERS and rest == "":
            return answer(json.dumps([entry(name) for name in KIT]).encode())
        if key == "octo/file":
            return answer(json.dumps(entry("tea.json")).encode())
        if key == "octo/empty" and ref == SHA:
            return answer(b"[]")
        if key == "octo/allbad" and ref == SHA:
            return answer(json.dumps([entry("gone.json"), entry("broken.json")]).encode())
        if key == "octo/cards" and ref in (SHA, SHA_V1) and rest == "":
            return answer(json.dumps(ROOT).encode())
        if key == "octo/cards" and ref == SHA and rest == "tools":
            return answer(json.dumps([entry("timer.json", path="tools/timer.json")]).encode())
        return answer(b'{"message": "Not Found"}', status=404)
    return answer(b'{"message": "Not Found"}', status=404)


async def raw(request, owner, repo, sha, path):
    if (owner + "/" + repo).lower() in KITS and sha == SHA_STARTERS and path in KIT:
        return answer(KIT[path], "text/plain")
    if owner != "octo" or sha not in (SHA, SHA_V1):
        return answer(b"404: Not Found", "text/plain", status=404)
    if path == "huge.json":
        return answer(b" " * HUGE + b"{}", "text/plain")
    if path == "moved.json":
        raise web.HTTPFound("https://evil.example/moved.json")
    if path == "bounce.json":
        # From the raw host to the API host: a redirect between GitHub's own two hosts.
        raise web.HTTPFound(api_host_url("/bounced/%s/bounce.json" % sha))
    if path in FILES and (repo == "cards" or repo == "allbad"):
        return answer(FILES[path], "text/plain")
    return answer(b"404: Not Found", "text/plain", status=404)


async def bounced(request):
    return answer(card("bounce", "Bounce"), "text/plain")


async def main():
    ca = trustme.CA()
    ca.cert_pem.write_to_path(os.path.join(folder, "ca.pem"))
    server = ca.issue_cert(API, RAW)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    server.configure_cert(context)

    app = web.Application()

    async def dispatch(request):
        local = note(request)
        path = request.path
        pieces = path.split("/")
        if pieces[1:2] == ["size"] and len(pieces) == 3 and pieces[2].isdigit():
            return await sized(request, int(pieces[2]))
        if local == API:
            if len(pieces) >= 6 and pieces[1] == "repos":
                return await api(request, pieces[2], pieces[3], pieces[4], "/".join(pieces[5:]))
            if pieces[1:2] == ["bounced"]:
                return await bounced(request)
        elif local == RAW and len(pieces) >= 5:
            return await raw(request, pieces[1], pieces[2], pieces[3], "/".join(pieces[4:]))
        return answer(b"404: Not Found", "text/plain", status=404)

    app.router.add_route("GET", "/{tail:.*}", dispatch)
    runner = web.AppRunner(app, access_log=None)
    await runner.setup()

    # One free port on the API address, then the same port on the raw one.
    probe = socket.socket()
    probe.bind((API, 0))
    port = probe.getsockname()[1]
    probe.close()
    global PORT
    PORT = port
    for host in (API, RAW):
        await web.TCPSite(runner, host, port, ssl_context=context).start()
    print("READY %d" % port, flush=True)

    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.read)
    await runner.cleanup()


asyncio.run(main())
