"""Administration messages (VELLOXADMIN-2.0), outgoing-mail settings and server reports."""

import pathlib
import re
import sqlite3
import time
import urllib.parse
import xml.etree.ElementTree as ET

from .repository import PERMS, RepoError, name_of, split
from .dav import prop_text, d
from .users import rights_of_level

# The protected group that holds every user.
ALL_USERS = "users"
ADMIN_ONLY = {"createUser", "deleteUser", "resetUser", "sendTOTPemail", "createGroup", "deleteGroup",
              "modifyUserGroups", "modifyUser"}
KINDS = ["createUser", "deleteUser", "resetUser", "sendTOTPemail", "getPermissions", "setPermissions",
         "getGroups", "getGroupsAndUsers", "createGroup", "deleteGroup", "modifyUserGroups", "modifyUser",
         "logEvent"]
USER_ATTRS = [("fullName", "fullName", str), ("login", "login", str), ("password", "password", str),
              ("emailAddress", "emailAddress", str), ("level", "level", int),
              ("authentication", "authentication", int), ("inactive", "inactive", bool),
              ("allowSharing", "allowSharing", bool), ("restrictions", "restrictions", str),
              ("totpSecret", "totpSecret", str), ("totpEnabled", "totpEnabled", bool)]


def _bool(text, default=False):
    if text is None:
        return default
    t = text.strip().lower()
    if t in ("1", "true", "yes"):
        return True
    if t in ("0", "false", "no"):
        return False
    return default


def _b(flag):
    return "1" if flag else "0"


def user_element(parent, tag, u, with_password=False, with_secret=True):
    el = ET.SubElement(parent, tag)
    for attr, key, kind in USER_ATTRS:
        value = u.get(key, 0 if kind is int else False if kind is bool else "")
        if key == "password" and not with_password:
            value = ""
        if key == "totpSecret" and not with_secret:
            value = ""
        if kind is bool:
            value = _b(value)
        el.set(attr, str(value))
    return el


def group_element(parent, tag, g):
    el = ET.SubElement(parent, tag)
    el.set("name", g["name"])
    el.set("isAdmin", _b(g.get("isAdmin")))
    el.set("isProtected", _b(g.get("isProtected")))
    return el


def member_element(parent, tag, groups, inner_tag, record, is_group, with_secret=True):
    el = ET.SubElement(parent, tag)
    for g in groups:
        if g:
            ET.SubElement(el, "groups").text = g
    if is_group:
        group_element(el, inner_tag, record)
    else:
        user_element(el, inner_tag, record, with_secret=with_secret)
    return el


def read_user(el, into):
    for attr, key, kind in USER_ATTRS:
        text = el.get(attr)
        if text is None:
            continue
        if kind is int:
            m = re.match(r"\s*-?\d+", text)
            into[key] = int(m.group()) if m else 0
        elif kind is bool:
            into[key] = _bool(text, into.get(key, False))
        else:
            into[key] = text
    return into


class AdminHandler:
    def __init__(self, server, user):
        self.server = server
        self.repo = server.repo
        self.users = server.users
        self.user = user

    def handle(self, body):
        root = ET.fromstring(body)
        out = ET.Element("VELLOXADMIN-2.0")
        out.set("msgid", "0")
        with self.users.lock, self.repo.lock:
            for kind in KINDS:
                req = root.find(kind)
                if req is None:
                    continue
                resp = ET.SubElement(out, kind)
                resp.set("msgid", req.get("msgid", "0"))
                try:
                    if kind in ADMIN_ONLY and not self.users.is_admin(self.user) and not self._own_record(kind, req):
                        raise RepoError(403, "Administrator rights are required for this operation")
                    getattr(self, kind)(req, resp)
                    resp.set("ok", "1")
                except RepoError as e:
                    for child in list(resp):
                        resp.remove(child)
                    resp.set("ok", "0")
                    err = ET.Element("errormessage")
                    err.text = e.message
                    resp.insert(0, err)
            self.users.save()
            self.repo.changed()
        return b'<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(out, encoding="utf-8")

    def _own_record(self, kind, req):
        """Any user may change their own password (the password change command); nothing else."""
        return kind == "modifyUser" and req.get("originalLogin", "").lower() == self.user["login"].lower()

    def _user(self, login):
        u = self.users.find(login)
        if u is None:
            raise RepoError(404, f"No user {login}")
        return u

    def _group(self, name):
        g = self.users.find_group(name)
        if g is None:
            raise RepoError(404, f"No group {name}")
        return g

    def createUser(self, req, resp):
        el = req.find("user")
        if el is None or not el.get("login"):
            raise RepoError(400, "A user needs a login name")
        if self.users.find(el.get("login")):
            raise RepoError(409, f"The user {el.get('login')} already exists")
        u = read_user(el, {"groups": []})
        u["rights"] = rights_of_level(u.get("level", 0))
        # Every user belongs to the all-users group; without a group named, a new user is in it alone.
        parent = req.get("parentGroup", "")
        if parent:
            self._group(parent)
            u["groups"] = [parent]
        if self.users.find_group(ALL_USERS) and ALL_USERS not in u["groups"]:
            u["groups"].append(ALL_USERS)
        self.users.users.append(u)
        self.repo._ensure_layout()
        member_element(resp, "user", u["groups"], "user", u, False)

    def deleteUser(self, req, resp):
        u = self._user(req.get("userName", ""))
        if u is self.user:
            raise RepoError(409, "You can not delete yourself")
        self.users.users.remove(u)

    def resetUser(self, req, resp):
        # The counters of invalid logins and downloads; the two-factor settings stay.
        u = self._user(req.get("userName", ""))
        u["invalidLogins"] = 0
        u["downloads"] = 0

    def sendTOTPemail(self, req, resp):
        u = self._user(req.get("userName", ""))
        if not u.get("emailAddress"):
            raise RepoError(409, f"The user {u['login']} has no e-mail address")
        self.server.outbox.append({"to": u["emailAddress"], "subject": "Two-factor login", "time": time.time()})

    def _principal_perms(self, node, principal):
        own = node.acl.get(principal)
        if own is not None:
            return own, False
        probe = self.repo.rights({"login": "", "groups": [principal] if principal != "*" else []}, node)
        return probe, True

    def _may_administer(self, url):
        path = "/".join(split(urllib.parse.unquote(urllib.parse.urlsplit(url or "").path)))
        node = self.repo.get(path)
        if node is None:
            raise RepoError(404, f"No object at {url}")
        if not self.repo.rights(self.user, node).get("admin"):
            raise RepoError(403, "You do not have admin permission on this object")
        return node

    def getPermissions(self, req, resp):
        node = self._may_administer(req.get("url"))
        populate = _bool(req.get("populateGroups"))
        for g in [{"name": "*"}] + list(self.users.groups):
            perms, inherited = self._principal_perms(node, g["name"])
            gp = ET.SubElement(resp, "GroupPermissions")
            gp.set("isPopulated", _b(populate))
            group_element(gp, "group", {"name": g["name"], "isAdmin": g.get("isAdmin"),
                                        "isProtected": g.get("isProtected")})
            pe = ET.SubElement(gp, "permissions")
            pe.set("inherited", _b(inherited))
            for p in ("read", "write", "remove", "admin"):
                pe.set(p, _b(perms.get("delete" if p == "remove" else p)))
            if populate:
                for u in self.users.users:
                    if g["name"] in u["groups"]:
                        user_element(gp, "user", u)

    def setPermissions(self, req, resp):
        node = self._may_administer(req.get("url"))
        for gp in req.findall("GroupPermissions"):
            g = gp.find("group")
            pe = gp.find("permissions")
            if g is None or pe is None:
                continue
            name = g.get("name", "")
            if name != "*":
                self._group(name)
            if _bool(pe.get("inherited")):
                node.acl.pop(name, None)
            else:
                node.acl[name] = {p: _bool(pe.get("remove" if p == "delete" else p)) for p in PERMS}
        for up in req.findall("UserPermissions"):
            u, pe = up.find("user"), up.find("permissions")
            if u is None or pe is None:
                continue
            login = self._user(u.get("login", ""))["login"]
            node.acl[login] = {p: _bool(pe.get("remove" if p == "delete" else p)) for p in PERMS}

    def getGroups(self, req, resp):
        for g in self.users.groups:
            group_element(resp, "Group", g)

    def getGroupsAndUsers(self, req, resp):
        for g in self.users.groups:
            member_element(resp, "Group", g.get("groups", []), "group", g, True)
        # Every signed-in user may list the users: the two-factor secrets stay on the server, only the
        # flag goes out.
        for u in self.users.users:
            member_element(resp, "User", u["groups"], "user", u, False, with_secret=False)

    def createGroup(self, req, resp):
        name = req.get("groupName", "")
        if not name or name == "*":
            raise RepoError(400, "Invalid group name")
        if self.users.find_group(name):
            raise RepoError(409, f"The group {name} already exists")
        parent = req.get("parentGroup", "")
        if parent:
            self._group(parent)
        g = {"name": name, "isAdmin": False, "isProtected": False, "groups": [parent] if parent else []}
        self.users.groups.append(g)
        member_element(resp, "group", g["groups"], "group", g, True)

    def deleteGroup(self, req, resp):
        g = self._group(req.get("groupName", ""))
        if g.get("isProtected"):
            raise RepoError(403, f"The group {g['name']} is protected")
        self.users.groups.remove(g)
        parents = g.get("groups", [])
        new = parents[0] if parents else ""
        for other in self.users.groups:
            if g["name"] in other.get("groups", []):
                other["groups"] = [x for x in other["groups"] if x != g["name"]] + ([new] if new else [])
                c = ET.SubElement(resp, "changedGroups")
                c.set("name", other["name"]), c.set("oldGroup", g["name"]), c.set("newGroup", new)
        for u in self.users.users:
            if g["name"] in u["groups"]:
                u["groups"] = [x for x in u["groups"] if x != g["name"]]
                if new and new not in u["groups"]:
                    u["groups"].append(new)
                c = ET.SubElement(resp, "changedUsers")
                c.set("name", u["login"]), c.set("oldGroup", g["name"]), c.set("newGroup", new)

    def modifyUserGroups(self, req, resp):
        u = self._user(req.get("user", ""))
        for el in req.findall("addedGroups"):
            self._group(el.text or "")
            if el.text not in u["groups"]:
                u["groups"].append(el.text)
        for el in req.findall("removedGroups"):
            u["groups"] = [x for x in u["groups"] if x != el.text]
        member_element(resp, "user", u["groups"], "user", u, False)

    def modifyUser(self, req, resp):
        original = req.get("originalLogin", "")
        u = self._user(original)
        el = req.find("user")
        if el is not None and not self.users.is_admin(self.user):
            if el.get("password"):
                u["password"] = el.get("password")
        elif el is not None:
            new_login = el.get("login") or u["login"]
            if new_login.lower() != u["login"].lower() and self.users.find(new_login):
                raise RepoError(409, f"The user {new_login} already exists")
            keep_password = u.get("password", "")
            keep_secret = u.get("totpSecret", "")
            keep_level = u.get("level", 0)
            read_user(el, u)
            # A new level brings its rights; an unchanged one keeps rights the sample gave by hand.
            if u.get("level", 0) != keep_level:
                u["rights"] = rights_of_level(u.get("level", 0))
            if not el.get("password"):
                u["password"] = keep_password
            # Two-factor on with no secret keeps the stored secret (changing another field of such a user).
            if u.get("totpEnabled") and not el.get("totpSecret"):
                u["totpSecret"] = keep_secret
        resp.set("originalLogin", original)
        user_element(resp, "user", u)

    def logEvent(self, req, resp):
        info = req.find("LogInfo")
        record = {"user": self.user["login"], "time": time.time(),
                  "recordtype": info.get("recordtype", "") if info is not None else "",
                  "xmldata": info.get("xmldata", "") if info is not None else ""}
        self.server.event_log.append(record)
        si = ET.SubElement(resp, "SimpleInfo")
        si.set("Reply", "0"), si.set("Message", "Logged")


# ---- outgoing mail ---------------------------------------------------------------------------------

SMTP_TEXT = ["server", "from", "fromname", "test", "name", "password"]

# The host a server reports while its outgoing mail was never configured. The client reads the same file
# to recognise such settings.
SMTP_PLACEHOLDER_HOST = (pathlib.Path(__file__).resolve().parents[3] / "src" / "app" / "admin" /
                         "placeholder-host.txt").read_text(encoding="utf-8").strip()


def smtp_to_xml(cfg):
    root = ET.Element("SMTP-Config")
    if cfg.get("enabled"):
        ET.SubElement(root, "enabled")
    if cfg.get("show-recipients"):
        ET.SubElement(root, "show-recipients")
    ET.SubElement(root, "server").text = cfg.get("server") or SMTP_PLACEHOLDER_HOST
    ET.SubElement(root, "port").text = str(cfg.get("port", 25))
    ET.SubElement(root, "encryption").text = cfg.get("encryption", "default")
    for key in ["from", "fromname", "test", "name", "password"]:
        if cfg.get(key):
            ET.SubElement(root, key).text = cfg[key]
    return b'<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(root, encoding="utf-8")


def smtp_from_xml(body):
    root = ET.fromstring(body)
    cfg = {"enabled": root.find("enabled") is not None,
           "show-recipients": root.find("show-recipients") is not None}
    for key in SMTP_TEXT:
        el = root.find(key)
        if el is not None and el.text:
            cfg[key] = el.text
    port = root.find("port")
    if port is not None:
        m = re.match(r"\s*\d+", port.text or "")
        cfg["port"] = int(m.group()) if m else 0
    enc = root.find("encryption")
    cfg["encryption"] = enc.text if enc is not None and enc.text in ("none", "ssl", "starttls", "default") \
        else "default"
    return cfg


# ---- reports -----------------------------------------------------------------------------------------

REPORT_SUFFIX = ".vlreport.xml"


def find_report(repo, name):
    base = "VelLoxConfig/Reports"
    for node in repo.descendants(base):
        rel = node.path[len(base) + 1:]
        if not node.folder and rel.lower().endswith(REPORT_SUFFIX) and rel[:-len(REPORT_SUFFIX)] == name:
            return node
    return None


def _readonly_authorizer(action, *_args):
    allowed = {sqlite3.SQLITE_SELECT, sqlite3.SQLITE_READ, sqlite3.SQLITE_FUNCTION}
    return sqlite3.SQLITE_OK if action in allowed else sqlite3.SQLITE_DENY


def run_report(ctx, name, params):
    """Runs the report's query over the objects the user may read. The parameters are bound to the
    query's named placeholders (:id) as values; the query itself may only read."""
    repo = ctx.repo
    node = find_report(repo, name)
    if node is None or not repo.visible(ctx.user, node):
        raise RepoError(404, f"Report not found: {name}")
    definition = ET.fromstring(repo.content(node))
    sql_el = definition.find("sql")
    sql = (sql_el.text or "").strip() if sql_el is not None else ""
    if not sql:
        raise RepoError(409, f"The report {name} has no query")
    db = sqlite3.connect(":memory:")
    try:
        db.execute("CREATE TABLE objects (path TEXT, name TEXT, folder TEXT, kind TEXT, id TEXT, version TEXT,"
                   " size INTEGER, modified TEXT, creator TEXT, checked_out_user TEXT)")
        db.execute("CREATE TABLE properties (path TEXT, name TEXT, value TEXT)")
        for n in repo.descendants(""):
            if not repo.visible(ctx.user, n):
                continue
            path = "/" + n.path + ("/" if n.folder else "")
            latest = n.versions[-1] if n.versions else None
            db.execute("INSERT INTO objects VALUES (?,?,?,?,?,?,?,?,?,?)",
                       (path, name_of(n.path), "/" + "/".join(split(n.path)[:-1]), "folder" if n.folder
                        else "document", n.id, latest["name"] if latest else "",
                        0 if n.folder else repo.size(n), time.strftime("%Y-%m-%d %H:%M:%S",
                                                                        time.gmtime(n.modified)),
                        prop_text(ctx, n, None, d("creator-displayname")) or "", n.checked_out))
            for pname in n.props:
                ns, _, local = pname[1:].partition("}") if pname.startswith("{") else ("", "", pname)
                db.execute("INSERT INTO properties VALUES (?,?,?)",
                           (path, f"{ns}/{local}" if ns else local, prop_text(ctx, n, None, pname)))
        db.set_authorizer(_readonly_authorizer)
        try:
            # The client doubles every quote as in an SQL string literal; the value is that literal's content.
            cur = db.execute(sql, {pid: value.replace("''", "'") for pid, value in params})
            rows = cur.fetchall()
        except sqlite3.Error as e:
            raise RepoError(409, f"The report {name} failed: {e}")
        columns = [c[0] for c in cur.description or []]
    finally:
        db.close()
    out = ET.Element("report")
    out.set("name", name)
    cols = ET.SubElement(out, "columns")
    for c in columns:
        column = ET.SubElement(cols, "column")
        # Test-only alias form: "Size::int" is the column "Size" of type "int".
        name, sep, kind = c.rpartition("::")
        column.set("name", name if sep else c)
        if sep:
            column.set("type", kind)
    data = ET.SubElement(out, "data")
    for row in rows:
        r = ET.SubElement(data, "row")
        for i, value in enumerate(row):
            ET.SubElement(r, f"F{i + 1}").text = "" if value is None else str(value)
    return b'<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(out, encoding="utf-8")



SIMPLE_SEARCH = "$simplesearch$"


def simple_search(ctx, params):
    """The quick search's report, answered by the server itself (it has no definition file): the documents
    and folders below "@{selectedpath}" whose name is LIKE "@{pattern}", both bound as values, as rows of
    kind ("document" or "folder") and name."""
    values = {pid: value.replace("''", "'") for pid, value in params}
    base = "/" + values.get("@{selectedpath}", "/").strip("/")
    base = base if base == "/" else base + "/"
    db = sqlite3.connect(":memory:")
    try:
        db.execute("CREATE TABLE objects (path TEXT, name TEXT, kind TEXT)")
        for n in ctx.repo.descendants(""):
            if ctx.repo.visible(ctx.user, n):
                db.execute("INSERT INTO objects VALUES (?,?,?)",
                           ("/" + n.path, name_of(n.path), "folder" if n.folder else "document"))
        rows = db.execute("SELECT kind, name FROM objects WHERE substr(path, 1, length(:base)) = :base"
                          " AND name LIKE :pattern ORDER BY name",
                          {"base": base, "pattern": values.get("@{pattern}", "")}).fetchall()
    finally:
        db.close()
    out = ET.Element("report")
    out.set("name", SIMPLE_SEARCH)
    data = ET.SubElement(out, "data")
    for kind, name in rows:
        row = ET.SubElement(data, "row")
        ET.SubElement(row, "F1").text = kind
        ET.SubElement(row, "F2").text = name
    return b'<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(out, encoding="utf-8")

# ---- e-mail import reports ---------------------------------------------------------------------------

EMAIL_REPORTS = ("_System/mmSettings", "$testemailconnection$")
# What a test parameter is compared with in an account of the settings' "mailAccounts".
_MAIL_FIELDS = {"@{server}": "server", "@{type}": "type", "@{security}": "security", "@{port}": "port",
                "@{username}": "username", "@{password}": "password", "@{clientid}": "clientid",
                "@{certb64}": "certb64", "@{tennentid}": "tennentid", "@{cert_xt5}": "cert_xt5",
                "@{serviceaccount}": "serviceaccount"}


def email_report(settings, name, params):
    """The import service's own reports. "_System/mmSettings" answers its settings (an error marker when the
    setting "mmSettingsError" is on). "$testemailconnection$" tries the parameters against the accounts of
    the setting "mailAccounts": secrets arrive in their stored form and are compared as stored texts."""
    out = ET.Element("report")
    out.set("name", name)
    if name == "_System/mmSettings":
        row = ET.SubElement(ET.SubElement(out, "data"), "row")
        ET.SubElement(row, "F1").text = "ERROR: unknown report" if settings.get("mmSettingsError") else "OK"
        return b'<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(out, encoding="utf-8")
    sent = dict(params)
    kind = sent.get("@{oauthtype}", "")
    for account in settings.get("mailAccounts", []):
        if (account.get("oauthtype") or "None") != (kind if kind in ("Microsoft", "Google") else "None"):
            continue
        wanted = {k: v for k, v in _MAIL_FIELDS.items() if v in account}
        if set(sent) - {"@{oauthtype}"} == set(wanted) and all(sent[k] == account[v] for k, v in wanted.items()):
            ET.SubElement(out, "folder").text = f"> OK Connected to {account['server']}"
            for mailbox in account.get("mailboxes", []):
                ET.SubElement(out, "folder").text = f"> {mailbox}"
            break
    else:
        ET.SubElement(out, "folder").text = "Login failed"
    return b'<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(out, encoding="utf-8")
