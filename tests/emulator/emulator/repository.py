"""The repository: folders and versioned documents kept in a folder on disk.

Layout of the repository folder:
    tree/<path>          folders as folders, documents as files holding their current (working) content
    state.json           per object: id, dead properties, versions, check-out state, permissions; shares
    versions/<id>/<n>    the content of version n of the document with that id

A file or folder found in tree/ without an entry in state.json is taken in as a checked-in document with
one version (or a folder), so a repository can be made by hand. Paths inside the emulator are decoded
server paths without a trailing "/" ("" is the root); folders get their "/" only in URLs.
"""

import email.utils
import functools
import json
import math
import os
import shutil
import tempfile
import threading
import time
import uuid
import xml.etree.ElementTree as ET

from . import mailtags

DAV = "DAV:"
VX = "VELLOX:"
EMAIL_PROP = "{VELLOX:}EmailNotification"

SYSTEM_FOLDERS = ["Contents", "Trash", "Home", "VelLoxConfig"]
CONFIG_FOLDERS = ["MetaTags", "Images", "ImportProfiles", "MasterDocuments", "MasterDocuments Scripts",
                  "Reports", "Client Extensions", "Scripts", "Sync", "Views", "Templates"]
PERMS = ("read", "write", "delete", "admin")
# How long changes must be quiet before the state is written; the first change waits four times as long at
# most, so a kill loses no more than the changes of the last second.
QUIET = 0.25
ALL_RIGHTS = {p: True for p in PERMS}
READ_ONLY = {"read": True, "write": False, "delete": False, "admin": False}
# Permissions a fresh repository starts with: everybody reads the layout and the configuration,
# only administrators change it; shared views are open to all; documents go below /Contents/.
DEFAULT_ACLS = {"": READ_ONLY, "Home": READ_ONLY, "Trash": READ_ONLY, "VelLoxConfig": READ_ONLY,
                "VelLoxConfig/Views": {"read": True, "write": True, "delete": True, "admin": False},
                "Contents": {"read": True, "write": True, "delete": True, "admin": False}}


def new_id():
    return str(uuid.uuid4()).upper()


def http_date(ts):
    return _http_date(math.floor(ts))


@functools.lru_cache(maxsize=65536)
def _http_date(seconds):
    # A listing writes one or two dates for each of thousands of objects, most of them alike.
    return email.utils.formatdate(seconds, usegmt=True)


def split(path):
    return [p for p in path.split("/") if p]


def parent_of(path):
    parts = split(path)
    return "/".join(parts[:-1])


def name_of(path):
    parts = split(path)
    return parts[-1] if parts else ""


def join(parent, name):
    return f"{parent}/{name}" if parent else name


class Node:
    def __init__(self, path, folder):
        self.path = path
        self.folder = folder
        self.id = new_id()
        self.props = {}          # "{ns}local" -> serialised element text
        self.user_props = {}     # login -> {"{ns}local": text}, per-user settings (e-mail notification)
        self.acl = {}            # principal (login, group or "*") -> {read, write, delete, admin}
        self.created = time.time()
        self.modified = self.created
        self.creator = ""
        self.vc = False          # under version control
        self.versions = []       # [{"name", "size", "modified", "creator", "comment", "props"}]
        self.checked_out = ""    # login holding the check-out
        self.checked_out_date = 0.0

    def to_json(self):
        return {"folder": self.folder, "id": self.id, "props": self.props, "user_props": self.user_props,
                "acl": self.acl, "created": self.created, "modified": self.modified, "creator": self.creator,
                "vc": self.vc, "versions": self.versions, "checked_out": self.checked_out,
                "checked_out_date": self.checked_out_date}

    @staticmethod
    def from_json(path, d):
        n = Node(path, d.get("folder", False))
        for k in ("id", "props", "user_props", "acl", "created", "modified", "creator", "vc", "versions",
                  "checked_out", "checked_out_date"):
            if k in d:
                setattr(n, k, d[k])
        return n


class RepoError(Exception):
    """A refusal: HTTP status and the server's message."""

    def __init__(self, status, message=""):
        super().__init__(message)
        self.status = status
        self.message = message


def _file_mode():
    mask = os.umask(0)
    os.umask(mask)
    return 0o666 & ~mask


FILE_MODE = _file_mode()


class Repository:
    def __init__(self, root, users, quiet=QUIET):
        self.root = os.path.abspath(root)
        self.users = users
        self.lock = threading.RLock()
        self.nodes = {}
        self.shares = []
        self.tree = os.path.join(self.root, "tree")
        self.vdir = os.path.join(self.root, "versions")
        # Uploads and new contents are made here, on the tree's file system, and renamed into place; what
        # a kill left in it is no document.
        self.incoming_dir = os.path.join(self.root, "incoming")
        shutil.rmtree(self.incoming_dir, ignore_errors=True)
        os.makedirs(self.tree, exist_ok=True)
        os.makedirs(self.vdir, exist_ok=True)
        self._state_path = os.path.join(self.root, "state.json")
        self._quiet, self._latest = quiet, 4 * quiet
        self._pending = threading.Condition()
        self._changed_at = 0.0
        self._first_unsaved = None
        self._writing = threading.Lock()
        self._generation = 0
        self._written = 0
        self._load()
        threading.Thread(target=self._saver, name="state-writer", daemon=True).start()

    # ---- persistence -------------------------------------------------------------------------

    def _load(self):
        state = {}
        if os.path.exists(self._state_path):
            with open(self._state_path, encoding="utf-8") as f:
                state = json.load(f)
        for path, d in state.get("objects", {}).items():
            # Folders are kept even when empty (version control does not keep empty folders).
            if d.get("folder"):
                os.makedirs(self.disk(path), exist_ok=True)
            if os.path.exists(self.disk(path)):
                self.nodes[path] = Node.from_json(path, d)
        self.shares = state.get("shares", [])
        root = self.nodes.get("")
        if root is None:
            root = self.nodes[""] = Node("", True)
        for dirpath, dirnames, filenames in os.walk(self.tree):
            dirnames.sort()
            rel = os.path.relpath(dirpath, self.tree).replace(os.sep, "/")
            rel = "" if rel == "." else rel
            for d in dirnames:
                p = join(rel, d)
                if p not in self.nodes:
                    self.nodes[p] = Node(p, True)
            for fn in sorted(filenames):
                p = join(rel, fn)
                if p not in self.nodes:
                    self._adopt_file(p)
        self._ensure_layout()
        self._write()

    def add_layer(self, layer):
        """Adds another repository folder's objects (its state.json, tree/ and versions/) that this one
        lacks; an entry of only "props" adds those of its properties that an object this one has lacks; a
        share link is added when this one lacks it and has its object. Then makes the layer's generated
        folders (generated.json, see generate). The demo's extras come this way, so the tests' sample stays
        as they know it."""
        state_path = os.path.join(layer, "state.json")
        objects, shares = {}, []
        if os.path.exists(state_path):
            with open(state_path, encoding="utf-8") as f:
                layer_state = json.load(f)
            objects, shares = layer_state.get("objects", {}), layer_state.get("shares", [])
        with self.lock:
            for path in sorted(objects):
                entry = objects[path]
                node = self.nodes.get(path)
                if "id" not in entry:
                    if node is not None:
                        for name, value in entry.get("props", {}).items():
                            node.props.setdefault(name, value)
                    continue
                if node is not None:
                    continue
                if entry.get("folder"):
                    os.makedirs(self.disk(path), exist_ok=True)
                else:
                    os.makedirs(os.path.dirname(self.disk(path)), exist_ok=True)
                    shutil.copyfile(os.path.join(layer, "tree", *split(path)), self.disk(path))
                    versions = os.path.join(layer, "versions", entry["id"])
                    if os.path.isdir(versions):
                        shutil.copytree(versions, os.path.join(self.vdir, entry["id"]), dirs_exist_ok=True)
                self.nodes[path] = Node.from_json(path, entry)
            known = {share["hash"] for share in self.shares}
            for share in shares:
                node = self.nodes.get(share["path"].strip("/"))
                if share["hash"] not in known and node is not None:
                    self.shares.append(dict(share, id=node.id))
            self.changed()
        generated = os.path.join(layer, "generated.json")
        if os.path.exists(generated):
            with open(generated, encoding="utf-8") as f:
                self.generate(json.load(f))

    def generate(self, plan):
        """Fills each folder the plan names and the repository lacks with `count` small documents of varied
        names, kinds, sizes, authors and dates, the same every time (`seed`): a large folder for the demo
        without thousands of files in the sample. A folder already there is left as it is."""
        import random
        made = False
        for entry in plan.get("folders", []):
            folder = entry["path"].strip("/")
            if folder in self.nodes:
                continue
            self._need_parent(folder)
            node = self._ensure_folder(folder)
            node.creator = "admin"
            pick = random.Random(entry.get("seed", 1))
            kinds = entry.get("kinds") or ["Letter {n}.txt", "invoice-{n:04d}.csv", "Minutes {date}.md",
                                           "notes_{n}.txt", "Café order {n}.txt", "Zählung {n}.txt"]
            authors = entry.get("authors") or ["alice", "bob", "dana", "admin"]
            start, end = 1546300800, 1767225600  # 2019-01-01 .. 2026-01-01
            for n in range(1, int(entry.get("count", 0)) + 1):
                when = pick.randrange(start, end)
                name = pick.choice(kinds).format(n=n, date=time.strftime("%Y-%m-%d", time.gmtime(when)) + f" #{n}")
                path = join(folder, name)
                line = f"{name}: entry {n} of the archive, written by {{}}.\n"
                author = pick.choice(authors)
                self._write_disk(path, (line.format(author) * pick.choice((1, 1, 2, 3, 5, 10, 40))).encode())
                doc = Node(path, False)
                doc.vc = True
                doc.creator = author
                self.nodes[path] = doc
                self._store_version(doc, author)
                doc.created = doc.modified = doc.versions[-1]["modified"] = float(when)
                os.utime(self.disk(path), (when, when))
            made = True
        if made:
            self.changed()

    def _adopt_file(self, path):
        n = Node(path, False)
        n.modified = os.path.getmtime(self.disk(path))
        n.vc = True
        self.nodes[path] = n
        self._store_version(n, "system")

    def _ensure_layout(self):
        for f in SYSTEM_FOLDERS:
            self._ensure_folder(f)
        for f in CONFIG_FOLDERS:
            self._ensure_folder(join("VelLoxConfig", f))
        for path, acl in DEFAULT_ACLS.items():
            if not self.nodes[path].acl:
                self.nodes[path].acl = {"*": dict(acl)}
        if "VelLoxConfig/search.cfg" not in self.nodes:
            self._write_disk("VelLoxConfig/search.cfg", b"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<search/>\n")
            self._adopt_file("VelLoxConfig/search.cfg")
        for u in self.users.users:
            login = u["login"]
            for base in ("Home", "Trash"):
                p = join(base, login)
                n = self._ensure_folder(p)
                if not n.acl:
                    n.acl = {login: dict(ALL_RIGHTS), "*": {p: False for p in PERMS}}
            self._ensure_folder(join(join("Home", login), ".settings"))
            self._ensure_folder(join(join("Home", login), ".views"))

    def _ensure_folder(self, path):
        n = self.nodes.get(path)
        if n is None:
            os.makedirs(self.disk(path), exist_ok=True)
            n = self.nodes[path] = Node(path, True)
            n.creator = "system"
        return n

    def changed(self):
        """The state has changed: it is written once changes have been quiet a moment, and at the latest
        a little later after the first one not yet written. A write of a large state takes a good part of a
        second, too long to make every request wait for it. With no delay it is written at once."""
        if self._quiet <= 0:
            self._write()
            return
        with self._pending:
            now = time.monotonic()
            self._changed_at = now
            if self._first_unsaved is None:
                self._first_unsaved = now
            self._pending.notify()

    def flush(self):
        """Writes the state now: at shutdown, and for a reader of the repository folder that wants it
        current."""
        with self._pending:
            self._first_unsaved = None
        self._write()

    def _saver(self):
        while True:
            with self._pending:
                while self._first_unsaved is None:
                    self._pending.wait()
                while self._first_unsaved is not None:
                    due = min(self._changed_at + self._quiet, self._first_unsaved + self._latest)
                    if time.monotonic() >= due:
                        break
                    self._pending.wait(due - time.monotonic())
                if self._first_unsaved is None:
                    continue
                self._first_unsaved = None
            self._write()

    def _write(self):
        # The state is taken whole under the repository's lock, then written outside it; the generation
        # keeps an older picture taken by one writer from replacing a newer one written by another.
        with self.lock:
            self._generation += 1
            generation = self._generation
            # In one piece through the C encoder: the indented form goes through the pure-Python one.
            data = {"objects": {p: n.to_json() for p, n in sorted(self.nodes.items())}, "shares": self.shares}
            text = json.dumps(data, ensure_ascii=False, sort_keys=True)
        with self._writing:
            if generation <= self._written:
                return
            # A reader, or a start after a kill, finds the whole old state or the whole new one.
            tmp = self._state_path + ".tmp"
            with open(tmp, "w", encoding="utf-8") as f:
                f.write(text)
            os.replace(tmp, self._state_path)
            self._written = generation

    def disk(self, path):
        return os.path.join(self.tree, *split(path)) if path else self.tree

    def incoming(self):
        """A new file in the folder beside the tree where contents are made before they are put in place."""
        os.makedirs(self.incoming_dir, exist_ok=True)
        fd, path = tempfile.mkstemp(dir=self.incoming_dir)
        # As a file written in place would be: mkstemp makes it readable by its owner alone.
        os.chmod(fd, FILE_MODE)
        return os.fdopen(fd, "w+b"), path

    def _place(self, made, path):
        # A content is made whole beside the tree and renamed over the old one: a download still reading
        # the old one reads it to its end, and a kill never leaves half a document.
        os.makedirs(os.path.dirname(self.disk(path)), exist_ok=True)
        os.replace(made, self.disk(path))

    def _write_disk(self, path, data):
        f, made = self.incoming()
        with f:
            f.write(data)
        self._place(made, path)

    def _copy_disk(self, source, path):
        """Copies the file `source` to the document at `path`, file to file, never whole in memory."""
        f, made = self.incoming()
        f.close()
        shutil.copyfile(source, made)
        self._place(made, path)

    def _move_disk(self, source, path):
        """Puts the file `source` (made in the incoming folder) in place as the document at `path`."""
        self._place(source, path)

    def file_of(self, node, version=None):
        return self.disk(node.path) if version is None else os.path.join(self.vdir, node.id, version["name"])

    def content(self, node, version=None):
        with open(self.file_of(node, version), "rb") as f:
            return f.read()

    def size(self, node):
        # The path is joined as it is: a listing asks for the size of each of thousands of documents.
        return os.path.getsize(f"{self.tree}/{node.path}" if node.path else self.tree)

    def _store_version(self, node, login, comment=""):
        name = str(int(node.versions[-1]["name"]) + 1) if node.versions else "1"
        os.makedirs(os.path.join(self.vdir, node.id), exist_ok=True)
        shutil.copyfile(self.disk(node.path), os.path.join(self.vdir, node.id, name))
        now = time.time()
        node.versions.append({"name": name, "size": self.size(node), "modified": now, "creator": login,
                              "comment": comment, "props": dict(node.props)})
        node.modified = now

    # ---- lookup and rights -------------------------------------------------------------------

    def get(self, path):
        return self.nodes.get(path)

    def by_id(self, oid):
        for n in self.nodes.values():
            if n.id == oid:
                return n
        return None

    def children(self, path):
        prefix = path + "/" if path else ""
        out = [n for p, n in self.nodes.items()
               if p and p.startswith(prefix) and "/" not in p[len(prefix):]]
        return sorted(out, key=lambda n: (not n.folder, n.path.lower()))

    def descendants(self, path):
        prefix = path + "/" if path else ""
        return sorted((n for p, n in self.nodes.items() if p and p.startswith(prefix)), key=lambda n: n.path)

    def rights(self, user, node_or_path):
        """Effective rights of a user: administrators may do everything; otherwise the nearest object
        (itself first, then its folders upwards) whose permissions name the user, one of the user's groups
        or "*" decides, the user's own entry before the union of the group entries before "*"."""
        path = node_or_path.path if isinstance(node_or_path, Node) else node_or_path
        return self.rights_of(self.who(user), path)

    def who(self, user):
        """What rights depend on for a user: (administrator, groups, lower-cased login). A listing works it
        out once, not once per object."""
        if self.users.is_admin(user):
            return True, set(), ""
        groups = self.users.group_closure(user["groups"]) if user else set()
        return False, groups, (user["login"] if user else "").lower()

    def rights_of(self, who, path):
        admin, groups, login = who
        if admin:
            return dict(ALL_RIGHTS)
        while True:
            n = self.nodes.get(path)
            if n is not None and n.acl:
                own = next((v for k, v in n.acl.items() if k.lower() == login), None)
                if own is not None:
                    return dict(own)
                matched = [v for k, v in n.acl.items() if k in groups]
                if matched:
                    return {p: any(m.get(p) for m in matched) for p in PERMS}
                if "*" in n.acl:
                    return dict(n.acl["*"])
            if not path:
                return {"read": True, "write": True, "delete": True, "admin": False}
            path = parent_of(path)

    def require(self, user, node, right, what="this object"):
        if not self.rights(user, node).get(right):
            raise RepoError(403, f"You do not have {right} permission on {what}")

    def visible(self, user, node):
        """Readable, and every folder above it readable too."""
        return self.visibility(user)(node)

    def visibility(self, user):
        """visible() for the objects of one listing: each folder above them is looked at once, so a listing
        costs the same for every object however many there are."""
        who = self.who(user)
        memo = {}

        def readable(path):
            if path not in memo:
                memo[path] = bool(self.rights_of(who, path).get("read")) and (not path or readable(parent_of(path)))
            return memo[path]

        def visible(node):
            # An object without permissions of its own is readable exactly when its folder is.
            path = node.path
            return readable(path.rpartition("/")[0] if path and not node.acl else path)

        return visible

    # ---- changes -----------------------------------------------------------------------------

    def _need_parent(self, path):
        parent = self.nodes.get(parent_of(path))
        if parent is None or not parent.folder:
            raise RepoError(409, "The parent folder does not exist")
        return parent

    def put(self, user, path, data=None, made=None):
        """`data`: the content as bytes; or `made`: a file of the incoming folder that becomes the content."""
        node = self.nodes.get(path)
        login = user["login"]
        if node is not None:
            if node.folder:
                raise RepoError(405, "A folder of that name exists")
            self.require(user, node, "write", name_of(path))
            if node.checked_out and node.checked_out.lower() != login.lower():
                raise RepoError(423, f"The document is checked out by {node.checked_out}")
            if node.vc and not node.checked_out:
                raise RepoError(409, "The document is checked in; check it out before changing it")
            self._put_content(path, data, made)
            node.modified = time.time()
            self._set_mail_tags(node, data)
            return node, False
        parent = self._need_parent(path)
        self.require(user, parent, "write", name_of(parent.path) or "/")
        self._put_content(path, data, made)
        node = self.nodes[path] = Node(path, False)
        node.creator = login
        self._set_mail_tags(node, data)
        return node, True

    def _put_content(self, path, data, made):
        if made is not None:
            self._move_disk(made, path)
        else:
            self._write_disk(path, data)

    def _set_mail_tags(self, node, data):
        """An uploaded message carries its headers and attachment names as "email:" tags, as the server
        reads them from the file; the tags of an earlier content go."""
        if data is None:
            # A large upload went to disk as it came: a message is read back from where it now lies.
            if name_of(node.path).rsplit(".", 1)[-1].lower() not in ("msg", "eml", "emlx"):
                return
            with open(self.disk(node.path), "rb") as f:
                data = f.read()
        tags = mailtags.tags_of(name_of(node.path), data)
        if tags is None:
            return
        for key in [k for k in node.props if k.startswith("{" + mailtags.EMAIL_NS + "}")]:
            del node.props[key]

        def element(tag, value):
            el = ET.Element("{" + mailtags.EMAIL_NS + "}" + tag)
            el.text = value
            return ET.tostring(el, encoding="unicode")
        for tag, value in tags.items():
            key = "{" + mailtags.EMAIL_NS + "}" + tag
            node.props[key] = [element(tag, v) for v in value] if isinstance(value, list) else element(tag, value)

    def mkcol(self, user, path):
        if path in self.nodes:
            raise RepoError(405, "An object of that name exists")
        parent = self._need_parent(path)
        self.require(user, parent, "write", name_of(parent.path) or "/")
        os.makedirs(self.disk(path))
        n = self.nodes[path] = Node(path, True)
        n.creator = user["login"]
        return n

    def _check_not_held(self, user, node, status=423):
        for n in [node] + (self.descendants(node.path) if node.folder else []):
            if n.checked_out and n.checked_out.lower() != user["login"].lower():
                raise RepoError(status, f"{name_of(n.path)} is checked out by {n.checked_out}")

    def delete(self, user, node, version=None):
        if not node.path or (not parent_of(node.path) and name_of(node.path) in SYSTEM_FOLDERS) \
                or node.path == "VelLoxConfig":
            raise RepoError(403, "This folder can not be removed")
        self.require(user, node, "delete", name_of(node.path))
        if version is not None:
            if len(node.versions) <= 1:
                raise RepoError(409, "The only version of a document can not be removed")
            node.versions.remove(version)
            os.remove(os.path.join(self.vdir, node.id, version["name"]))
            return
        self.require(user, self.nodes[parent_of(node.path)], "delete", "the parent folder")
        self._check_not_held(user, node)
        for n in [node] + (self.descendants(node.path) if node.folder else []):
            del self.nodes[n.path]
            shutil.rmtree(os.path.join(self.vdir, n.id), ignore_errors=True)
        if node.folder:
            shutil.rmtree(self.disk(node.path))
        else:
            os.remove(self.disk(node.path))

    def _prepare_target(self, user, src, dest, overwrite):
        if dest == src.path or dest.startswith(src.path + "/"):
            raise RepoError(403, "The destination lies in the source")
        parent = self._need_parent(dest)
        self.require(user, parent, "write", "the destination folder")
        existing = self.nodes.get(dest)
        if existing is not None:
            if not overwrite:
                raise RepoError(412, "The destination already exists")
            self.delete(user, existing)
            return True
        return False

    def copy(self, user, src, dest, overwrite, with_history=False):
        self.require(user, src, "read", name_of(src.path))
        target = self.nodes.get(dest)
        if target is not None and not target.folder and not src.folder and target.checked_out \
                and not with_history:
            # Onto a checked-out document the copy becomes its working content, whatever Overwrite says:
            # the latest-version merge checks the target out, copies and checks it in.
            if target.checked_out.lower() != user["login"].lower():
                raise RepoError(423, f"{name_of(dest)} is checked out by {target.checked_out}")
            self.require(user, target, "write", name_of(dest))
            self._copy_disk(self.file_of(src), dest)
            target.modified = time.time()
            return True
        replaced = self._prepare_target(user, src, dest, overwrite)
        for n in [src] + (self.descendants(src.path) if src.folder else []):
            target = dest + n.path[len(src.path):]
            c = Node(target, n.folder)
            c.props = dict(n.props)
            c.creator = user["login"]
            self.nodes[target] = c
            if n.folder:
                os.makedirs(self.disk(target), exist_ok=True)
                continue
            if with_history and n.versions:
                os.makedirs(os.path.join(self.vdir, c.id), exist_ok=True)
                for v in n.versions:
                    shutil.copyfile(os.path.join(self.vdir, n.id, v["name"]),
                                    os.path.join(self.vdir, c.id, v["name"]))
                c.versions = [dict(v) for v in n.versions]
                c.vc = True
                self._copy_disk(self.file_of(n, n.versions[-1] if n.checked_out else None), target)
            else:
                self._copy_disk(self.file_of(n), target)
                c.vc = n.vc
                if c.vc:
                    self._store_version(c, user["login"])
        return replaced

    def move(self, user, src, dest, overwrite):
        self.require(user, src, "write", name_of(src.path))
        self.require(user, self.nodes[parent_of(src.path)], "delete", "the source folder")
        self._check_not_held(user, src)
        if src.checked_out:
            raise RepoError(423, f"{name_of(src.path)} is checked out")
        replaced = self._prepare_target(user, src, dest, overwrite)
        os.makedirs(os.path.dirname(self.disk(dest)), exist_ok=True)
        os.rename(self.disk(src.path), self.disk(dest))
        self._relocate(src, dest)
        return replaced

    def combine(self, user, src, target):
        """Appends the versions of src to the history of target; target's content becomes src's."""
        if src.folder or target.folder:
            raise RepoError(409, "Only documents can be combined")
        self.require(user, src, "read", name_of(src.path))
        self.require(user, target, "write", name_of(target.path))
        if src.checked_out:
            raise RepoError(403, f"{name_of(src.path)} is checked out")
        if target.checked_out and target.checked_out.lower() != user["login"].lower():
            raise RepoError(423, f"{name_of(target.path)} is checked out by {target.checked_out}")
        versions = src.versions or [None]
        for v in versions:
            self._copy_disk(self.file_of(src, v), target.path)
            self._store_version(target, v["creator"] if v else user["login"], v["comment"] if v else "")
        target.vc = True
        target.props.update(src.props)

    def version_control(self, user, node):
        self.require(user, node, "write", name_of(node.path))
        if node.folder or node.vc:
            return
        node.vc = True
        self._store_version(node, user["login"])

    def checkout(self, user, node):
        login = user["login"]
        self.require(user, node, "write", name_of(node.path))
        if node.checked_out:
            if node.checked_out.lower() == login.lower():
                raise RepoError(409, "The object is already checked out by you")
            raise RepoError(423, f"{name_of(node.path)} is checked out by {node.checked_out}")
        if not node.folder and not node.vc:
            raise RepoError(409, "The document is not under version control")
        node.checked_out = login
        node.checked_out_date = time.time()

    def _may_end_checkout(self, user, node):
        if not node.checked_out:
            raise RepoError(409, "The object is not checked out")
        if node.checked_out.lower() != user["login"].lower() and not self.rights(user, node).get("admin"):
            raise RepoError(403, f"{name_of(node.path)} is checked out by {node.checked_out}")

    def uncheckout(self, user, node):
        self._may_end_checkout(user, node)
        if not node.folder and node.versions:
            self._copy_disk(self.file_of(node, node.versions[-1]), node.path)
            node.props = dict(node.versions[-1]["props"])
        node.checked_out = ""

    def checkin(self, user, node):
        self._may_end_checkout(user, node)
        if not node.folder:
            comment = _text_of(node.props.get("{DAV:}comment", ""))
            self._store_version(node, user["login"], comment)
        node.checked_out = ""

    def rename(self, user, node, new_name):
        if not new_name or "/" in new_name or new_name in (".", ".."):
            raise RepoError(400, "Invalid name")
        parent = parent_of(node.path)
        if not node.path or not parent or (parent == "Home" and node.folder) or \
                (parent in ("VelLoxConfig", "Trash") and node.folder):
            raise RepoError(403, "This object can not be renamed")
        self.require(user, node, "write", name_of(node.path))
        if node.checked_out:
            raise RepoError(423, f"{name_of(node.path)} is checked out")
        dest = join(parent, new_name)
        if dest in self.nodes:
            raise RepoError(409, f"An object named {new_name} already exists")
        os.rename(self.disk(node.path), self.disk(dest))
        self._relocate(node, dest)

    def _relocate(self, node, dest):
        old = node.path
        for n in [node] + (self.descendants(old) if node.folder else []):
            del self.nodes[n.path]
            n.path = dest + n.path[len(old):]
            self.nodes[n.path] = n


def _text_of(serialised):
    if not serialised:
        return ""
    try:
        return "".join(ET.fromstring(serialised).itertext())
    except ET.ParseError:
        return ""
