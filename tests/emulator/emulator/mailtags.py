"""The e-mail tags a server sets on an uploaded message: "email:/Subject", "From", "To", "Cc", "Bcc", "Date",
"Attachment-Count" and one "Attachment-Name" per attachment, read from an RFC 822 file (.eml, .emlx) or an
Outlook message (.msg, a compound document holding MAPI properties). Standard library only."""

import datetime
import email
import email.policy
import email.utils
import struct

EMAIL_NS = "email:"
HEADERS = ("Subject", "From", "To", "Cc", "Bcc")


def tags_of(name, data):
    """{tag: value or [values]} for a message file, None for any other file or one that does not read."""
    suffix = name.rsplit(".", 1)[-1].lower() if "." in name else ""
    try:
        if suffix in ("eml", "emlx"):
            return _rfc822(data[data.index(b"\n") + 1:] if suffix == "emlx" else data)
        if suffix == "msg":
            return _outlook(data)
    except (ValueError, IndexError, KeyError, struct.error, UnicodeError):
        return None
    return None


def _tags(headers, date, attachments):
    tags = {h: headers[h] for h in HEADERS if headers.get(h)}
    if date:
        tags["Date"] = date
    tags["Attachment-Count"] = str(len(attachments))
    if attachments:
        tags["Attachment-Name"] = list(attachments)
    return tags


def _rfc822(data):
    message = email.message_from_bytes(data, policy=email.policy.default)
    headers = {h: str(message.get(h, "")) for h in HEADERS}
    names = [part.get_filename() for part in message.walk()
             if part.get_filename() and part.get_content_disposition() in ("attachment", "inline")]
    return _tags(headers, str(message.get("Date", "")), names)


# ---- compound document ---------------------------------------------------------------------------------

END = 0xFFFFFFFA  # at and above: no further sector


class _Compound:
    def __init__(self, data):
        if data[:8] != bytes.fromhex("D0CF11E0A1B11AE1"):
            raise ValueError("no compound document")
        self.data = data
        self.size = 1 << struct.unpack_from("<H", data, 0x1E)[0]
        self.mini = 1 << struct.unpack_from("<H", data, 0x20)[0]
        first_dir, = struct.unpack_from("<I", data, 0x30)
        self.cutoff, first_minifat, _, first_difat, difat_count = struct.unpack_from("<IIIII", data, 0x38)
        fat_sectors = [s for s in struct.unpack_from("<109I", data, 0x4C) if s < END]
        sector = first_difat
        for _ in range(difat_count):
            if sector >= END:
                break
            entries = struct.unpack_from(f"<{self.size // 4}I", self.sector(sector))
            fat_sectors += [s for s in entries[:-1] if s < END]
            sector = entries[-1]
        self.fat = []
        for s in fat_sectors:
            self.fat += struct.unpack_from(f"<{self.size // 4}I", self.sector(s))
        directory = self.chain(first_dir)
        self.entries = []
        for offset in range(0, len(directory), 128):
            raw = directory[offset:offset + 128]
            length, kind = struct.unpack_from("<HB", raw, 64)
            left, right, child = struct.unpack_from("<III", raw, 68)
            start, size = struct.unpack_from("<IQ", raw, 116)
            name = raw[:max(0, length - 2)].decode("utf-16-le")
            self.entries.append({"name": name, "kind": kind, "left": left, "right": right, "child": child,
                                 "start": start, "size": size if self.size > 512 else size & 0xFFFFFFFF})
        root = self.entries[0]
        self.ministream = self.chain(root["start"])
        minifat = self.chain(first_minifat) if first_minifat < END else b""
        self.minifat = list(struct.unpack_from(f"<{len(minifat) // 4}I", minifat))

    def sector(self, number):
        offset = (number + 1) * self.size
        return self.data[offset:offset + self.size]

    def chain(self, start, table=None, read=None):
        table = self.fat if table is None else table
        read = read or self.sector
        out, sector, seen = [], start, set()
        while sector < END and sector not in seen and sector < len(table):
            seen.add(sector)
            out.append(read(sector))
            sector = table[sector]
        return b"".join(out)

    def read(self, entry):
        if entry["size"] < self.cutoff:
            mini = lambda n: self.ministream[n * self.mini:(n + 1) * self.mini]
            return self.chain(entry["start"], self.minifat, mini)[:entry["size"]]
        return self.chain(entry["start"])[:entry["size"]]

    def children(self, entry):
        """{name: entry} of a storage's children."""
        out, todo = {}, [entry["child"]]
        while todo:
            index = todo.pop()
            if index >= len(self.entries):
                continue
            child = self.entries[index]
            out[child["name"]] = child
            todo += [child["left"], child["right"]]
        return out


def _text(store, children, prop):
    for kind, codec in (("001F", "utf-16-le"), ("001E", "cp1252")):
        entry = children.get(f"__substg1.0_{prop:04X}{kind}")
        if entry is not None:
            return store.read(entry).decode(codec, "replace").rstrip("\0")
    return ""


def _time(store, children, header, prop):
    entry = children.get("__properties_version1.0")
    if entry is None:
        return ""
    raw = store.read(entry)
    for offset in range(header, len(raw) - 15, 16):
        kind, pid = struct.unpack_from("<HH", raw, offset)
        if pid == prop and kind == 0x0040:
            ticks, = struct.unpack_from("<Q", raw, offset + 8)
            when = datetime.datetime(1601, 1, 1, tzinfo=datetime.timezone.utc) + \
                datetime.timedelta(microseconds=ticks // 10)
            return email.utils.format_datetime(when)
    return ""


def _outlook(data):
    store = _Compound(data)
    root = store.children(store.entries[0])
    sender = _text(store, root, 0x0C1A)
    address = _text(store, root, 0x5D01) or _text(store, root, 0x0C1F)
    headers = {"Subject": _text(store, root, 0x0037),
               "From": f"{sender} <{address}>" if sender and address and "@" in address else sender or address,
               "To": _text(store, root, 0x0E04), "Cc": _text(store, root, 0x0E03),
               "Bcc": _text(store, root, 0x0E02)}
    date = _time(store, root, 32, 0x0039) or _time(store, root, 32, 0x0E06)
    names = []
    for name in sorted(n for n in root if n.startswith("__attach_version1.0_#")):
        attachment = store.children(root[name])
        names.append(_text(store, attachment, 0x3707) or _text(store, attachment, 0x3704) or
                     _text(store, attachment, 0x3001))
    return _tags(headers, date, [n for n in names if n])
