"""The library targets of the source tree depend downward only: their link
graph has no cycle, and a file includes headers only from its own folder or
from libraries its target links (directly or through others)."""
import os
import re
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SKIPPED = {".git", "build", "tests", "examples", "bench", "python", "fm_encoder"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".inc")


def _cmake_files(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel = Path(dirpath).relative_to(root)
        if rel.parts and rel.parts[0] in SKIPPED:
            dirnames[:] = []
            continue
        if "CMakeLists.txt" in filenames:
            yield rel, Path(dirpath, "CMakeLists.txt")


def _commands(text, name):
    text = re.sub(r"#[^\n]*", "", text)
    for m in re.finditer(r"\b%s\s*\(([^)]*)\)" % name, text):
        yield m.group(1).split()


def library_graph(root):
    """(folder of each library, links of each library) over the project's libraries."""
    folder, alias, links, raw = {}, {}, {}, []
    for rel, path in _cmake_files(root):
        text = path.read_text()
        for args in _commands(text, "add_library"):
            if len(args) >= 3 and args[1] == "ALIAS":
                alias[args[0]] = args[2]
            elif args:
                folder[args[0]] = rel
        raw.extend(_commands(text, "target_link_libraries"))
    for args in raw:
        target = alias.get(args[0], args[0])
        deps = {alias.get(a, a) for a in args[1:]}
        links.setdefault(target, set()).update(d for d in deps if d in folder)
    return folder, links


def find_cycle(links):
    state, stack = {}, []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for succ in sorted(links.get(node, ())):
            if state.get(succ) == 1:
                return stack[stack.index(succ):] + [succ]
            if succ not in state:
                found = visit(succ)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(links):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def upward_includes(root):
    """(file, included header) pairs whose header lies in a library the file's target does not reach."""
    folder, links = library_graph(root)
    owners = {}
    for target, rel in folder.items():
        owners.setdefault(rel, set()).add(target)

    def owner(rel):
        while rel not in owners and rel != Path("."):
            rel = rel.parent
        return rel if rel in owners else None

    def reach(targets):
        seen, todo = set(targets), list(targets)
        while todo:
            for succ in links.get(todo.pop(), ()):
                if succ not in seen:
                    seen.add(succ)
                    todo.append(succ)
        return seen

    found = []
    for rel_folder in sorted(owners):
        for dirpath, dirnames, filenames in os.walk(root / rel_folder):
            for name in filenames:
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = Path(dirpath, name)
                here = owner(path.parent.relative_to(root))
                if here != rel_folder:
                    continue
                reached = reach(owners[here])
                for inc in re.findall(r'#\s*include\s+"([^"]+)"', path.read_text(errors="replace")):
                    if not (root / inc).is_file():
                        continue
                    there = owner(Path(inc).parent)
                    if there is not None and there != here and not owners[there] & reached:
                        found.append((str(path.relative_to(root)), inc))
    return found


def test_library_links_have_no_cycle():
    folder, links = library_graph(ROOT)
    assert "zk_tarvos_api" in folder and "zk_tarvos_mip" in folder and "zk_app" in folder
    assert find_cycle(links) is None, " -> ".join(find_cycle(links))


def test_files_include_only_headers_below_their_library():
    assert upward_includes(ROOT) == []


def test_no_linker_pass_over_a_cycle():
    users = [str(path) for _, path in _cmake_files(ROOT) if "LINK_INTERFACE_MULTIPLICITY" in path.read_text()]
    assert users == []
