"""Properties of repository objects and the multistatus replies that carry them."""

import datetime
import email.utils
import functools
import hashlib
import math
import mimetypes
import re
import urllib.parse
import xml.etree.ElementTree as ET

from .repository import DAV, EMAIL_PROP, PERMS, name_of, http_date

ET.register_namespace("D", "DAV:")
ET.register_namespace("V", "VELLOX:")
ET.register_namespace("R", "RAZEZE:")


def q(ns, local):
    return f"{{{ns}}}{local}" if ns else local


def d(local):
    return q(DAV, local)


def v(local):
    return q("VELLOX:", local)


LIVE = [d("displayname"), d("resourcetype"), d("getcontentlength"), d("getlastmodified"), d("creationdate"),
        d("getetag"), d("getcontenttype"), d("checked-in"), d("checked-out"), d("version-name"),
        d("creator-displayname"), d("current-user-privilege-set"), v("documentid"), v("folderid"),
        v("checked-out-user"), v("checked-out-user-displayname"), v("checked-out-date"),
        v("is-hierarchy-checked-out-to-me"), EMAIL_PROP, d("checked-in-user"), v("checked-in-user-displayname"),
        v("initialcreator-user-displayname")]
# Shown with allprop; the rest only when asked for by name.
ALLPROP_LIVE = LIVE[:11] + LIVE[12:18]


def href_of(node, version=None, folder_slash=True):
    h = _quoted_path(node.path, node.folder and folder_slash)
    if version is not None:
        h += "?version=" + version["name"]
    return h


@functools.lru_cache(maxsize=65536)
def _quoted_path(path, slash):
    # A listing quotes the path of each of thousands of objects, most of them listed before.
    return urllib.parse.quote("/" + path + ("/" if slash and path else ""), safe="/")


def iso_date(ts):
    return _iso_date(math.floor(ts))


@functools.lru_cache(maxsize=65536)
def _iso_date(seconds):
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


class PropContext:
    """What a property read needs besides the object: the repository, the user asking and the base URL."""

    def __init__(self, repo, user, base_url):
        self.repo = repo
        self.user = user
        self.base_url = base_url
        self._who = None
        self._mine = None
        self._shown = {}  # login -> the name shown for it, for the request
        self._rights = {}  # path -> the user's rights there, for the request
        self._privileges = {}  # (id of a rights dictionary above, current) -> privilege set

    def rights(self, node):
        """The user's rights on an object; the user's groups are worked out once per request, and an object
        without permissions of its own has its folder's, looked up once for all the folder's objects."""
        if self._who is None:
            self._who = self.repo.who(self.user)
        path = node.path
        if not node.acl and path:
            path = path.rpartition("/")[0]
        found = self._rights.get(path)
        if found is None:
            found = self._rights[path] = self.repo.rights_of(self._who, path)
        return found

    def holds_checkout_below(self, node, login):
        """Whether the object or one below it is checked out to `login`: the checked-out objects are found
        once per request, not once per folder listed."""
        if self._mine is None:
            self._mine = [p for p, n in self.repo.nodes.items() if n.checked_out.lower() == login.lower()]
        prefix = node.path + "/" if node.path else ""
        return any(p == node.path or p.startswith(prefix) for p in self._mine)

    def privileges(self, node, current):
        """The privilege set of an object (current: not a version), the same tuple for every object of the
        same rights, so that a listing writes it once."""
        rights = self.rights(node)
        key = (id(rights), current)
        found = self._privileges.get(key)
        if found is None:
            # A version is never changed, but the user who may delete the document may delete a version.
            found = self._privileges[key] = tuple(PRIVILEGES[p] for p in PERMS
                                                  if rights.get(p) and (p in ("read", "delete") or current))
        return found

    def display(self, login):
        shown = self._shown.get(login)
        if shown is None:
            u = self.repo.users.find(login)
            shown = self._shown[login] = (u.get("fullName") or u["login"]) if u else login
        return shown


# Each live property is worked out as a value: None when the object has none, a text, or a list of child
# elements (name, value) as a tuple. A listing writes the values as text; a search reads them as elements.

def _displayname(ctx, node, version):
    return node.path.rpartition("/")[2]


def _resourcetype(ctx, node, version):
    return ((D_COLLECTION, None),) if node.folder else EMPTY


def _getcontentlength(ctx, node, version):
    if node.folder:
        return None
    return str(version["size"] if version else ctx.repo.size(node))


def _getlastmodified(ctx, node, version):
    return http_date(version["modified"] if version else node.modified)


def _creationdate(ctx, node, version):
    return iso_date(node.created)


def _getetag(ctx, node, version):
    if node.folder:
        return None
    return _etag(f"{node.id}-{version['name'] if version else node.modified}")


@functools.lru_cache(maxsize=65536)
def _etag(stamp):
    return '"' + hashlib.md5(stamp.encode()).hexdigest() + '"'


def _getcontenttype(ctx, node, version):
    if node.folder:
        return None
    name = node.path.rpartition("/")[2]
    # The type follows from the last two suffixes of the name (".txt", ".tar.gz"): worked out once for each.
    at = name.rfind(".", 0, max(0, name.rfind(".")))
    return _content_type(name[at:] if at >= 0 else name[name.rfind("."):] if "." in name else "")


@functools.lru_cache(maxsize=4096)
def _content_type(suffixes):
    return mimetypes.guess_type("x" + suffixes)[0] or "application/octet-stream"


def _checked_in(ctx, node, version):
    if version is not None or node.folder or not node.vc or node.checked_out:
        return None
    return ((D_HREF, href_of(node, node.versions[-1]) if node.versions else ""),)


def _checked_out(ctx, node, version):
    if version is not None or not node.checked_out:
        return None
    return ((D_HREF, href_of(node, node.versions[-1])),) if node.versions else EMPTY


def _version_name(ctx, node, version):
    if version is not None:
        return version["name"]
    if not node.folder and node.versions:
        return node.versions[-1]["name"]
    return None


def _creator_displayname(ctx, node, version):
    who = version["creator"] if version else (node.versions[-1]["creator"] if node.versions else node.creator)
    return ctx.display(who)


def _comment(ctx, node, version):
    return None if version is None else version.get("comment", "")


def _privileges(ctx, node, version):
    return ctx.privileges(node, version is None)


def _documentid(ctx, node, version):
    return None if node.folder else node.id


def _folderid(ctx, node, version):
    return node.id if node.folder else None


def _checked_out_user(ctx, node, version):
    return None if version is not None or not node.checked_out else node.checked_out


def _checked_out_user_displayname(ctx, node, version):
    return None if version is not None or not node.checked_out else ctx.display(node.checked_out)


def _checked_out_date(ctx, node, version):
    return None if version is not None or not node.checked_out else http_date(node.checked_out_date)


def _hierarchy_checked_out_to_me(ctx, node, version):
    if not node.folder:
        return None
    login = ctx.user["login"] if ctx.user else ""
    return "1" if login and ctx.holds_checkout_below(node, login) else "0"


def _checked_in_by(display):
    # Who checked in the version shown: the version's own creator, else the latest one's.
    def value(ctx, node, version):
        if node.folder or not node.versions:
            return None
        who = version["creator"] if version else node.versions[-1]["creator"]
        return ctx.display(who) if display else who
    return value


def _initial_creator(ctx, node, version):
    who = node.versions[0]["creator"] if node.versions else node.creator
    return ctx.display(who) if who else None


def _email_notification(ctx, node, version):
    login = ctx.user["login"] if ctx.user else ""
    value = node.user_props.get(login.lower(), {}).get(EMAIL_PROP)
    if value is None:
        # Offered on every object to a user who can be mailed: empty until set.
        if not (ctx.user or {}).get("emailAddress"):
            return None
        value = ""
    return value


# An element with neither text nor children.
EMPTY = ""
D_COLLECTION, D_HREF, D_PRIVILEGE, D_COMMENT = d("collection"), d("href"), d("privilege"), d("comment")
V_PERMS = {p: v(p) for p in PERMS}
PRIVILEGES = {p: (D_PRIVILEGE, ((V_PERMS[p], None),)) for p in PERMS}
LIVE_VALUES = {d("displayname"): _displayname, d("resourcetype"): _resourcetype,
               d("getcontentlength"): _getcontentlength, d("getlastmodified"): _getlastmodified,
               d("creationdate"): _creationdate, d("getetag"): _getetag, d("getcontenttype"): _getcontenttype,
               d("checked-in"): _checked_in, d("checked-out"): _checked_out, d("version-name"): _version_name,
               d("creator-displayname"): _creator_displayname, d("current-user-privilege-set"): _privileges,
               v("documentid"): _documentid, v("folderid"): _folderid, v("checked-out-user"): _checked_out_user,
               v("checked-out-user-displayname"): _checked_out_user_displayname,
               v("checked-out-date"): _checked_out_date,
               v("is-hierarchy-checked-out-to-me"): _hierarchy_checked_out_to_me, EMAIL_PROP: _email_notification,
               d("checked-in-user"): _checked_in_by(False), v("checked-in-user-displayname"): _checked_in_by(True),
               v("initialcreator-user-displayname"): _initial_creator, D_COMMENT: _comment}
LIVE_SET = frozenset(LIVE)
ALLPROP_MAKERS = [(name, LIVE_VALUES[name]) for name in ALLPROP_LIVE]


def _is_live(name, version):
    return name in LIVE_SET or (name == D_COMMENT and version is not None)


def _live(ctx, node, version, name):
    make = LIVE_VALUES.get(name)
    return None if make is None else make(ctx, node, version)


def _build(name, value):
    el = ET.Element(name)
    if isinstance(value, str):
        el.text = value
    elif value:
        el.extend(_build(child, grand) for child, grand in value)
    return el


def live_value(ctx, node, version, name):
    """The element of a live property, or None when the object has no such property."""
    value = _live(ctx, node, version, name)
    return None if value is None else _build(name, value)


def _element(name, text):
    try:
        return ET.fromstring(text)
    except ET.ParseError:
        el = ET.Element(name)
        el.text = text
        return el


def dead_values(node, version, name):
    """Every stored value of a dead property, in stored order: one serialised element, or a list of them."""
    props = version["props"] if version is not None else node.props
    stored = props.get(name)
    if stored is None:
        return []
    return [_element(name, t) for t in (stored if isinstance(stored, list) else [stored])]


def dead_value(node, version, name):
    values = dead_values(node, version, name)
    return values[0] if values else None


def prop_values(ctx, node, version, name):
    if _is_live(name, version):
        el = live_value(ctx, node, version, name)
        return [] if el is None else [el]
    return dead_values(node, version, name)


def prop_value(ctx, node, version, name):
    if _is_live(name, version):
        return live_value(ctx, node, version, name)
    return dead_value(node, version, name)


def prop_text(ctx, node, version, name):
    el = prop_value(ctx, node, version, name)
    return None if el is None else "".join(el.itertext())


def multistatus():
    return ET.Element(d("multistatus"))


XML_DECLARATION = b'<?xml version="1.0" encoding="utf-8"?>\n'


def to_bytes(root):
    """The reply's bytes, as ElementTree writes them (its prefixes, its order of declarations, its escapes),
    in half its time."""
    try:
        writer = _Writer()
        at = writer.start(root.tag, root.items())
        writer.rest(root)
        return writer.to_bytes(at)
    except _Unusual:
        return XML_DECLARATION + ET.tostring(root, encoding="utf-8", xml_declaration=False)


class Multistatus:
    """A multistatus reply written as text as its responses are added, byte for byte as ElementTree would
    write the same tree: a listing of thousands of objects spent nearly all its time making and writing
    elements."""

    def __init__(self):
        self._writer = _Writer()
        self._at = self._writer.start(d("multistatus"), ())
        self._count = 0
        # How each asked name is read, worked out once for the objects of a listing (or their versions).
        self._plans = {}
        self._missing = {}  # names an object lacks -> their 404 block

    def __len__(self):
        return self._count

    def _plan(self, names, version):
        key = (id(names), version is None)
        plan = self._plans.get(key)
        if plan is None or plan[0] is not names:
            plan = self._plans[key] = (names, [(n, LIVE_VALUES[n] if _is_live(n, version) else None)
                                               for n in names])
        return plan[1]

    def add(self, ctx, node, version, names, allprop=False):
        """One DAV:response for an object: names=None with allprop lists every property it has."""
        w = self._writer
        if not self._count:
            w.out.append(">")
        self._count += 1
        found = []
        missing = []
        if allprop:
            for name, make in ALLPROP_MAKERS:
                value = make(ctx, node, version)
                if value is not None:
                    found.append(w.value(name, value))
            props = version["props"] if version is not None else node.props
            for name in props:
                if name not in LIVE_SET:
                    self._found(found, ctx, node, version, name)
            if version is not None:
                self._found(found, ctx, node, version, D_COMMENT)
        if names:
            tags = w.names
            props = version["props"] if version is not None else node.props
            put = found.append
            for name, make in self._plan(names, version):
                if make is not None:
                    value = make(ctx, node, version)
                    if value is None:
                        missing.append(name)
                        continue
                    if value.__class__ is str and value:
                        # Most values: a plain text of a name met before.
                        tag = tags.get(name)
                        if tag is not None and "&" not in value and "<" not in value and ">" not in value:
                            put(f"<{tag}>{value}</{tag}>")
                            continue
                    put(w.value(name, value))
                elif props.get(name) is not None:
                    found.extend(map(w.element, dead_values(node, version, name)))
                else:
                    missing.append(name)
        parts = [f"<D:response><D:href>{_escape_text(href_of(node, version))}</D:href>"]
        if found:
            parts.append("<D:propstat><D:prop>")
            parts.extend(found)
            parts.append("</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>")
        if missing:
            # The objects of a listing mostly lack the same names: their block is written once.
            key = tuple(missing)
            block = self._missing.get(key)
            if block is None:
                block = self._missing[key] = "".join(
                    ["<D:propstat><D:prop>", *map(w.empty, missing),
                     "</D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>"])
            parts.append(block)
        parts.append("</D:response>")
        w.out.append("".join(parts))

    def _found(self, found, ctx, node, version, name):
        """Adds the written values of the property to `found`."""
        if _is_live(name, version):
            value = LIVE_VALUES[name](ctx, node, version)
            if value is not None:
                found.append(self._writer.value(name, value))
        else:
            found.extend(map(self._writer.element, dead_values(node, version, name)))

    def to_bytes(self):
        if self._count:
            self._writer.out.append("</D:multistatus>")
        else:
            self._writer.out.append(" />")
        return self._writer.to_bytes(self._at)


class _Unusual(Exception):
    """A tree holding what the fast writer leaves to ElementTree's (comments, instructions, QName values)."""


def _escape_text(text):
    if "&" in text:
        text = text.replace("&", "&amp;")
    if "<" in text:
        text = text.replace("<", "&lt;")
    if ">" in text:
        text = text.replace(">", "&gt;")
    return text


def _escape_attribute(text):
    if not isinstance(text, str):
        raise _Unusual()
    text = _escape_text(text)
    for plain, escaped in (('"', "&quot;"), ("\r", "&#13;"), ("\n", "&#10;"), ("\t", "&#09;")):
        if plain in text:
            text = text.replace(plain, escaped)
    return text


class _Writer:
    """XML text as ElementTree writes it: namespaces numbered in the order first met and all declared on the
    root, in the order of their prefixes."""

    def __init__(self):
        self.namespaces = {}  # uri -> prefix
        self.names = {}       # "{uri}local" -> "prefix:local"
        self.empties = {}
        self.trees = {}
        self.seen = {}  # id of a value -> (the value, its name, its text); the value is held, so its id stays its own
        self.out = []

    def qname(self, name):
        found = self.names.get(name)
        if found is not None:
            return found
        if not isinstance(name, str):
            raise _Unusual()
        if name[:1] == "{":
            uri, local = name[1:].rsplit("}", 1)
            prefix = self.namespaces.get(uri)
            if prefix is None:
                prefix = ET._namespace_map.get(uri) or f"ns{len(self.namespaces)}"
                if prefix != "xml":
                    self.namespaces[uri] = prefix
            found = f"{prefix}:{local}" if prefix else local
        else:
            found = name
        self.names[name] = found
        return found

    def start(self, tag, attributes):
        """Writes the root's start tag but its ">"; returns where the declarations go."""
        self.out.append("<" + self.qname(tag))
        at = len(self.out)
        self.out.extend(self._attributes(attributes))
        return at

    def _attributes(self, attributes):
        return [f' {self.qname(k)}="{_escape_attribute(val)}"' for k, val in attributes]

    def rest(self, el):
        """The rest of an element whose start tag is written, but its ">"."""
        tag = self.qname(el.tag)
        text = el.text
        if text or len(el):
            self.out.append(">" + _escape_text(text) if text else ">")
            for child in el:
                self.out.append(self.element(child))
            self.out.append(f"</{tag}>")
        else:
            self.out.append(" />")
        if el.tail:
            self.out.append(_escape_text(el.tail))

    def element(self, el):
        """An element and its tail as text."""
        tag = self.qname(el.tag)
        parts = ["<" + tag]
        parts.extend(self._attributes(el.items()))
        text = el.text
        if text or len(el):
            parts.append(">" + _escape_text(text) if text else ">")
            parts.extend(self.element(child) for child in el)
            parts.append(f"</{tag}>")
        else:
            parts.append(" />")
        if el.tail:
            parts.append(_escape_text(el.tail))
        return "".join(parts)

    def value(self, name, value):
        """A live property's value as its element's text."""
        tag = self.names.get(name) or self.qname(name)
        if not value:
            return f"<{tag} />"
        if value.__class__ is str:
            if "&" in value or "<" in value or ">" in value:
                value = _escape_text(value)
            return f"<{tag}>{value}</{tag}>"
        # Elements of elements (a privilege set) are mostly alike from one object to the next, and mostly
        # the very same tuple: found by identity first, which spares hashing the nested tuples.
        seen = self.seen.get(id(value))
        if seen is not None and seen[0] is value and seen[1] == name:
            return seen[2]
        key = (name, value)
        found = self.trees.get(key)
        if found is None:
            found = self.trees[key] = f"<{tag}>{''.join(self.value(child, grand) for child, grand in value)}</{tag}>"
        self.seen[id(value)] = (value, name, found)
        return found

    def empty(self, name):
        """An element of no text and no children."""
        found = self.empties.get(name)
        if found is None:
            found = self.empties[name] = f"<{self.qname(name)} />"
        return found

    def to_bytes(self, at):
        declarations = "".join(f' xmlns{":" + k if k else ""}="{_escape_attribute(uri)}"'
                               for uri, k in sorted(self.namespaces.items(), key=lambda x: x[1]))
        self.out.insert(at, declarations)
        return XML_DECLARATION + "".join(self.out).encode("utf-8", "xmlcharrefreplace")


def parse_propfind(body):
    """(names, allprop) of a propfind body; an empty body asks for everything."""
    if not body.strip():
        return [], True
    root = ET.fromstring(body)
    prop = root.find(d("prop"))
    if prop is not None:
        return [c.tag for c in prop], False
    return [], True


# ---- SEARCH ----------------------------------------------------------------------------------------

XSI_TYPE = "{http://www.w3.org/2001/XMLSchema-instance}type"


class SearchError(Exception):
    pass


def like_regex(pattern):
    out, i = [], 0
    while i < len(pattern):
        c = pattern[i]
        if c == "\\" and i + 1 < len(pattern):
            out.append(re.escape(pattern[i + 1]))
            i += 2
            continue
        out.append(".*" if c == "%" else "." if c == "_" else re.escape(c))
        i += 1
    return "".join(out)


def to_date(text):
    """YYYYMMDD of a date in any of the forms properties carry (YYYYMMDD, RFC 3339, RFC 1123)."""
    text = (text or "").strip()
    if re.fullmatch(r"\d{8}", text):
        return text
    m = re.match(r"(\d{4})-(\d{2})-(\d{2})", text)
    if m:
        return "".join(m.groups())
    try:
        return email.utils.parsedate_to_datetime(text).strftime("%Y%m%d")
    except (TypeError, ValueError, IndexError):
        return None


def _typed(kind, text):
    if text is None:
        return None
    try:
        if kind in ("integer", "int", "long"):
            return int(float(text))
        if kind in ("float", "decimal", "double"):
            return float(text)
        if kind in ("date", "dateTime"):
            return to_date(text)
    except ValueError:
        return None
    return text


class SearchEvaluator:
    """Evaluates a basicsearch where-clause on one object; every value is compared as data, never run."""

    def __init__(self, ctx, content_of):
        self.ctx = ctx
        self.content_of = content_of

    def matches(self, expr, node, version):
        tag = expr.tag
        kids = list(expr)
        if tag == d("and"):
            return all(self.matches(k, node, version) for k in kids)
        if tag == d("or"):
            return any(self.matches(k, node, version) for k in kids)
        if tag == d("not"):
            if len(kids) != 1:
                raise SearchError("not takes one operand")
            return not self.matches(kids[0], node, version)
        if tag == d("is-collection"):
            return node.folder
        if tag in (d("contains"), v("quick-search")):
            return self._contains(expr, node, version, tag == v("quick-search"))
        if tag == d("is-defined"):
            return self._value(expr, node, version) is not None
        if tag in (d("eq"), d("lt"), d("lte"), d("gt"), d("gte"), d("like")):
            return self._compare(expr, node, version)
        raise SearchError(f"Unsupported search operator {tag}")

    def _prop_name(self, expr):
        prop = expr.find(d("prop"))
        if prop is None or len(prop) != 1:
            raise SearchError("An operator needs one property")
        return prop[0].tag

    def _value(self, expr, node, version):
        return prop_text(self.ctx, node, version, self._prop_name(expr))

    def _compare(self, expr, node, version):
        lit = expr.find(d("typed-literal"))
        if lit is None:
            lit = expr.find(d("literal"))
        if lit is None:
            raise SearchError("An operator needs a literal")
        # "xs:float", or the whole type name the client writes: "http://www.w3.org/2001/XMLSchema/float".
        kind = re.split(r"[:/#]", lit.get(XSI_TYPE) or "string")[-1]
        want = lit.text or ""
        have = self._value(expr, node, version)
        if have is None:
            return False
        caseless = expr.get("caseless", "yes").lower() != "no"
        if expr.tag == d("like"):
            flags = re.S | (re.I if caseless else 0)
            return re.fullmatch(like_regex(want), have, flags) is not None
        a, b = _typed(kind, have), _typed(kind, want)
        if a is None or b is None:
            return False
        if kind == "string" and caseless:
            a, b = a.casefold(), b.casefold()
        op = expr.tag
        return {d("eq"): a == b, d("lt"): a < b, d("lte"): a <= b, d("gt"): a > b, d("gte"): a >= b}[op]

    def _contains(self, expr, node, version, quick):
        query = (expr.text or "").strip()
        if not query:
            return True
        hay = name_of(node.path)
        if not node.folder:
            hay += "\n" + self.content_of(node, version).decode("utf-8", "replace")
        hay = hay.casefold()
        if quick:
            return query.casefold() in hay
        if "|" in query:
            return any(w.strip().casefold() in hay for w in query.split("|") if w.strip())
        if len(query) >= 2 and query[0] == '"' and query[-1] == '"':
            return query[1:-1].casefold() in hay
        return all(w.casefold() in hay for w in query.split())


def parse_search(body):
    """(select names, scope path, depth, versions, where element, limit) of a searchrequest body;
    versions is None (no versions), -1 (all) or n (the latest n)."""
    root = ET.fromstring(body)
    bs = root.find(d("basicsearch"))
    if bs is None:
        raise SearchError("Missing basicsearch")
    names = []
    sel = bs.find(d("select"))
    if sel is not None:
        for prop in sel.iter(d("prop")):
            names.extend(c.tag for c in prop)
    scope = bs.find(f"{d('from')}/{d('scope')}")
    href, depth, versions = "/", "infinity", None
    if scope is not None:
        h = scope.find(d("href"))
        if h is not None and h.text:
            href = h.text
        dp = scope.find(d("depth"))
        if dp is not None and dp.text:
            depth = dp.text.strip()
        iv = scope.find(d("include-versions"))
        if iv is not None:
            text = (iv.text or "").strip()
            versions = -1 if not text else int(text)
    where = bs.find(d("where"))
    where_expr = None
    if where is not None:
        kids = list(where)
        if len(kids) > 1:
            raise SearchError("where holds one expression")
        where_expr = kids[0] if kids else None
    limit = None
    nres = bs.find(f"{d('limit')}/{d('nresults')}")
    if nres is not None and nres.text:
        limit = int(nres.text)
    return list(dict.fromkeys(names)), href, depth, versions, where_expr, limit
