"""Folder templates: the server builds a folder tree from a template file when a client names it.

A client names a template by setting the property "Template_Name" on a folder it made (or edits) to the
template's server path, "/VelLoxConfig/Templates/<name>" (".template.xml" may be left out). The template's
root element describes that folder: its tag values, tag order, document tags, columns and permissions;
"Collection" elements become sub-folders described the same way, "Document" elements documents whose
content is copied from their "source" (empty when the source does not exist). Elements match by their name
as written; unknown ones are ignored.
"""

import urllib.parse
import xml.etree.ElementTree as ET

from .repository import RepoError, join

TEMPLATE_PROP = "Template_Name"
SUFFIX = ".template.xml"
STRUCTURAL = {"viewcolumns", "filemetatags", "folder-meta-tag-order"}


def local_name(tag):
    return tag.split("}", 1)[1] if tag.startswith("{") else tag


def template_path(value):
    path = urllib.parse.unquote(value.strip()).strip("/")
    return path if path.endswith(SUFFIX) else path + SUFFIX


def apply(repo, user, folder, value):
    """Builds the template named by `value` into `folder`; RepoError 409 when it cannot be read. A name that
    names no template only sets the property, as before templates were built."""
    node = repo.get(template_path(value))
    if node is None or node.folder:
        return
    try:
        root = ET.fromstring(repo.content(node))
    except ET.ParseError as e:
        raise RepoError(409, f"The template {value} cannot be read: {e}")
    _describe(repo, user, folder, root)
    repo.changed()


def _describe(repo, user, node, element):
    for child in element:
        name = child.tag
        if name == "properties":
            _properties(node, child)
        elif name == "permissions":
            for entry in child:
                letters = entry.get("permission", "")
                node.acl[entry.get("principal", "")] = {"read": "r" in letters, "write": "w" in letters,
                                                        "delete": "d" in letters, "admin": "a" in letters}
        elif name == "Collection" and child.get("name"):
            path = join(node.path, child.get("name"))
            sub = repo.get(path) or repo.mkcol(user, path)
            _describe(repo, user, sub, child)
        elif name == "Document" and child.get("name"):
            path = join(node.path, child.get("name"))
            source = repo.get(urllib.parse.unquote(child.get("source", "")).strip("/"))
            data = repo.content(source) if source is not None and not source.folder else b""
            doc, _created = repo.put(user, path, data)
            for entry in child:
                if entry.tag == "properties":
                    _properties(doc, entry, structural=False)


def _properties(node, element, structural=True):
    values = {}
    for entry in element:
        if structural and local_name(entry.tag) in STRUCTURAL and entry.tag.startswith("{VELLOX:}"):
            node.props[entry.tag] = ET.tostring(entry, encoding="unicode")
            continue
        values.setdefault(entry.tag, []).append(ET.tostring(entry, encoding="unicode"))
    for name, texts in values.items():
        node.props[name] = texts[0] if len(texts) == 1 else texts
