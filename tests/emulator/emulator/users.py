"""Users, groups and server settings, kept in one JSON file that administration messages change.

File shape:
    {"settings": {...login reply settings, see server.login_headers...},
     "groups": [{"name": "Staff", "isAdmin": false, "isProtected": false, "groups": ["Parent"]}],
     "users": [{"login": "alice", "password": "pw", "fullName": "Alice", "emailAddress": "",
                "admin": false, "groups": ["Staff"], "rights": "ALL" | "VIEW,CHKOUT,...",
                "level": 0, "authentication": 3, "inactive": false, "allowSharing": true,
                "restrictions": "", "totpSecret": "BASE32", "totpEnabled": true}],
     "smtp": {...outgoing-mail settings...}}
"""

import base64
import copy
import hashlib
import hmac
import json
import os
import struct
import threading
import time

TOTP_STEP = 30
TOTP_DIGITS = 6


def totp_code(secret_base32, at=None):
    """RFC 6238 code (SHA-1, 30 s, 6 digits) of a Base32 secret."""
    key = base64.b32decode(secret_base32.upper() + "=" * (-len(secret_base32) % 8))
    counter = int((time.time() if at is None else at) // TOTP_STEP)
    digest = hmac.new(key, struct.pack(">Q", counter), hashlib.sha1).digest()
    offset = digest[-1] & 0x0F
    value = struct.unpack(">I", digest[offset:offset + 4])[0] & 0x7FFFFFFF
    return f"{value % 10 ** TOTP_DIGITS:0{TOTP_DIGITS}d}"


# What each user level of the sample's "Full|Limited" grants: a level is a position in that list.
FULL_RIGHTS = "ADDD,ADDF,EDITF,VIEW,CHKOUT,CHKIN,CAN,DELD,DELF,REND,RENF,HIST,SUB,UNSUB,AQRY,SQRY"
LEVEL_RIGHTS = [FULL_RIGHTS, "VIEW,SQRY,AQRY"]


def rights_of_level(level):
    """The rights a user of a level gets; an unknown level gets the last (least) one."""
    return LEVEL_RIGHTS[level] if 0 <= level < len(LEVEL_RIGHTS) else LEVEL_RIGHTS[-1]


class UserStore:
    def __init__(self, path):
        self.path = path
        self.lock = threading.RLock()
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        self.settings = data.get("settings", {})
        self.groups = data.get("groups", [])
        self.users = data.get("users", [])
        self.smtp = data.get("smtp", {"port": 25, "encryption": "default"})
        for u in self.users:
            u.setdefault("groups", [])
            u.setdefault("rights", "ALL" if u.get("admin") else FULL_RIGHTS)

    def save(self):
        with self.lock:
            data = {"settings": self.settings, "groups": self.groups, "users": self.users, "smtp": self.smtp}
            tmp = self.path + ".tmp"
            with open(tmp, "w", encoding="utf-8") as f:
                json.dump(data, f, indent=2, ensure_ascii=False)
            os.replace(tmp, self.path)

    # Logins are compared without regard to case: the client sends them lower-cased.
    def find(self, login):
        with self.lock:
            low = (login or "").lower()
            for u in self.users:
                if u["login"].lower() == low:
                    return u
            return None

    def find_group(self, name):
        with self.lock:
            for g in self.groups:
                if g["name"] == name:
                    return g
            return None

    def group_closure(self, names):
        """The groups named and every group they belong to, transitively."""
        seen, todo = set(), list(names)
        while todo:
            n = todo.pop()
            if n in seen:
                continue
            seen.add(n)
            g = self.find_group(n)
            if g:
                todo.extend(g.get("groups", []))
        return seen

    def is_admin(self, user):
        if user is None:
            return False
        if user.get("admin"):
            return True
        return any((self.find_group(g) or {}).get("isAdmin") for g in self.group_closure(user["groups"]))

    def snapshot(self):
        with self.lock:
            return copy.deepcopy(self.users), copy.deepcopy(self.groups)
