#!/usr/bin/env python3
"""An office's HTTP proxy on loopback, the only way to the local service in the proxy tests.

It takes CONNECT (for https) and absolute-form requests (for http), as a real proxy does, and
reaches exactly one host name: the one given with --service-host, which it connects to on
127.0.0.1 at the port the client asked for. That name resolves nowhere, so nothing but the
proxy reaches the service under it. Every other host is refused with 502. With --user and
--password it asks for them first (407, Basic), as an office proxy that wants a sign-in does.

It prints one JSON line with its port when it listens, and writes one JSON line per request
it took (method, target, whether it was signed in) to the file named by --log. Python 3,
standard library only.
"""

import argparse
import base64
import json
import socket
import socketserver
import sys
import threading

HEAD_LIMIT = 64 * 1024


def read_head(stream):
    """The request or reply head up to its blank line, as bytes; empty at end of stream."""
    head = b""
    while not head.endswith(b"\r\n\r\n"):
        line = stream.readline(HEAD_LIMIT)
        if not line:
            return b""
        head += line
        if len(head) > HEAD_LIMIT:
            raise ValueError("head too large")
    return head


def header_fields(head):
    lines = head.decode("latin-1").split("\r\n")[1:]
    fields = []
    for line in lines:
        if ":" in line:
            name, value = line.split(":", 1)
            fields.append((name.strip(), value.strip()))
    return fields


def field(fields, name):
    for key, value in fields:
        if key.lower() == name.lower():
            return value
    return None


def relay(source, target):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    finally:
        try:
            target.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def copy_reply_body(upstream, client, fields, status):
    """Copies one reply's body by the HTTP/1.1 rules: a length, chunks, or until close."""
    if status.startswith("1") or status in ("204", "304"):
        return
    length = field(fields, "Content-Length")
    if field(fields, "Transfer-Encoding") and "chunked" in field(fields, "Transfer-Encoding").lower():
        while True:
            size_line = upstream.readline(HEAD_LIMIT)
            client.write(size_line)
            size = int(size_line.split(b";")[0].strip() or b"0", 16)
            if size == 0:
                while True:
                    trailer = upstream.readline(HEAD_LIMIT)
                    client.write(trailer)
                    if trailer in (b"\r\n", b""):
                        return
            client.write(upstream.read(size + 2))
    elif length is not None:
        remaining = int(length)
        while remaining > 0:
            data = upstream.read(min(remaining, 65536))
            if not data:
                return
            client.write(data)
            remaining -= len(data)
    else:
        while True:
            data = upstream.read1(65536)
            if not data:
                return
            client.write(data)


class ProxyHandler(socketserver.StreamRequestHandler):
    def log(self, method, target, signed_in):
        if not self.server.log_path:
            return
        with self.server.log_lock, open(self.server.log_path, "a") as log:
            log.write(json.dumps({"method": method, "target": target,
                                  "signed_in": signed_in}) + "\n")

    def reply(self, status_line, extra=b""):
        self.wfile.write(status_line + b"\r\n" + extra +
                         b"Content-Length: 0\r\nConnection: close\r\n\r\n")
        self.wfile.flush()

    def signed_in(self, fields):
        if not self.server.credentials:
            return True
        given = field(fields, "Proxy-Authorization") or ""
        return given == "Basic " + self.server.credentials

    def upstream_port(self, host, port):
        """The port on 127.0.0.1 for the service's name; None for any other host."""
        if host.lower() != self.server.service_host.lower():
            return None
        return port

    def handle(self):
        try:
            head = read_head(self.rfile)
        except ValueError:
            return
        if not head:
            return
        request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
        parts = request_line.split(" ")
        if len(parts) != 3:
            self.reply(b"HTTP/1.1 400 Bad Request")
            return
        method, target, version = parts
        fields = header_fields(head)
        signed_in = self.signed_in(fields)
        self.log(method, target, signed_in)
        if not signed_in:
            self.reply(b"HTTP/1.1 407 Proxy Authentication Required",
                       b"Proxy-Authenticate: Basic realm=\"office\"\r\n")
            return
        if method == "CONNECT":
            self.tunnel(target)
        else:
            self.forward(method, target, version, fields)

    def connect_upstream(self, host, port):
        """A connection to the service the request names; None, answered with 502, when the
        proxy does not reach it."""
        upstream_port = self.upstream_port(host, port)
        if upstream_port is not None:
            try:
                return socket.create_connection(("127.0.0.1", upstream_port))
            except OSError:
                pass
        self.reply(b"HTTP/1.1 502 Bad Gateway")
        return None

    def tunnel(self, target):
        host, _, port = target.rpartition(":")
        upstream = self.connect_upstream(host.strip("[]"), int(port or 443))
        if upstream is None:
            return
        self.wfile.write(b"HTTP/1.1 200 Connection Established\r\n\r\n")
        self.wfile.flush()
        back = threading.Thread(target=relay, args=(upstream, self.connection), daemon=True)
        back.start()
        relay(self.connection, upstream)
        back.join()
        upstream.close()

    def forward(self, method, target, version, fields):
        if not target.startswith("http://"):
            self.reply(b"HTTP/1.1 400 Bad Request")
            return
        rest = target[len("http://"):]
        authority, slash, path = rest.partition("/")
        host, _, port = authority.rpartition(":") if ":" in authority else (authority, "", "80")
        upstream = self.connect_upstream(host, int(port or 80))
        if upstream is None:
            return
        # The request goes on in origin form with the client's own headers, less the proxy's.
        lines = ["%s %s %s" % (method, slash + path, version)]
        for name, value in fields:
            if name.lower() not in ("proxy-authorization", "proxy-connection"):
                lines.append("%s: %s" % (name, value))
        upstream.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))
        reader = upstream.makefile("rb")
        while True:
            reply_head = read_head(reader)
            if not reply_head:
                break
            self.wfile.write(reply_head)
            status = reply_head.split(b" ", 2)[1].decode("latin-1")
            copy_reply_body(reader, self.wfile, header_fields(reply_head), status)
            self.wfile.flush()
            if not status.startswith("1"):
                break
        upstream.close()


class ProxyServer(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: any free)")
    parser.add_argument("--service-host", required=True,
                        help="the one host name it reaches, on 127.0.0.1")
    parser.add_argument("--user", help="the user name it asks for")
    parser.add_argument("--password", help="the password it asks for")
    parser.add_argument("--log", help="a file that receives one JSON line per request")
    args = parser.parse_args()

    server = ProxyServer(("127.0.0.1", args.port), ProxyHandler)
    server.service_host = args.service_host
    server.log_path = args.log
    server.log_lock = threading.Lock()
    server.credentials = None
    if args.user is not None:
        server.credentials = base64.b64encode(
            ("%s:%s" % (args.user, args.password or "")).encode("utf-8")).decode("ascii")
    print(json.dumps({"ready": True, "port": server.server_address[1]}), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
