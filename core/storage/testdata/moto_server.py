"""Runs moto's server for the S3 tests, with its SigV4 check fed the request target exactly as
it arrived on the wire.

moto rebuilds the signed path and query from the decoded URL, so any percent-encoded byte
("/" in a prefix, "+", "%", non-ASCII letters) makes even botocore's own correct signatures
fail; the check below is moto's (botocore's canonical request), only over the raw target.

Usage: moto_server.py. Listens on a free port of 127.0.0.1, chosen by the system when binding
(so parallel tests never race for a port), and prints that port on the first line of standard
output.
"""
import os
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
server = make_server("127.0.0.1", 0, DomainDispatcherApplication(create_backend_app), threaded=True)
os.environ["MOTO_PORT"] = str(server.port)
print(server.port, flush=True)
server.serve_forever()
