#!/usr/bin/env python3
"""Checks that the subsystem libraries depend on each other bottom-up only.

Three checks, each over every subsystem folder:
  - includes: a file includes the headers of its own subsystem and of the layers below, never of
    a neighbour on its layer nor of a higher layer;
  - declarations: a file declares (forward or as a friend) no type that only a neighbour or a
    higher layer defines, so no lower header names a higher layer's type;
  - calls (with --objects BUILD_DIR): an object file of a subsystem uses no symbol that only a
    neighbour or a higher layer defines, so no lower layer calls a higher one and no two layers
    call into each other.
Two more over the public headers:
  - cycles: no public header of a subsystem reaches itself through the others' includes;
  - screens: a header that defines a screen includes no other screen's header. A screen's header
    declares the screens it leads to; its .cpp, which builds the transitions, includes them.
And one over every header and source:
  - module circles: a module is a header with its same-named source (either may stand alone);
    it depends on the modules of its subsystem whose headers either of its files includes. No
    module of a subsystem reaches itself that way, but for the circles of KNOWN_MODULE_CIRCLES,
    which may lose members and gain none.
A higher layer offers something to a lower one only through an interface the lower one declares.
Usage: layering_check.py SOURCE_DIR [--objects BUILD_DIR]
       layering_check.py SOURCE_DIR --module-circles   (lists each subsystem's circles and ends)
"""

import pathlib
import re
import subprocess
import sys

# Bottom up. Subsystems on one line share a layer and must not reach each other.
LAYERS = [
    ["platform"],
    ["core"],
    ["scene", "audio"],
    # The renderer draws the scene graph, and models fill the scene's model interface.
    ["graphics"],
    ["ui", "definitions"],
    ["particles", "online", "headtracking", "video"],
    # The jewel game's rules, then what shows and sounds them: the rules never reach the view.
    ["game"],
    ["gameview"],
    ["screens"],
    ["app"],
]

# The modules that stood in a circle when the module check came, by subsystem. Such a circle may
# shrink; a module outside these may not join one.
KNOWN_MODULE_CIRCLES = {
    "platform": {"display", "sdl_messages", "window"},
    "scene": {"camera", "emitter_node", "model_node", "node", "traversers"},
    "audio": {"audio_device", "sound", "sound_loaders", "sample_handler", "sample_handler_ogg",
              "sample_handler_wav", "sample_source"},
    "graphics": {"draw2d_gl", "graphics_device"},
    "particles": {"drawing_state", "drawing_transforms", "particle_math"},
    "video": {"video_decoder", "video_decoder_media", "video_decoder_ogg"},
    "screens": {"base_state_window", "game_machine", "game_screens", "head_tracking_screen",
                "help_screens", "menu_screens", "settings_screens", "submit_window"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([a-z_]+)/', re.MULTILINE)
# A definition of a class, struct, union or enum: the name followed by a base list or a body.
DEFINITION = re.compile(
    r'\b(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+(?:\[\[[^\]]*\]\]\s*)?'
    r'([A-Za-z_]\w*)\s*(?:final\s*)?(?::[^;{]*)?\{')
# A declaration that introduces a type's name without its body: "class X;" or "friend class X;".
DECLARATION = re.compile(r'\b(?:class|struct|union)\s+([A-Za-z_]\w*)\s*;')
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.DOTALL)
STRING = re.compile(r'"(?:\\.|[^"\\\n])*"')


def sources(root, subsystem):
    for path in sorted((root / subsystem).rglob("*")):
        if path.suffix in (".h", ".cpp"):
            yield path


def code_of(path):
    text = path.read_text(encoding="utf-8", errors="replace")
    return STRING.sub('""', COMMENT.sub(" ", text))


def reaches(layer_of, subsystem, target):
    """Whether a file of subsystem may use what target offers."""
    return target == subsystem or layer_of[target] < layer_of[subsystem]


def check_includes(root, layer_of):
    wrong = []
    for subsystem in sorted(layer_of):
        for path in sources(root, subsystem):
            text = path.read_text(encoding="utf-8", errors="replace")
            for target in sorted(set(INCLUDE.findall(text))):
                if target in layer_of and not reaches(layer_of, subsystem, target):
                    wrong.append("%s includes %s/ (layer %d reaches layer %d)" %
                                 (path.relative_to(root).as_posix(), target,
                                  layer_of[subsystem], layer_of[target]))
    return wrong


def check_declarations(root, layer_of):
    codes = {}
    defined_in = {}
    for subsystem in layer_of:
        for path in sources(root, subsystem):
            code = code_of(path)
            codes[path] = (subsystem, code)
            for name in DEFINITION.findall(code):
                defined_in.setdefault(name, set()).add(subsystem)
    wrong = []
    for path, (subsystem, code) in sorted(codes.items()):
        for name in sorted(set(DECLARATION.findall(code))):
            owners = defined_in.get(name)
            if not owners or any(reaches(layer_of, subsystem, o) for o in owners):
                continue
            wrong.append("%s declares %s, a type of %s/" %
                         (path.relative_to(root).as_posix(), name, "/, ".join(sorted(owners))))
    return wrong


PROJECT_INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z_]+/[A-Za-z0-9_./]+\.h)"', re.MULTILINE)


def project_includes(path):
    text = path.read_text(encoding="utf-8", errors="replace")
    return PROJECT_INCLUDE.findall(COMMENT.sub(" ", text))


def public_headers(root, subsystem):
    """The subsystem's public headers by the name they are included with ("core/files.h")."""
    folder = root / subsystem / "include"
    return {path.relative_to(folder).as_posix(): path for path in sorted(folder.rglob("*.h"))}


def check_cycles(root, layer_of):
    wrong = []
    for subsystem in sorted(layer_of):
        headers = public_headers(root, subsystem)
        graph = {
            name: sorted(set(t for t in project_includes(path) if t in headers))
            for name, path in headers.items()
        }
        for cycle, group in cycles(graph):
            line = "include cycle: " + " -> ".join(cycle + [cycle[0]])
            others = sorted(group - set(cycle))
            if others:
                line += " (%s in the same circle)" % ", ".join(others)
            wrong.append(line)
    return wrong


def cycles(graph):
    """Per strongly connected group of the graph (Tarjan): one cycle through it, from its
    smallest name, and the group; a self-include is a cycle of one."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target in graph[node]:
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] != index[node]:
            return
        group = set()
        while True:
            member = stack.pop()
            on_stack.discard(member)
            group.add(member)
            if member == node:
                break
        start = min(group)
        if len(group) > 1 or start in graph[start]:
            found.append((path_back(graph, group, start), group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return sorted(found, key=lambda item: item[0])


def path_back(graph, group, start):
    """The shortest way from start back to itself inside group."""
    came_from = {}
    frontier = [start]
    while frontier:
        following = []
        for node in frontier:
            for target in graph[node]:
                if target == start:
                    way = [node]
                    while way[-1] != start:
                        way.append(came_from[way[-1]])
                    return way[::-1]
                if target in group and target not in came_from:
                    came_from[target] = node
                    following.append(target)
        frontier = following
    return [start]


def module_of(root, subsystem, path):
    """The module a file belongs to: its path inside the subsystem without the suffix, the
    "include/<subsystem>" of a public header and the "src" of a source, so "game/x.h" and
    "src/x.cpp" are module "x"."""
    parts = list(path.relative_to(root / subsystem).with_suffix("").parts)
    if parts[:2] == ["include", subsystem]:
        parts = parts[2:]
    return "/".join(part for part in parts if part != "src")


# Any quoted include: a project header ("game/x.h") or one beside the file ("x.h").
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_./]+\.h)"', re.MULTILINE)


def module_graph(root, subsystem):
    """Module to the other modules of the subsystem its files include."""
    files = {}
    for path in sources(root, subsystem):
        files.setdefault(module_of(root, subsystem, path), []).append(path)
    public = root / subsystem / "include"
    graph = {}
    for module, paths in files.items():
        targets = set()
        for path in paths:
            text = COMMENT.sub(" ", path.read_text(encoding="utf-8", errors="replace"))
            for name in QUOTED_INCLUDE.findall(text):
                header = public / name if name.startswith(subsystem + "/") else path.parent / name
                if header.is_file():
                    targets.add(module_of(root, subsystem, header))
        targets.discard(module)
        graph[module] = sorted(targets & files.keys())
    return graph


def module_circles(root, subsystem):
    """The subsystem's module count and its circles, each as (a way round, its modules)."""
    graph = module_graph(root, subsystem)
    return len(graph), cycles(graph)


def check_module_circles(root, layer_of):
    wrong = []
    for subsystem in sorted(layer_of):
        known = KNOWN_MODULE_CIRCLES.get(subsystem, set())
        for cycle, group in module_circles(root, subsystem)[1]:
            joined = sorted(group - known)
            if not joined:
                continue
            wrong.append("%s/ module circle: %s (%s in the circle%s)" %
                         (subsystem, " -> ".join(cycle + [cycle[0]]), ", ".join(sorted(group)),
                          "" if joined == sorted(group) else "; new: " + ", ".join(joined)))
    return wrong


def list_module_circles(root, layer_of):
    for subsystem in sorted(layer_of, key=layer_of.get):
        count, found = module_circles(root, subsystem)
        print("%s/: %d modules, %d circle(s)%s" %
              (subsystem, count, len(found),
               "".join("; %d modules: %s" % (len(group), " -> ".join(cycle + [cycle[0]]))
                       for cycle, group in found)))


# A class that is a screen: a state of the menu flow built on the screens' base.
SCREEN = re.compile(r'\bclass\s+(\w+)\s*(?:final\s*)?:\s*public\s+BaseStateWindow\s*<')


def check_screens(root):
    headers = public_headers(root, "screens")
    screens_of = {name: SCREEN.findall(code_of(path)) for name, path in headers.items()}
    wrong = []
    for name, path in headers.items():
        if not screens_of[name]:
            continue
        for target in sorted(set(project_includes(path))):
            if target != name and screens_of.get(target):
                wrong.append("%s includes %s: a screen header declares the screens it leads to "
                             "and its .cpp includes them" % (name, target))
    return wrong


# The replaceable global allocation functions are the tracked allocator's, below every layer
# that allocates: they are no call into a higher layer.
ALLOCATION = re.compile(r"^_Z[dn][alw]")


def symbols(files):
    """Per object file, (defined, undefined) symbol names; weak and unique symbols count as
    neither, since inline functions, templates and inline variables are defined wherever they are
    used."""
    table = {str(f): (set(), set()) for f in files}
    for at in range(0, len(files), 200):
        out = subprocess.run(["nm", "-A", "-P"] + [str(f) for f in files[at:at + 200]],
                             capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            head, _, rest = line.partition(": ")
            parts = rest.split()
            if len(parts) < 2 or head not in table or ALLOCATION.match(parts[0]):
                continue
            defined, undefined = table[head]
            if parts[1] == "U":
                undefined.add(parts[0])
            elif parts[1] in "TDBR":
                defined.add(parts[0])
    return table


def check_calls(build, layer_of):
    defined_in = {}
    uses = []
    for subsystem in layer_of:
        files = sorted((build / subsystem / "CMakeFiles").rglob("*.o"))
        for obj, (defined, undefined) in symbols(files).items():
            for name in defined:
                defined_in.setdefault(name, set()).add(subsystem)
            uses.append((subsystem, undefined))
    if not defined_in:
        return ["no object files under %s" % build]
    wrong = set()
    for subsystem, undefined in uses:
        for name in undefined:
            owners = defined_in.get(name)
            if not owners or any(reaches(layer_of, subsystem, o) for o in owners):
                continue
            wrong.add("%s/ uses %s of %s/" % (subsystem, demangle(name), "/, ".join(sorted(owners))))
    return sorted(wrong)


def demangle(name):
    try:
        return subprocess.run(["c++filt", name], capture_output=True, text=True,
                              check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return name


def main():
    args = sys.argv[1:]
    build = None
    if "--objects" in args:
        at = args.index("--objects")
        build = pathlib.Path(args[at + 1])
        del args[at:at + 2]
    root = pathlib.Path(args[0])
    layer_of = {name: rank for rank, names in enumerate(LAYERS) for name in names}
    if "--module-circles" in args:
        list_module_circles(root, layer_of)
        return 0
    checks = [("include(s)", check_includes(root, layer_of)),
              ("declaration(s)", check_declarations(root, layer_of)),
              ("include cycle(s)", check_cycles(root, layer_of)),
              ("screen header include(s)", check_screens(root)),
              ("module circle(s)", check_module_circles(root, layer_of))]
    if build is not None:
        checks.append(("call(s)", check_calls(build, layer_of)))
    failed = False
    for what, wrong in checks:
        for line in wrong:
            print(line)
        if wrong:
            print("%d %s against the layering" % (len(wrong), what))
            failed = True
    if failed:
        return 1
    print("every subsystem includes, names and calls only the layers below it, no public header "
          "includes itself in a circle, no screen header includes another screen and no module "
          "joins a circle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
