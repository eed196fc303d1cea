"""SEARCH with the operators the client writes, and server reports."""

import unittest
import xml.etree.ElementTree as ET

from emulator_harness import D, EmulatorTest, hrefs, prop

XS = 'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xs="http://www.w3.org/2001/XMLSchema"'


def search(where, scope="/Contents/", versions=None, limit=250, select=("displayname",)):
    sel = "".join(f"<D:prop><D:{n}/></D:prop>" for n in select)
    iv = "" if versions is None else ("<D:include-versions/>" if versions == -1
                                      else f"<D:include-versions>{versions}</D:include-versions>")
    return (f'<?xml version="1.0"?><D:searchrequest xmlns:D="DAV:" xmlns:V="VELLOX:" {XS}><D:basicsearch>'
            f'<D:select>{sel}</D:select><D:from><D:scope><D:href>{scope}</D:href><D:depth>infinity</D:depth>'
            f'{iv}</D:scope></D:from><D:where>{where}</D:where><D:limit><D:nresults>{limit}</D:nresults>'
            f'</D:limit></D:basicsearch></D:searchrequest>')


def op(name, prop_name, value, kind="string", caseless="yes"):
    ns, local = ("V", prop_name[7:]) if prop_name.startswith("VELLOX:") else ("D", prop_name)
    return (f'<D:{name} caseless="{caseless}"><D:prop><{ns}:{local}/></D:prop>'
            f'<D:typed-literal xsi:type="xs:{kind}">{value}</D:typed-literal></D:{name}>')


PLAN, BUDGET, KICKOFF = ("/Contents/Projects/plan.txt", "/Contents/Projects/budget.csv",
                         "/Contents/Projects/Meetings/kickoff.txt")
INVOICE = "/Contents/Finance/invoice-2024.txt"


class SearchTest(EmulatorTest):
    def run_search(self, body, login="alice"):
        return sorted(hrefs(self.session(login).xml("SEARCH", "/Contents/", body)))

    def test_operators(self):
        cases = [
            ("eq caseless", op("eq", "VELLOX:Customer", "acme"), [KICKOFF, PLAN]),
            ("eq case-sensitive", op("eq", "VELLOX:Customer", "acme", caseless="no"), []),
            ("and", f'<D:and>{op("eq", "VELLOX:Customer", "Acme")}{op("eq", "VELLOX:Status", "Open")}</D:and>',
             [PLAN]),
            ("or", f'<D:or>{op("eq", "VELLOX:Status", "Closed")}{op("eq", "VELLOX:Customer", "Acme")}</D:or>',
             [BUDGET, KICKOFF, PLAN]),
            ("not", f'<D:and><D:not>{op("eq", "VELLOX:Customer", "Acme")}</D:not>'
                    f'{op("like", "displayname", "%.%")}</D:and>', [BUDGET, INVOICE]),
            ("float gte", op("gte", "VELLOX:Amount", "1300", "float"), [BUDGET, INVOICE]),
            ("type named in full", op("eq", "VELLOX:Amount", "1300", "float").replace(
                "xs:float", "http://www.w3.org/2001/XMLSchema/float"), [BUDGET, INVOICE]),
            ("float lt", op("lt", "VELLOX:Amount", "1300", "float"), []),
            ("integer lte on length", op("lte", "getcontentlength", "40", "integer"), [INVOICE]),
            ("date lt", op("lt", "VELLOX:DueDate", "20250101", "date"), [INVOICE]),
            ("date gte", op("gte", "VELLOX:DueDate", "20250101", "date"), [PLAN]),
            ("like starts", op("like", "displayname", "pl%"), [PLAN]),
            ("like escapes wildcards", op("like", "displayname", "invoice\\_2024%"), []),
            ("like one character", op("like", "displayname", "budget.cs_"), [BUDGET]),
            ("like any value", '<D:like><D:prop><V:Amount/></D:prop><D:literal>_%</D:literal></D:like>',
             [BUDGET, INVOICE]),
            ("contains all words", '<D:contains caseless="yes">bridge phase</D:contains>', [PLAN]),
            ("contains any word", '<D:contains caseless="yes">attendees|paint</D:contains>', [BUDGET, KICKOFF]),
            ("contains phrase", '<D:contains caseless="yes">"open the bridge"</D:contains>', [PLAN]),
            ("quick search", '<V:quick-search caseless="yes">KICK</V:quick-search>', [KICKOFF]),
            ("is-defined", '<D:is-defined><D:prop><V:DueDate/></D:prop></D:is-defined>', [INVOICE, PLAN]),
            ("property missing does not match", op("eq", "VELLOX:Nothing", ""), []),
            ("property-exists test of the client",
             '<D:and><D:not><D:eq caseless="no"><D:prop><V:admin-folder/></D:prop>'
             '<D:typed-literal xsi:type="xs:string"></D:typed-literal></D:eq></D:not>'
             f'{op("like", "displayname", "plan%")}</D:and>', [PLAN]),
            ("empty and matches everything", "<D:and/>",
             ["/Contents/Finance/", INVOICE, "/Contents/Projects/", "/Contents/Projects/Meetings/", KICKOFF,
              BUDGET, PLAN]),
        ]
        for what, where, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.run_search(search(where)), sorted(expected))

    def test_rights_limit_results(self):
        self.assertEqual(self.run_search(search(op("eq", "VELLOX:Customer", "Globex")), "bob"), [BUDGET])

    def test_versions_and_limit(self):
        s = self.session("alice")
        where = op("like", "displayname", "plan.txt")
        ms = s.xml("SEARCH", "/Contents/", search(where, versions=-1, select=("displayname", "version-name")))
        self.assertEqual(hrefs(ms), [PLAN, PLAN + "?version=3", PLAN + "?version=2", PLAN + "?version=1"])
        self.assertEqual(prop(ms, PLAN + "?version=2", D + "version-name").text, "2")
        self.assertIsNotNone(prop(ms, PLAN, D + "resourcetype"))
        ms = s.xml("SEARCH", "/Contents/", search(where, versions=1))
        self.assertEqual(hrefs(ms), [PLAN, PLAN + "?version=3"])
        ms = s.xml("SEARCH", "/Contents/", search("<D:and/>", limit=2))
        self.assertEqual(len(hrefs(ms)), 2)
        # Old versions keep the tags they were checked in with.
        where = f'<D:and>{op("like", "displayname", "plan.txt")}{op("eq", "VELLOX:Status", "In review")}</D:and>'
        ms = s.xml("SEARCH", "/Contents/", search(where, versions=-1))
        self.assertEqual(hrefs(ms), [PLAN + "?version=2"])

    def test_bad_requests(self):
        s = self.session("alice")
        cases = [
            ("unknown operator", "<D:near/>"),
            ("two expressions in where", "<D:and/><D:or/>"),
            ("operator without property", '<D:eq><D:typed-literal xsi:type="xs:string">x</D:typed-literal></D:eq>'),
        ]
        for what, where in cases:
            with self.subTest(what):
                self.assertEqual(s.send("SEARCH", "/Contents/", search(where))[0], 400)
        self.assertEqual(s.send("SEARCH", "/Contents/", "<not xml")[0], 400)
        self.assertEqual(s.send("SEARCH", "/Nowhere/", search("<D:and/>", scope="/Nowhere/"))[0], 404)


class CheckedOutSearchTest(EmulatorTest):
    """The local file monitor's search: display-name equality with case, admin folders left out."""

    def test_display_name_equality_without_admin_folders(self):
        alice = self.session("alice")
        self.assertEqual(alice.send("CHECKOUT", PLAN)[0], 200)
        settings = "/Home/alice/.admin-test/"
        self.assertIn(alice.send("MKCOL", settings)[0], (201, 405))
        alice.xml("PROPPATCH", settings, '<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" '
                  'xmlns:V="VELLOX:"><D:set><D:prop><V:admin-folder/></D:prop></D:set></D:propertyupdate>')
        admin = '<D:eq caseless="no"><D:prop><V:admin-folder/></D:prop><D:literal/></D:eq>'
        not_admin = f"<D:not>{admin}</D:not>"
        for name, expected in (("Alice Archer", [PLAN]), ("alice", []), ("alice archer", [])):
            where = f'<D:and>{op("eq", "VELLOX:checked-out-user-displayname", name, caseless="no")}{not_admin}</D:and>'
            with self.subTest(name=name):
                self.assertEqual(sorted(hrefs(alice.xml("SEARCH", "/", search(where, scope="/")))), expected)
        self.assertEqual(hrefs(alice.xml("SEARCH", "/", search(admin, scope="/Home/alice/"))), [settings])


class SampleStateTest(EmulatorTest):
    def test_the_demo_user_has_a_subscription(self):
        dana = self.session("dana")
        self.assertEqual(hrefs(dana.xml("LISTNOTIFICATIONS", "/")), ["/Contents/Projects/"])


class SearchOverrunTest(EmulatorTest):
    users_patch = staticmethod(lambda users: users["settings"].update(searchOverrun=2))

    def test_answers_beyond_the_limit(self):
        s = self.session("alice")
        self.assertEqual(len(hrefs(s.xml("SEARCH", "/Contents/", search("<D:and/>", limit=2)))), 4)
        self.assertEqual(len(hrefs(s.xml("SEARCH", "/Contents/", search("<D:and/>", limit=0)))), 2)


class SavedViewTitleTest(EmulatorTest):
    def test_view_documents_take_a_title(self):
        s = self.session("alice")
        title = ('<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:"><D:set><D:prop>'
                 '<D:displayname>My view</D:displayname></D:prop></D:set></D:propertyupdate>')
        for path, status in [("/Home/alice/.views/A1.xml", "200 OK"), ("/Home/alice/a1.xml", "403 Forbidden")]:
            with self.subTest(path):
                self.assertEqual(s.send("PUT", path, "<x/>")[0], 201)
                ms = s.xml("PROPPATCH", path, title)
                self.assertEqual(ms.findtext(f".//{D}status"), f"HTTP/1.1 {status}")
        ms = s.xml("PROPFIND", "/Home/alice/.views/A1.xml", '<?xml version="1.0"?><D:propfind xmlns:D="DAV:">'
                   '<D:prop><D:displayname/></D:prop></D:propfind>', {"Depth": "0"})
        self.assertEqual(prop(ms, "/Home/alice/.views/A1.xml", D + "displayname").text, "A1.xml")


def runreport(name, params):
    ps = "".join(f'<parameter id="{i}" value="{v}"/>' for i, v in params)
    return f'<?xml version="1.0"?><runreport name="{name}" nonce=""><parameters>{ps}</parameters></runreport>'


class ReportTest(EmulatorTest):
    def rows(self, login, name, params):
        status, r, payload = self.session(login).send("RUNREPORT", "/", runreport(name, params))
        self.assertEqual(status, 207, r.getheader("x-vellox-message"))
        self.assertTrue(payload.startswith(b"<?xml"))
        root = ET.fromstring(payload)
        cols = [c.get("name") for c in root.find("columns")]
        return cols, [[cell.text for cell in row] for row in root.find("data")]

    def test_parameters_are_values(self):
        cols, rows = self.rows("alice", "Documents by customer", [("customer", "Acme")])
        self.assertEqual(cols, ["Path", "Name", "Version", "{T}Creator"])
        self.assertEqual([r[0] for r in rows], [KICKOFF, PLAN])
        self.assertEqual(rows[1][2], "3")
        for hostile in ["Acme' OR '1'='1", "x'; DROP TABLE objects; --", "%"]:
            with self.subTest(value=hostile):
                self.assertEqual(self.rows("alice", "Documents by customer",
                                           [("customer", hostile.replace("'", "&apos;"))])[1], [])

    def test_rights_apply_to_rows(self):
        self.assertEqual([r[0] for r in self.rows("bob", "Documents by customer", [("customer", "Globex")])[1]],
                         [BUDGET])
        self.assertEqual(len(self.rows("alice", "Documents by customer", [("customer", "Globex")])[1]), 2)

    def test_failures(self):
        s = self.session("alice")
        self.assertEqual(s.send("RUNREPORT", "/", runreport("No such report", []))[0], 404)
        status, r, _ = s.send("RUNREPORT", "/", runreport("Documents by customer", []))
        self.assertEqual(status, 409)

    def test_values_are_string_literal_contents_and_columns_may_carry_a_type(self):
        admin = self.session("admin")
        echo = '<report><sql>SELECT :v AS "Echo::int", :v AS Plain</sql></report>'
        admin.send("PUT", "/VelLoxConfig/Reports/Echo.vlreport.xml", echo)
        status, r, payload = admin.send("RUNREPORT", "/", runreport("Echo", [("v", "O&apos;&apos;Brien")]))
        self.assertEqual(status, 207, r.getheader("x-vellox-message"))
        root = ET.fromstring(payload)
        self.assertEqual([(c.get("name"), c.get("type")) for c in root.find("columns")],
                         [("Echo", "int"), ("Plain", None)])
        self.assertEqual([cell.text for cell in root.find("data")[0]], ["O'Brien", "O'Brien"])

    def test_query_may_only_read(self):
        admin = self.session("admin")
        evil = ('<report><sql>DELETE FROM objects</sql></report>')
        admin.send("PUT", "/VelLoxConfig/Reports/Evil.vlreport.xml", evil)
        status, r, _ = admin.send("RUNREPORT", "/", runreport("Evil", []))
        self.assertEqual(status, 409)
        self.assertIn("not authorized", r.getheader("x-vellox-message"))


if __name__ == "__main__":
    unittest.main()
