"""Prepares a moto server for the S3 tests: an IAM user allowed everything and a role to assume,
and unless told otherwise makes moto verify the SigV4 signature of every later request against
the IAM keys created here.

Usage: seed_moto.py ENDPOINT SEED_FILE. The seed file holds a JSON object: "buckets" maps bucket
names to lists of objects ({"key": ..., "body": ... or "body_hex": ..., "repeat": n with "{n}"
in the key}), which moto_server.py has already created; "verify_signatures" (default true).
Prints the IAM user's keys, a role ARN and that role's temporary keys as one JSON object on
standard output.
"""
import json
import sys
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
