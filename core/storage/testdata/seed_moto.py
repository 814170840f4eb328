"""Seeds a moto server for the S3 tests and, unless told otherwise, makes it verify the SigV4
signature of every later request against the IAM keys created here.

Usage: seed_moto.py ENDPOINT SEED_FILE. The seed file holds a JSON object: "buckets" maps bucket names
to lists of objects ({"key": ..., "body": ... or "body_hex": ..., "repeat": n with "{n}" in the
key}); "verify_signatures" (default true). Prints the IAM user's keys, a role ARN and that
role's temporary keys as one JSON object on standard output.
"""
import json
import sys
from concurrent.futures import ThreadPoolExecutor
import urllib.request

import boto3

endpoint = sys.argv[1]
with open(sys.argv[2], encoding="utf-8") as f:
    seed = json.load(f)
common = dict(endpoint_url=endpoint, region_name="us-east-1",
              aws_access_key_id="seed", aws_secret_access_key="seed")
iam = boto3.client("iam", **common)
iam.create_user(UserName="pelvane")
policy = json.dumps({"Version": "2012-10-17",
                     "Statement": [{"Effect": "Allow", "Action": "*", "Resource": "*"}]})
iam.put_user_policy(UserName="pelvane", PolicyName="all", PolicyDocument=policy)
key = iam.create_access_key(UserName="pelvane")["AccessKey"]
trust = json.dumps({"Version": "2012-10-17", "Statement": [
    {"Effect": "Allow", "Principal": {"AWS": "*"},
     "Action": ["sts:AssumeRole", "sts:AssumeRoleWithWebIdentity"]}]})
role = iam.create_role(RoleName="reader", AssumeRolePolicyDocument=trust)["Role"]
iam.put_role_policy(RoleName="reader", PolicyName="all", PolicyDocument=policy)

s3 = boto3.client("s3", **common)
for bucket, objects in seed.get("buckets", {}).items():
    s3.create_bucket(Bucket=bucket)
    for item in objects:
        body = bytes.fromhex(item["body_hex"]) if "body_hex" in item else item.get("body", "").encode()
        names = [item["key"].format(n=n) for n in range(item["repeat"])] if "repeat" in item else [item["key"]]
        with ThreadPoolExecutor(max_workers=16) as pool:
            list(pool.map(lambda name: s3.put_object(Bucket=bucket, Key=name, Body=body), names))

sts = boto3.client("sts", **common)
creds = sts.assume_role(RoleArn=role["Arn"], RoleSessionName="seed")["Credentials"]

if seed.get("verify_signatures", True):
    request = urllib.request.Request(endpoint + "/moto-api/reset-auth", data=b"0", method="POST",
                                     headers={"Content-Type": "text/plain"})
    urllib.request.urlopen(request, timeout=10).read()

print(json.dumps({"access_key_id": key["AccessKeyId"], "secret_access_key": key["SecretAccessKey"],
                  "role_arn": role["Arn"],
                  "temp_access_key_id": creds["AccessKeyId"],
                  "temp_secret_access_key": creds["SecretAccessKey"],
                  "temp_session_token": creds["SessionToken"]}))
