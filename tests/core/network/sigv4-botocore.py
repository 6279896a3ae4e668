#!/usr/bin/env python3
# Signs requests with botocore's own Signature Version 4 signer, an independent reading of the
# scheme, so the program's signatures can be compared with it. Reads a JSON array of cases on
# standard input: {"method", "url", "headers", "payload", "date" (yyyymmddThhmmssZ), "key",
# "secret", "region", and "expires" for a presigned link}; writes a JSON array of the
# Authorization header, or the presigned URL, of each.
import datetime
import json
import sys
import types
from unittest import mock

import botocore.auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

out = []
for case in json.load(sys.stdin):
    when = datetime.datetime.strptime(case["date"], "%Y%m%dT%H%M%SZ")

    class Clock(datetime.datetime):
        @classmethod
        def utcnow(cls):
            return when

        @classmethod
        def now(cls, tz=None):
            return when.replace(tzinfo=tz)

    credentials = Credentials(case["key"], case["secret"])
    headers = dict(case.get("headers", {}))
    with mock.patch("botocore.auth.datetime.datetime", Clock):
        request = AWSRequest(method=case["method"], url=case["url"], headers=headers)
        if "expires" in case:
            botocore.auth.S3SigV4QueryAuth(credentials, "s3", case["region"], expires=case["expires"]).add_auth(request)
            out.append(request.url)
        else:
            # botocore hashes an empty body itself, and leaves a body unhashed when told so.
            if case["payload"] == "UNSIGNED-PAYLOAD":
                request.context["client_config"] = types.SimpleNamespace(s3={"payload_signing_enabled": False})
            botocore.auth.S3SigV4Auth(credentials, "s3", case["region"]).add_auth(request)
            out.append(request.headers["Authorization"])
json.dump(out, sys.stdout)
