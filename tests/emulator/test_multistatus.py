"""The multistatus writer: the same bytes as ElementTree writes for the same responses."""

import os
import shutil
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from emulator import dav  # noqa: E402
from emulator.repository import Repository  # noqa: E402
from emulator.users import UserStore  # noqa: E402

SAMPLE = os.path.join(HERE, "sample")


def reference(ctx, node, version, names, allprop):
    """One DAV:response built as elements, as replies were before they were written as text."""
    resp = ET.Element(dav.d("response"))
    ET.SubElement(resp, dav.d("href")).text = dav.href_of(node, version)
    found, missing = [], []
    if allprop:
        props = version["props"] if version is not None else node.props
        candidates = dav.ALLPROP_LIVE + [n for n in props if n not in dav.LIVE]
        if version is not None:
            candidates.append(dav.d("comment"))
        for n in candidates:
            found.extend(dav.prop_values(ctx, node, version, n))
    for n in names or []:
        els = dav.prop_values(ctx, node, version, n)
        if els:
            found.extend(els)
        else:
            missing.append(ET.Element(n))
    for status, els in (("HTTP/1.1 200 OK", found), ("HTTP/1.1 404 Not Found", missing)):
        if els:
            ps = ET.SubElement(resp, dav.d("propstat"))
            ET.SubElement(ps, dav.d("prop")).extend(els)
            ET.SubElement(ps, dav.d("status")).text = status
    return resp


def element_tree_bytes(root):
    return b'<?xml version="1.0" encoding="utf-8"?>\n' + ET.tostring(root, encoding="utf-8")


class MultistatusTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vellox-ms-")
        shutil.copytree(os.path.join(SAMPLE, "repository"), os.path.join(cls.tmp, "repository"))
        cls.users = UserStore(os.path.join(SAMPLE, "users.json"))
        cls.repo = Repository(os.path.join(cls.tmp, "repository"), cls.users)
        # Properties of other namespaces, values that are not XML, and a version's own comment property.
        plan = cls.repo.get("Contents/Projects/plan.txt")
        plan.props["{urn:x-odd}p"] = ['<a:p xmlns:a="urn:x-odd" k="1 &amp; &quot;2&quot;">x<a:q/>tail</a:p>',
                                      "not xml < &"]
        plan.versions[-1]["props"]["{DAV:}comment"] = '<D:comment xmlns:D="DAV:">said &amp; done</D:comment>'

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_listings_as_element_tree_writes_them(self):
        dead = sorted({n for node in self.repo.nodes.values() for n in node.props})
        named = list(dav.LIVE) + [dav.d("comment"), "{VELLOX:}Customer", "{DAV:}none", "{urn:x-unknown}y"]
        folders = sorted(p for p, n in self.repo.nodes.items() if n.folder)
        for login in ("admin", "alice", "bob"):
            user = self.users.find(login)
            for names, allprop in ((None, True), (named, False), (dead + named, False), (dead, True)):
                for path in folders:
                    with self.subTest(login=login, path=path, allprop=allprop, names=len(names or ())):
                        ours, theirs = dav.Multistatus(), dav.multistatus()
                        ctx, ctx_theirs = (dav.PropContext(self.repo, user, "http://h/") for _ in range(2))
                        visible = self.repo.visibility(user)
                        for node in [self.repo.get(path)] + [k for k in self.repo.children(path) if visible(k)]:
                            for version in [None] + node.versions:
                                ours.add(ctx, node, version, names, allprop)
                                theirs.append(reference(ctx_theirs, node, version, names, allprop))
                        self.assertEqual(ours.to_bytes(), element_tree_bytes(theirs))

    def test_empty_reply(self):
        self.assertEqual(dav.Multistatus().to_bytes(), element_tree_bytes(dav.multistatus()))

    def test_trees_as_element_tree_writes_them(self):
        cases = ['<a xmlns="urn:q" xmlns:b="urn:b" x="1&amp;&quot;&#10;&#9;&#13;&lt;"><b:c>t&lt;&gt;&amp;</b:c>'
                 'tail<d/><e xmlns="DAV:" f=""/></a>',
                 '<plain><x xmlns="VELLOX:">caf\u00e9</x><y xmlns="urn:z" xmlns:w="urn:w" w:k="v">  </y></plain>',
                 '<r xmlns:xml="http://www.w3.org/XML/1998/namespace" xml:lang="de"><s/></r>']
        for text in cases:
            with self.subTest(text=text):
                root = ET.fromstring(text)
                self.assertEqual(dav.to_bytes(root), element_tree_bytes(root))
        odd = ET.Element("r")
        odd.append(ET.Comment("kept"))
        self.assertEqual(dav.to_bytes(odd), element_tree_bytes(odd))


if __name__ == "__main__":
    unittest.main()
