#!/usr/bin/env python3
"""The layer check (CTest "layers"): check_layers.py SRC_DIR TARGETS_FILE.

TARGETS_FILE is what vellox_layers() writes at configure time: one line per target, tab-separated
(kind, name, type, folder of its CMakeLists under src/, folder of its sources under src/, links and
sources under src/, each joined by "|").

Fails when a file under src/ includes a folder that its target does not declare (directly or through what
it declares), when a target links a folder the layer table below does not allow or declares one it never
includes, when declared libraries form a cycle, and when a core library includes or links Qt.
"""

import re
import sys
from pathlib import Path

CORE = {"common", "netlib", "davlib", "davclient", "mapimessage"}
# What the libraries of each folder may link besides their own folder's (architecture.md's layer table).
ROWS = {
    "common": set(),
    "netlib": {"common"},
    "davlib": {"common"},
    "davclient": {"common", "netlib", "davlib"},
    "mapimessage": set(),
    "platform": {"common"},
    "guilib": CORE | {"platform"},
    "app": {"guilib", "platform"},
}
# Folders whose outside libraries are restricted: the message reader uses {fmt} only.
ONLY_OUTSIDE = {"mapimessage": ({"fmt::fmt", "fmt::fmt-header-only"}, ("fmt/", "sys/"))}

SOURCE_SUFFIXES = {".h", ".hh", ".hpp", ".inl", ".ipp", ".c", ".cc", ".cpp", ".cxx"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_INCLUDE = re.compile(r"^(Qt[A-Za-z0-9]*/|Q[A-Z][A-Za-z0-9]*$|q[a-z0-9_]+\.h$|qt[0-9]?keychain/)")
QT_LINK = re.compile(r"(^|[^A-Za-z])(lib)?Qt([0-9]|::|$)|qt[0-9]?keychain", re.IGNORECASE)


def names_in(item):
    """The library names in one link item, generator expressions reduced to their operands."""
    if not item.startswith("$<"):
        return [item]
    tokens = re.finditer(r"[A-Za-z_][\w.+-]*(?:::[\w.+-]+)*", item)
    return [t.group(0) for t in tokens if not item.startswith(":", t.end())]


def read_targets(path):
    targets, externals = {}, {}
    for line in Path(path).read_text().splitlines():
        kind, name, kind_of_target, home, folder, links, sources = line.split("\t")
        links = [n for item in links.split("|") if item for n in names_in(item)]
        if kind == "target":
            top = (folder or home).split("/")[0]
            targets[name] = {"type": kind_of_target, "folder": folder, "row": top, "links": links,
                             "sources": set(filter(None, sources.split("|")))}
        else:
            externals[name] = links
    return targets, externals


def project_closure(name, targets):
    seen, stack = set(), [d for d in targets[name]["links"] if d in targets]
    while stack:
        dep = stack.pop()
        if dep not in seen:
            seen.add(dep)
            stack.extend(d for d in targets[dep]["links"] if d in targets)
    return seen


def link_closure(name, targets, externals):
    seen, stack = set(), list(targets[name]["links"])
    while stack:
        item = stack.pop()
        if item in seen:
            continue
        seen.add(item)
        stack.extend(targets[item]["links"] if item in targets else externals.get(item, []))
    return seen


def find_cycle(targets):
    state = {}

    def visit(name, path):
        state[name] = "open"
        for dep in targets[name]["links"]:
            if dep not in targets:
                continue
            if state.get(dep) == "open":
                return path[path.index(dep) :] + [dep] if dep in path else [name, dep]
            if dep not in state:
                cycle = visit(dep, path + [dep])
                if cycle:
                    return cycle
        state[name] = "done"
        return None

    for name in sorted(targets):
        if name not in state:
            cycle = visit(name, [name])
            if cycle:
                return cycle
    return None


def owner_of(relative, targets):
    """The target whose folder holds the path (the deepest one, a library before an executable), or None."""
    holders = [(len(t["folder"]), t["type"] != "EXECUTABLE", name) for name, t in targets.items()
               if t["folder"] and (relative == t["folder"] or relative.startswith(t["folder"] + "/"))]
    return max(holders)[2] if holders else None


def owners_of(relative, targets):
    """The targets that compile the file, or else the one whose folder holds it."""
    compiling = sorted(name for name, t in targets.items() if relative in t["sources"])
    if compiling:
        return compiling
    owner = owner_of(relative, targets)
    return [owner] if owner else []


def included_path(src, source, style, text):
    """The included file's path relative to src/, or None for a header from outside src/."""
    if style == '"':
        beside = (source.parent / text).resolve()
        if beside.is_file() and beside.is_relative_to(src):
            return beside.relative_to(src).as_posix()
    first = text.split("/")[0]
    if "/" in text and (src / first).is_dir():
        return text
    return None


def main(src_dir, targets_file):
    src = Path(src_dir).resolve()
    targets, externals = read_targets(targets_file)
    errors = []

    cycle = find_cycle(targets)
    if cycle:
        errors.append("declared libraries form a cycle: " + " -> ".join(cycle))

    closures = {name: project_closure(name, targets) for name in targets}
    used = {name: set() for name in targets}
    for name, t in sorted(targets.items()):
        row = t["row"]
        if row not in ROWS:
            errors.append(f"{name}: src/{row} has no row in the layer table (cmake/check_layers.py)")
            continue
        for dep in t["links"]:
            if dep in targets and targets[dep]["row"] not in ROWS[row] | {row}:
                allowed = ", ".join(sorted(ROWS[row])) or "no other folder"
                errors.append(f"{name} links {dep} (src/{targets[dep]['row']}): src/{row} may link {allowed}")
        if row in CORE:
            qt = sorted(i for i in link_closure(name, targets, externals) if QT_LINK.search(i))
            if qt:
                errors.append(f"{name} is a core library and links Qt: {', '.join(qt)}")
        if row in ONLY_OUTSIDE:
            allowed = ONLY_OUTSIDE[row][0]
            outside = sorted(d for d in t["links"] if d not in targets and d not in allowed)
            if outside:
                only = ", ".join(sorted(allowed))
                errors.append(f"{name} links {', '.join(outside)}: src/{row} uses only {only}")

    for source in sorted(src.rglob("*")):
        if source.suffix not in SOURCE_SUFFIXES or not source.is_file():
            continue
        relative = source.relative_to(src).as_posix()
        owners = owners_of(relative, targets)
        row = targets[owners[0]]["row"] if owners else relative.split("/")[0]
        if row not in ROWS:
            errors.append(f"src/{relative}: src/{row} has no row in the layer table (cmake/check_layers.py)")
            continue
        for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            style, text = match.groups()
            where = f"src/{relative}:{number}: {style}{text}{'>' if style == '<' else style}"
            if row in CORE and QT_INCLUDE.match(text):
                errors.append(f"{where}: a core library includes Qt")
                continue
            if row in ONLY_OUTSIDE and style == "<" and "/" in text:
                prefixes = ONLY_OUTSIDE[row][1]
                if not text.startswith(prefixes):
                    only = ", ".join(prefixes)
                    errors.append(f"{where}: src/{row} includes only {only} and the C++ library")
            path = included_path(src, source, style, text)
            if path is None:
                continue
            included = owner_of(path, targets)
            if not owners:
                top = path.split("/")[0]
                if top != row and top not in ROWS[row]:
                    errors.append(f"{where}: src/{row} may not include src/{top}")
            elif included is None:
                errors.append(f"{where}: no library declares src/{path.rsplit('/', 1)[0]}")
            for owner in owners if included else []:
                if included in closures[owner]:
                    used[owner].add(included)
                elif included != owner and targets[included]["folder"] != targets[owner]["folder"]:
                    errors.append(f"{where}: {owner} does not declare {included}")

    for name, t in sorted(targets.items()):
        if not t["folder"] or t["type"] == "INTERFACE_LIBRARY":
            continue
        for dep in t["links"]:
            if dep not in targets:
                continue
            reached = {dep} | closures[dep] if targets[dep]["type"] == "INTERFACE_LIBRARY" else {dep}
            if not used[name] & reached:
                errors.append(f"{name} declares {dep} but includes none of its headers")

    for error in errors:
        print(error)
    print(f"layers: {len(targets)} targets, {len(errors)} problems")
    return 1 if errors else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: check_layers.py SRC_DIR TARGETS_FILE")
    sys.exit(main(sys.argv[1], sys.argv[2]))
