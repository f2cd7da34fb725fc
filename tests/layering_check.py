#!/usr/bin/env python3
"""Checks that the subsystem libraries depend on each other bottom-up only.

Every source and header of a subsystem folder may include the headers of the subsystems on the
layers below its own, and of no other: not of its own layer's neighbours, not of a higher layer.
A lower layer reaches a higher one only through the service table or an interface it declares
itself. Usage: layering_check.py SOURCE_DIR
"""

import pathlib
import re
import sys

# Bottom up. Subsystems on one line share a layer and must not include each other.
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


def main():
    root = pathlib.Path(sys.argv[1])
    layer_of = {name: rank for rank, names in enumerate(LAYERS) for name in names}
    wrong = []
    for subsystem, rank in sorted(layer_of.items()):
        for path in sorted((root / subsystem).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            relative = path.relative_to(root).as_posix()
            text = path.read_text(encoding="utf-8", errors="replace")
            for target in sorted(set(INCLUDE.findall(text))):
                if target == subsystem or target not in layer_of:
                    continue
                if layer_of[target] < rank:
                    continue
                wrong.append("%s includes %s/ (layer %d reaches layer %d)" %
                             (relative, target, rank, layer_of[target]))
    for line in wrong:
        print(line)
    if wrong:
        print("%d include(s) against the layering" % len(wrong))
        return 1
    print("every subsystem includes only the layers below it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
