"""Properties of repository objects and the multistatus replies that carry them."""

import datetime
import email.utils
import hashlib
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
    path = "/" + node.path
    if node.folder and node.path and folder_slash:
        path += "/"
    h = urllib.parse.quote(path, safe="/")
    if version is not None:
        h += "?version=" + version["name"]
    return h


def iso_date(ts):
    return datetime.datetime.fromtimestamp(ts, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


class PropContext:
    """What a property read needs besides the object: the repository, the user asking and the base URL."""

    def __init__(self, repo, user, base_url):
        self.repo = repo
        self.user = user
        self.base_url = base_url
        self._who = None
        self._mine = None

    def rights(self, node):
        """The user's rights on an object; the user's groups are worked out once per request."""
        if self._who is None:
            self._who = self.repo.who(self.user)
        return self.repo.rights_of(self._who, node.path)

    def holds_checkout_below(self, node, login):
        """Whether the object or one below it is checked out to `login`: the checked-out objects are found
        once per request, not once per folder listed."""
        if self._mine is None:
            self._mine = [p for p, n in self.repo.nodes.items() if n.checked_out.lower() == login.lower()]
        prefix = node.path + "/" if node.path else ""
        return any(p == node.path or p.startswith(prefix) for p in self._mine)

    def display(self, login):
        u = self.repo.users.find(login)
        return (u.get("fullName") or u["login"]) if u else login


def live_value(ctx, node, version, name):
    """The element of a live property, or None when the object has no such property."""
    repo = ctx.repo
    el = ET.Element(name)
    login = ctx.user["login"] if ctx.user else ""
    if name == d("displayname"):
        el.text = name_of(node.path)
    elif name == d("resourcetype"):
        if node.folder:
            ET.SubElement(el, d("collection"))
    elif name == d("getcontentlength"):
        if node.folder:
            return None
        el.text = str(version["size"] if version else repo.size(node))
    elif name == d("getlastmodified"):
        el.text = http_date(version["modified"] if version else node.modified)
    elif name == d("creationdate"):
        el.text = iso_date(node.created)
    elif name == d("getetag"):
        if node.folder:
            return None
        stamp = f"{node.id}-{version['name'] if version else node.modified}"
        el.text = '"' + hashlib.md5(stamp.encode()).hexdigest() + '"'
    elif name == d("getcontenttype"):
        if node.folder:
            return None
        el.text = mimetypes.guess_type(node.path)[0] or "application/octet-stream"
    elif name == d("checked-in"):
        if version is not None:
            return None
        if node.folder or not node.vc or node.checked_out:
            return None
        ET.SubElement(el, d("href")).text = href_of(node, node.versions[-1]) if node.versions else ""
    elif name == d("checked-out"):
        if version is not None or not node.checked_out:
            return None
        if node.versions:
            ET.SubElement(el, d("href")).text = href_of(node, node.versions[-1])
    elif name == d("version-name"):
        if version is not None:
            el.text = version["name"]
        elif not node.folder and node.versions:
            el.text = node.versions[-1]["name"]
        else:
            return None
    elif name == d("creator-displayname"):
        who = version["creator"] if version else (node.versions[-1]["creator"] if node.versions else node.creator)
        el.text = ctx.display(who)
    elif name == d("comment") and version is not None:
        el.text = version.get("comment", "")
    elif name == d("current-user-privilege-set"):
        rights = ctx.rights(node)
        for p in PERMS:
            # A version is never changed, but the user who may delete the document may delete a version.
            if rights.get(p) and (p in ("read", "delete") or version is None):
                ET.SubElement(ET.SubElement(el, d("privilege")), v(p))
    elif name == v("documentid"):
        if node.folder:
            return None
        el.text = node.id
    elif name == v("folderid"):
        if not node.folder:
            return None
        el.text = node.id
    elif name in (v("checked-out-user"), v("checked-out-user-displayname"), v("checked-out-date")):
        if version is not None or not node.checked_out:
            return None
        if name == v("checked-out-user"):
            el.text = node.checked_out
        elif name == v("checked-out-user-displayname"):
            el.text = ctx.display(node.checked_out)
        else:
            el.text = http_date(node.checked_out_date)
    elif name == v("is-hierarchy-checked-out-to-me"):
        if not node.folder:
            return None
        el.text = "1" if login and ctx.holds_checkout_below(node, login) else "0"
    elif name in (d("checked-in-user"), v("checked-in-user-displayname")):
        # Who checked in the version shown: the version's own creator, else the latest one's.
        if node.folder or not node.versions:
            return None
        who = version["creator"] if version else node.versions[-1]["creator"]
        el.text = who if name == d("checked-in-user") else ctx.display(who)
    elif name == v("initialcreator-user-displayname"):
        who = node.versions[0]["creator"] if node.versions else node.creator
        if not who:
            return None
        el.text = ctx.display(who)
    elif name == EMAIL_PROP:
        value = node.user_props.get(login.lower(), {}).get(EMAIL_PROP)
        if value is None:
            # Offered on every object to a user who can be mailed: empty until set.
            if not (ctx.user or {}).get("emailAddress"):
                return None
            value = ""
        el.text = value
    else:
        return None
    return el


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
    if name in LIVE or (name == d("comment") and version is not None):
        el = live_value(ctx, node, version, name)
        return [] if el is None else [el]
    return dead_values(node, version, name)


def prop_value(ctx, node, version, name):
    if name in LIVE or (name == d("comment") and version is not None):
        return live_value(ctx, node, version, name)
    return dead_value(node, version, name)


def prop_text(ctx, node, version, name):
    el = prop_value(ctx, node, version, name)
    return None if el is None else "".join(el.itertext())


def add_response(ms, ctx, node, version, names, allprop=False):
    """One DAV:response for an object: names=None with allprop lists every property it has."""
    resp = ET.SubElement(ms, d("response"))
    ET.SubElement(resp, d("href")).text = href_of(node, version)
    found, missing = [], []
    if allprop:
        props = version["props"] if version is not None else node.props
        candidates = ALLPROP_LIVE + [n for n in props if n not in LIVE]
        if version is not None:
            candidates.append(d("comment"))
        for n in candidates:
            found.extend(prop_values(ctx, node, version, n))
    for n in names or []:
        els = prop_values(ctx, node, version, n)
        if not els:
            missing.append(ET.Element(n))
        else:
            found.extend(els)
    for status, els in (("HTTP/1.1 200 OK", found), ("HTTP/1.1 404 Not Found", missing)):
        if els:
            ps = ET.SubElement(resp, d("propstat"))
            prop = ET.SubElement(ps, d("prop"))
            prop.extend(els)
            ET.SubElement(ps, d("status")).text = status
    return resp


def multistatus():
    return ET.Element(d("multistatus"))


def to_bytes(root):
    return b'<?xml version="1.0" encoding="utf-8"?>\n' + ET.tostring(root, encoding="utf-8", xml_declaration=False)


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
