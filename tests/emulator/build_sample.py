#!/usr/bin/env python3
"""Builds tests/emulator/sample/repository from nothing by driving the emulator the way the client does
(upload: PUT, PROPPATCH, VERSION-CONTROL; new version: CHECKOUT, PUT, PROPPATCH, CHECKIN). Run it again
after changing it; the result is committed so that tests and the demo start from the same repository."""

import json
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import emulator_harness as h  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.join(HERE, "sample", "repository")
MT = "VELLOX:MetaTags"

TAGS = f"""<?xml version="1.0" encoding="UTF-8"?>
<definitions xmlns="{MT}">
  <picklist name="StatusList" default="Open">
    <type><string/></type>
    <value>Open</value><value>In review</value><value>Closed</value>
  </picklist>
  <group group="VELLOX:/ProjectGroup" displayname="Project"/>
  <metatag tag="VELLOX:/Customer" displayname="Customer" type="builtin:string" parentgroups="VELLOX:/ProjectGroup"/>
  <metatag tag="VELLOX:/Status" displayname="Status" type="StatusList" parentgroups="VELLOX:/ProjectGroup"/>
  <metatag tag="VELLOX:/Amount" displayname="Amount" type="builtin:decimal" parentgroups="VELLOX:/ProjectGroup"/>
  <metatag tag="VELLOX:/DueDate" displayname="Due date" type="builtin:date" parentgroups="VELLOX:/ProjectGroup"/>
</definitions>
"""

# Document tags of the client folders: a pick list whose values carry real values, a user name, a date, a
# multi-line text, an integer range, a text of several values and a group of numbered client tags.
CLIENT_TAGS = f"""<?xml version="1.0" encoding="UTF-8"?>
<definitions xmlns="{MT}">
  <picklist name="AccountList" default="Acme Ltd">
    <type><string/></type>
    <value realvalue="ACME">Acme Ltd</value><value realvalue="GLOBEX">Globex Corporation</value>
    <value realvalue="INITECH" allow="no">Initech</value>
  </picklist>
  <typedef name="PriorityRange"><integer min="1" max="5"/></typedef>
  <metatag tag="VELLOX:/Account" displayname="Account" type="AccountList"/>
  <metatag tag="VELLOX:/Reviewer" displayname="Reviewer" type="builtin:username"/>
  <metatag tag="VELLOX:/Signed" displayname="Signed" type="builtin:date"/>
  <metatag tag="VELLOX:/Summary" displayname="Summary" type="builtin:string" numberoflines="4"/>
  <metatag tag="VELLOX:/Priority" displayname="Priority" type="PriorityRange"/>
  <metatag tag="VELLOX:/Keywords" displayname="Keywords" type="builtin:string" occurrence="-1"/>
  <metatag tag="VELLOX:/Client1" displayname="Client 1" type="builtin:string"/>
  <metatag tag="VELLOX:/Client2" displayname="Client 2" type="builtin:string"/>
  <metatag tag="VELLOX:/Client3" displayname="Client 3" type="builtin:string"/>
</definitions>
"""

CLIENT_FOLDER_TAGS = ('<V:filemetatags><V:metataglist><V:metatag name="VELLOX:/Account" mandatory="1"/>'
                      '<V:metatag name="VELLOX:/Signed" mandatory="1"/><V:metatag name="VELLOX:/Summary" '
                      'mandatory="0"/><V:metatag name="VELLOX:/Priority" mandatory="0"/></V:metataglist>'
                      '</V:filemetatags>')

# Tags the detail views show: e-mail header fields, custom ("RAZEZE:") and merge ("MERGE:") tags, and a
# folder tag of several values.
DETAIL_TAGS = f"""<?xml version="1.0" encoding="UTF-8"?>
<definitions xmlns="{MT}">
  <metatag tag="email:/Subject" displayname="Subject" type="builtin:string" editable="no"/>
  <metatag tag="email:/From" displayname="From" type="builtin:string" editable="no"/>
  <metatag tag="email:/To" displayname="To" type="builtin:string" editable="no"/>
  <metatag tag="email:/Cc" displayname="Cc" type="builtin:string" editable="no"/>
  <metatag tag="email:/Date" displayname="Sent" type="builtin:string" editable="no"/>
  <metatag tag="email:/Attachment-Count" displayname="Attachments" type="builtin:integer" editable="no"/>
  <metatag tag="email:/Attachment-Name" displayname="Attachment" type="builtin:string" occurrence="-1"
           editable="no"/>
  <metatag tag="RAZEZE:/Colour" displayname="Colour" type="builtin:string"/>
  <metatag tag="RAZEZE:/Batch" displayname="Batch" type="builtin:string"/>
  <metatag tag="MERGE:/Letterhead" displayname="Letterhead" type="builtin:string"/>
  <metatag tag="VELLOX:/Region" displayname="Region" type="builtin:string" occurrence="-1" foldermetatag="yes"
           displaycolumn="yes"/>
  <metatag tag="VELLOX:/Owner" displayname="Owner" type="builtin:string" foldermetatag="yes"/>
  <!-- What every object carries: the list's columns, not shown among the tags. -->
  <metatag tag="DAV:/displayname" displayname="Name" type="builtin:string" editable="no" viewable="no"
           queryable="no" displaycolumn="yes" foldermetatag="no"/>
  <metatag tag="DAV:/getcontentlength" displayname="Size" type="builtin:filesize" editable="no" viewable="no"
           queryable="no" displaycolumn="yes" foldermetatag="no"/>
  <metatag tag="DAV:/getlastmodified" displayname="Modified" type="builtin:date" editable="no" viewable="no"
           queryable="no" displaycolumn="yes" foldermetatag="no"/>
  <metatag tag="DAV:/version-name" displayname="Version" type="builtin:integer" editable="no" viewable="no"
           queryable="no" displaycolumn="no" foldermetatag="no"/>
</definitions>
"""

EMAIL = """From: Alice Archer <alice@example.com>
To: Bob Baker <bob@example.com>
Subject: Site survey
Date: Tue, 04 Mar 2025 10:15:00 +0000
MIME-Version: 1.0
Content-Type: text/plain; charset=utf-8

The survey photos are attached.
"""

REPORT = """<?xml version="1.0" encoding="UTF-8"?>
<report path="Path">
  <description>Documents of customer @customer</description>
  <parameters>
    <parameter id="customer" prompt="Customer" default="Acme" placeholder="Customer name"/>
  </parameters>
  <sql autorun="no">
    SELECT o.path AS Path, o.name AS Name, o.version AS Version, o.creator AS "{T}Creator"
    FROM objects o JOIN properties p ON p.path = o.path
    WHERE p.name = 'VELLOX:/Customer' AND p.value = :customer
    ORDER BY o.path
  </sql>
</report>
"""

VIEW = """<?xml version="1.0" encoding="UTF-8"?>
<V:Search xmlns:V="VELLOX:" global="{glob}">
  <V:id>{vid}</V:id>
  <V:synced>0</V:synced>
  <V:name>{name}</V:name>
  <V:columns><V:property tag="DAV:/displayname"/><V:property tag="VELLOX:/Status"/></V:columns>
  <V:depth>0</V:depth>
  <V:operator>and</V:operator>
  <V:criteria>
    <V:property>VELLOX:/Status</V:property>
    <V:criteria type="picklist"><V:condition type="equals"/><V:value>Open</V:value></V:criteria>
  </V:criteria>
</V:Search>
"""

SEARCH_CFG = """<?xml version="1.0" encoding="UTF-8"?>
<V:search xmlns:V="VELLOX:">
  <V:property tag="DAV:/displayname"/>
  <V:revision-depth value="0"/>
  <V:content-search value="1"/>
</V:search>
"""


def tags_body(tags, remove=()):
    rm = "".join(f"<V:{n}/>" for n in remove)
    st = "".join(f"<V:{k}>{v}</V:{k}>" for k, v in tags.items())
    return (f'<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" xmlns:V="VELLOX:">'
            + (f"<D:remove><D:prop>{rm}</D:prop></D:remove>" if rm else "")
            + (f"<D:set><D:prop>{st}</D:prop></D:set>" if st else "") + "</D:propertyupdate>")


def ok(result, *statuses):
    status, r, payload = result
    if status not in statuses:
        raise SystemExit(f"unexpected {status}: {r.getheader('x-vellox-message')} {payload[:200]}")


def upload(s, path, content, tags=None):
    ok(s.send("PUT", path, content, {"Content-Type": "application/octet-stream"}), 201, 204)
    ok(s.send("PROPPATCH", path, tags_body(tags or {})), 207)
    ok(s.send("VERSION-CONTROL", path), 200)


def new_version(s, path, content, tags=None, comment=""):
    ok(s.send("CHECKOUT", path), 200)
    ok(s.send("PUT", path, content), 204)
    t = dict(tags or {})
    body = tags_body(t)
    if comment:
        body = body.replace("</D:prop></D:set>", f"<D:comment>{comment}</D:comment></D:prop></D:set>")
    ok(s.send("PROPPATCH", path, body), 207)
    ok(s.send("CHECKIN", path), 201)


def add_client_tags(admin):
    """The client tag file and /Home/alice/Clients/, whose documents must carry an account and a date."""
    upload(admin, "/VelLoxConfig/MetaTags/Client tags.xml", CLIENT_TAGS)
    ok(admin.send("MKCOL", "/Home/alice/Clients/"), 201)
    ok(admin.send("PROPPATCH", "/Home/alice/Clients/", '<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" '
                  f'xmlns:V="VELLOX:"><D:set><D:prop>{CLIENT_FOLDER_TAGS}</D:prop></D:set>'
                  '</D:propertyupdate>'), 207)


# A folder whose list shows its own columns (viewcolumns) and rows tinted by their colour tags.
REVIEW_COLUMNS = ('<V:viewcolumns><V:columnlist><V:property tag="DAV:/displayname"/>'
                  '<V:property tag="VELLOX:/Reviewer"/><V:property tag="VELLOX:/Priority"/>'
                  '<V:property tag="VELLOX:/Signed"/></V:columnlist></V:viewcolumns>')
REVIEWS_FOLDER = "/Home/alice/Reviews/"
REVIEWS = [
    ("bridge-review.txt", "Bridge design review: approved with two changes.\n",
     {"Reviewer": "bob", "Priority": "2", "Signed": "20250120"}, "(sea_foam)", None),
    ("road-review.txt", "Road survey review: waiting for the soil report.\n",
     {"Reviewer": "carol", "Priority": "1"}, "(cantaloupe)", None),
    ("tunnel-review.txt", "Tunnel review: not started.\n",
     {"Priority": "4"}, "(salmon)", "(midnight)"),
    ("notes.txt", "Notes of the review meetings.\n", {}, None, None),
]


def colour_body(background, foreground):
    st = "".join(f"<R:{n}>{v}</R:{n}>" for n, v in (("BackgroundColour", background),
                                                     ("ForegroundColour", foreground)) if v)
    return ('<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" xmlns:R="RAZEZE:">'
            f"<D:set><D:prop>{st}</D:prop></D:set></D:propertyupdate>")


def add_reviews(admin, alice):
    """/Home/alice/Reviews/: view columns of its own and documents with colour tags."""
    ok(admin.send("MKCOL", REVIEWS_FOLDER), 201)
    ok(admin.send("PROPPATCH", REVIEWS_FOLDER, '<?xml version="1.0"?><D:propertyupdate '
                  f'xmlns:D="DAV:" xmlns:V="VELLOX:"><D:set><D:prop>{REVIEW_COLUMNS}</D:prop></D:set>'
                  '</D:propertyupdate>'), 207)
    for name, content, tags, background, foreground in REVIEWS:
        path = REVIEWS_FOLDER + name
        upload(alice, path, content, tags)
        if background or foreground:
            ok(alice.send("PROPPATCH", path, colour_body(background, foreground)), 207)
def ns_body(props):
    """A PROPPATCH setting (namespace URI, local name, text) triples in their order; a repeated name adds a
    value."""
    uris = {}
    parts = []
    for uri, local, text in props:
        prefix = uris.setdefault(uri, f"n{len(uris)}")
        parts.append(f"<{prefix}:{local}>{text}</{prefix}:{local}>")
    decl = "".join(f' xmlns:{p}="{u}"' for u, p in uris.items())
    return (f'<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:"{decl}><D:set><D:prop>' + "".join(parts)
            + "</D:prop></D:set></D:propertyupdate>")
def add_detail_sample(admin, alice):
    """/Home/alice/Details/: what the details tab shows, apart from the listings and searches other tests read."""
    upload(admin, "/VelLoxConfig/MetaTags/Detail tags.xml", DETAIL_TAGS)
    ok(admin.send("MKCOL", "/Home/alice/Details/"), 201)
    ok(admin.send("PROPPATCH", "/Home/alice/Details/", ns_body([
        ("VELLOX:", "Region", "North"), ("VELLOX:", "Region", "East"), ("VELLOX:", "Region", "Central"),
        ("VELLOX:", "Owner", "Operations"),
        ("VELLOX:", "folder-meta-tag-order",
         '<n0:property tag="VELLOX:/Owner"/><n0:property tag="VELLOX:/Region" order="1"/>'),
        ("VELLOX:", "filemetatags", '<n0:metataglist><n0:metatag name="RAZEZE:/Colour" mandatory="1"/>'
                                    '<n0:metatag name="RAZEZE:/Batch" mandatory="0"/></n0:metataglist>'),
        ("VELLOX:", "viewcolumns", '<n0:columnlist><n0:property tag="DAV:/displayname"/>'
                                   '<n0:property tag="VELLOX:/Region"/></n0:columnlist>'),
    ]).replace("</D:prop>", "<Template_Name xmlns=\"\">Regional office</Template_Name></D:prop>")), 207)
    upload(alice, "/Home/alice/Details/survey.eml", EMAIL)
    ok(alice.send("PROPPATCH", "/Home/alice/Details/survey.eml", ns_body([
        ("email:", "Subject", "Site survey"), ("email:", "From", "Alice Archer &lt;alice@example.com&gt;"),
        ("email:", "To", "Bob Baker &lt;bob@example.com&gt;"), ("email:", "Cc", "Dana Demo"),
        ("email:", "Date", "Tue, 04 Mar 2025 10:15:00 +0000"), ("email:", "Attachment-Count", "3"),
        ("email:", "Attachment-Name", "north-face.jpg"), ("email:", "Attachment-Name", "site-plan.pdf"),
        ("email:", "Attachment-Name", "notes.txt"),
    ])), 207)
    upload(alice, "/Home/alice/Details/first.txt", "Written once.\n")
    ok(alice.send("PROPPATCH", "/Home/alice/Details/first.txt", ns_body([
        ("RAZEZE:", "Colour", "Blue"), ("RAZEZE:", "Batch", "B-7"), ("MERGE:", "Letterhead", "Head office"),
    ])), 207)
    upload(alice, "/Home/alice/Details/third.txt", "Draft one.\n", {})
    new_version(alice, "/Home/alice/Details/third.txt", "Draft two.\n", {}, "Second draft")
    new_version(alice, "/Home/alice/Details/third.txt", "Draft three.\n", {}, "Third draft")
    upload(alice, "/Home/alice/Details/checked-out.txt", "Being edited.\n", {})
    ok(alice.send("CHECKOUT", "/Home/alice/Details/checked-out.txt"), 200)
def hand_checkout_to(repository, path, login):
    """Bob cannot reach alice's home, so his check-out there is written into the state directly."""
    state_path = os.path.join(repository, "state.json")
    with open(state_path, encoding="utf-8") as f:
        state = json.load(f)
    state["objects"][path]["checked_out"] = login
    with open(state_path, "w", encoding="utf-8") as f:
        json.dump(state, f, indent=1, ensure_ascii=False, sort_keys=True)


def main():
    work = tempfile.mkdtemp(prefix="vellox-sample-")
    try:
        os.makedirs(os.path.join(work, "sample", "repository", "tree"))
        shutil.copy(os.path.join(HERE, "sample", "users.json"), os.path.join(work, "sample", "users.json"))
        h.SAMPLE = os.path.join(work, "sample")
        emu = h.Emulator("basic")
        try:
            admin = h.Session(emu, "admin", "admin")
            alice = h.Session(emu, "alice", "alice")
            folder_tags = ('<V:filemetatags><V:metataglist><V:metatag name="VELLOX:/Customer" mandatory="1"/>'
                           '<V:metatag name="VELLOX:/Status" mandatory="0"/></V:metataglist></V:filemetatags>')
            for p in ["/Contents/Projects/", "/Contents/Projects/Meetings/", "/Contents/Finance/"]:
                ok(admin.send("MKCOL", p), 201)
                ok(admin.send("PROPPATCH", p, '<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" '
                              f'xmlns:V="VELLOX:"><D:set><D:prop>{folder_tags}</D:prop></D:set>'
                              '</D:propertyupdate>'), 207)
            upload(alice, "/Contents/Projects/plan.txt", "Project plan\nPhase one: survey the site.\n",
                   {"Customer": "Acme", "Status": "Open", "DueDate": "2025-03-01"})
            new_version(alice, "/Contents/Projects/plan.txt",
                        "Project plan\nPhase one: survey the site.\nPhase two: build the bridge.\n",
                        {"Customer": "Acme", "Status": "In review", "DueDate": "2025-03-01"}, "Second phase added")
            new_version(alice, "/Contents/Projects/plan.txt",
                        "Project plan\nPhase one: survey the site.\nPhase two: build the bridge.\n"
                        "Phase three: open the bridge.\n",
                        {"Customer": "Acme", "Status": "Open", "DueDate": "2025-04-15"}, "Third phase added")
            upload(alice, "/Contents/Projects/budget.csv", "item,amount\nsteel,800.00\nlabour,400.50\n",
                   {"Customer": "Globex", "Status": "Closed", "Amount": "1200.50"})
            new_version(alice, "/Contents/Projects/budget.csv",
                        "item,amount\nsteel,800.00\nlabour,400.50\npaint,99.50\n",
                        {"Customer": "Globex", "Status": "Closed", "Amount": "1300.00"})
            upload(alice, "/Contents/Projects/Meetings/kickoff.txt",
                   "Kick-off meeting with Acme. Attendees: Alice, Bob.\n", {"Customer": "Acme"})
            add_reviews(admin, alice)
            upload(admin, "/Contents/Finance/invoice-2024.txt", "Invoice 2024-17 for Globex: 1300.00\n",
                   {"Customer": "Globex", "Amount": "1300.00", "DueDate": "2024-06-30"})
            upload(admin, "/VelLoxConfig/MetaTags/Project tags.xml", TAGS)
            add_client_tags(admin)
            add_detail_sample(admin, alice)
            upload(admin, "/VelLoxConfig/Reports/Documents by customer.vlreport.xml", REPORT)
            new_version(admin, "/VelLoxConfig/search.cfg", SEARCH_CFG)
            upload(admin, "/VelLoxConfig/Views/7D3C5E0A-2F41-4B8E-9A61-0C2B7F1E4D55.xml",
                   VIEW.format(glob="1", vid="7D3C5E0A-2F41-4B8E-9A61-0C2B7F1E4D55", name="Open items"))
            upload(alice, "/Home/alice/.views/0B9E4C2D-5A13-4F70-8C3E-61D2A4B7E9F0.xml",
                   VIEW.format(glob="0", vid="0B9E4C2D-5A13-4F70-8C3E-61D2A4B7E9F0", name="My open items"))
            # Finance is for the Finance group (and administrators) only.
            perms = ('<?xml version="1.0"?><VELLOXADMIN-2.0><setPermissions msgid="0" '
                     'url="http://127.0.0.1/Contents/Finance/">'
                     '<GroupPermissions isPopulated="0"><group name="*" isAdmin="0" isProtected="0"/>'
                     '<permissions inherited="0" read="0" write="0" remove="0" admin="0"/></GroupPermissions>'
                     '<GroupPermissions isPopulated="0"><group name="Finance" isAdmin="0" isProtected="0"/>'
                     '<permissions inherited="0" read="1" write="1" remove="1" admin="0"/></GroupPermissions>'
                     '</setPermissions></VELLOXADMIN-2.0>')
            ok(admin.send("VELLOXADMIN-2.0", "/", perms), 200)
            # The demo user has a subscription of her own (no share: the share tests begin from none).
            dana = h.Session(emu, "dana", "dana")
            ok(dana.send("PROPPATCH", "/Contents/Projects/",
                         '<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" xmlns:V="VELLOX:"><D:set><D:prop>'
                         '<V:EmailNotification>3</V:EmailNotification></D:prop></D:set></D:propertyupdate>'), 207)
            dana.close()
            admin.close()
            alice.close()
        finally:
            emu.proc.terminate()
            emu.proc.wait(10)
        built = os.path.join(emu.tmp, "repository")
        hand_checkout_to(built, "Home/alice/Details/checked-out.txt", "bob")
        shutil.rmtree(TARGET, ignore_errors=True)
        shutil.copytree(built, TARGET)
        shutil.rmtree(emu.tmp, ignore_errors=True)
        with open(os.path.join(TARGET, "state.json"), encoding="utf-8") as f:
            print(f"built {len(json.load(f)['objects'])} objects in {TARGET}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
