#!/usr/bin/env python3
"""Reads a game.abc written by the game's own code with nothing but the standard library, and
checks every field against what the writer says it stored. Usage: decode_profile.py WRITER WORKDIR"""

import base64
import hashlib
import json
import os
import shutil
import struct
import stat
import subprocess
import sys


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, count):
        if count < 0 or self.at + count > len(self.data):
            raise ValueError(f"record ends at {len(self.data)}, wanted {count} bytes at {self.at}")
        chunk = self.data[self.at:self.at + count]
        self.at += count
        return chunk

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def u64(self):
        return struct.unpack("<Q", self.take(8))[0]

    def f32(self):
        return struct.unpack("<f", self.take(4))[0]

    def text(self):
        return self.take(self.i32())


def xor(data, key):
    return bytes(b ^ key[i % len(key)] for i, b in enumerate(data))


def hash64(data):
    return int.from_bytes(hashlib.md5(data).digest()[:8], "little")


def unseal(sealed, salt):
    data = xor(sealed, salt) if salt else sealed
    data = data[::-1]
    data = xor(data, hash64(str(len(data)).encode()).to_bytes(8, "little"))
    wrapped = base64.b64decode(data, validate=True)
    outer = Reader(wrapped)
    stored_hash = outer.u64()
    plain = xor(outer.text(), stored_hash.to_bytes(8, "little"))
    if outer.at != len(wrapped):
        raise ValueError("bytes after the sealed block")
    if hash64(plain) != stored_hash:
        raise ValueError("stored hash is not the hash of the record")
    return plain


def decode(plain):
    r = Reader(plain)
    fields = {"magic": r.i32(), "version": r.i32()}
    version = fields["version"]
    fields["machine_id"] = r.u64()
    fields["language"] = r.i32()
    fields["volumes"] = [r.f32(), r.f32(), r.f32()]
    fields["soundtrack"] = r.i32() if version >= 1001 else 1
    fields["voice_set"] = r.i32()
    fields["screenshots"] = r.i32() if version >= 1002 else 0
    fields["submit_name"] = r.text()
    fields["submit_email"] = r.text()
    fields["head_tracking_mode"] = r.i32()
    fields["reserved_a"] = r.f32()
    fields["cascade_index"] = r.i32()
    fields["reserved_b"] = r.f32()
    fields["reserved_text_a"] = r.text()
    fields["reserved_text_b"] = r.text()
    fields["records"] = []
    for _ in range(6):
        score, reserved, digest = r.i32(), r.i32(), r.u64()
        fields["records"].append({"score": score, "reserved": reserved, "digest": digest,
                                  "body": r.text()})
    if version >= 1003:
        fields["final"] = r.i32()
    # The achievements part, present once the player has made progress.
    fields["achievements"] = None
    if r.at != len(plain):
        tag = r.take(4)
        if tag != b"ACHV":
            raise ValueError(f"unknown part {tag!r} after the record")
        count = r.i32()
        fields["achievements"] = {"unlocked": [r.i32() for _ in range(count)],
                                  "played": [r.i32() for _ in range(6)],
                                  "total_seconds": r.f32()}
    if r.at != len(plain):
        raise ValueError(f"{len(plain) - r.at} bytes after the record")
    return fields


def check(fields, expected):
    problems = []

    def same(name, got, want):
        if got != want:
            problems.append(f"{name}: got {got!r}, want {want!r}")

    same("magic", fields["magic"], 0x00544553)
    same("version", fields["version"], expected["version"])
    same("machine_id", fields["machine_id"], expected["machine_id"])
    same("language", fields["language"], expected["language"])
    same("volumes", fields["volumes"], expected["volumes"])
    for key in ("soundtrack", "voice_set", "screenshots", "head_tracking_mode", "cascade_index"):
        same(key, fields[key], expected[key])
    same("submit_name", fields["submit_name"], bytes.fromhex(expected["submit_name_hex"]))
    same("submit_email", fields["submit_email"], expected["submit_email"].encode())
    same("final", fields.get("final"), 0)
    same("achievements", fields["achievements"], expected["achievements"])
    for mode, record in enumerate(fields["records"]):
        same(f"score {mode}", record["score"], expected["scores"][mode])
        same(f"reserved {mode}", record["reserved"], 1)
        body = record["body"]
        if mode not in expected["pending_modes"]:
            same(f"body {mode}", body, b"")
            continue
        want = struct.pack("<iiiiiiiiiQ", 0x53435200, 1000, mode, expected["scores"][mode],
                           expected["game_ms"], expected["active_ms"], expected["time"],
                           expected["language"], 426, expected["machine_id"])
        same(f"body {mode}", body, want)
        same(f"digest {mode}", record["digest"], hash64(body))
    return problems


def main():
    writer, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    shutil.rmtree(os.path.join(work, "Zanthelo"), ignore_errors=True)  # a first run
    subprocess.run([writer, work], check=True)
    with open(os.path.join(work, "expected.json")) as f:
        expected = json.load(f)
    path = os.path.join(work, "Zanthelo", "game.abc")
    with open(path, "rb") as f:
        sealed = f.read()
    fields = decode(unseal(sealed, bytes.fromhex(expected["salt_hex"])))
    problems = check(fields, expected)
    mode = stat.S_IMODE(os.stat(path).st_mode)
    if mode != 0o600:
        problems.append(f"game.abc has mode {mode:o}, not 600")
    leftovers = sorted(set(os.listdir(os.path.dirname(path))) - {"game.abc"})
    if leftovers:
        problems.append(f"left beside game.abc: {leftovers}")
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"game.abc: {len(sealed)} sealed bytes decode to the stored profile")
    return 0


if __name__ == "__main__":
    sys.exit(main())
