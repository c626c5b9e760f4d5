#!/usr/bin/env python3
"""HTTPS server for the update tests: serves the files of ROOT on 127.0.0.1
(an ephemeral port, printed as "port N"), and prints "hit <path>" for every
request. The first path segment may pick a fault, applied to the rest:
  /404/...       404 Not Found
  /close/F       Content-Length of F, half of F, then the connection closes
  /nolength/F    F in chunked transfer, without Content-Length, in 8 pieces 50 ms apart
  /slow/F        F in 8 pieces, 50 ms apart, with Content-Length
  /stall/F       Content-Length of F, its first 10 bytes, then silence
  /paced/N/MS/F  Content-Length of F, then F in pieces of N bytes, MS milliseconds apart
  /silent/F      no answer at all, the connection held open
  /lying/F       Content-Length of 1 TiB, then up to 64 MiB of bytes, as fast as they go
  /endless/F     chunked, up to 1 GiB of bytes, as fast as they go
  /redirect/F    302 to /F, with a body of its own
  /loop/F        302 to /loop/xF, and so on for ever
  /tohttp/F      302 to http://192.0.2.1/F (not loopback: refused by every build)
A body cut short by the client prints "sent <path> <bytes>" (the path without its query).
Usage: update_server.py ROOT CERT KEY
"""
import http.server
import os
import socketserver
import ssl
import sys
import time

FAULTS = ("404", "close", "nolength", "slow", "stall", "paced", "silent", "lying", "endless", "redirect", "loop",
          "tohttp")
MIB = 1024 * 1024


def pieces(body):
    step = max(1, (len(body) + 7) // 8)
    return [body[i:i + step] for i in range(0, len(body), step)]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        print("hit " + self.path, flush=True)
        parts = path.lstrip("/").split("/", 1)
        fault, rest = (parts[0], parts[1]) if len(parts) == 2 and parts[0] in FAULTS else ("", path.lstrip("/"))
        if fault == "silent":
            self.hold()
            return
        if fault in ("redirect", "loop", "tohttp"):
            # Each hop a new address, as a server that leads a client on would make.
            target = {"redirect": "/" + rest, "loop": "/loop/x" + rest,
                      "tohttp": "http://192.0.2.1/" + rest}[fault]
            body = b"<html>moved</html>"
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if fault in ("lying", "endless"):
            self.flood(fault == "lying")
            return
        pace = None
        if fault == "paced":
            piece, gap, rest = rest.split("/", 2)
            pace = (int(piece), int(gap) / 1000.0)
        file = os.path.join(self.server.root, rest)
        if fault == "404" or not os.path.isfile(file):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(file, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if fault == "nolength":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for piece in pieces(body):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
                time.sleep(0.05)
            self.wfile.write(b"0\r\n\r\n")
            return
        self.send_header("Content-Length", str(len(body)))
        if fault == "close":
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.end_headers()
        if fault == "stall":
            self.wfile.write(body[:10])
            self.wfile.flush()
            self.hold()
            return
        if fault == "slow":
            for piece in pieces(body):
                self.wfile.write(piece)
                self.wfile.flush()
                time.sleep(0.05)
            return
        if pace:
            self.close_connection = True
            try:
                for i in range(0, len(body), pace[0]):
                    self.wfile.write(body[i:i + pace[0]])
                    self.wfile.flush()
                    time.sleep(pace[1])
            except OSError:
                print("sent %s %d" % (self.path.split("?", 1)[0], i), flush=True)
            return
        self.wfile.write(body)


    # Keeps the connection open and quiet until the client gives up.
    def hold(self):
        self.close_connection = True
        try:
            while self.connection.recv(1):
                pass
        except OSError:
            pass

    def flood(self, lying):
        block = bytes(range(256)) * 256
        limit = (64 if lying else 1024) * MIB
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if lying:
            self.send_header("Content-Length", str(1024 * 1024 * MIB))
        else:
            self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        self.close_connection = True
        sent = 0
        try:
            while sent < limit:
                if lying:
                    self.wfile.write(block)
                else:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(block), block))
                sent += len(block)
            if not lying:
                self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        except OSError:
            print("sent %s %d" % (self.path.split("?", 1)[0], sent), flush=True)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    root, cert, key = sys.argv[1:4]
    server = Server(("127.0.0.1", 0), Handler)
    server.root = root
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
