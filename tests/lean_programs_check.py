#!/usr/bin/env python3
"""Checks that built programs carry nothing of the window, the GPU, SDL or GL: no shared library
of those among the programs' needs, and no function that the window library defines among the
programs' own.

Usage: lean_programs_check.py WINDOW_LIBRARY PROGRAM...
  WINDOW_LIBRARY: the static library of the window, the GPU device and the SDL parts.
"""

import re
import subprocess
import sys

# The shared libraries of a display: SDL and its font library, GL and its loaders, X.
DISPLAY_LIBRARIES = re.compile(r"^lib(SDL2|epoxy|GL|EGL|GLX|OpenGL|X11|xcb|Xext)\b")
NEEDED = re.compile(r"\(NEEDED\)\s+Shared library: \[(.+)\]")


def needed(program):
    out = subprocess.run(["readelf", "-d", program], capture_output=True, text=True,
                         check=True).stdout
    return NEEDED.findall(out)


def functions(path, *options):
    """The names of the functions the file defines strongly (weak ones, such as inline functions
    of shared headers, may stand in any program)."""
    out = subprocess.run(["nm", "--defined-only", *options, path], capture_output=True,
                         text=True, check=True).stdout
    names = set()
    for line in out.splitlines():
        fields = line.split(None, 2)
        if len(fields) == 3 and fields[1] == "T":
            names.add(fields[2])
    return names


def problems(window_library, programs):
    window = functions(window_library)
    found = []
    for program in programs:
        for library in needed(program):
            if DISPLAY_LIBRARIES.match(library):
                found.append("%s needs %s" % (program, library))
        carried = sorted(functions(program) & window)
        if carried:
            shown = subprocess.run(["c++filt"], input="\n".join(carried[:5]), capture_output=True,
                                   text=True, check=True).stdout.split("\n")
            found.append("%s carries %d function(s) of the window library, such as %s" %
                         (program, len(carried), "; ".join(s for s in shown if s)))
    return found


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    found = problems(sys.argv[1], sys.argv[2:])
    for line in found:
        print(line)
    if found:
        return 1
    print("%d program(s) carry nothing of the window, the GPU, SDL or GL" % len(sys.argv[2:]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
