#!/usr/bin/env python3
"""Differential runs of two builds of ftindex on the same random work.

    scripts/difffuzz.py OLD_BUILD NEW_BUILD [--trials N] [--seed S] [--no-separator] [--tools LIST]

Each build directory holds ftindex and tools/ftindex-tool. Every trial makes a collection of
random documents (common, capitalised, rare and over-long words, digits, punctuation, now and then
the byte 0x16), writes parms, and runs the same console script under both builds, each in a
directory of its own; some trials then damage the three files the same way in both directories
(flipped bytes, words, cuts, swapped pages) and run a second script. After each run the standard
output, the exit status and the bytes of B-TREE_FILE, POSTINGSFILE and TEXTFILE must agree, and so
must the output of ftindex-tool's read-only commands (its diagnostics compared without the tool's
name, which it may place at another line of a message, and without the directory it may name in
front of one). The first difference is printed with the
trial's seed, so that it can be replayed; the exit status is 1 when one is found.

Against a build from before a change that was meant to show, leave that change out of the
comparison: --no-separator keeps the byte 0x16 out of the documents (a document holding it is
refused since, where it used to be stored), and --tools names the ftindex-tool commands compared
(for example "range,near,prefix": query, check and stats have printed document names and more
checks since), and --undone lets the files differ after a run that damage stopped, where a build
that undoes a stopped change leaves them as before it and an older one half changed.

Python 3 standard library only.
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

FILES = ("B-TREE_FILE", "POSTINGSFILE", "TEXTFILE")
PARMS = ("64 1.5", "96 2", "128 1.5", "256 1.5", "512 2.5", "40 1.5")
COMMON = ("the", "and", "of", "to", "The", "And", "was", "with")


def word(rng):
    kind = rng.random()
    if kind < 0.15:
        return rng.choice(COMMON)
    if kind < 0.2:
        return "".join(rng.choice("abc") for _ in range(rng.randint(95, 110)))
    letters = "etaoinshrdlucmfw" if kind < 0.8 else "abcdefghijklmnopqrstuvwxyzQZ"
    text = "".join(rng.choice(letters) for _ in range(rng.randint(1, 12)))
    return text.capitalize() if rng.random() < 0.2 else text


def document(rng, separators):
    parts = []
    for _ in range(rng.randint(0, 80)):
        parts.append(word(rng))
        parts.append(rng.choice((" ", " ", " ", ", ", ".\n", "42 ", "-", "\xe9 ")))
        if separators and rng.random() < 0.005:
            parts.append("\x16")
    return "".join(parts).encode("latin-1")


def script(rng, docs):
    lines = []
    for _ in range(rng.randint(1, 40)):
        kind = rng.random()
        if kind < 0.45:
            lines.append("i doc%d" % rng.randrange(docs))
        elif kind < 0.6:
            lines.append("s " + word(rng))
        elif kind < 0.7:
            lines.append("S " + word(rng))
        elif kind < 0.75:
            lines.append(rng.choice(("P", "T", "Sx", "?", "insert doc0")))
        elif kind < 0.85:
            lines.append("p %d" % rng.randint(-1, 12))
        elif kind < 0.93:
            lines.append("%s %s %s" % (rng.choice("Rr"), word(rng), word(rng)))
        else:
            lines.append("%s %s" % (rng.choice("Aa"), rng.choice(("0", "0.001", "0.05", "-1", "zz", "1e9"))))
    if rng.random() < 0.8:
        lines.append("x")
    return "\n".join(lines) + "\n"


def damage(rng, dirs):
    name = rng.choice(FILES)
    with open(os.path.join(dirs[0], name), "rb") as f:
        data = bytearray(f.read())
    if not data:
        return
    kind = rng.random()
    if kind < 0.5:
        for _ in range(rng.randint(1, 6)):
            data[rng.randrange(len(data))] = rng.randrange(256)
    elif kind < 0.75:
        at = rng.randrange(len(data))
        data[at:at + 4] = rng.randrange(-8, len(data) + 8).to_bytes(4, "little", signed=True)
    elif kind < 0.9:
        del data[rng.randrange(len(data)):]
    else:
        size = int(rng.choice(PARMS[:3]).split()[0])
        a, b = rng.randrange(len(data)), rng.randrange(len(data))
        data[a:a + size], data[b:b + size] = data[b:b + size], data[a:a + size]
    for d in dirs:
        with open(os.path.join(d, name), "wb") as f:
            f.write(bytes(data))


def run(build, d, stdin, args=()):
    program = os.path.join(build, "ftindex") if not args else os.path.join(build, "tools", "ftindex-tool")
    done = subprocess.run([program, *args], input=stdin, cwd=d, capture_output=True, timeout=60)
    files = {}
    for name in FILES:
        path = os.path.join(d, name)
        files[name] = open(path, "rb").read() if os.path.exists(path) else None
    # Documents are recorded under their absolute names, which hold the run's own directory.
    here = os.fsencode(d)
    return done.returncode, done.stdout.replace(here, b"DIR"), done.stderr.replace(here, b"DIR"), files


def compare(what, old, new, seed, files=True):
    # ftindex-tool names itself once per diagnostic, wherever its lines break, and may name the
    # database's directory in front of a message that names neither it nor a file in it.
    errors = [re.sub(rb"(?m)^DIR: ", b"", e.replace(b"ftindex-tool: ", b"")) for e in (old[2], new[2])]
    for label, a, b in (("status", old[0], new[0]), ("output", old[1], new[1]), ("errors", errors[0], errors[1])):
        if a != b:
            print("seed %d: %s: %s differs\n  old: %r\n  new: %r" % (seed, what, label, a[-400:] if isinstance(a, bytes) else a,
                                                                    b[-400:] if isinstance(b, bytes) else b))
            return False
    for name in FILES if files else ():
        if old[3][name] != new[3][name]:
            a, b = old[3][name] or b"", new[3][name] or b""
            at = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
            print("seed %d: %s: %s differs (sizes %d, %d; first at byte %d)" % (seed, what, name, len(a), len(b), at))
            return False
    return True


def trial(seed, builds, separators, compared, undone):
    rng = random.Random(seed)
    dirs = [tempfile.mkdtemp(prefix="difffuzz-") for _ in builds]
    try:
        parms = rng.choice(PARMS)
        docs = [document(rng, separators) for _ in range(rng.randint(1, 12))]
        for d in dirs:
            with open(os.path.join(d, "parms"), "w") as f:
                f.write(parms + "\n")
            for k, text in enumerate(docs):
                with open(os.path.join(d, "doc%d" % k), "wb") as f:
                    f.write(text)
        steps = [script(rng, len(docs)).encode()]
        if rng.random() < 0.4:
            steps.append(None)  # damage between two scripts
            steps.append(script(rng, len(docs)).encode())
        for n, step in enumerate(steps):
            if step is None:
                damage(rng, dirs)
                continue
            old, new = (run(b, d, step) for b, d in zip(builds, dirs))
            # A run that damage stopped: the new build undid the change it stopped, which the old
            # one left half made, so only what both printed is compared, and the trial ends.
            stopped = undone and old[0] == new[0] and old[0] in (254, 255)
            if not compare("script %d" % n, old, new, seed, files=not stopped):
                return False
            if stopped:
                return True
        tools = [("check",), ("check", "--deep"), ("stats",), ("range", word(rng), word(rng)),
                 ("near", "0.01"), ("prefix", word(rng)[:3]), ("query", word(rng), word(rng), "--any")]
        for args in tools:
            if compared and args[0] not in compared:
                continue
            old, new = (run(b, d, b"", args) for b, d in zip(builds, dirs))
            if not compare(" ".join(args), old, new, seed):
                return False
        return True
    finally:
        for d in dirs:
            shutil.rmtree(d, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--trials", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--no-separator", action="store_true", help="no document holds the byte 0x16")
    parser.add_argument("--tools", default="", help="the ftindex-tool commands to compare (default: all)")
    parser.add_argument("--undone", action="store_true",
                        help="the new build undoes a change that damage stops: the files left then are not compared")
    args = parser.parse_args()
    builds = (os.path.abspath(args.old), os.path.abspath(args.new))
    compared = set(filter(None, args.tools.split(",")))
    for n in range(args.trials):
        if not trial(args.seed + n, builds, not args.no_separator, compared, args.undone):
            return 1
    print("%d trials, no difference" % args.trials)
    return 0


if __name__ == "__main__":
    sys.exit(main())
