#!/usr/bin/env python3
"""The include graph of src/, folder by folder: fails when a folder includes one of a higher
layer, when folders include one another round a cycle, when what can fail without a
screen (the errors, the store, the catalogue, the file formats) reaches the terminal, or
when what needs only the store's interface (the browser, the read loop, the catalogue, the
store itself) reaches a backend or the connector. The same two rules are checked on what the
CMake libraries link (the catalogo_library and target_link_libraries calls under src/).
The layers, bottom up, are the ranks below; a new top folder must be given its rank here."""
import re
import sys
from pathlib import Path

# The dialogs (maintenance, calculator) sit below app, whose browse calls them.
# The file formats (interchange) sit below cli, which parses the command line and wires them;
# the web front stands between app and the command line, which starts it.
RANKS = {
    "platform": 0,
    "screen": 1,
    "catalog": 1,
    "interchange": 2,
    "maintenance": 2,
    "calculator": 2,
    "app": 3,
    "web": 4,
    "cli": 5,
}
# These, and their subfolders, must reach none of SCREEN_FOLDERS through their includes: the
# store and its tests link no terminal code.
NO_SCREEN = ("platform/errors", "platform/store", "catalog", "interchange")
SCREEN_FOLDERS = ("platform/console", "platform/terminal", "platform/keyboard", "platform/input")
# These folders (not their subfolders) use the store through its interface (backend.h,
# work_area.h …) and must reach no backend and not the connector, which knows both.
INTERFACE_ONLY = ("platform/store", "platform/browser", "platform/get", "catalog")
BACKEND_FOLDERS = ("platform/store/sqlite", "platform/store/postgres", "platform/store/connect")
# The same rules on the libraries: what each of these links, however indirectly.
NO_SCREEN_LIBRARIES = ("catalogo_errors", "catalogo_store", "catalogo_catalog", "catalogo_interchange")
SCREEN_LIBRARIES = ("catalogo_console", "catalogo_terminal", "catalogo_keyboard", "catalogo_input")
INTERFACE_ONLY_LIBRARIES = ("catalogo_store", "catalogo_browser", "catalogo_get", "catalogo_catalog")
BACKEND_LIBRARIES = (
    "catalogo_store_sqlite",
    "catalogo_store_postgres",
    "catalogo_store_connect",
    "PkgConfig::SQLITE3",
    "PkgConfig::LIBPQ",
)
LIBRARY_CALL = re.compile(r"\b(catalogo_library|target_link_libraries)\s*\(([^)]*)\)", re.MULTILINE)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def edges(src):
    graph = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        folder = path.parent.relative_to(src).as_posix()
        for name in INCLUDE.findall(path.read_text(encoding="latin-1")):
            target = Path(name).parent.as_posix()
            if target not in (folder, "."):
                graph.setdefault(folder, {}).setdefault(target, path.relative_to(src).as_posix())
    return graph


def cycle_from(graph, start):
    """A cycle through `start` as a list of folders, or None."""
    stack, seen = [(start, [start])], set()
    while stack:
        node, trail = stack.pop()
        for nxt in graph.get(node, {}):
            if nxt == start:
                return trail + [start]
            if nxt not in seen:
                seen.add(nxt)
                stack.append((nxt, trail + [nxt]))
    return None


def reached(graph, start):
    """Every folder `start` reaches through includes, with the file of the first step."""
    found, stack = {}, [(start, None)]
    while stack:
        node, first = stack.pop()
        for nxt, where in graph.get(node, {}).items():
            if nxt not in found:
                found[nxt] = first or where
                stack.append((nxt, first or where))
    return found


def link_graph(src):
    """Each CMake library under `src` with the libraries and packages it links."""
    graph = {}
    for path in sorted(src.rglob("CMakeLists.txt")):
        text = re.sub(r"#.*", "", path.read_text(encoding="utf-8"))
        for call, arguments in LIBRARY_CALL.findall(text):
            words = arguments.split()
            if not words:
                continue
            name, rest = words[0], words[1:]
            if call == "catalogo_library":
                rest = rest[rest.index("DEPS") + 1 :] if "DEPS" in rest else []
            links = [w for w in rest if w not in ("PUBLIC", "PRIVATE", "INTERFACE")]
            graph.setdefault(name, set()).update(links)
    return graph


def linked(graph, start):
    """Every library `start` links, directly or through another."""
    found, stack = set(), [start]
    while stack:
        for nxt in graph.get(stack.pop(), ()):
            if nxt not in found:
                found.add(nxt)
                stack.append(nxt)
    return found


def link_faults(src):
    graph, faults = link_graph(src), []
    for library, forbidden, what in (
        *((name, SCREEN_LIBRARIES, "the screen side") for name in NO_SCREEN_LIBRARIES),
        *((name, BACKEND_LIBRARIES, "a backend of the store") for name in INTERFACE_ONLY_LIBRARIES),
    ):
        if library not in graph:
            faults.append(f"scripts/check-layers.py: no library {library} under {src}")
            continue
        for reached_library in sorted(linked(graph, library) & set(forbidden)):
            faults.append(f"{library} links {reached_library}, {what}")
    return faults


def within(folder, roots):
    return any(folder == root or folder.startswith(root + "/") for root in roots)


def main():
    src = Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    graph = edges(src)
    faults = []
    for folder, targets in graph.items():
        for target, where in targets.items():
            top, target_top = folder.split("/")[0], target.split("/")[0]
            for name in (top, target_top):
                if name not in RANKS:
                    faults.append(f"{where}: the folder {name} has no layer in scripts/check-layers.py")
            if top in RANKS and target_top in RANKS and RANKS[target_top] > RANKS[top]:
                faults.append(f"{where}: {folder} includes {target}, a higher layer")
            # platform/runtime.h names every part of the platform: it stands above them all.
            if target == "platform" and folder.startswith("platform/"):
                faults.append(f"{where}: {folder} includes the platform's top, which stands above it")
    reported = set()
    for folder in sorted(graph):
        cycle = cycle_from(graph, folder)
        if cycle and frozenset(cycle) not in reported:
            reported.add(frozenset(cycle))
            steps = [f"{a} -> {b} ({graph[a][b]})" for a, b in zip(cycle, cycle[1:])]
            faults.append("a cycle between folders: " + ", ".join(steps))
    for folder in sorted(graph):
        if within(folder, NO_SCREEN):
            for target, where in reached(graph, folder).items():
                if within(target, SCREEN_FOLDERS):
                    faults.append(f"{where}: {folder} reaches {target}, the screen side")
        if folder in INTERFACE_ONLY:
            for target, where in reached(graph, folder).items():
                if within(target, BACKEND_FOLDERS):
                    faults.append(f"{where}: {folder} reaches {target}, a backend of the store")
    faults += link_faults(src)
    for fault in sorted(set(faults)):
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
