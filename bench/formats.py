#!/usr/bin/env python3
"""The cost of the unicode word format over the letters format, on ASCII text, in the same run.

    bench/formats.py [--binary build-rel/ftindex] [--reps 7] [--json OUT]

Corpora: run.py's copyright corpus and its zipf-16000 (the same documents, the same seed). For
each, two databases that differ only in their parms ("256 1.5" and "256 1.5 words=unicode"); the
console of one build fills each with every document ("i FILE" per document, then "x"), then asks
20,000 single-word lookups ("s WORD": run.py's lookup words, 10% of them absent). The two formats
alternate, each run a whole process; the figure is the median of the runs' wall-clock times, and
the ratio unicode / letters of those medians. Python 3 standard library only.
"""

import argparse
import json
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402  (run.py's corpora and process timing)

FORMATS = {"letters": "256 1.5", "unicode": "256 1.5 words=unicode"}


def timed(binary, dbdir, lines, work, tag):
    script = os.path.join(work, tag + ".in")
    run.write_script(script, lines + ["x"])
    seconds, _, _, _ = run.run_process([binary], dbdir, script, os.path.join(work, tag + ".out"))
    return seconds


def measure(binary, corpus, reps, work, common):
    words = run.lookup_words(corpus, 20000, 1, common)
    times = {(phase, name): [] for phase in ("insert", "s") for name in FORMATS}
    for rep in range(reps):
        for name, parms in (FORMATS.items() if rep % 2 == 0 else reversed(list(FORMATS.items()))):
            dbdir = os.path.join(work, "db-" + name)
            run.fresh_database(dbdir, parms)
            times[("insert", name)].append(timed(binary, dbdir, ["i " + p for p in corpus.paths], work, "insert"))
            times[("s", name)].append(timed(binary, dbdir, ["s " + w for w in words], work, "s"))
    result = {}
    for phase in ("insert", "s"):
        medians = {name: statistics.median(times[(phase, name)]) for name in FORMATS}
        result[phase] = {"letters_s": medians["letters"], "unicode_s": medians["unicode"],
                         "ratio": medians["unicode"] / medians["letters"]}
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=os.path.join(run.ROOT, "build-rel", "ftindex"))
    parser.add_argument("--reps", type=int, default=7)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--json")
    args = parser.parse_args()
    common = run.common_words()
    with tempfile.TemporaryDirectory(dir=os.environ.get("TMPDIR", "/dev/shm")) as work:
        corpus_dir = os.path.join(work, "zipf")
        os.makedirs(corpus_dir)
        corpora = [run.copyright_corpus(common)]
        corpora += run.zipf_corpora(corpus_dir, [16000], args.seed, common, 1000000, 1.1)
        results = {}
        for corpus in corpora:
            results[corpus.name] = measure(args.binary, corpus, args.reps, work, common)
            for phase, r in results[corpus.name].items():
                print("%-10s %-7s letters %.3f s  unicode %.3f s  ratio %.3f" %
                      (corpus.name, phase, r["letters_s"], r["unicode_s"], r["ratio"]))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
