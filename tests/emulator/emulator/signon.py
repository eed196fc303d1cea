"""Single sign-on: the sign-on lookup web service, a stand-in identity provider (ADFS and OKTA pages) and
the authorisation codes it issues, which log a user in once through `Authorization: Negotiate code="..."`.

Users file, "settings": {"signOn": {"ADFS": {...}, "OKTA": {...}}}: per service, attributes of the lookup
answer that replace the defaults (a null removes one; "{base}" stands for the emulator's own address),
"answer": "malformed" for an answer that is no lookup answer, and "noCode": [logins] for users the
provider signs in without a code."""

import html
import secrets
import urllib.parse
import xml.etree.ElementTree as ET

SERVICES = {"/velloxWS/OKTA_webservice.php": "OKTA", "/velloxWS/ADFS_webservice.php": "ADFS"}
IDP = "/_idp/"
SOAP_NS = "http://schemas.xmlsoap.org/soap/envelope/"
TEMPURI = "http://tempuri.org/"


def defaults(kind):
    common = {"clientid": "vellox-client", "redirectURI": "{base}/_idp/callback", "width": "800",
              "height": "600", "modal": "yes"}
    if kind == "ADFS":
        return dict(common, authority="{base}/_idp/adfs", resource="urn:vellox:emulator")
    return dict(common, authority="{base}/_idp/okta/authorize")


def settings(users, kind):
    return users.settings.get("signOn", {}).get(kind, {})


def lookup(handler, kind):
    """The SOAP answer to getinfo: <return> holds the escaped <data><adfs .../></data>."""
    from .server import Reply
    try:
        envelope = ET.fromstring(handler.raw_body)
    except ET.ParseError as e:
        return Reply(400, f"Bad SOAP request: {e}".encode(), content_type="text/plain; charset=utf-8")
    call = next((e for e in envelope.iter() if e.tag.rsplit("}", 1)[-1] == "getinfo"), None)
    if call is None:
        return Reply(500, b"Unknown call", content_type="text/plain; charset=utf-8")
    wanted = settings(handler.server.users, kind)
    if wanted.get("answer") == "malformed":
        return Reply(200, b"<html><body>Not a web service</body></html>", content_type="text/html")
    base = handler.base_url()
    attributes = defaults(kind)
    for name, value in wanted.items():
        if name in ("answer", "noCode"):
            continue
        if value is None:
            attributes.pop(name, None)
        else:
            attributes[name] = str(value)
    data = ET.Element("data")
    ET.SubElement(data, "adfs", {k: v.replace("{base}", base) for k, v in attributes.items()})
    inner = ET.tostring(data, encoding="unicode")
    body = (f'<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="{SOAP_NS}" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema">'
            f'<soap:Body><getinfoResponse xmlns="{TEMPURI}"><return>{html.escape(inner, quote=False)}</return>'
            "</getinfoResponse></soap:Body></soap:Envelope>")
    return Reply(200, body.encode("utf-8"), content_type="text/xml; charset=utf-8")


def page(title, body):
    from .server import Reply
    text = (f"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>{html.escape(title)}</title></head>"
            f"<body style=\"font-family: sans-serif\"><h2>{html.escape(title)}</h2>{body}</body></html>")
    return Reply(200, text.encode("utf-8"), [("Cache-Control", "no-store")], "text/html; charset=utf-8")


def redirect(location, cookie=None):
    from .server import Reply
    headers = [("Location", location), ("Cache-Control", "no-store")]
    if cookie:
        headers.append(("Set-Cookie", f"idp_session={cookie}; Path=/_idp/; HttpOnly"))
    return Reply(302, b"", headers)


def with_query(url, pairs):
    return url + ("&" if "?" in url else "?") + urllib.parse.urlencode(pairs)


def issue(server, kind, login, state=""):
    code = secrets.token_urlsafe(24)
    with server.lock:
        server.signon_codes[code] = {"kind": kind, "login": login, "state": state, "redeemed": False,
                                     "ended": False}
    return code


def signed_in(handler):
    """The login of the provider's own session cookie, or None."""
    for part in handler.headers.get("Cookie", "").split(";"):
        name, _, value = part.strip().partition("=")
        if name == "idp_session":
            with handler.server.lock:
                return handler.server.signon_sessions.get(value)
    return None


def check_password(handler, form):
    user = handler.server.users.find(form.get("UserName", [""])[0])
    if user is None or user.get("inactive") or user.get("password", "") != form.get("Password", [""])[0]:
        return None
    return user


def new_session(server, login):
    token = secrets.token_hex(16)
    with server.lock:
        server.signon_sessions[token] = login
    return token


def form_page(title, action, query, login="", error=""):
    hidden = "".join(f'<input type="hidden" name="{html.escape(k)}" value="{html.escape(v[0])}">'
                     for k, v in query.items())
    message = f'<p id="errorText" style="color: #b00">{html.escape(error)}</p>' if error else ""
    return page(title, f'{message}<form method="post" action="{html.escape(action)}">{hidden}'
                       f'<p><label>User name <input id="userNameInput" name="UserName" '
                       f'value="{html.escape(login)}"></label></p>'
                       '<p><label>Password <input id="passwordInput" name="Password" type="password">'
                       '</label></p><p><button id="submitButton" type="submit">Sign in</button></p></form>')


def adfs(handler, rest):
    srv = handler.server
    query = handler.query
    redirect_uri = query.get("redirect_uri", [""])[0]
    if rest != "adfs/oauth2/authorize":
        return page("Unknown page", "<p>No such page</p>")
    action = IDP + rest
    if handler.command == "POST":
        form = urllib.parse.parse_qs(handler.raw_body.decode("utf-8", "replace"))
        user = check_password(handler, form)
        if user is None:
            return form_page("Sign in", action, {k: v for k, v in form.items() if k not in ("UserName", "Password")},
                             form.get("UserName", [""])[0], "Incorrect user ID or password.")
        target = form.get("redirect_uri", [redirect_uri])[0]
        return answer_code(srv, "ADFS", user["login"], target, "", new_session(srv, user["login"]))
    if not redirect_uri:
        return page("Unknown page", "<p>No redirect address</p>")
    session = signed_in(handler)
    if session and query.get("prompt", [""])[0] != "logout":
        return answer_code(srv, "ADFS", session, redirect_uri, "")
    if "signin" not in query:
        fields = "".join(f'<input type="hidden" name="{html.escape(k)}" value="{html.escape(v[0])}">'
                         for k, v in query.items())
        return page("Sign in to the emulator's directory",
                    f'<form method="get" action="{html.escape(action)}">{fields}'
                    '<input type="hidden" name="signin" value="1">'
                    '<button id="idp_SignInButton" type="submit">Sign in</button></form>')
    return form_page("Sign in", action, {k: v for k, v in query.items() if k != "signin"})


def okta(handler, rest):
    srv = handler.server
    query = handler.query
    if rest != "okta/authorize":
        return page("Unknown page", "<p>No such page</p>")
    if handler.command == "POST":
        form = urllib.parse.parse_qs(handler.raw_body.decode("utf-8", "replace"))
        user = check_password(handler, form)
        if user is None:
            return form_page("OKTA sign-in", IDP + rest,
                             {k: v for k, v in form.items() if k not in ("UserName", "Password")},
                             form.get("UserName", [""])[0], "Sign in failed!")
        return answer_code(srv, "OKTA", user["login"], form.get("redirect_uri", [""])[0],
                           form.get("state", [""])[0], new_session(srv, user["login"]))
    if not query.get("redirect_uri", [""])[0]:
        return page("Unknown page", "<p>No redirect address</p>")
    return form_page("OKTA sign-in", IDP + rest, {k: v for k, v in query.items() if k != "login_hint"},
                     query.get("login_hint", [""])[0])


def answer_code(srv, kind, login, redirect_uri, state, cookie=None):
    """The provider's redirect: a code (and the state echoed), or an error for users it gives none."""
    if login.lower() in [n.lower() for n in settings(srv.users, kind).get("noCode", [])]:
        pairs = [("error", "access_denied")] + ([("state", state)] if state else [])
        return redirect(with_query(redirect_uri, pairs), cookie)
    code = issue(srv, kind, login, state)
    if kind == "OKTA":
        return redirect(with_query(redirect_uri, [("code", code), ("state", state)]), cookie)
    return redirect(with_query(redirect_uri, [("code", code), ("client-request-id", secrets.token_hex(8))]),
                    cookie)


def identity_provider(handler, rest):
    if rest == "callback":
        return page("Signed in", "<p>The client takes it from here.</p>")
    if rest.startswith("adfs/"):
        return adfs(handler, rest)
    if rest.startswith("okta/"):
        return okta(handler, rest)
    return page("Unknown page", "<p>No such page</p>")


def authenticate(handler, rest):
    """The user a `Negotiate code="..."` header logs in, or None. The login request (OPTIONS) redeems a
    code once; the requests that follow carry it until LOGOUT ends it. An OKTA code comes as
    "OKTA&<code>&state=..." and counts only with the state the provider echoed."""
    srv = handler.server
    value = rest.strip()
    if not value.startswith('code="'):
        return None
    value = value[len('code="'):].split('"', 1)[0]
    kind, state = "ADFS", None
    if value.startswith("OKTA&"):
        parts = value.split("&")
        value = parts[1] if len(parts) > 1 else ""
        state = urllib.parse.parse_qs("&".join(parts[2:])).get("state", [""])[0]
        kind = "OKTA"
    with srv.lock:
        rec = srv.signon_codes.get(value)
        if rec is None or rec["ended"] or rec["kind"] != kind or (kind == "OKTA" and state != rec["state"]):
            return None
        if handler.command == "OPTIONS":
            if rec["redeemed"]:
                return None
            rec["redeemed"] = True
        elif not rec["redeemed"]:
            return None
        if handler.command == "LOGOUT":
            rec["ended"] = True
        login = rec["login"]
    user = srv.users.find(login)
    return None if user is None or user.get("inactive") else user
