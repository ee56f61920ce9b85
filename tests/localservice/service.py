#!/usr/bin/env python3
"""A local stand-in for the real-estate service, for the tests and the demo.

It answers every address the client uses over plain HTTP and HTTPS on one loopback port
(the first byte of a connection tells a TLS handshake from a plain request), with the
service's usual replies. A test drives it through JSON lines on standard input:

  {"op": "reply", "path": "/appdelphi/ver.php", ...}   set the reply for a path
  {"op": "reset"}                                      back to the usual replies
  {"op": "log"}                                        the raw bytes of every request
  {"op": "clear-log"}
  {"op": "stop"}                                       stop listening, drop every connection
  {"op": "start"}                                      listen again on the same port
  {"op": "quit"}

and reads one JSON line back for each. A reply can set the whole status line, the
headers, the body bytes, chunked transfer or a body that ends when the connection closes,
an interim 1xx reply first, a delay before the reply, or a close before any status line.
For the client's limits it can also be a body of `body_size` bytes, a chunked body that never
ends (`endless`, with `chunk_size` and `interval`), or a body sent one byte at a time
(`trickle`: seconds between bytes). Many or large cookies are plain "Set-Cookie" headers.

The TLS certificate is made at start-up by the openssl command: a private CA and a
server certificate for "localhost" and 127.0.0.1 signed by it. The CA's file is printed
in the ready line, so a client can be told to trust it.
"""

import argparse
import base64
import html
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

DOWNLOAD_PAGE_PATH = (
    "/software/%D8%AF%D8%A7%D9%86%D9%84%D9%88%D8%AF-%D9%86%D8%B1%D9%85-"
    "%D8%A7%D9%81%D8%B2%D8%A7%D8%B1.html"
)
DEMO_MOBILE = "09120000000"
DEMO_PASSWORD = "quillmere"


# ---------------------------------------------------------------- certificates

def make_certificates(folder, host_names):
    """Creates ca.pem and server.pem/server.key in `folder`; returns their paths."""
    def run(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    alt_names = ["DNS:localhost", "IP:127.0.0.1"]
    for name in host_names:
        if name and name not in ("localhost", "127.0.0.1"):
            alt_names.append(("IP:" if name.replace(".", "").isdigit() else "DNS:") + name)
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("basicConstraints=critical,CA:FALSE\n")
        ext.write("keyUsage=critical,digitalSignature,keyEncipherment\n")
        ext.write("extendedKeyUsage=serverAuth\n")
        ext.write("subjectAltName=" + ",".join(alt_names) + "\n")

    run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
        "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "30",
        "-subj", "/CN=Quillmere local service CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "30", "-extfile", "server.ext")
    return (os.path.join(folder, "ca.pem"), os.path.join(folder, "server.pem"),
            os.path.join(folder, "server.key"))


# ---------------------------------------------------------------- replies

class Reply:
    """What the service sends back; built from a test's JSON or by a page handler."""

    def __init__(self, status_line="HTTP/1.1 200 OK", headers=None, body=b"",
                 chunked=False, interim=None, delay=0.0, close_before_status=False,
                 close_after=False, omit_length=False, endless=False, chunk_size=65536,
                 interval=0.0, trickle=0.0):
        self.status_line = status_line
        self.headers = list(headers or [])
        self.body = body
        self.chunked = chunked
        self.interim = interim
        self.delay = delay
        self.close_before_status = close_before_status
        self.close_after = close_after
        self.omit_length = omit_length  # the body then ends when the connection closes
        self.endless = endless  # chunks of chunk_size bytes every `interval` seconds, for ever
        self.chunk_size = chunk_size
        self.interval = interval
        self.trickle = trickle  # seconds between the bytes of the body

    @staticmethod
    def from_json(settings):
        body = settings.get("body", "")
        body = base64.b64decode(settings["body_b64"]) if "body_b64" in settings else body.encode("utf-8")
        if "body_size" in settings:
            body = b"x" * int(settings["body_size"])
        return Reply(status_line=settings.get("status_line", "HTTP/1.1 200 OK"),
                     headers=[tuple(h) for h in settings.get("headers", [])],
                     body=body,
                     chunked=bool(settings.get("chunked", False)),
                     interim=settings.get("interim"),
                     delay=float(settings.get("delay", 0)),
                     close_before_status=bool(settings.get("close_before_status", False)),
                     close_after=bool(settings.get("close_after", False)),
                     omit_length=bool(settings.get("omit_length", False)),
                     endless=bool(settings.get("endless", False)),
                     chunk_size=int(settings.get("chunk_size", 65536)),
                     interval=float(settings.get("interval", 0)),
                     trickle=float(settings.get("trickle", 0)))

    def encode(self):
        head = [self.status_line]
        names = {name.lower() for name, _ in self.headers}
        head += [f"{name}: {value}" for name, value in self.headers]
        if self.chunked or self.endless:
            head.append("Transfer-Encoding: chunked")
        elif "content-length" not in names and not self.omit_length:
            head.append(f"Content-Length: {len(self.body)}")
        if self.close_after or self.omit_length:
            head.append("Connection: close")
        data = ("\r\n".join(head) + "\r\n\r\n").encode("latin-1")
        if self.endless:
            return data
        if not self.chunked:
            return data + self.body
        middle = max(1, len(self.body) // 2)
        for piece in (self.body[:middle], self.body[middle:]):
            if piece:
                data += f"{len(piece):X}\r\n".encode() + piece + b"\r\n"
        return data + b"0\r\n\r\n"


def html_reply(body, status_line="HTTP/1.1 200 OK", extra_headers=()):
    return Reply(status_line, [("Content-Type", "text/html; charset=UTF-8"), *extra_headers],
                 body.encode("utf-8"))


def text_reply(text):
    return Reply("HTTP/1.1 200 OK", [("Content-Type", "text/html; charset=UTF-8")],
                 text.encode("utf-8"))


PAGE_STYLE = """
<style>
 body { font-family: 'Noto Sans Arabic', 'Noto Naskh Arabic', Tahoma, sans-serif;
        margin: 0; background: #ffffff; color: #222; }
 header { background: #b71c1c; color: white; padding: 18px 28px; font-size: 22px; }
 main { padding: 24px 28px; line-height: 1.9; }
 .card { border: 1px solid #ddd; border-radius: 10px; padding: 16px 20px; margin: 12px 0;
         background: #fafafa; }
 code { direction: ltr; unicode-bidi: embed; }
 a { color: #b71c1c; }
 a.block { display: block; text-decoration: none; height: 28px; }
</style>
"""


def page(title, content):
    return (f"<!DOCTYPE html><html lang='fa' dir='rtl'><head><meta charset='utf-8'>"
            f"<title>{html.escape(title)}</title>{PAGE_STYLE}</head>"
            f"<body><header>{html.escape(title)}</header><main>{content}</main></body></html>")


class Pages:
    """The service's usual replies, by path."""

    def __init__(self, state):
        self.state = state

    def reply(self, request):
        handler = {
            "/appdelphi/ver.php": self.version_check,
            "/appdelphi/getuserip.php": self.public_address,
            "/appdelphi/checklogin.php": self.login_check,
            "/appdelphi/index.php": self.start_page,
            "/appdelphi/preloader.php": self.preloader,
            DOWNLOAD_PAGE_PATH: self.download_page,
            "/": self.preloader,
            "/demo/links.php": self.links_page,
            "/demo/document.php": self.document_page,
            "/demo/popup.php": self.popup_page,
            "/demo/animation.php": self.animation_page,
            "/demo/long.php": self.long_page,
            "/demo/report.php": self.document_page,
            "/demo/file.bin": self.download_file,
            "/demo/useragent.php": self.user_agent_page,
            "/demo/print.php": self.print_page,
            "/demo/dialogs.php": self.dialogs_page,
            "/demo/auth.php": self.auth_page,
            "/demo/desktop.php": self.desktop_page,
            "/demo/table.php": self.table_page,
            "/demo/everyday.php": self.everyday_page,
            "/demo/seen.php": self.seen,
        }.get(request.path)
        if handler is None:
            return html_reply(page("Not found", "<p>Not found.</p>"), "HTTP/1.1 404 Not Found")
        return handler(request)

    def version_check(self, request):
        return text_reply("ok")

    def public_address(self, request):
        return text_reply(request.peer)

    def login_check(self, request):
        user = request.query.get("duser", "")
        password = request.query.get("dpass", "")
        if user == self.state.demo_mobile and password == self.state.demo_password:
            return text_reply("1")
        return text_reply("5")

    def start_page(self, request):
        user = request.query.get("duser", "")
        signed_in = (user == self.state.demo_mobile
                     and request.query.get("dpass", "") == self.state.demo_password)
        status = "وارد شده" if signed_in else "وارد نشده"
        content = (
            f"<div class='card' id='account'>حساب کاربری: <code id='duser'>{html.escape(user)}</code>"
            f" &mdash; <span id='status'>{status}</span></div>"
            "<div class='card'>مرورگر: <code id='agent'></code></div>"
            "<a class='card block' id='links' href='/demo/links.php'>پیوندها و پنجره‌ها</a>"
            # Last on the page, so that nothing above it moves: the popup that the walks on
            # real desktops open, a solid colour that they find on the screen.
            "<a class='card block' id='desktop' style='background:#6a1b9a;color:#ffffff'"
            " href='#' onclick=\"window.open('/demo/desktop.php', 'quillmere_desktop',"
            " 'width=560,height=420'); return false;\">پنجره آزمون میزکار</a>"
            "<script>document.getElementById('agent').textContent = navigator.userAgent;</script>"
        )
        return html_reply(page("سامانه جامع اطلاعات املاک", content))

    def preloader(self, request):
        content = "<div class='card' id='preloader'>در حال بارگذاری ...</div>"
        return html_reply(page("Quillmere", content))

    def download_page(self, request):
        content = "<div class='card'>دانلود نرم افزار</div>"
        return html_reply(page("دانلود نرم افزار", content))

    def links_page(self, request):
        # The same service on its other loopback name stands for another host.
        host = request.headers.get("host", "")
        port = host.rsplit(":", 1)[1] if ":" in host else ""
        other = ("localhost" if host.startswith("127.0.0.1") else "127.0.0.1") + (
            ":" + port if port else "")
        content = (
            "<a class='card block' id='blank' target='_blank'"
            " href='/demo/document.php?from=blank'>پیوند با پنجره تازه</a>"
            "<a class='card block' id='popup' href='#' onclick=\"window.open('/demo/popup.php',"
            " 'quillmere_popup', 'left=120,top=80,width=420,height=300'); return false;\">"
            "پنجره بازشو</a>"
            "<a class='card block' id='popup-large' href='#' onclick=\"window.open("
            "'/demo/popup.php?large=1', 'quillmere_large', 'width=640,height=480');"
            " return false;\">پنجره بزرگ</a>"
            "<div class='card'><a id='animation' href='#' onclick=\"window.open('/demo/animation.php',"
            " 'quillmere_animation', 'width=480,height=360'); return false;\">پویانمایی</a>"
            " (<a id='animation-large' href='#' onclick=\"window.open('/demo/animation.php',"
            " 'quillmere_animation_large', 'width=900,height=700'); return false;\">بزرگ</a>)"
            " &middot; <a id='long' href='#' onclick=\"window.open('/demo/long.php',"
            " 'quillmere_long', 'width=520,height=400'); return false;\">صفحه بلند</a></div>"
            "<div class='card'><a id='exe' target='_blank' href='/demo/setup.exe'>setup.exe</a>"
            " &middot; <a id='apk' target='_blank' href='/demo/app.apk'>app.apk</a>"
            " &middot; <a id='report' target='_blank' href='/demo/report.php?type=executive'>"
            "گزارش</a></div>"
            f"<div class='card'><a id='other' target='_blank' href='https://{html.escape(other)}"
            "/demo/document.php?from=other'>میزبان دیگر</a></div>"
            "<div class='card'><a id='download' href='/demo/file.bin'>دریافت فایل</a></div>"
            "<a class='card block' id='same' href='/demo/print.php?from=same'>"
            "صفحه‌ای دیگر در همین پنجره</a>"
            # Last, so that nothing above it moves: a popup with a long list, for the user-latency
            # benchmark's second page.
            "<a class='card block' id='popup-table' href='#' onclick=\"window.open("
            "'/demo/table.php', 'quillmere_table', 'width=720,height=520'); return false;\">"
            "فهرست املاک</a>"
        )
        return html_reply(page("پیوندها", content))

    def document_page(self, request):
        content = (f"<div class='card' id='document'>سند: <code>{html.escape(request.target)}</code>"
                   "</div>")
        return html_reply(page("سند", content))

    def popup_page(self, request):
        # A page of a popup window: a solid band that tests can find in the host's pixels, a
        # drop-down list, text fields, a link with a blank target and one that opens a further
        # popup, and a tooltip.
        content = (
            "<div id='band' style='background:#1565c0;height:60px;margin:0 0 12px 0'></div>"
            "<div class='card' id='popup'>پنجره بازشو</div>"
            "<div class='card'><select id='choice' style='font-size:16px'>"
            "<option value='1'>یک</option><option value='2'>دو</option>"
            "<option value='3'>سه</option><option value='4'>چهار</option></select>"
            " <input id='field' style='font-size:16px' value=''>"
            " <input id='latin' dir='ltr' style='font-size:16px' value=''></div>"
            "<div class='card'><a id='blank' target='_blank' href='/demo/document.php?from=popup'>"
            "پیوند</a> &middot; <a id='nested' href='#' onclick=\"window.open("
            "'/demo/popup.php?nested=1', 'quillmere_nested', 'width=360,height=260');"
            " return false;\">پنجره دیگر</a> &middot; "
            "<span id='tip' title='راهنمای این بخش'>راهنما</span></div>"
            "<p id='words'>کلمه اول و کلمه دوم در یک بند</p>"
            # What the page saw, for the tests: its key presses and the click count of each
            # mouse press.
            "<script>window.keys = []; window.clicks = [];"
            " addEventListener('keydown', e => keys.push({key: e.key, code: e.code,"
            " keyCode: e.keyCode, location: e.location, ctrl: e.ctrlKey, alt: e.altKey,"
            " shift: e.shiftKey, altGraph: e.getModifierState('AltGraph'),"
            " at: performance.now()}), true);"
            " addEventListener('mousedown', e => clicks.push(e.detail), true);</script>"
        )
        return html_reply(page("پنجره بازشو", content))

    def desktop_page(self, request):
        # A popup page for walks on real desktops, which see it only on the screen: every part
        # has a colour of its own to be found by, each option of the drop-down list too (the
        # engine draws the list's rows in their options' colours), and the page tells the
        # service (/demo/seen.php) which option was chosen, what the field holds and which keys
        # it was given.
        options = "".join(
            f"<option value='{value}' style='background:{colour};color:#ffffff'>{label}</option>"
            for value, colour, label in (("1", "#ef6c00", "یک"), ("2", "#2e7d32", "دو"),
                                         ("3", "#6d4c41", "سه"), ("4", "#283593", "چهار")))
        # The document window's copy of the page carries the user's credentials (the client
        # adds them on the service's host): its band has a colour of its own, so that a walk
        # tells the two windows apart on the screen wherever they overlap.
        band = "#4527a0" if "duser" in request.query else "#1565c0"
        content = (
            f"<div id='band' style='background:{band};height:40px'></div>"
            "<div style='padding:20px 28px'>"
            "<select id='choice' style='font-size:16px;width:220px;background:#00897b;"
            f"color:#ffffff'>{options}</select>"
            "<p><input id='field' style='font-size:18px;width:220px;background:#fff59d;"
            "border:0;padding:6px'></p></div>"
            "<script>"
            "const tell = (name, value) => fetch('/demo/seen.php?' + name + '='"
            " + encodeURIComponent(value));"
            "document.getElementById('choice').addEventListener('change',"
            " e => tell('choice', e.target.value));"
            "document.getElementById('field').addEventListener('input',"
            " e => tell('field', e.target.value));"
            # Which keys reached the page, wherever its focus is.
            "addEventListener('keydown', e => tell('key', e.key));"
            "</script>"
        )
        return html_reply("<!DOCTYPE html><html lang='fa' dir='rtl'><head><meta charset='utf-8'>"
                          "<title>آزمون میزکار</title></head>"
                          f"<body style='margin:0;background:#eceff1'>{content}</body></html>")

    def table_page(self, request):
        # A page like the service's own lists: a band, then a long table of Persian text,
        # numbers and dates.
        districts = ("ونک", "سعادت‌آباد", "پونک", "نارمک", "تجریش", "یوسف‌آباد", "شهرک غرب")
        kinds = ("آپارتمان", "ویلایی", "مغازه", "دفتر کار", "زمین")
        rows = "".join(
            f"<tr><td>{n}</td><td>{kinds[n % len(kinds)]}</td>"
            f"<td>{districts[n % len(districts)]}، خیابان {n % 40 + 1}</td>"
            f"<td>{60 + n * 7 % 240} متر</td><td>{(n * 37) % 900 + 100} میلیون تومان</td>"
            f"<td>۱۴۰۳/{n % 12 + 1:02d}/{n % 28 + 1:02d}</td></tr>"
            for n in range(1, 301))
        content = (
            "<div id='band' style='background:#1565c0;height:48px'></div>"
            "<table id='listing' style='border-collapse:collapse;width:100%;font-size:13px'>"
            "<thead><tr><th>ردیف</th><th>نوع</th><th>نشانی</th><th>متراژ</th><th>قیمت</th>"
            f"<th>تاریخ</th></tr></thead><tbody>{rows}</tbody></table>"
        )
        return html_reply(page("فهرست املاک", content))

    def everyday_page(self, request):
        # Text to find (the Persian word three times, the Latin one twice), the page's width
        # for its zoom, the keys the page was given, and notifications it makes. With
        # cancel=1 the page's own handler cancels every key with Ctrl or Alt, the function keys
        # and Esc.
        cancel = "true" if request.query.get("cancel", "") == "1" else "false"
        content = (
            "<div class='card' id='persian'>آپارتمان نوساز در ونک؛ آپارتمان کوچک در تجریش؛"
            " و یک آپارتمان دیگر.</div>"
            "<div class='card' id='latin' lang='en' dir='ltr'>Tehran office &middot;"
            " tehran branch</div>"
            "<script>window.keysSeen = []; window.loadMark = Math.random();"
            f" const cancelKeys = {cancel};"
            " document.addEventListener('keydown', (e) => {"
            " if (['Control', 'Shift', 'Alt', 'Meta'].includes(e.key)) return; keysSeen.push(e.key);"
            " if (cancelKeys && (e.ctrlKey || e.altKey || /^F[0-9]+$/.test(e.key)"
            " || e.key === 'Escape')) e.preventDefault(); });"
            " window.shownCount = 0; window.clicked = 0;"
            " window.notify = (title, body) => Notification.requestPermission().then("
            " (answer) => { if (answer === 'granted') { const made = new Notification(title, {body});"
            " made.onshow = () => shownCount++; made.onclick = () => clicked++; } return answer; });"
            "</script>"
        )
        return html_reply(page("کلیدهای روزمره", content))

    def seen(self, request):
        return Reply("HTTP/1.1 204 No Content")

    def animation_page(self, request):
        content = (
            "<style>@keyframes turn { to { transform: rotate(360deg); } }"
            " #spinner { width: 60px; height: 60px; background: #2e7d32;"
            " animation: turn 1s linear infinite; }</style>"
            "<div class='card'><div id='spinner'></div></div>"
            "<p id='frames'>0</p><script>let n = 0; (function tick() {"
            " document.getElementById('frames').textContent = ++n;"
            " if (n % 6 == 0) document.title = 'frames ' + n;"
            " requestAnimationFrame(tick); })();</script>"
        )
        return html_reply(page("پویانمایی", content))

    def long_page(self, request):
        rows = "".join(f"<p id='row{i}'>سطر {i} &mdash; " + "متن " * 40 + "</p>"
                       for i in range(200))
        content = f"<div id='wide' style='width:2400px'>{rows}</div>"
        return html_reply(page("صفحه بلند", content))

    def download_file(self, request):
        return Reply("HTTP/1.1 200 OK",
                     [("Content-Type", "application/octet-stream"),
                      ("Content-Disposition", "attachment; filename=\"file.bin\"")],
                     b"\x00\x01quillmere download\x02\x03")

    def user_agent_page(self, request):
        agent = request.headers.get("user-agent", "")
        content = (f"<div class='card'>header: <code id='header'>{html.escape(agent)}</code></div>"
                   "<div class='card'>script: <code id='script'></code></div>"
                   "<script>document.getElementById('script').textContent = navigator.userAgent;"
                   "</script>")
        return html_reply(page("User agent", content))

    def print_page(self, request):
        content = (
            "<div class='card' id='letter'><p>قرارداد اجاره آپارتمان در خیابان ولیعصر</p>"
            "<p>مبلغ ودیعه و اجاره ماهانه در این برگه آمده است.</p></div>"
            "<div class='card'><button id='print' onclick='window.print()'>چاپ</button></div>"
        )
        return html_reply(page("برگه چاپی", content))

    def dialogs_page(self, request):
        # Every kind of question a page can ask; each answer is written into the page.
        content = (
            "<div class='card'><button id='alert' onclick=\"alert('پیام آزمایشی');"
            " answer.textContent = 'alerted'\">alert</button>"
            " <button id='confirm' onclick=\"answer.textContent ="
            " String(confirm('آیا مطمئن هستید؟'))\">confirm</button>"
            " <button id='prompt' onclick=\"answer.textContent ="
            " String(prompt('نام شما؟', 'پیش‌فرض'))\">prompt</button></div>"
            "<p id='answer'></p>"
            "<div class='card'><input type='file' id='one' style='width:220px;height:32px'>"
            " <input type='file' id='many' multiple style='width:220px;height:32px'>"
            " <input type='file' id='folder' webkitdirectory style='width:220px;height:32px'>"
            " <input type='color' id='colour'>"
            " <input type='date' id='day' dir='ltr' style='width:200px;font-size:16px'></div>"
            "<div class='card'><button id='full' onclick='document.documentElement"
            ".requestFullscreen()'>full screen</button>"
            " <button id='stay' onclick=\"onbeforeunload = e => { e.preventDefault();"
            " e.returnValue = ''; }\">ask before leaving</button></div>"
            "<p id='files'></p>"
            "<script>for (const id of ['one', 'many', 'folder'])"
            " document.getElementById(id).addEventListener('change', e =>"
            " files.textContent = id + ':' + Array.from(e.target.files, f => f.name).join(','));"
            "</script>"
        )
        return html_reply(page("پرسش‌ها", content))

    def auth_page(self, request):
        expected = "Basic " + base64.b64encode(b"agent:secret").decode("ascii")
        if request.headers.get("authorization", "") != expected:
            return html_reply(page("Unauthorized", "<p>نیاز به ورود</p>"),
                              "HTTP/1.1 401 Unauthorized",
                              [("WWW-Authenticate", 'Basic realm="Quillmere test"')])
        return html_reply(page("ورود انجام شد", "<p id='signed-in'>agent</p>"))


# ---------------------------------------------------------------- requests

class Request:
    def __init__(self, raw, scheme, peer):
        self.raw = raw
        self.scheme = scheme
        self.peer = peer
        head = raw.split(b"\r\n\r\n", 1)[0].decode("latin-1")
        lines = head.split("\r\n")
        parts = lines[0].split(" ")
        self.method = parts[0] if parts else ""
        self.target = parts[1] if len(parts) > 1 else "/"
        self.version = parts[2] if len(parts) > 2 else ""
        self.headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            self.headers[name.strip().lower()] = value.strip()
        split = urllib.parse.urlsplit(self.target)
        self.path, query = split.path, split.query
        # Like the real service's pages, a query glued on with "&" instead of "?" (the client
        # appends its credentials that way) still counts as the query.
        if not query and "&" in self.path:
            self.path, _, query = self.path.partition("&")
        self.query = {k: v[0] for k, v in
                      urllib.parse.parse_qs(query, keep_blank_values=True).items()}
        self.keep_alive = (self.version == "HTTP/1.1"
                           and self.headers.get("connection", "").lower() != "close")


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.overrides = {}
        self.log = []
        self.demo_mobile = DEMO_MOBILE
        self.demo_password = DEMO_PASSWORD
        self.connections = set()


    def override_for(self, path):
        with self.lock:
            return self.overrides.get(path)

    def record(self, request):
        with self.lock:
            # "at" is CLOCK_MONOTONIC, comparable with a client's steady clock.
            self.log.append({"scheme": request.scheme, "path": request.path,
                             "raw_b64": base64.b64encode(request.raw).decode("ascii"),
                             "at": time.monotonic()})


class Listening:
    """The listening socket, which a test can close (the service is gone: connections are
    refused) and open again on the same port."""

    def __init__(self, port, tls_context, state, pages, verbose):
        self.port = port
        self.args = (tls_context, state, pages, verbose)
        self.listener = None
        self.start()

    def start(self):
        if self.listener:
            return
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", self.port))
        listener.listen(64)
        self.port = listener.getsockname()[1]
        self.listener = listener
        threading.Thread(target=accept_loop, args=(listener, *self.args), daemon=True).start()

    def stop(self):
        if not self.listener:
            return
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        self.listener = None
        state = self.args[1]
        with state.lock:
            connections = list(state.connections)
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def read_request(stream):
    """The raw bytes of one request (head and body), or None when the peer closed."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = stream.recv(65536)
        if not chunk:
            return None
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip() or 0)
    while len(rest) < length:
        chunk = stream.recv(65536)
        if not chunk:
            break
        rest += chunk
    return head + b"\r\n\r\n" + rest


def send_reply(connection, reply):
    data = reply.encode()
    if reply.trickle:  # the head at once, then the body byte by byte
        head_length = data.index(b"\r\n\r\n") + 4
        connection.sendall(data[:head_length])
        for index in range(head_length, len(data)):
            connection.sendall(data[index:index + 1])
            time.sleep(reply.trickle)
    else:
        connection.sendall(data)
    if reply.endless:
        chunk = f"{reply.chunk_size:X}\r\n".encode() + b"x" * reply.chunk_size + b"\r\n"
        while True:  # until the client gives up and the connection breaks
            connection.sendall(chunk)
            if reply.interval:
                time.sleep(reply.interval)


def serve_connection(connection, peer, tls_context, state, pages, verbose):
    scheme = "http"
    with state.lock:
        state.connections.add(connection)
    try:
        first = connection.recv(1, socket.MSG_PEEK)
        if not first:
            return
        if first == b"\x16":
            plain = connection
            connection = tls_context.wrap_socket(connection, server_side=True)
            scheme = "https"
            # The wrapped socket now holds the connection; a stop must reach that one.
            with state.lock:
                state.connections.discard(plain)
                state.connections.add(connection)
        while True:
            raw = read_request(connection)
            if raw is None:
                return
            request = Request(raw, scheme, peer)
            state.record(request)
            override = state.override_for(request.path)
            reply = Reply.from_json(override) if override else pages.reply(request)
            if verbose:
                print(f"{scheme} {request.method} {request.path} -> {reply.status_line}",
                      file=sys.stderr, flush=True)
            if reply.delay:
                time.sleep(reply.delay)
            if reply.close_before_status:
                return
            if reply.interim:
                connection.sendall((reply.interim + "\r\n\r\n").encode("latin-1"))
            send_reply(connection, reply)
            if reply.endless:
                return
            if reply.close_after or reply.omit_length or not request.keep_alive:
                return
    except (ConnectionError, ssl.SSLError, OSError):
        return
    finally:
        with state.lock:
            state.connections.discard(connection)
        try:
            connection.close()
        except OSError:
            pass


def accept_loop(listener, tls_context, state, pages, verbose):
    while True:
        try:
            connection, address = listener.accept()
        except OSError:
            return
        threading.Thread(target=serve_connection,
                         args=(connection, address[0], tls_context, state, pages, verbose),
                         daemon=True).start()


# ---------------------------------------------------------------- control

def control_loop(state, listening, out):
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            command = json.loads(line)
            op = command.get("op")
            if op == "reply":
                with state.lock:
                    state.overrides[command["path"]] = command
                answer = {"ok": True}
            elif op == "reset":
                with state.lock:
                    state.overrides.clear()
                answer = {"ok": True}
            elif op == "log":
                with state.lock:
                    answer = {"ok": True, "requests": list(state.log)}
            elif op == "clear-log":
                with state.lock:
                    state.log.clear()
                answer = {"ok": True}
            elif op == "stop":
                listening.stop()
                answer = {"ok": True}
            elif op == "start":
                listening.start()
                answer = {"ok": True}
            elif op == "quit":
                out.write(json.dumps({"ok": True}) + "\n")
                out.flush()
                return
            else:
                answer = {"ok": False, "error": f"unknown op {op!r}"}
        except (ValueError, KeyError) as error:
            answer = {"ok": False, "error": str(error)}
        out.write(json.dumps(answer) + "\n")
        out.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: any free)")
    parser.add_argument("--cert-dir", help="folder for the run-time certificates "
                        "(default: a temporary folder removed at exit)")
    parser.add_argument("--control", action="store_true",
                        help="take commands on standard input; end when it closes")
    parser.add_argument("--verbose", action="store_true", help="print each request's line")
    parser.add_argument("--host-name", action="append", default=[],
                        help="a further name its certificate holds (the proxy tests' name that "
                        "only their proxy reaches)")
    parser.add_argument("--keep-certificates", action="store_true",
                        help="use the certificates already in --cert-dir (a restart that the "
                        "client, which trusts the first CA, must still trust)")
    args = parser.parse_args()

    temporary = None
    cert_dir = args.cert_dir
    if not cert_dir:
        temporary = tempfile.mkdtemp(prefix="quillmere-service-")
        cert_dir = temporary
    os.makedirs(cert_dir, exist_ok=True)
    try:
        kept = [os.path.join(cert_dir, name) for name in ("ca.pem", "server.pem", "server.key")]
        if args.keep_certificates and all(os.path.exists(path) for path in kept):
            ca_file, cert_file, key_file = kept
        else:
            ca_file, cert_file, key_file = make_certificates(cert_dir, args.host_name)
        tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls_context.load_cert_chain(cert_file, key_file)

        state = State()
        pages = Pages(state)
        listening = Listening(args.port, tls_context, state, pages, args.verbose)
        port = listening.port

        print(json.dumps({"ready": True, "port": port, "ca": ca_file}), flush=True)
        if args.control:
            control_loop(state, listening, sys.stdout)
        else:
            threading.Event().wait()
    except KeyboardInterrupt:
        pass
    finally:
        if temporary:
            shutil.rmtree(temporary, ignore_errors=True)


if __name__ == "__main__":
    main()
