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
A higher layer offers something to a lower one only through an interface the lower one declares.
Usage: layering_check.py SOURCE_DIR [--objects BUILD_DIR]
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
    ["game"],
    ["screens"],
    ["app"],
]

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
    checks = [("include(s)", check_includes(root, layer_of)),
              ("declaration(s)", check_declarations(root, layer_of))]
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
    print("every subsystem includes, names and calls only the layers below it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
