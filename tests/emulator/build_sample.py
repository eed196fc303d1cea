#!/usr/bin/env python3
"""Builds tests/emulator/sample/repository from nothing by driving the emulator the way the client does
(upload: PUT, PROPPATCH, VERSION-CONTROL; new version: CHECKOUT, PUT, PROPPATCH, CHECKIN). Run it again
after changing it; the result is committed so that tests and the demo start from the same repository. The
last steps (masters in sub-folders, merge values, alice's personal values, import profiles and their question
folders, alice's check-out, trash, subscription and share link, an add-in) make the demo's layer, sample/demo,
which only the demo adds (vellox_emulator.py --demo)."""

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
# Masters in sub-folders of the masters folder. Their placeholders take the merge values of the folder a
# document is made in (MERGE: tags on /Contents/Projects/), alice's own values ({myName}, from her
# preferences document) and the shared snippets: a document snippet (the letterhead, {@letterhead}) and a
# text snippet script ({!closing}).
MASTERS = "/VelLoxConfig/MasterDocuments/"
PROJECT_MERGE_VALUES = [("MERGE:", "Client", "Acme Ltd"), ("MERGE:", "City", "Leeds"),
                        ("MERGE:", "Head", "{@letterhead}"), ("MERGE:", "Project", "Bridge over the Aire")]
CLOSING_SNIPPET = "{Client} = 'Acme Ltd' 'With thanks for your custom,'\nelse 'Kind regards,'\n"
PREFERENCES = """<?xml version="1.0"?>
<preferences>
  <group name="mergefields"><item key="{myName}">Alice Archer</item><item key="{myTitle}">Project manager</item><item key="{myPhone}">+44 113 496 0000</item></group>
</preferences>
"""


def docx(*paragraphs):
    """A minimal Word document of plain paragraphs (what the merge reads and fills)."""
    import io
    import zipfile
    from xml.sax.saxutils import escape
    body = "".join(f'<w:p><w:r><w:t xml:space="preserve">{escape(text)}</w:t></w:r></w:p>' for text in paragraphs)
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        def add(name, text):
            info = zipfile.ZipInfo(name, date_time=(2025, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text)
        add("[Content_Types].xml",
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.'
            'org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-'
            'package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override '
            'PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.'
            'wordprocessingml.document.main+xml"/></Types>')
        add("_rels/.rels",
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.'
            'openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.'
            'openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
            '</Relationships>')
        add("word/document.xml",
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="http://schemas.'
            f'openxmlformats.org/wordprocessingml/2006/main"><w:body>{body}</w:body></w:document>')
    return out.getvalue()


def add_masters(admin, alice):
    for folder in ("Letters/", "Reports/", "Snippets/"):
        ok(admin.send("MKCOL", MASTERS + folder), 201)
    upload(admin, MASTERS + "Letters/Customer letter.docx",
           docx("{Head}", "Dear {Client},", "Our work on {Project} in {City} is going to plan.", "{!closing}",
                "{myName}", "{myTitle}, {myPhone}"))
    upload(admin, MASTERS + "Letters/Reminder.docx",
           docx("{Head}", "Dear {Client},", "A friendly reminder that the invoice for {Project} is due.",
                "{myName}"))
    upload(admin, MASTERS + "Reports/Status report.docx",
           docx("Status of {Project} for {Client}", "Prepared by {myName}", "Done:", "Next:"))
    upload(admin, MASTERS + "Snippets/letterhead.docx", docx("VelLox Engineering", "1 Park Row, {City}"))
    upload(admin, MASTERS + "Snippets/closing.txt", CLOSING_SNIPPET)
    ok(admin.send("PROPPATCH", "/Contents/Projects/", ns_body(PROJECT_MERGE_VALUES)), 207)
    upload(alice, "/Home/alice/.Preferences.xml", PREFERENCES)


# An import profile whose first question files receipts into Finance, where a question folder asks for the
# year (its answer folders carry RAZEZE:/ImportAnswer; one is kept out of the answers).
IMPORT_PROFILE = """<?xml version="1.0" encoding="UTF-8"?>
<importprofile>
  <profiletype>Front desk/Receipts</profiletype>
  <description>Receipts scanned at the front desk</description>
  <localfolder showreadonly="NO">~/Scans/Receipts</localfolder>
  <onimport action="keep"/>
  <rules>
    <question prompt="Which kind of receipt?">
      <answer value="Travel"><destination value="/Contents/Finance/Receipts"><tag key="VELLOX:/Customer" value="Acme"/></destination></answer>
      <answer value="Office supplies"><destination value="/Contents/Finance/Receipts"/></answer>
    </question>
  </rules>
</importprofile>
"""
IMPORT_PROFILE_FIXED = """<?xml version="1.0" encoding="UTF-8"?>
<importprofile>
  <profiletype>Front desk/Project papers</profiletype>
  <description>Papers for the projects folder</description>
  <localfolder showreadonly="NO">~/Scans/Projects</localfolder>
  <onimport action="keep"/>
  <rules><destination value="/Contents/Projects"><tag key="VELLOX:/Status" value="Open"/></destination></rules>
</importprofile>
"""


def add_import_profiles(admin):
    upload(admin, "/VelLoxConfig/ImportProfiles/Front desk receipts.importprofile.xml", IMPORT_PROFILE)
    upload(admin, "/VelLoxConfig/ImportProfiles/Front desk projects.importprofile.xml", IMPORT_PROFILE_FIXED)
    receipts = "/Contents/Finance/Receipts/"
    for path, props in [(receipts, [("RAZEZE:", "ImportQuestion", "Which year?"), ("RAZEZE:", "ImportHere", "yes")]),
                        (receipts + "2025/", [("RAZEZE:", "ImportAnswer", "Last year")]),
                        (receipts + "2026/", [("RAZEZE:", "ImportAnswer", "This year")]),
                        (receipts + "Unsorted/", [("RAZEZE:", "ImportNoAnswer", "yes")])]:
        ok(admin.send("MKCOL", path), 201)
        ok(admin.send("PROPPATCH", path, ns_body(props)), 207)


# An add-in (Tools > Add-ins and the context menu of a text document): the document is checked out, its
# Status asked for and it is checked in again, all inside the client.
ADD_IN = """<?xml version="1.0" encoding="UTF-8"?>
<extension showindropdownmenu="yes">
  <title>Set status</title>
  <relevence patterns="*.txt,*.csv" minAny="1" maxAny="1" maxFolders="0" canworkwith="yes"/>
  <actions>
    <action type="internal" value="checkout"/>
    <action type="internal" value="propset"><property tag="VELLOX:/Status"/></action>
    <action type="internal" value="checkin"/>
  </actions>
</extension>
"""


def add_demo_extras(admin, alice):
    """What alice finds already under way: a document she has checked out (Undo Check Out), one in her
    trash under its former path (Restore, Empty Trash), a folder she subscribes to (Unsubscribe, the
    Subscriptions section), a share link and an add-in."""
    agenda = "/Contents/Projects/Meetings/agenda.txt"
    upload(alice, agenda, "Agenda\n1. Site survey results\n2. Bridge design\n", {"Customer": "Acme"})
    ok(alice.send("CHECKOUT", agenda), 200)
    for folder in ("/Trash/alice/Contents/", "/Trash/alice/Contents/Projects/"):
        ok(alice.send("MKCOL", folder), 201)
    upload(alice, "/Trash/alice/Contents/Projects/old-notes.txt", "Notes from the first site visit.\n",
           {"Customer": "Acme"})
    ok(alice.send("PROPPATCH", "/Contents/Finance/Receipts/",
                  '<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" xmlns:V="VELLOX:"><D:set><D:prop>'
                  '<V:EmailNotification>3</V:EmailNotification></D:prop></D:set></D:propertyupdate>'), 207)
    upload(admin, "/VelLoxConfig/Client Extensions/Set status.vlextension.xml", ADD_IN)
    # A link alice has shared (the Shares section, Share... on a shared document).
    ok(alice.send("SETSHARE", "/Contents/Projects/budget.csv",
                  '<?xml version="1.0"?><share title="Budget for Globex" url="" hash="" user="" '
                  'recipient="accounts@globex.example" path="/Contents/Projects/budget.csv" id="" '
                  'expires="not-a-date-time" update="0" add="0" history="1" has-password="0"/>'), 200)


def undated(entry):
    """A state entry without its id and dates: what a rebuild makes again."""
    entry = json.loads(json.dumps(entry))
    for key in ("id", "created", "modified", "checked_out_date"):
        entry.pop(key, None)
    for version in entry.get("versions", []):
        version.pop("modified", None)
    return entry


DEMO = os.path.join(HERE, "sample", "demo")


def split_demo_layer(built, base, base_shares):
    """Moves what the demo steps made out of the built repository into sample/demo: objects of their own
    (state entries, files, versions), properties they added to objects of the base ({"props": ...}) and
    share links. Paths and share links (by path and title) the last layer had keep their ids and hashes."""
    with open(os.path.join(built, "state.json"), encoding="utf-8") as f:
        state = json.load(f)
    objects = state["objects"]
    old, old_shares = {}, []
    if os.path.exists(os.path.join(DEMO, "state.json")):
        with open(os.path.join(DEMO, "state.json"), encoding="utf-8") as f:
            old_state = json.load(f)
        old, old_shares = old_state["objects"], old_state.get("shares", [])
    work = tempfile.mkdtemp(prefix="vellox-demo-")
    os.makedirs(os.path.join(work, "versions"))
    layer = {}
    for path in sorted(objects):
        entry = objects[path]
        if path in base:
            added = {k: v for k, v in entry["props"].items() if base[path]["props"].get(k) != v}
            if added:
                layer[path] = {"props": added}
                objects[path] = base[path]
            continue
        made_id = entry["id"]
        if path in old and "id" in old[path]:
            entry["id"] = old[path]["id"]
            if undated(old[path]) == undated(entry):
                entry = objects[path] = old[path]
        layer[path] = entry
        source, target = os.path.join(built, "tree", path), os.path.join(work, "tree", path)
        if entry["folder"]:
            os.makedirs(target, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.move(source, target)
            shutil.move(os.path.join(built, "versions", made_id), os.path.join(work, "versions", entry["id"]))
        del objects[path]
    shares = []
    for share in state["shares"]:
        if share in base_shares:
            continue
        # The address and the object's id are the serving emulator's, given when the layer is added.
        share.pop("url", None)
        share.pop("id", None)
        kept = [s for s in old_shares if (s["path"], s["title"]) == (share["path"], share["title"])]
        if kept:
            share["hash"] = kept[0]["hash"]
        shares.append(share)
    state["shares"] = list(base_shares)
    for path in sorted((p for p in layer if "folder" in layer[p] and layer[p]["folder"]), reverse=True):
        shutil.rmtree(os.path.join(built, "tree", path), ignore_errors=True)
    with open(os.path.join(built, "state.json"), "w", encoding="utf-8") as f:
        json.dump(state, f, indent=1, ensure_ascii=False, sort_keys=True)
    with open(os.path.join(work, "state.json"), "w", encoding="utf-8") as f:
        json.dump({"objects": layer, "shares": shares}, f, indent=1, ensure_ascii=False, sort_keys=True)
    generated = os.path.join(DEMO, "generated.json")
    if os.path.exists(generated):
        shutil.copy(generated, os.path.join(work, "generated.json"))
    shutil.rmtree(DEMO, ignore_errors=True)
    shutil.copytree(work, DEMO)
    shutil.rmtree(work, ignore_errors=True)


def keep_what_was_there(old_root, new_root):
    """Tests name some of the sample's objects by id, and parts of it were put in by hand: objects the build
    made again keep their id (and their whole entry when nothing but dates changed), objects and files of the
    old sample that the build does not make are carried over."""
    old_state_path = os.path.join(old_root, "state.json")
    old_state = {"objects": {}}
    if os.path.exists(old_state_path):
        with open(old_state_path, encoding="utf-8") as f:
            old_state = json.load(f)
    new_state_path = os.path.join(new_root, "state.json")
    with open(new_state_path, encoding="utf-8") as f:
        new_state = json.load(f)
    old, new = old_state["objects"], new_state["objects"]

    def same_content(path):
        a, b = os.path.join(old_root, "tree", path), os.path.join(new_root, "tree", path)
        if os.path.isdir(a) or os.path.isdir(b):
            return True
        return os.path.exists(a) and os.path.exists(b) and open(a, "rb").read() == open(b, "rb").read()

    for path, entry in old.items():
        vold = os.path.join(old_root, "versions", entry["id"])
        if path in new:
            vnew = os.path.join(new_root, "versions", new[path]["id"])
            shutil.rmtree(vnew, ignore_errors=True)
            if undated(entry) == undated(new[path]) and same_content(path):
                new[path] = entry
                if os.path.isdir(vold):
                    shutil.copytree(vold, os.path.join(new_root, "versions", entry["id"]))
            else:
                built = os.path.join(new_root, "versions.built", new[path]["id"])
                new[path]["id"] = entry["id"]
                if os.path.isdir(built):
                    shutil.copytree(built, os.path.join(new_root, "versions", entry["id"]))
        else:
            new[path] = entry
            source = os.path.join(old_root, "tree", path)
            target = os.path.join(new_root, "tree", path)
            if entry.get("folder"):
                os.makedirs(target, exist_ok=True)
            elif os.path.exists(source):
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copy2(source, target)
            if os.path.isdir(vold):
                shutil.copytree(vold, os.path.join(new_root, "versions", entry["id"]))
    for path, entry in new.items():
        built = os.path.join(new_root, "versions.built", entry["id"])
        if path not in old and os.path.isdir(built):
            shutil.copytree(built, os.path.join(new_root, "versions", entry["id"]))
    # Files put in by hand, taken in at every start.
    tree = os.path.join(old_root, "tree")
    for folder, _, names in os.walk(tree):
        for name in names:
            path = os.path.relpath(os.path.join(folder, name), tree).replace(os.sep, "/")
            target = os.path.join(new_root, "tree", path)
            if path not in old and not os.path.exists(target):
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copy2(os.path.join(folder, name), target)
    with open(new_state_path, "w", encoding="utf-8") as f:
        json.dump(new_state, f, indent=1, ensure_ascii=False, sort_keys=True)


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
            # What the tests start from ends here; the demo's layer is what the next steps change.
            emu.control("POST", "save")
            with open(os.path.join(emu.repo, "state.json"), encoding="utf-8") as f:
                base_state = json.load(f)
            add_masters(admin, alice)
            add_import_profiles(admin)
            add_demo_extras(admin, alice)
            admin.close()
            alice.close()
        finally:
            emu.proc.terminate()
            emu.proc.wait(10)
        built = os.path.join(emu.tmp, "repository")
        hand_checkout_to(built, "Home/alice/Details/checked-out.txt", "bob")
        split_demo_layer(built, base_state["objects"], base_state.get("shares", []))
        # The build's version folders are set aside; keep_what_was_there puts back each under its kept id.
        os.rename(os.path.join(built, "versions"), os.path.join(built, "versions.built"))
        os.makedirs(os.path.join(built, "versions"))
        keep_what_was_there(TARGET, built)
        shutil.rmtree(os.path.join(built, "versions.built"))
        shutil.rmtree(TARGET, ignore_errors=True)
        shutil.copytree(built, TARGET)
        shutil.rmtree(emu.tmp, ignore_errors=True)
        with open(os.path.join(TARGET, "state.json"), encoding="utf-8") as f:
            print(f"built {len(json.load(f)['objects'])} objects in {TARGET}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
