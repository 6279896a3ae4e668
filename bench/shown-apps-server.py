"""The loopback HTTP server of shown-apps.sh: answers every GET with a small JSON object whose
number changes every 30 seconds, so most runs of a source bring the same value (FEED_CHANGES=each: a number
of its own at every request, so every run brings a new one; FEED_CHANGES=never: always 0). Writes its port to the file
named by its argument, and one line a request to stdout."""

import http.server
import itertools
import json
import os
import sys
import time

changes = os.environ.get("FEED_CHANGES", "")
counter = itertools.count()


class Feed(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        if changes == "each":
            number = next(counter)
        elif changes == "never":
            number = 0
        else:
            number = int(time.time() // 30)
        body = json.dumps({"n": number, "path": self.path}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        print(self.path, flush=True)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Feed)
with open(sys.argv[1] + ".part", "w") as out:
    out.write(str(server.server_address[1]))
os.rename(sys.argv[1] + ".part", sys.argv[1])
server.serve_forever()
