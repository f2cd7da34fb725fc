#!/usr/bin/env python3
"""Checks that every piece of process-wide state in the game's libraries is put back between
test cases.

The object files of each subsystem name every variable of static storage that the compiler
placed in writable memory: namespace-scope and class-static variables and function-local
statics. Each one must be
  - a state reached through platform::ProcessState<T>(): its first use enlists its reset, which
    the test main runs around every case;
  - a service slot (Services::...Slot), which the service table's own state empties; or
  - listed in KEPT below, with why it outlives the cases.
A variable whose every static declaration in its subsystem's sources is const is a constant made
at first use, not state. Anything else is state that one case could hand to the next.
Usage: process_state_check.py SOURCE_DIR BUILD_DIR [--count]
  --count: print only how many states are registered (platform::ProcessState<T> instances).
"""

import pathlib
import re
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from layering_check import LAYERS, code_of  # noqa: E402

SYNC = "synchronises its callers and holds nothing between calls"
IDS = "hands out numbers that must not repeat within the process"
ONCE = "what the process learns or starts once and keeps to its end"
COUNTS = "the allocator's running counts, which tests read as differences"
STATELESS = "an object with no state of its own"
DEVICE = "the graphics device's own, made and let go by the device"

# Per subsystem: the variables that live for the whole process, by their demangled name.
KEPT = {
    "platform": {
        "platform::process_state_detail::List::Head()::head":
            "the list of the states themselves, which a reset walks",
        "platform::process_state_detail::List::Count()::count":
            "the list of the states themselves, which a reset walks",
        "platform::(anonymous namespace)::g_save_mutex": SYNC,
        "platform::(anonymous namespace)::g_main_thread": ONCE,
        "platform::(anonymous namespace)::GlobalInit()::once": ONCE,
        "platform::(anonymous namespace)::GlobalInit()::ok": ONCE,
        "platform::(anonymous namespace)::Modules()::modules":
            "the modules loaded: a module stays loaded for the process",
        "platform::(anonymous namespace)::ModulesLock()::lock": SYNC,
        "platform::media::(anonymous namespace)::QuietFfmpeg()::once": ONCE,
        "platform::media::(anonymous namespace)::linked_open":
            "installed by the media module when it loads, which is once a process",
        "platform::(anonymous namespace)::g_controller":
            "the game controller, opened and closed with SDL's controller subsystem",
        "platform::(anonymous namespace)::g_enabled":
            "whether SDL's controller subsystem is started, which its owner ends",
        "platform::gpu::(anonymous namespace)::g_context_generation": IDS,
        "platform::gpu::NewContentStamp()::next": IDS,
        "platform::WriteTgaFile(std::__cxx11::basic_string<char, std::char_traits<char>, "
        "std::allocator<char> > const&, platform::BgraRows const&, platform::TgaDepth, "
        "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >*)"
        "::serial": IDS,
    },
    "core": {
        "(anonymous namespace)::g_allocations": COUNTS,
        "(anonymous namespace)::g_releases": COUNTS,
        "(anonymous namespace)::g_live": COUNTS,
        "(anonymous namespace)::ProfileFileMutex()::mutex": SYNC,
        "(anonymous namespace)::g_vfs_mounted":
            "follows PhysicsFS's own process-wide archive, which VfsInit and VfsDeinit start "
            "and end",
    },
    "ui": {
        "ListenerList<void (*)(void*, int)>::NextId()::next": IDS,
        "ListenerList<void (*)(void*, int, int)>::NextId()::next": IDS,
        "UI::detail::(anonymous namespace)::t_collected_names":
            "a thread's own, set and cleared by the scope that collects names",
        "UI::detail::(anonymous namespace)::t_unloaded_fonts":
            "a thread's own, set and cleared by the scope that reads a layout",
    },
    "graphics": {
        "Graphics::(anonymous namespace)::Backend()::nothing": STATELESS,
        "Graphics::(anonymous namespace)::DefaultDiffuse()::texture":
            "holds the default textures, which each renderer lets go with its device",
        "Graphics::(anonymous namespace)::DefaultBump()::texture":
            "holds the default textures, which each renderer lets go with its device",
        "Graphics::(anonymous namespace)::g_particle_device": DEVICE,
        "Graphics::(anonymous namespace)::g_particle_vertices": DEVICE,
        "Graphics::(anonymous namespace)::g_particle_indices": DEVICE,
    },
    "audio": {
        "Audio::(anonymous namespace)::Handlers()::handlers":
            "the sample handlers, each let go when the last sound that uses it goes",
    },
    "scene": {
        "sg::(anonymous namespace)::g_last_serial": IDS,
        "sg::(anonymous namespace)::last_material_id": IDS,
    },
    "particles": {
        "Particles::(anonymous namespace)::Layer()::layer": STATELESS,
    },
    "headtracking": {
        "(anonymous namespace)::linked_make":
            "installed by the face-tracking module when it loads, which is once a process",
        "CaptureLog(char const*, ...)::buffer": "scratch, written whole at every call",
        "CaptureLog(char const*, ...)::mutex": SYNC,
        "FaceTracker::(anonymous namespace)::Module()::state":
            "the camera and its capture thread, which the tracker opens and closes",
    },
    "video": {
        "(anonymous namespace)::Process()::process":
            "the intro's player, which its owner makes and ends, and the closer of closed "
            "videos, which finishes each one it is handed",
    },
    "app": {
        "ListenerList<void (*)(void*, MouseEvent const&)>::NextId()::next": IDS,
        "ListenerList<void (*)(void*, int)>::NextId()::next": IDS,
        "VeltraQuorn::UpdateGameProbe(StateWindowView const*, VeltraQuorn::RunContext const&)"
        "::writer": "the probe file's writer thread, which lasts as long as the process",
    },
}

REGISTERED = re.compile(r"\bplatform::ProcessState<.*>\(\)::kept$")
SLOT = re.compile(r"^Services::\w+Slot$")
# What other libraries' headers put into our objects is theirs to look after, and names that start
# with two underscores are the compiler's and the sanitizers' own.
FOREIGN = re.compile(r"^(std::|boost::|irr::|__)")
# The ABI tags one compiler adds to a name and another leaves out, and the number the sanitizers'
# compiler appends to a variable it moves.
ABI_TAG = re.compile(r"\[abi:\w+\]")
MOVED = re.compile(r"\.\d+$")
# An objdump -t line: address, flags, section, size, name.
SYMBOL = re.compile(r"^[0-9a-f]+ (.{7}) (\S+)\t[0-9a-f]+ (?:\.hidden )?(.+)$")
WRITABLE = re.compile(r"^\.(bss|data|tbss|tdata)")


def statics(objects):
    """(object, name, local) for every variable in writable memory that the objects define."""
    raw = []
    for at in range(0, len(objects), 200):
        out = subprocess.run(["objdump", "-t"] + [str(o) for o in objects[at:at + 200]],
                             capture_output=True, text=True, check=True).stdout
        current = None
        for line in out.splitlines():
            if line.endswith("file format elf64-x86-64"):
                current = line.split(":")[0]
                continue
            match = SYMBOL.match(line)
            if not match:
                continue
            flags, section, name = match.groups()
            thread_local = section.startswith((".tbss", ".tdata"))
            if not (flags[6] == "O" or thread_local) or name.startswith("."):
                continue
            if WRITABLE.match(section) and ".rel.ro" not in section:
                raw.append((current, MOVED.sub("", name), flags[0] == "l"))
    names = demangled(sorted({name for _, name, _ in raw}))
    found = []
    for obj, mangled, local in raw:
        name = ABI_TAG.sub("", names[mangled])
        if name.startswith(("guard variable for ", "DW.ref.")) or FOREIGN.match(name):
            continue
        found.append((obj, name, local))
    return found


def demangled(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True,
                         check=True).stdout.splitlines()
    return dict(zip(names, out))


def bare_name(name):
    return name.rsplit("::", 1)[-1]


def is_local(name):
    """Whether the variable is a function's static: its scope ends with a parameter list."""
    scope = name.rsplit("::", 1)[0] if "::" in name else ""
    return re.search(r"\)( const)?$", scope) is not None and \
        not scope.endswith("(anonymous namespace)")


def target_of(obj):
    """The library or program an object file was built for (its CMake target folder)."""
    return re.sub(r"\.dir/.*", "", obj)


def declarations(code, name, local):
    """The text before the name of each declaration of a static variable called name."""
    pattern = re.compile(r"^([^\n;{}()]*?)\b%s\s*(?:=|\{|;|\[|\()" % re.escape(name),
                         re.MULTILINE)
    found = []
    for match in pattern.finditer(code):
        before = match.group(1)
        if local and not re.search(r"\bstatic\b", before):
            continue
        if not local and before[:1].isspace() and not re.search(r"\bstatic\b", before):
            continue
        if re.search(r"\w[\w:<>,*& ]*\s*[*&\s]$", before):
            found.append(before)
    return found


def is_constant(declaration):
    """Whether a declaration makes the variable and all it points to const: a const pointer to
    data that can change, such as a singleton made with new, holds state all the same."""
    # A pointer inside template arguments is the element type's, not one of the variable's levels.
    outer = declaration
    while re.search(r"<[^<>]*>", outer):
        outer = re.sub(r"<[^<>]*>", "", outer)
    levels = outer.split("*")
    if re.search(r"\bconstexpr\b", levels[0]):
        levels[-1] += " const"
    return all(re.search(r"\bconst\b", level) for level in levels)


def constant(codes, name):
    found = [d for code in codes for d in declarations(code, bare_name(name), is_local(name))]
    return bool(found) and all(is_constant(d) for d in found)


def built_objects(build, subsystem):
    """The subsystem's object files that the build still makes: one of a source since removed
    stays in the build folder, but the build file no longer names it."""
    objects = sorted((build / subsystem / "CMakeFiles").rglob("*.o"))
    ninja = build / "build.ninja"
    if not ninja.exists():
        return objects
    named = set(re.findall(r"^build ([^:\n]+\.o):", ninja.read_text(), re.MULTILINE))
    return [o for o in objects if o.relative_to(build).as_posix() in named]


def check(root, build, subsystems=None, kept_of=None):
    """The lines that say what is wrong, and the states registered."""
    wrong, registered = [], set()
    subsystems = subsystems or [name for layer in LAYERS for name in layer]
    kept_of = KEPT if kept_of is None else kept_of
    for subsystem in subsystems:
        objects = built_objects(build, subsystem)
        kept = kept_of.get(subsystem, {})
        codes = None
        seen, defined_in = set(), {}
        for obj, name, local in statics(objects):
            seen.add(name)
            if local:
                defined_in.setdefault((target_of(obj), name), set()).add(obj)
            if REGISTERED.search(name):
                registered.add((obj, name) if local else ("", name))
                continue
            if SLOT.match(name) or name in kept:
                continue
            if codes is None:
                codes = [code_of(p) for p in sorted((root / subsystem).rglob("*"))
                         if p.suffix in (".h", ".cpp")]
            if constant(codes, name):
                continue
            wrong.append("%s/: %s is process-wide state that no test resets: reach it through "
                         "platform::ProcessState<T>() where it is defined, or list it in KEPT "
                         "with why it must outlive a test case" % (subsystem, name))
        for name in sorted(set(kept) - seen):
            wrong.append("%s/: KEPT lists %s, which no object file defines any more" %
                         (subsystem, name))
        for (_, name), objs in sorted(defined_in.items()):
            if name in kept and len(objs) > 1:
                wrong.append("%s/: %d variables are named %s; KEPT cannot tell them apart" %
                             (subsystem, len(objs), name))
        if not objects:
            wrong.append("%s/: no object files under %s" % (subsystem, build / subsystem))
    return sorted(set(wrong)), registered


def main():
    args = sys.argv[1:]
    count = "--count" in args
    if count:
        args.remove("--count")
    root, build = pathlib.Path(args[0]), pathlib.Path(args[1])
    wrong, registered = check(root, build)
    if count:
        print(len(registered))
        return 0
    for line in wrong:
        print(line)
    if wrong:
        print("%d variable(s) of process-wide state not accounted for" % len(wrong))
        return 1
    print("all process-wide state is reset between test cases or kept on purpose: %d states "
          "registered" % len(registered))
    return 0


if __name__ == "__main__":
    sys.exit(main())
