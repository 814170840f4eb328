"""Runs moto's server for the S3 tests, with its SigV4 check fed the request target exactly as
it arrived on the wire.

moto rebuilds the signed path and query from the decoded URL, so any percent-encoded byte
("/" in a prefix, "+", "%", non-ASCII letters) makes even botocore's own correct signatures
fail; the check below is moto's (botocore's canonical request), only over the raw target.

Usage: moto_server.py HOST PORT
"""
import sys
from urllib.parse import urlsplit, urlunsplit

from moto import server
from moto.core import responses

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
server.main(["-H", sys.argv[1], "-p", sys.argv[2]])
