#!/usr/bin/env python3
"""Writes a JSON array of realistic URLs for the URL parsing benchmark:
booking-application paths, queries and fragments, mixed-case hosts, IPv4 and
IPv6 hosts, ports, percent-escapes, non-ASCII paths and queries, a few
internationalised domain names, credentials, dot segments, and mail and
telephone links. The seed is fixed, so every run writes the same list.

Usage: tools/gen_bench_urls.py [COUNT] > urls.json
"""

import json
import random
import sys

rng = random.Random(20260105)

HOSTS = ["booking.example.com", "Booking.Example.COM", "api.booking.example.com", "cdn.example.net",
         "www.example.org", "HOTEL-42.example.jp", "static.mirodel.example", "localhost",
         "auth.example.com", "payments.example.com"]
IDN_HOSTS = ["ハルモリ.example", "予約.example.jp", "bücher.example", "ÉCOLE.example.fr"]
SCHEMES = ["https"] * 8 + ["http"] * 2 + ["HTTPS", "wss"]
SECTIONS = ["reservations", "rooms", "guests", "invoices", "calendar", "settings", "api/v1/bookings",
            "api/v2/availability", "static/js", "static/css", "images/rooms", "help/faq"]
FILES = ["index.html", "app.js", "style.css", "logo.png", "room-101.jpg", "summary", "edit", "cancel", ""]
WORDS = ["東京", "ホテル", "大阪", "温泉", "café", "suite", "twin", "double", "family", "ocean view"]
FRAGMENTS = ["summary", "details", "top", "payment", "step-2", "ご予約", "section%201"]


def pct(text):
    return "".join("%{:02X}".format(b) if b > 0x7E or b in b' "#%&+<>?' else chr(b)
                   for b in text.encode("utf-8"))


def host():
    r = rng.random()
    if r < 0.07:
        return "{}.{}.{}.{}".format(rng.choice([10, 127, 172, 192]), rng.randrange(256), rng.randrange(256),
                                    rng.randrange(1, 255))
    if r < 0.11:
        return "[2001:db8:{:x}::{:x}]".format(rng.randrange(0x10000), rng.randrange(1, 0x10000))
    if r < 0.12:
        return "[::1]"
    if r < 0.14:
        return rng.choice(IDN_HOSTS)
    h = rng.choice(HOSTS)
    if rng.random() < 0.2:
        h = "".join(c.upper() if rng.random() < 0.5 else c for c in h)
    return h


def path():
    parts = [rng.choice(SECTIONS)]
    if rng.random() < 0.6:
        parts.append(str(rng.randrange(1, 100000)))
    if rng.random() < 0.15:
        parts.append(rng.choice(WORDS) if rng.random() < 0.5 else pct(rng.choice(WORDS)))
    if rng.random() < 0.05:
        parts.insert(1, rng.choice([".", "..", "%2e", "x/.."]))
    parts.append(rng.choice(FILES))
    return "/" + "/".join(parts)


def query():
    keys = ["date", "from", "to", "guests", "room", "lang", "page", "sort", "q", "utm_source", "session"]
    pairs = []
    for _ in range(rng.randrange(1, 6)):
        k = rng.choice(keys)
        if k in ("date", "from", "to"):
            v = "2026-{:02d}-{:02d}".format(rng.randrange(1, 13), rng.randrange(1, 29))
        elif k == "q":
            w = rng.choice(WORDS)
            v = pct(w) if rng.random() < 0.7 else w
        elif k == "session":
            v = "".join(rng.choice("abcdef0123456789") for _ in range(32))
        else:
            v = str(rng.randrange(1, 500))
        pairs.append(k + "=" + v)
    return "?" + "&".join(pairs)


def url():
    r = rng.random()
    if r < 0.02:
        return "mailto:reservations@example.com?subject=" + pct("予約 " + str(rng.randrange(1000)))
    if r < 0.03:
        return "tel:+81-3-{:04d}-{:04d}".format(rng.randrange(10000), rng.randrange(10000))
    s = rng.choice(SCHEMES) + "://"
    if rng.random() < 0.02:
        s += "user{}:secret@".format(rng.randrange(100))
    s += host()
    if rng.random() < 0.15:
        s += ":" + str(rng.choice([443, 8443, 8080, 3000, 80, 9000]))
    s += path()
    if rng.random() < 0.6:
        s += query()
    if rng.random() < 0.2:
        s += "#" + rng.choice(FRAGMENTS)
    return s


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    json.dump([url() for _ in range(count)], sys.stdout, ensure_ascii=False, indent=0)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
