#!/usr/bin/env python3
"""The local demo service: the booking application's demo page over HTTPS on
loopback, with a certificate from a throwaway certificate authority.

    demo_service.py [--port 8443] [--cert-dir DIR]   serve the demo page
    demo_service.py --make-certs DIR                 make the certificates, print the leaf's path

The certificate authority and the leaf for "localhost" are made with openssl
on first use and kept in DIR (by default under $XDG_CACHE_HOME). The program
trusts exactly that leaf for that host when it is built with
-DMIRODEL_SERVICE_CERT=<DIR>/leaf.pem.

The end-to-end tests import this module and serve pages of their own.
"""

import argparse
import http.server
import json
import os
import pathlib
import ssl
import subprocess
import sys
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent


def default_cert_dir():
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return pathlib.Path(cache) / "mirodel-demo-service"


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_certificates(folder):
    """Makes ca.pem/ca.key and leaf.pem/leaf.key (for localhost, signed by the
    CA) in `folder` unless they are there already. Returns the folder."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    if (folder / "leaf.pem").exists() and (folder / "leaf.key").exists():
        return folder
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
             "-keyout", "ca.key", "-out", "ca.pem", "-subj", "/CN=mirodel demo service CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    _openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "leaf.key", "-out", "leaf.csr",
             "-subj", "/CN=localhost", cwd=folder)
    (folder / "leaf.ext").write_text(
        "basicConstraints=critical,CA:FALSE\n"
        "keyUsage=critical,digitalSignature,keyEncipherment\n"
        "extendedKeyUsage=serverAuth\n"
        "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n")
    _openssl("x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-days", "30", "-extfile", "leaf.ext", "-out", "leaf.pem", cwd=folder)
    return folder


class Service:
    """Serves fixed pages and collects the JSON reports that pages POST to /report."""

    def __init__(self, pages):
        # path -> (content type, bytes) or (content type, bytes, [(header, value), ...])
        self.pages = dict(pages)
        self.reports = []
        self.received = []  # time.monotonic() of each report's arrival
        self.requests = []
        # Tests may answer a path themselves: answer(path) gives (status,
        # content type, body) or None for the usual answer.
        self.answer = None
        self.request_times = []  # time.monotonic() of each GET, beside `requests`
        self.on_report = None  # called with each report as it arrives, before waiters wake
        self.changed = threading.Condition()

    def add_report(self, report):
        if self.on_report:
            self.on_report(report)
        with self.changed:
            self.reports.append(report)
            self.received.append(time.monotonic())
            self.changed.notify_all()

    def wait_for(self, predicate, timeout):
        """Waits until predicate(reports) gives something true; returns it (or None)."""
        with self.changed:
            found = predicate(self.reports)
            if not found:
                self.changed.wait_for(lambda: predicate(self.reports), timeout)
                found = predicate(self.reports)
            return found


def _handler_for(service, quiet):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, format, *args):
            if not quiet:
                sys.stderr.write("demo-service: %s\n" % (format % args))

        def _send(self, status, content_type, body, extra=()):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            for name, value in extra:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            service.request_times.append(time.monotonic())
            service.requests.append(path)
            special = service.answer(path) if service.answer else None
            if special:
                self._send(*special)
            elif path == "/reports":
                self._send(200, "application/json", json.dumps(service.reports).encode())
            elif path in service.pages:
                content_type, body, *extra = service.pages[path]
                self._send(200, content_type, body, *extra)
            else:
                self._send(404, "text/plain; charset=utf-8", b"not found\n")

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length)
            if self.path.split("?", 1)[0] != "/report":
                self._send(404, "text/plain; charset=utf-8", b"not found\n")
                return
            try:
                report = json.loads(body.decode("utf-8"))
            except ValueError:
                self._send(400, "text/plain; charset=utf-8", b"not JSON\n")
                return
            service.add_report(report)
            if not quiet:
                sys.stderr.write("demo-service: report %s\n" % json.dumps(report, ensure_ascii=False))
            # Frames with an opaque origin report too.
            self._send(204, "text/plain", b"", [("Access-Control-Allow-Origin", "*")])

    return Handler


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that goes away mid-answer (a window closed, a test ending) is
        # no fault of the service.
        if not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError)):
            super().handle_error(request, client_address)


def start(pages, cert_dir, port=0, quiet=True):
    """Starts the service on 127.0.0.1 in a thread. Returns (server, service);
    server.server_address[1] is the port. Stop it with server.shutdown()."""
    service = Service(pages)
    server = _Server(("127.0.0.1", port), _handler_for(service, quiet))
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(str(pathlib.Path(cert_dir) / "leaf.pem"), str(pathlib.Path(cert_dir) / "leaf.key"))
    server.socket = tls.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, name="demo-service", daemon=True).start()
    return server, service


def demo_pages():
    page = (HERE / "page.html").read_bytes()
    return {"/": ("text/html; charset=utf-8", page)}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=8443)
    parser.add_argument("--cert-dir", type=pathlib.Path, default=None)
    parser.add_argument("--make-certs", type=pathlib.Path, metavar="DIR",
                        help="make the CA and the leaf in DIR, print the leaf's path and exit")
    args = parser.parse_args()
    if args.make_certs:
        print(make_certificates(args.make_certs) / "leaf.pem")
        return 0
    cert_dir = make_certificates(args.cert_dir or default_cert_dir())
    server, _ = start(demo_pages(), cert_dir, args.port, quiet=False)
    sys.stderr.write("demo-service: serving https://localhost:%d/ (certificates in %s)\n"
                     % (server.server_address[1], cert_dir))
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
    server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
