"""Runs moto's server for the S3 tests, with its SigV4 check fed the request target exactly as
it arrived on the wire.

moto rebuilds the signed path and query from the decoded URL, so any percent-encoded byte
("/" in a prefix, "+", "%", non-ASCII letters) makes even botocore's own correct signatures
fail; the check below is moto's (botocore's canonical request), only over the raw target.

Usage: moto_server.py [SEED_FILE]. A seed's "gone_on_get" lists "bucket/key" names whose GET
answers 404 though they are listed. A seed's "request_log" names a file to which every request's
method and target are appended, one line each. Listens on a free port of 127.0.0.1, chosen by the system
when binding (so parallel tests never race for a port), and prints that port on the first line
of standard output. The buckets of the seed file (see seed_moto.py; an object's "body_file" names a file
whose bytes it holds) are created, with their objects, inside this process before it serves: thousands of objects in a fraction of a second
instead of one request each.
"""
import json
import os
import sys
from urllib.parse import urlsplit, urlunsplit

from moto.core import responses
from moto.moto_server.werkzeug_app import DomainDispatcherApplication, create_backend_app
from werkzeug.serving import make_server

original = responses.ActionAuthenticatorMixin._authenticate_and_authorize_action


def authenticate_raw(self, *args, **kwargs):
    environ = getattr(getattr(self, "request", None), "environ", None) or {}
    raw = environ.get("RAW_URI") or environ.get("REQUEST_URI")
    if not raw:
        return original(self, *args, **kwargs)
    saved = self.uri
    parts = urlsplit(saved)
    target = urlsplit(raw)
    self.uri = urlunsplit((parts.scheme, parts.netloc, target.path, target.query, ""))
    try:
        return original(self, *args, **kwargs)
    finally:
        self.uri = saved


responses.ActionAuthenticatorMixin._authenticate_and_authorize_action = authenticate_raw

if len(sys.argv) > 1:
    from moto.core import DEFAULT_ACCOUNT_ID
    from moto.s3.models import s3_backends

    with open(sys.argv[1], encoding="utf-8") as f:
        seed = json.load(f)
    backend = s3_backends[DEFAULT_ACCOUNT_ID]["global"]
    for bucket, objects in seed.get("buckets", {}).items():
        backend.create_bucket(bucket, "us-east-1")
        for item in objects:
            if "body_file" in item:
                with open(item["body_file"], "rb") as body_file:
                    body = body_file.read()
            elif "body_hex" in item:
                body = bytes.fromhex(item["body_hex"])
            else:
                body = item.get("body", "").encode()
            names = [item["key"].format(n=n) for n in range(item["repeat"])] if "repeat" in item else [item["key"]]
            for name in names:
                backend.put_object(bucket, name, body)
app = DomainDispatcherApplication(create_backend_app)
# A seed's "gone_on_get" lists "bucket/key" names that stay listed but whose GET answers 404, as
# an object deleted between the listing and the read.
gone_on_get = set(seed.get("gone_on_get", [])) if len(sys.argv) > 1 else set()
if gone_on_get:
    listed_app = app

    def app(environ, start_response):
        if environ.get("REQUEST_METHOD") == "GET" and \
                environ.get("PATH_INFO", "").lstrip("/") in gone_on_get:
            body = b"<?xml version='1.0' encoding='UTF-8'?><Error><Code>NoSuchKey</Code>" \
                   b"<Message>The specified key does not exist.</Message></Error>"
            start_response("404 Not Found", [("Content-Type", "application/xml"),
                                             ("Content-Length", str(len(body)))])
            return [body]
        return listed_app(environ, start_response)
request_log = seed.get("request_log") if len(sys.argv) > 1 else None
if request_log:
    # One line per request, its method and its target as it arrived: a test counts what was
    # asked of the store.
    inner = app

    def app(environ, start_response):
        line = environ.get("REQUEST_METHOD", "") + " " + (
            environ.get("RAW_URI") or environ.get("REQUEST_URI") or environ.get("PATH_INFO", ""))
        with open(request_log, "a", encoding="utf-8", errors="replace") as log:
            log.write(line + "\n")
        return inner(environ, start_response)
server = make_server("127.0.0.1", 0, app, threaded=True)
os.environ["MOTO_PORT"] = str(server.port)
print(server.port, flush=True)
server.serve_forever()
