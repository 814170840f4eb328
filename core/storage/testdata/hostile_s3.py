"""An S3 stand-in on the loopback that misbehaves on purpose, one way per bucket, for the tests
of a store that is slow, lies about lengths or never stops listing.

Usage: hostile_s3.py PACKAGE_DIR [LATER_DIR]. Prints its port on the first line of standard output, then
serves until killed. Requests are path-style ("/BUCKET/KEY"); signatures are not checked. Every
bucket lists the files of PACKAGE_DIR under "pkg/" and serves them, except where its name says:

  drip        object bodies arrive one byte every half second
  stall       object answers send their headers, then nothing
  short       object bodies end after 10 bytes of the announced length
  long        a CPL (a file named CPL*) carries 64 bytes more than its Content-Length, in the
              same write
  late        the same 64 bytes, but sent a moment after the body
  chunked-long the CPL in chunks without a Content-Length, the 64 bytes after the last chunk
  late-all    the same for every object, not only a CPL
  burst       object bodies, padded with spaces to 64 KiB, arrive 6 KiB at a time every 6.5 s:
              fast for a moment, about 950 bytes a second on average
  bigdoc      a CPL is announced as 2 GiB (the listing says its real size)
  flaky       the first request for each path is answered 503 SlowDown
  stall-list  listing answers send their headers, then nothing
  fresh       every listing page holds 1000 keys and a continuation token never seen before
  fresh-empty every listing page is empty, truncated, with a fresh token
  many        one listing page holds 1001 keys
  huge        one listing page of 20 MiB with its Content-Length
  huge-close  the same page without a Content-Length, ended by closing the connection
  range-long  a ranged read is answered 206 with 50 bytes whatever the range asked
  odd-keys    beside the package, lists objects whose keys hold CR, LF, an invalid UTF-8 byte,
              and "+" and a space; each is served under its raw key only, its body "<Odd n=N/>"
              and a byte 0xFF
  outside     beside the package, lists a key (holding ESC) that does not start with "pkg/"
  repeat      a first, truncated page lists the package and a key holding ESC; the second page
              lists that key again
  no-size     the asset map's listing entry carries no Size

The listings of odd-keys, outside, repeat and no-size are URL-encoded, as S3 does it (a space as
"+"), when the request asks encoding-type=url, and written raw otherwise.

Buckets whose misbehaviour is limited to reads of track files (names ending in ".mxf"), so that
the XML documents load and the track-file reads misbehave:

  stall-mxf       track-file answers send their headers, then nothing
  short-mxf       track-file bodies end after 10 bytes of the announced length
  short-once-mxf  the first read of each track file ends so; the next ones are whole
  changed-mxf     a track-file read with If-Match is answered 412, as if the object had changed
  range-start-mxf a track-file read is answered 206 with the object's first bytes, as many as
                  asked, and a Content-Range that says so, whatever offset was asked
  range-end-mxf   a track-file read is answered with one byte fewer than the part asked, its
                  Content-Range and Content-Length saying so
  range-total-mxf a track-file read is answered with the part asked, its Content-Range giving
                  four times the object's size as the total
  range-body-mxf  a track-file read is answered with an honest Content-Range but one byte fewer
                  in its body (and its Content-Length)
  ranged-200-mxf  a track-file read is answered 200 with the part asked, without Content-Range
  refuse-mxf      every track-file read is answered 416, as if the object were empty
  refuse-later-mxf a track-file read at an offset past 0 is answered 416
  swap-mxf        the first read of each track file is served from PACKAGE_DIR, every later
                  one from the file of the same name in LATER_DIR, where there is one (another
                  version of the object, of the same size, with its own ETag)
  swap-late-mxf   the same from the third read of each track file on
  swap-blind-mxf  as swap-mxf, and If-Match is ignored: a later read is served with the other
                  version's ETag

Buckets whose answers carry entity tags on some answers only:

  untagged               no answer carries an ETag
  untagged-first-mxf     the first answer for each track file carries no ETag, later ones do
  untagged-swap-mxf      no answer carries an ETag, and every read of a track file after its
                         first is served from LATER_DIR, as in swap-mxf
  untagged-first-swap-mxf the first answer for each track file carries no ETag; later ones are
                         served from LATER_DIR with its ETag

  swap-cpl        as swap-mxf, for a CPL (a file named CPL*) instead of the track files

Where a bucket does not misbehave, a read answers with the object's ETag (its MD5 in quotes; for
an object over 16 MiB, the MD5 of its path, size and modification time) and honours Range (206 with
the bytes asked and Content-Range; 416 past the end). A read with an If-Match header other than
the object's ETag is answered 412 PreconditionFailed. Ranged reads take only the part asked from
the file, so large sparse files are served without being held.

GET /requests answers the number of requests served so far.
"""
import hashlib
import os
import re
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, quote_plus, unquote, unquote_to_bytes, urlsplit

PACKAGE = sys.argv[1]
LATER = sys.argv[2] if len(sys.argv) > 2 else PACKAGE
FILES = sorted(name for name in os.listdir(PACKAGE) if os.path.isfile(os.path.join(PACKAGE, name)))
EXCESS = b"X" * 64
lock = threading.Lock()
requests = 0
seen = set()
page_number = 0
track_files_read = set()  # (bucket, key) of track files read at least once
track_file_reads = {}  # (bucket, key) -> reads so far, for the buckets that swap versions


etags = {}  # (path, size, modification time) -> ETag


def etag_of(path):
    info = os.stat(path)
    known = (path, info.st_size, info.st_mtime_ns)
    with lock:
        etag = etags.get(known)
    if etag is None:
        digest = hashlib.md5()
        if info.st_size > 16 * 1024 * 1024:
            digest.update(b"%s %d %d" % (path.encode(), info.st_size, info.st_mtime_ns))
        else:
            with open(path, "rb") as f:
                digest.update(f.read())
        etag = '"%s"' % digest.hexdigest()
        with lock:
            etags[known] = etag
    return etag


def read_part(path, first, last):
    with open(path, "rb") as f:
        f.seek(first)
        return f.read(last - first + 1)


def contents(key, size):
    return f"<Contents><Key>{key}</Key><Size>{size}</Size></Contents>"


def listing(entries, truncated=False, token=None):
    parts = ['<?xml version="1.0" encoding="UTF-8"?><ListBucketResult>',
             f"<IsTruncated>{'true' if truncated else 'false'}</IsTruncated>"]
    if token is not None:
        parts.append(f"<NextContinuationToken>{token}</NextContinuationToken>")
    parts.extend(entries)
    parts.append("</ListBucketResult>")
    return "".join(parts).encode()


def package_listing():
    return listing(contents("pkg/" + name, os.path.getsize(os.path.join(PACKAGE, name)))
                   for name in FILES)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keep-alive, so that connections are reused

    def setup(self):
        super().setup()
        # Headers and body go out in separate writes: without this, each answer would wait on
        # the peer's delayed acknowledgement.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def log_message(self, *args):
        pass

    def head(self, status, length, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", "application/xml")
        if length is not None:
            self.send_header("Content-Length", str(length))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()

    def reply(self, status, body, extra=()):
        self.head(status, len(body), extra)
        self.wfile.write(body)

    def do_GET(self):
        global requests, page_number
        url = urlsplit(self.path)
        with lock:
            requests += 1
            first_time = url.path not in seen
            seen.add(url.path)
        if url.path == "/requests":
            self.reply(200, str(requests).encode())
            return
        bucket, _, key = url.path.lstrip("/").partition("/")
        key = unquote(key)
        try:
            if bucket in KEY_LISTINGS:
                self.key_listing_bucket(bucket, url)
            elif bucket == "flaky" and first_time:
                self.reply(503, b"<Error><Code>SlowDown</Code></Error>")
            elif key == "":
                self.list_objects(bucket, parse_qs(url.query))
            else:
                self.get_object(bucket, key)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def list_objects(self, bucket, query):
        global page_number
        if bucket == "fresh":
            with lock:
                page_number += 1
                page = page_number
            self.reply(200, listing((contents(f"pkg/p{page}/o{i}.mxf", 1) for i in range(1000)),
                                    True, f"token-{page}"))
        elif bucket == "fresh-empty":
            with lock:
                page_number += 1
                page = page_number
            self.reply(200, listing((), True, f"token-{page}"))
        elif bucket == "stall-list":
            self.head(200, 1000)
            self.wfile.flush()
            time.sleep(600)
        elif bucket == "many":
            self.reply(200, listing(contents(f"pkg/o{i}.mxf", 1) for i in range(1001)))
        elif bucket in ("huge", "huge-close"):
            filler = contents("pkg/" + "f" * 900 + ".mxf", 1)
            body = listing(filler for _ in range(20 * 1024 * 1024 // len(filler) + 1))
            if bucket == "huge":
                self.reply(200, body)
            else:
                self.head(200, None, [("Connection", "close")])
                self.close_connection = True
                self.wfile.write(body)
        else:
            self.reply(200, package_listing())

    def get_object(self, bucket, key):
        name = key[len("pkg/"):] if key.startswith("pkg/") else None
        if name not in FILES:
            self.reply(404, b"<Error><Code>NoSuchKey</Code></Error>")
            return
        path = os.path.join(PACKAGE, name)
        track_file = name.endswith(".mxf")
        reads = 0
        swapped = name.startswith("CPL") if bucket == "swap-cpl" else track_file
        if swapped and (bucket in SWAPS or bucket in UNTAGGED_FIRST):
            with lock:
                reads = track_file_reads.get((bucket, key), 0) + 1
                track_file_reads[(bucket, key)] = reads
        if swapped and bucket in SWAPS:
            if reads > SWAPS[bucket] and os.path.isfile(os.path.join(LATER, name)):
                path = os.path.join(LATER, name)
        etag = etag_of(path)
        if bucket in UNTAGGED or (bucket in UNTAGGED_FIRST and reads == 1):
            self.ranged_reply(path, None)
            return
        if_match = self.headers.get("If-Match")
        if bucket == "swap-blind-mxf":
            if_match = None
        if if_match is not None and (if_match != etag or (bucket == "changed-mxf" and track_file)):
            self.reply(412, b"<Error><Code>PreconditionFailed</Code></Error>")
            return
        if track_file and bucket in RANGE_FAULTS:
            self.lying_track_file_read(bucket, path, etag)
            return
        if bucket not in BODY_BUCKETS and not (track_file and bucket in TRACK_FILE_BUCKETS):
            self.ranged_reply(path, etag)
            return
        with open(path, "rb") as f:
            body = f.read()
        if track_file and bucket in TRACK_FILE_BUCKETS:
            self.track_file_read(bucket, key, body, etag)
        elif bucket == "drip":
            self.head(200, len(body))
            for i in range(len(body)):
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
                time.sleep(0.5)
        elif bucket == "stall":
            self.head(200, len(body))
            self.wfile.flush()
            time.sleep(600)
        elif bucket == "short":
            self.head(200, len(body))
            self.wfile.write(body[:10])
            self.close_connection = True
        elif bucket == "long" and name.startswith("CPL"):
            self.head(200, len(body))
            self.wfile.write(body + EXCESS)
        elif bucket == "chunked-long" and name.startswith("CPL"):
            self.head(200, None, [("Transfer-Encoding", "chunked")])
            self.wfile.write(b"%x\r\n%s\r\n0\r\n\r\n%s" % (len(body), body, EXCESS))
        elif bucket == "late-all" or (bucket == "late" and name.startswith("CPL")):
            self.head(200, len(body))
            self.wfile.write(body)
            self.wfile.flush()
            time.sleep(0.3)
            self.wfile.write(EXCESS)
        elif bucket == "burst":
            body = body.ljust(64 * 1024, b" ")
            self.head(200, len(body))
            for at in range(0, len(body), 6 * 1024):
                self.wfile.write(body[at:at + 6 * 1024])
                self.wfile.flush()
                time.sleep(6.5)
        elif bucket == "bigdoc" and name.startswith("CPL"):
            self.head(200, 2 * 1024 * 1024 * 1024)
            self.wfile.flush()
            time.sleep(600)
        elif bucket == "range-long":
            self.reply(206, (body * 50)[:50], [("Content-Range", f"bytes 0-9/{len(body)}")])
        else:
            self.ranged_reply(path, etag)

    def asked_range(self):
        """(first, last) of the Range header, last None when open; None without one."""
        asked = re.fullmatch(r"bytes=(\d+)-(\d*)", self.headers.get("Range") or "")
        if asked is None:
            return None
        return int(asked.group(1)), int(asked.group(2)) if asked.group(2) else None

    def ranged_part(self, body):
        """(status, bytes, headers) of the answer to a Range header, or to none: `body` is the
        object's bytes, or its file's path, from which only the part asked is read."""
        size = os.path.getsize(body) if isinstance(body, str) else len(body)
        asked = self.asked_range()
        if asked is None:
            return 200, read_part(body, 0, size - 1) if isinstance(body, str) else body, []
        first, last = asked
        if first >= size:
            return (416, b"<Error><Code>InvalidRange</Code></Error>",
                    [("Content-Range", f"bytes */{size}")])
        last = size - 1 if last is None else min(last, size - 1)
        part = read_part(body, first, last) if isinstance(body, str) else body[first:last + 1]
        return 206, part, [("Content-Range", f"bytes {first}-{last}/{size}")]

    def ranged_reply(self, body, etag):
        """An answer to the Range asked, with `etag` unless it is None."""
        status, part, extra = self.ranged_part(body)
        self.reply(status, part, ([] if etag is None else [("ETag", etag)]) + extra)

    def lying_track_file_read(self, bucket, path, etag):
        size = os.path.getsize(path)
        first, last = self.asked_range() or (0, None)
        last = size - 1 if last is None else min(last, size - 1)
        refused = (416, b"<Error><Code>InvalidRange</Code></Error>",
                   [("Content-Range", f"bytes */{size}")])
        if bucket == "refuse-mxf" or (bucket == "refuse-later-mxf" and first > 0):
            status, part, extra = refused
        elif bucket == "range-start-mxf":
            count = min(last - first + 1, size)
            status, part = 206, read_part(path, 0, count - 1)
            extra = [("Content-Range", f"bytes 0-{count - 1}/{size}")]
        elif bucket == "range-end-mxf":
            status, part = 206, read_part(path, first, last - 1)
            extra = [("Content-Range", f"bytes {first}-{last - 1}/{size}")]
        elif bucket == "range-total-mxf":
            status, part = 206, read_part(path, first, last)
            extra = [("Content-Range", f"bytes {first}-{last}/{4 * size}")]
        elif bucket == "range-body-mxf":
            status, part = 206, read_part(path, first, last - 1)
            extra = [("Content-Range", f"bytes {first}-{last}/{size}")]
        elif bucket == "ranged-200-mxf":
            status, part, extra = 200, read_part(path, first, last), []
        else:
            status, part, extra = self.ranged_part(path)
        self.reply(status, part, [("ETag", etag)] + extra)

    def track_file_read(self, bucket, key, body, etag):
        with lock:
            first_read = (bucket, key) not in track_files_read
            track_files_read.add((bucket, key))
        status, part, extra = self.ranged_part(body)
        if bucket == "stall-mxf":
            self.head(status, len(part), [("ETag", etag)] + extra)
            self.wfile.flush()
            time.sleep(600)
        elif bucket == "short-mxf" or first_read:
            self.head(status, len(part), [("ETag", etag)] + extra)
            self.wfile.write(part[:10])
            self.close_connection = True
        else:
            self.reply(status, part, [("ETag", etag)] + extra)

    def key_listing_bucket(self, bucket, url):
        raw_key = unquote_to_bytes(url.path.lstrip("/").partition("/")[2])
        if raw_key:
            body = ODD_KEYS.get(raw_key) if bucket == "odd-keys" else None
            if body is not None and self.headers.get("If-Match") is not None:
                self.reply(412, b"<Error><Code>PreconditionFailed</Code></Error>")
            elif body is not None:
                self.reply(200, body)
            else:
                self.get_object(bucket, raw_key.decode("utf-8", "replace"))
            return
        query = parse_qs(url.query)
        encode = query.get("encoding-type") == ["url"]
        prefix = query.get("prefix", [""])[0].encode()
        files = [(b"pkg/" + name.encode(), os.path.getsize(os.path.join(PACKAGE, name)))
                 for name in FILES]
        if bucket == "odd-keys":
            entries = files + [(key, len(body)) for key, body in ODD_KEYS.items()]
        elif bucket == "outside":
            entries = files + [(b"pkh/\x1b[2Jstray.xml", 1)]
        elif bucket == "repeat" and "continuation-token" not in query:
            self.reply(200, key_listing(prefix, files + [TWICE], encode, "second"))
            return
        elif bucket == "repeat":
            entries = [TWICE]
        else:
            entries = [(key, None if key == b"pkg/ASSETMAP.xml" else n) for key, n in files]
        self.reply(200, key_listing(prefix, entries, encode))


KEY_LISTINGS = ("odd-keys", "outside", "repeat", "no-size")
# Buckets whose answers need the object's whole body in hand.
BODY_BUCKETS = ("drip", "stall", "short", "long", "chunked-long", "late", "late-all", "burst",
                "bigdoc", "range-long")
TRACK_FILE_BUCKETS = ("stall-mxf", "short-mxf", "short-once-mxf")
RANGE_FAULTS = ("range-start-mxf", "range-end-mxf", "range-total-mxf", "range-body-mxf",
                "ranged-200-mxf", "refuse-mxf", "refuse-later-mxf")
# The reads of a track file served from PACKAGE_DIR before LATER_DIR's version is.
SWAPS = {"swap-mxf": 1, "swap-late-mxf": 2, "swap-blind-mxf": 1, "untagged-swap-mxf": 1,
         "untagged-first-swap-mxf": 1, "swap-cpl": 1}
UNTAGGED = ("untagged", "untagged-swap-mxf")
UNTAGGED_FIRST = ("untagged-first-mxf", "untagged-first-swap-mxf")
TWICE = (b"pkg/twice\x1b.xml", 1)
ODD_KEYS = {key: b'<Odd n="%d"/>\xff' % n for n, key in enumerate(
    [b"pkg/odd\rcr.xml", b"pkg/odd\nlf.xml", b"pkg/odd\xffbyte.xml", b"pkg/odd+plus space.xml"])}


def key_listing(prefix, entries, encode, token=None):
    """A listing page of (key bytes, size or None) entries, its names URL-encoded if asked."""
    def name(key):
        return quote_plus(key, safe="/").encode() if encode else key
    parts = [b'<?xml version="1.0" encoding="UTF-8"?><ListBucketResult>', b"<Prefix>",
             name(prefix), b"</Prefix>"]
    if encode:
        parts.append(b"<EncodingType>url</EncodingType>")
    parts.append(b"<IsTruncated>%s</IsTruncated>" % (b"false" if token is None else b"true"))
    if token is not None:
        parts.append(b"<NextContinuationToken>%s</NextContinuationToken>" % token.encode())
    for key, size in entries:
        parts += [b"<Contents><Key>", name(key), b"</Key>"]
        if size is not None:
            parts.append(b"<Size>%d</Size>" % size)
        parts.append(b"</Contents>")
    parts.append(b"</ListBucketResult>")
    return b"".join(parts)


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
