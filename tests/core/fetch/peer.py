#!/usr/bin/env python3
"""A local HTTPS peer for the network tests: a throw-away authority and server certificate made
in the given folder, and two loopback HTTPS ports serving the routes below (and the files a test
puts in the folder's "files", each request noted in "hits.log"). Prints
"READY <port> <other port>" once both listen. Loopback only."""

import base64
import hashlib
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

folder = sys.argv[1]


def run(*args):
    subprocess.run(args, check=True, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates():
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("openssl", "req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Test authority",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("openssl", "req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
    with open(os.path.join(folder, "ext.cnf"), "w") as ext:
        ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                  "extendedKeyUsage=serverAuth\n")
    run("openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf")


lock = threading.Lock()
counts = {"token": 0, "refresh": 0}
codes = {}          # code -> (challenge, client_id, redirect_uri)
live_tokens = set()  # access tokens the API accepts
refresh_tokens = {}  # refresh token -> client_id
serial = [0]
big = None


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def issue(client_id, with_refresh=True, expires_in=3600):
    serial[0] += 1
    access = "access-%d" % serial[0]
    live_tokens.add(access)
    answer = {"access_token": access, "token_type": "Bearer", "expires_in": expires_in}
    if with_refresh:
        refresh = "refresh-%d" % serial[0]
        refresh_tokens[refresh] = client_id
        answer["refresh_token"] = refresh
    return answer


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
            headers = list(headers) + [("Content-Type", "application/json")]
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def do_POST(self):
        self.route()

    def do_GET(self):
        self.route()

    def do_PUT(self):
        self.route()

    def do_post(self):  # a method sent in lower case, as a document wrote it
        self.route()

    def route(self):
        self.payload = self.body()  # read whatever the route, so the connection stays in step
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        path = url.path
        if path == "/json":
            if self.headers.get("If-None-Match") == '"v1"':
                return self.answer(304, b"", [("ETag", '"v1"')])
            return self.answer(200, {"a": 1, "items": [1, 2], "name": "peer"}, [("ETag", '"v1"')])
        if path.startswith("/status/"):
            code = int(path.split("/")[2])
            return self.answer(code, {"status": code})
        if path == "/echo":
            body = self.payload
            return self.answer(200, {"method": self.command, "body": body.decode("utf-8", "replace"),
                                     "query": url.query,
                                     "headers": {k.lower(): v for k, v in self.headers.items()}})
        if path == "/text":
            return self.answer(200, b"  hello \n")
        if path.startswith("/size/"):
            size = int(path.split("/")[2])
            return self.answer(200, b'"' + b"a" * (size - 2) + b'"')
        if path == "/bytes":  # the base64url bytes of "data", as the answer's body
            data = query.get("data", "")
            if query.get("nocookie") and self.headers.get("Cookie"):
                return self.answer(409, {"cookie": self.headers.get("Cookie")})
            return self.answer(200, base64.urlsafe_b64decode(data + "=" * (-len(data) % 4)))
        if path == "/big":
            return self.answer(200, big, [("Content-Type", "application/json")])
        if path == "/redirect":
            cookie = [("Set-Cookie", query["cookie"] + "; Path=/")] if "cookie" in query else []
            return self.answer(int(query.get("code", "302")), b"", [("Location", query["to"])] + cookie)
        if path == "/chain":  # n redirects, then the JSON answer
            left = int(query["n"])
            return self.answer(302, b"", [("Location", "/chain?n=%d" % (left - 1) if left > 1 else "/json")])
        if path == "/loop":
            return self.answer(302, b"", [("Location", "/loop")])
        if path == "/liar":  # announces far more than it sends
            self.close_connection = True
            self.send_response(200)
            self.send_header("Content-Length", "99999999999999")
            self.end_headers()
            self.wfile.write(b"12345")
            return
        if path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "10")
            self.end_headers()
            self.wfile.write(b"12345")
            self.wfile.flush()
            time.sleep(float(query.get("seconds", "3")))
            try:
                self.wfile.write(b"67890")
            except OSError:
                pass
            return
        if path.startswith("/file/"):  # a file the test put in the folder "files"; each request noted
            name = path[len("/file/"):]
            with lock:
                with open(os.path.join(folder, "hits.log"), "a") as hits:
                    hits.write(name + "\n")
            try:
                with open(os.path.join(folder, "files", name), "rb") as served:
                    data = served.read()
            except OSError:
                return self.answer(404, {"error": "no file"})
            return self.answer(200, data, [("Content-Type", "application/octet-stream")])
        if path.startswith("/as/"):  # files/<file> under any path, with the Content-Type asked for
            try:
                with open(os.path.join(folder, "files", query["file"]), "rb") as served:
                    data = served.read()
            except (OSError, KeyError):
                return self.answer(404, {"error": "no file"})
            return self.answer(200, data, [("Content-Type", query.get("type", "application/octet-stream"))])
        if path.startswith("/stream/"):  # a file sent without its length, in small pieces, then closed
            try:
                with open(os.path.join(folder, "files", path[len("/stream/"):]), "rb") as served:
                    data = served.read()
            except OSError:
                return self.answer(404, {"error": "no file"})
            self.close_connection = True
            self.send_response(200)
            self.end_headers()
            try:
                for start in range(0, len(data), 16384):
                    self.wfile.write(data[start:start + 16384])
            except OSError:
                pass
            return
        if path.startswith("/tile/"):  # an XYZ tile: files/tile-<z>-<x>-<y>.png; each request's path and headers noted
            with lock:
                with open(os.path.join(folder, "tiles.log"), "a") as log:
                    log.write(json.dumps({"path": self.path, "headers": {k.lower(): v for k, v in self.headers.items()}})
                              + "\n")
            name = "tile-" + path[len("/tile/"):].replace("/", "-")
            try:
                with open(os.path.join(folder, "files", name), "rb") as served:
                    data = served.read()
            except OSError:
                return self.answer(404, {"error": "no tile"})
            return self.answer(200, data, [("Content-Type", "image/png")])
        if path.startswith("/slowtile/"):  # a tile as /tile/ has it, answered after 0.3 s; each request's times noted
            start = time.monotonic()
            time.sleep(0.3)
            name = "tile-" + path[len("/slowtile/"):].replace("/", "-")
            with lock:
                with open(os.path.join(folder, "slowtiles.log"), "a") as log:
                    log.write(json.dumps({"path": self.path, "start": start, "end": time.monotonic()}) + "\n")
            try:
                with open(os.path.join(folder, "files", name), "rb") as served:
                    data = served.read()
            except OSError:
                return self.answer(404, {"error": "no tile"})
            return self.answer(200, data, [("Content-Type", "image/png")])
        if path == "/announce":  # announces a length, then sends nothing for a long while
            self.close_connection = True
            self.send_response(200)
            self.send_header("Content-Length", query.get("n", "0"))
            self.end_headers()
            self.wfile.flush()
            time.sleep(30)
            return
        if path == "/authorize":
            code = "code-" + b64url(os.urandom(9))
            with lock:
                codes[code] = (query.get("code_challenge"), query.get("client_id"), query.get("redirect_uri"))
            target = query["redirect_uri"] + "?" + urllib.parse.urlencode({"code": code, "state": query["state"]})
            return self.answer(302, b"", [("Location", target)])
        if path == "/token":
            return self.token()
        if path == "/token-moved":
            return self.answer(307, b"", [("Location", "/token")])
        if path == "/api":
            auth = self.headers.get("Authorization", "")
            with lock:
                ok = auth.startswith("Bearer ") and auth[7:] in live_tokens
            return self.answer(200 if ok else 401, {"ok": ok})
        if path == "/revoke":
            with lock:
                live_tokens.clear()
            return self.answer(200, {})
        if path == "/counts":
            with lock:
                return self.answer(200, dict(counts))
        if path.startswith("/site/devices/files/"):
            return self.device_file(path[len("/site/devices/files/"):])
        return self.answer(404, {"error": "no route"})

    def device_file(self, rest):
        """The relay's device-file endpoints: a download by id and its acknowledgement. Ids that
        start with "BIG" stream far past 10 MB without announcing a length."""
        if self.headers.get("Authorization") != "Bearer device-token":
            return self.answer(401, {"error": "unauthorized"})
        if rest.endswith("/saved") and self.command == "POST":
            with lock:
                counts["saved:" + rest[:-6]] = counts.get("saved:" + rest[:-6], 0) + 1
            return self.answer(200 if not rest.startswith("FAIL") else 500, {})
        if rest.startswith("BIG"):
            self.close_connection = True
            self.send_response(200)
            self.end_headers()
            try:
                for _ in range(40):
                    self.wfile.write(b"x" * 1048576)
            except OSError:
                pass
            return
        if rest.startswith("GONE"):
            return self.answer(404, {"error": "gone"})
        return self.answer(200, b"bytes of " + rest.encode())

    def token(self):
        form = dict(urllib.parse.parse_qsl(self.payload.decode()))
        grant = form.get("grant_type")
        with lock:
            counts["token"] += 1
            if grant == "authorization_code":
                held = codes.pop(form.get("code", ""), None)
                if held is None:
                    return self.answer(400, {"error": "invalid_grant", "echo": form.get("code", "")})
                challenge, client_id, redirect_uri = held
                verifier = form.get("code_verifier", "")
                if (b64url(hashlib.sha256(verifier.encode()).digest()) != challenge
                        or client_id != form.get("client_id") or redirect_uri != form.get("redirect_uri")):
                    return self.answer(400, {"error": "invalid_grant"})
                return self.answer(200, issue(client_id))
            if grant == "refresh_token":
                counts["refresh"] += 1
                refresh = form.get("refresh_token", "")
                client_id = refresh_tokens.get(refresh)
                if client_id is None or client_id != form.get("client_id"):
                    return self.answer(400, {"error": "invalid_grant", "echo": refresh})
                answer = issue(client_id, with_refresh=False)
        time.sleep(0.2)  # long enough for callers at the same time to meet
        return self.answer(200, answer)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def serve():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
    servers = []
    for _ in range(2):
        server = Server(("127.0.0.1", 0), Handler)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        servers.append(server)
    print("READY %d %d" % (servers[0].server_address[1], servers[1].server_address[1]), flush=True)
    sys.stdin.read()  # ends when the test closes its end


make_certificates()
row = {"id": 0, "name": "row", "tags": ["a", "b", "c"], "value": 12.5, "on": True, "note": "x" * 40}
rows = []
size = 0
while size < 1048576:
    row["id"] = len(rows)
    text = json.dumps(row)
    rows.append(text)
    size += len(text) + 1
big = ("[" + ",".join(rows) + "]").encode()
serve()
