"""Runs moto's server for the S3 tests, with its SigV4 check fed the request target exactly as
it arrived on the wire.

moto rebuilds the signed path and query from the decoded URL, so any percent-encoded byte
("/" in a prefix, "+", "%", non-ASCII letters) makes even botocore's own correct signatures
fail; the check below is moto's (botocore's canonical request), only over the raw target.

Usage:
  moto_server.py [SEED_FILE] [--accounts]
      Serves the seed on a free port of 127.0.0.1, chosen by the system when binding (so
      parallel tests never race for a port), and prints that port on the first line of standard
      output. With --accounts, the accounts are made too (see below) and their keys printed as
      one JSON object on the second line.
  moto_server.py --fork-server NAME IDLE_SECONDS
      Imports moto once and listens on the abstract Unix socket NAME; each connection asks for
      one store: it sends the path of a seed file and a newline, and a process forked from this
      one serves that seed with its accounts, answers the port and the keys on two lines, and
      ends when the connection closes. A store thus costs a fork instead of a Python start and
      moto's import. Prints a line once it listens, and ends after IDLE_SECONDS without a
      connection, or at once when another already listens on NAME.

The seed file holds a JSON object. "buckets" maps bucket names to lists of objects ({"key": ...,
"body": ..., "body_hex": ... or "body_file": a file whose bytes it holds, "repeat": n with "{n}"
in the key}), created inside the serving process before it serves: thousands of objects in a
fraction of a second instead of one request each. "gone_on_get" lists "bucket/key" names whose
GET answers 404 though they are listed. "request_log" names a file to which every request's
method and target are appended, one line each. "verify_signatures" (default true): with the
accounts, moto verifies the SigV4 signature of every later request against the IAM keys.

The accounts: an IAM user allowed everything and a role to assume; their keys are given as
{"access_key_id", "secret_access_key", "role_arn", "temp_access_key_id",
"temp_secret_access_key", "temp_session_token"}, the last three a session of the role.
"""
import json
import os
import signal
import socket
import sys
import threading
from urllib.parse import urlsplit, urlunsplit

fork_listener = None
if __name__ == "__main__" and len(sys.argv) > 1 and sys.argv[1] == "--fork-server":
    # Started detached by a test: nothing of the test's process may stay open here.
    os.closerange(3, 1 << 16)
    # Bound before moto is imported, so that a second one started at the same time leaves at
    # once, and a connection made meanwhile waits to be accepted.
    fork_listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        fork_listener.bind("\0" + sys.argv[2])
    except OSError:
        sys.exit(0)
    fork_listener.listen(64)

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


def create_buckets(seed):
    from moto.core import DEFAULT_ACCOUNT_ID
    from moto.s3.models import s3_backends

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


def make_app(seed):
    app = DomainDispatcherApplication(create_backend_app)
    # Listed but gone when read, as an object deleted between the listing and the read.
    gone_on_get = set(seed.get("gone_on_get", []))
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
    request_log = seed.get("request_log")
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
    return app


POLICY = json.dumps({"Version": "2012-10-17",
                     "Statement": [{"Effect": "Allow", "Action": "*", "Resource": "*"}]})
TRUST = json.dumps({"Version": "2012-10-17", "Statement": [
    {"Effect": "Allow", "Principal": {"AWS": "*"},
     "Action": ["sts:AssumeRole", "sts:AssumeRoleWithWebIdentity"]}]})


def accounts_in_process():
    """The accounts made in moto's backends directly: a millisecond, where its API takes a
    client and a dozen requests."""
    from moto.core import DEFAULT_ACCOUNT_ID
    from moto.iam.models import iam_backends
    from moto.sts.models import sts_backends

    iam = iam_backends[DEFAULT_ACCOUNT_ID]["global"]
    iam.create_user(region_name="us-east-1", user_name="pelvane")
    iam.put_user_policy(user_name="pelvane", policy_name="all", policy_json=POLICY)
    key = iam.create_access_key(user_name="pelvane")
    role = iam.create_role(role_name="reader", assume_role_policy_document=TRUST, path="/",
                           permissions_boundary=None, description="", tags=[],
                           max_session_duration=None)
    iam.put_role_policy(role_name="reader", policy_name="all", policy_json=POLICY)
    session = sts_backends[DEFAULT_ACCOUNT_ID]["aws"].assume_role(
        region_name="us-east-1", role_session_name="seed", role_arn=role.arn, policy=None,
        duration=3600, external_id=None)
    return {"access_key_id": key.access_key_id, "secret_access_key": key.secret_access_key,
            "role_arn": role.arn,
            "temp_access_key_id": session.access_key_id,
            "temp_secret_access_key": session.secret_access_key,
            "temp_session_token": session.session_token}


def accounts_by_api(endpoint):
    """The same through the server's API, as a client makes them: for a moto whose backends
    take other arguments."""
    import boto3
    from moto.core import DEFAULT_ACCOUNT_ID
    from moto.iam.models import iam_backends
    from moto.sts.models import sts_backends

    iam_backends[DEFAULT_ACCOUNT_ID]["global"].reset()
    sts_backends[DEFAULT_ACCOUNT_ID]["aws"].reset()
    common = dict(endpoint_url=endpoint, region_name="us-east-1",
                  aws_access_key_id="seed", aws_secret_access_key="seed")
    iam = boto3.client("iam", **common)
    iam.create_user(UserName="pelvane")
    iam.put_user_policy(UserName="pelvane", PolicyName="all", PolicyDocument=POLICY)
    key = iam.create_access_key(UserName="pelvane")["AccessKey"]
    role = iam.create_role(RoleName="reader", AssumeRolePolicyDocument=TRUST)["Role"]
    iam.put_role_policy(RoleName="reader", PolicyName="all", PolicyDocument=POLICY)
    creds = boto3.client("sts", **common).assume_role(
        RoleArn=role["Arn"], RoleSessionName="seed")["Credentials"]
    return {"access_key_id": key["AccessKeyId"], "secret_access_key": key["SecretAccessKey"],
            "role_arn": role["Arn"],
            "temp_access_key_id": creds["AccessKeyId"],
            "temp_secret_access_key": creds["SecretAccessKey"],
            "temp_session_token": creds["SessionToken"]}


def create_accounts(endpoint, verify_signatures):
    """The IAM user, the role and a session of it; then, unless told otherwise, signatures are
    checked from here on, as moto's reset-auth call would have them."""
    from moto import settings

    try:
        keys = accounts_in_process()
    except Exception:
        keys = accounts_by_api(endpoint)
    if verify_signatures:
        settings.INITIAL_NO_AUTH_ACTION_COUNT = 0
        responses.ActionAuthenticatorMixin.request_count = 0
    return keys


def start(seed_file, accounts):
    """A serving store of the seed (on a thread of its own), and its keys with `accounts`."""
    seed = {}
    if seed_file:
        with open(seed_file, encoding="utf-8") as f:
            seed = json.load(f)
    create_buckets(seed)
    server = make_server("127.0.0.1", 0, make_app(seed), threaded=True)
    os.environ["MOTO_PORT"] = str(server.port)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    keys = None
    if accounts:
        keys = create_accounts("http://127.0.0.1:%d" % server.port,
                               seed.get("verify_signatures", True))
    return server, keys


def serve_connection(conn):
    """In a process forked from the fork server: one store, for as long as `conn` is open."""
    stream = conn.makefile("rwb")
    seed_file = stream.readline().decode("utf-8").strip()
    try:
        server, keys = start(seed_file, True)
    except Exception as e:  # the asking test reads an empty answer and says so
        sys.stderr.write("moto store failed: %r\n" % (e,))
        os._exit(1)
    stream.write(("%d\n%s\n" % (server.port, json.dumps(keys))).encode("utf-8"))
    stream.flush()
    # The asking test has ended, or has let go of its store.
    while conn.recv(4096):
        pass
    os._exit(0)


def fork_server(listener, idle_seconds):
    # Whoever started this one waits for this line, or for the end of the output if it fails.
    print("listening", flush=True)
    null = os.open(os.devnull, os.O_WRONLY)
    os.dup2(null, 1)
    os.close(null)
    import moto.iam.models  # noqa: F401  what each store needs, imported once
    import moto.s3.models  # noqa: F401
    import moto.sts.models  # noqa: F401
    signal.signal(signal.SIGCHLD, signal.SIG_IGN)  # the stores are reaped as they end
    listener.settimeout(idle_seconds)
    while True:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            return
        conn.settimeout(None)
        if os.fork() == 0:
            listener.close()
            signal.signal(signal.SIGCHLD, signal.SIG_DFL)
            serve_connection(conn)
        conn.close()


def main():
    args = sys.argv[1:]
    if args[:1] == ["--fork-server"]:
        fork_server(fork_listener, float(args[2]))
        return
    seeds = [arg for arg in args if arg != "--accounts"]
    server, keys = start(seeds[0] if seeds else None, "--accounts" in args)
    print(server.port, flush=True)
    if keys is not None:
        print(json.dumps(keys), flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main()
