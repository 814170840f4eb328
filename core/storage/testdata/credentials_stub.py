"""A loopback stub of the container credentials endpoint, the EC2 instance metadata service
(IMDSv2), the SSO portal and its OIDC token renewal, STS AssumeRoleWithWebIdentity (which moto's server cannot take
unsigned while it checks signatures), for the credential chain tests; and of two misbehaving S3
buckets: "flaky" answers 503 to its first two listings, "truncated" claims more pages without
a continuation token, "broken" breaks off the body of every object; and of an S3 Express directory bucket "pkg--use1-az4--x-s3" that lists
"pkg/session.xml" to requests signed with a CreateSession session (which expires at the
optional "express_expiration") and "pkg/direct.xml" to
requests signed for s3express with the caller's own keys.

Usage: credentials_stub.py CREDENTIALS_FILE [CERT_FILE KEY_FILE]; with a certificate and key it
speaks HTTPS. The file holds a JSON object with the keys to hand
out ("access_key_id", "secret_access_key", optional "session_token") and the secrets that
callers must present ("container_token", "sso_token"). Prints its port on the first line of
standard output, then serves until killed. Every request is appended to the log that
GET /requests returns.
"""
import json
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

with open(sys.argv[1], encoding="utf-8") as f:
    conf = json.load(f)
IMDS_TOKEN = "imds-session-token"
ROLE = "pelvane-instance-role"
log = []
flaky_calls = 0
LISTING = ('<?xml version="1.0" encoding="UTF-8"?><ListBucketResult><IsTruncated>{}</IsTruncated>'
           '<Contents><Key>pkg/a.xml</Key><Size>4</Size></Contents></ListBucketResult>')


def expiration_text():
    """Far in the future, or "credentials_lifetime" seconds from now when the file sets it."""
    lifetime = conf.get("credentials_lifetime")
    if lifetime is None:
        return "2099-01-01T00:00:00Z"
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(time.time() + lifetime))


def aws_keys(key_name, secret_name, token_name):
    body = {key_name: conf["access_key_id"], secret_name: conf["secret_access_key"]}
    if conf.get("session_token"):
        body[token_name] = conf["session_token"]
    return body


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body, content_type="application/json"):
        data = body.encode() if isinstance(body, str) else json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_PUT(self):
        log.append(["PUT", self.path])
        if self.path == "/latest/api/token" and self.headers.get("x-aws-ec2-metadata-token-ttl-seconds"):
            self.reply(200, IMDS_TOKEN, "text/plain")
        else:
            self.reply(400, "bad token request", "text/plain")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length).decode()
        if self.path == "/token":
            log.append(["POST", self.path])
            body = json.loads(raw)
            if (body.get("grantType") != "refresh_token" or body.get("refreshToken") != conf.get("sso_refresh_token")
                    or body.get("clientId") != "client-id" or body.get("clientSecret") != "client-secret"):
                self.reply(400, {"error": "invalid_grant"})
                return
            self.reply(200, {"accessToken": conf["sso_token"], "expiresIn": 3600, "tokenType": "Bearer",
                             "refreshToken": "renewed-refresh-token"})
            return
        form = parse_qs(raw)
        log.append(["POST", self.path, form.get("Action", [""])[0]])
        if (form.get("Action") != ["AssumeRoleWithWebIdentity"] or "Authorization" in self.headers
                or form.get("WebIdentityToken") != [conf.get("web_identity_token")]
                or form.get("RoleArn") != [conf.get("role_arn")] or not form.get("RoleSessionName")):
            self.reply(400, "<ErrorResponse><Error><Code>InvalidIdentityToken</Code></Error></ErrorResponse>",
                       "text/xml")
            return
        self.reply(200, (
            '<AssumeRoleWithWebIdentityResponse xmlns="https://sts.amazonaws.com/doc/2011-06-15/">'
            "<AssumeRoleWithWebIdentityResult><Credentials>"
            f"<AccessKeyId>{conf['access_key_id']}</AccessKeyId>"
            f"<SecretAccessKey>{conf['secret_access_key']}</SecretAccessKey>"
            "<Expiration>2099-01-01T00:00:00Z</Expiration>"
            "</Credentials></AssumeRoleWithWebIdentityResult></AssumeRoleWithWebIdentityResponse>"), "text/xml")

    def do_GET(self):
        global flaky_calls
        url = urlsplit(self.path)
        log.append(["GET", self.path])
        if url.path == "/pkg--use1-az4--x-s3/":
            auth = self.headers.get("Authorization", "")
            if "s3express/aws4_request" not in auth:
                self.reply(403, "<Error><Code>AccessDenied</Code></Error>", "application/xml")
            elif url.query == "session=":
                self.reply(200, (
                    "<CreateSessionResult><Credentials><SessionToken>session-token</SessionToken>"
                    "<SecretAccessKey>session-secret</SecretAccessKey><AccessKeyId>ASIASESSION</AccessKeyId>"
                    f"<Expiration>{conf.get('express_expiration', '2099-01-01T00:00:00Z')}</Expiration>"
                    "</Credentials></CreateSessionResult>"),
                    "application/xml")
            elif (self.headers.get("x-amz-s3session-token") == "session-token"
                  and "Credential=ASIASESSION/" in auth):
                self.reply(200, LISTING.format("false").replace("a.xml", "session.xml"), "application/xml")
            elif "x-amz-s3session-token" not in self.headers and "Credential=" + conf["access_key_id"] + "/" in auth:
                self.reply(200, LISTING.format("false").replace("a.xml", "direct.xml"), "application/xml")
            else:
                self.reply(403, "<Error><Code>AccessDenied</Code></Error>", "application/xml")
        elif url.path.startswith("/broken/"):
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"<AssetMap>")
            self.wfile.flush()
            self.close_connection = True
        elif url.path == "/flaky/":
            flaky_calls += 1
            if flaky_calls <= 2:
                self.reply(503, "<Error><Code>SlowDown</Code></Error>", "application/xml")
            else:
                self.reply(200, LISTING.format("false"), "application/xml")
        elif url.path == "/truncated/":
            self.reply(200, LISTING.format("true"), "application/xml")
        elif url.path == "/requests":
            self.reply(200, log)
        elif url.path == "/container/credentials":
            if self.headers.get("Authorization") != conf.get("container_token"):
                self.reply(401, {"message": "bad authorization"})
                return
            body = aws_keys("AccessKeyId", "SecretAccessKey", "Token")
            body["Expiration"] = expiration_text()
            self.reply(200, body)
        elif url.path.startswith("/latest/meta-data/iam/security-credentials/"):
            if self.headers.get("x-aws-ec2-metadata-token") != IMDS_TOKEN:
                self.reply(401, "no session token", "text/plain")
                return
            name = url.path.rsplit("/", 1)[1]
            if not name:
                self.reply(200, ROLE, "text/plain")
            elif name == ROLE:
                body = aws_keys("AccessKeyId", "SecretAccessKey", "Token")
                body.update({"Code": "Success", "Type": "AWS-HMAC", "Expiration": "2099-01-01T00:00:00Z"})
                self.reply(200, body)
            else:
                self.reply(404, "no such role", "text/plain")
        elif url.path == "/federation/credentials":
            query = parse_qs(url.query)
            if (self.headers.get("x-amz-sso_bearer_token") != conf.get("sso_token")
                    or query.get("account_id") != ["123456789012"] or query.get("role_name") != ["Reader"]):
                self.reply(401, {"message": "unauthorized"})
                return
            keys = aws_keys("accessKeyId", "secretAccessKey", "sessionToken")
            keys["expiration"] = 4070908800000
            self.reply(200, {"roleCredentials": keys})
        else:
            self.reply(404, {"message": "not found"})


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
if len(sys.argv) == 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
