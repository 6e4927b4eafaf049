#!/usr/bin/env python3
"""ftindex side by side with SQLite FTS5, Xapian and a bare in-memory indexer, on the same documents in the same run.

    bench/run.py                 # the full run (copyright corpus, Zipf corpora of 1k..64k documents)
    bench/run.py --quick         # a smoke run: fewer lookups, one repetition, 1k and 4k documents
    bench/run.py --search        # the search phase alone

Python 3 standard library only; its sqlite3 module brings FTS5.

Corpora
  copyright  every regular file /usr/share/doc/*/copyright in sorted path order, byte-identical
             copies kept once (the first in that order).
  zipf-N     N synthetic documents of a few KB, words drawn from a Zipf distribution (exponent
             1.1, the 150 common words at its top ranks, a million words in all), deterministic by
             --seed. The sizes share one stream: zipf-1000 is the first 1000 documents of zipf-64000.

Phases (each one whole process per side, repeated --reps times, the two sides alternating, medians)
  insert     every document: the console gets "i FILE" per document and "x"; SQLite inserts each
             document in its own transaction.
  s          20,000 single-word lookups: words of the corpus vocabulary (no common words) and 10%
             words absent from it. SQLite: SELECT rowid ... MATCH ... LIMIT 1.
  S          500 lookups of rare words (in at most two documents) printing their documents.
             SQLite: SELECT body ... MATCH ... ORDER BY rowid, printed as the console prints them.
  On the zipf corpora the insert phase is two processes: the first N-256 documents, then the last
  256 (the probe), whose time per document is the insert cost at collection size N. The probe
  then runs alone --probe-reps more times (default 6) on copies of the state before it, the
  sides alternating, and its median over all its runs is taken.

SQLite setup: an FTS5 table with one column holding the document. Documents are decoded as
latin-1 so that each byte is one character, and the tokenizer is "unicode61" with the digits and
the characters 0x80-0xFF added to its separators: its tokens are then exactly the console's words,
maximal runs of A-Z a-z, case-folded. FTS5 has no stop list, so it also indexes the 150 common
words that the console never indexes; the answers are compared only where the two must agree:
lookups of words of at most 7 letters that are not common words (the console's keys compare by
roughly their first eight characters). The main configuration is journal_mode=WAL with
synchronous=OFF, which matches the console's durability (no fsync); SQLite's defaults
(journal_mode=DELETE, synchronous=FULL) and lookups after FTS5's 'optimize' are shown for
reference on the copyright corpus.

Xapian (bench/xapianpeer.cpp, built by the bench with g++ -O2 against libxapian; when
libxapian-dev is missing the bench installs it with apt-get if it runs as root, and otherwise says
so and reports the Xapian figures as unmeasured): the same three jobs as whole processes in the
same alternation, with the console's words of each document as boolean terms (the common words
left out) and its text as the document's data, opened with DB_NO_SYNC. Two sides: "xapian
per-document" commits after each document, "xapian once" commits only at the end (its automatic
flush, every XAPIAN_FLUSH_THRESHOLD documents, is set out of reach). s asks term_exists; S runs
a boolean query in document order and prints each document's data as the SQLite side prints
its rows, so that its answers are compared with the console's alike. Ratio = ftindex / Xapian,
wall clock of the whole processes.

The lower bound (bench/lowerbound.cpp, built by the bench): one process that reads each document
of the insert phase in the same order, scans its words as the console does (maximal runs of A-Z
a-z, lower-cased, a run that is one of the common words of src/text/comwords.cpp as written left
out) and appends the document's number to an unordered_map<string, vector<uint32_t>> of postings, each word once per document;
nothing is written. It runs in the insert phase's alternation, over the whole corpus in one
process (no probe). Ratio = console / lower bound in CPU time (user and system) per document, the
console's over all its insert processes.

Times: the console's whole process, wall clock. SQLite's time is the work inside its worker
process (connect to close), without the Python interpreter's start-up, which favours SQLite; the
process time is shown beside it. Ratio = ftindex / SQLite WAL (below 1: ftindex is faster).
Peak RSS is each process's maximum resident set (VmHWM). Disk is the bytes of the database
files after the insert phase.

The search phase (part of the full run; --search runs it alone) sets ftindex-tool's ranked search
against FTS5 on two corpora: the copyright corpus, and every plain-text regular file below
/usr/share/doc, copied into the work directory (byte-identical copies once). Each side gets its
own database of the same documents: ftindex-tool add, in order, and an FTS5 table of the
documents' words (bench/searchbench.py tells what it holds and how it is set up). 300 queries
(searchbench.py: words across the document frequencies, pairs, phrases, prefixes) are timed as
one process per side: "ftindex-tool -C DB query - --json --limit 10" with the queries on its
standard input, and the worker running each through
    SELECT rowid, snippet(docs, 0, '[', ']', '...', 10) FROM docs WHERE docs MATCH ?
        ORDER BY rank LIMIT 10
in one connection, fetching every row. Ratio = ftindex-tool / FTS5 (target: at most 1.0). Before
the timing, each query's set of documents is compared: ftindex-tool's every hit (--limit 0),
mapped to the FTS5 rowids by the names it reports, against SELECT rowid ... MATCH ?. A query
whose sets differ, or that ftindex-tool refuses, fails the run. FTS5's snippet() goes over every
instance of the query's terms in each document it shows: a term with tens of thousands of them in
one large document (lib* in the 2 MB Boost copyright file) costs it seconds, and a few such
queries make up most of its time.
"""

import argparse
import datetime
import glob
import hashlib
import itertools
import json
import os
import platform
import random
import re
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import searchbench

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MENU = (b"\n*** These are your commands .........\n\"P\" to scan the tree\n\"i\" to insert\n"
        b"\"p\" to print a btree page\n\"s\" to search, and print the key\n"
        b"\"S\" to search, and print the key, posting list pairs\n"
        b"\"T\" to print the btree in inorder format\n"
        b"\"A\" to print all the pairs within a given distance\n"
        b"\"a\" to print the count of the pairs within a given distance\n"
        b"\"R\" to print the keys within a given range\n"
        b"\"r\" to print the count of keys within a given range\n\"x\" to exit\n")
FTINDEX_FILES = ("B-TREE_FILE", "POSTINGSFILE", "TEXTFILE")
WORD = re.compile(rb"[A-Za-z]+")
PROBE = 256
COMPARE_MAX_LETTERS = 7


def common_words():
    """The console's common words, read from its table so that the two never drift apart."""
    with open(os.path.join(ROOT, "src", "text", "comwords.cpp")) as f:
        text = f.read()
    table = text[text.index("kCommonWords"):]
    table = table[:table.index("};")]
    words = re.findall(r'"([a-z]+)"', table)
    if len(words) != 150:
        sys.exit("bench: expected 150 common words in src/text/comwords.cpp, found %d" % len(words))
    return frozenset(words)


# ----------------------------------------------------------------------------------------------
# Corpora


class Corpus:
    """Documents (paths) with what the lookups need: the vocabulary and the document frequencies
    of its lower-cased words that are not common words."""

    def __init__(self, name, paths, df):
        self.name = name
        self.paths = paths
        self.df = df
        self.bytes = sum(os.path.getsize(p) for p in paths)


def document_words(data, common):
    """The distinct words the console enters into its tree for a document of bytes `data`."""
    return {w.decode().lower() for w in WORD.findall(data) if w.decode() not in common}


def corpus_of(name, paths, common):
    df = {}
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        for w in document_words(data, common):
            df[w] = df.get(w, 0) + 1
    return Corpus(name, paths, df)


def copyright_corpus(common):
    seen, paths = set(), []
    for path in sorted(glob.glob("/usr/share/doc/*/copyright")):
        if not os.path.isfile(path) or not os.access(path, os.R_OK):
            continue
        with open(path, "rb") as f:
            data = f.read()
        digest = hashlib.sha256(data).digest()
        if digest in seen or any(c.isspace() for c in path):
            continue
        seen.add(digest)
        paths.append(path)
    return corpus_of("copyright", paths, common)


def search_corpora(copyright, common, work):
    """The copyright corpus's plain-text documents, and a copy of /usr/share/doc's."""
    plain = [p for p in copyright.paths if searchbench.plain_text(p, searchbench.read(p))]
    copies = searchbench.copy_doc_tree("/usr/share/doc", os.path.join(work, "usr-share-doc"))
    return [corpus_of("copyright", plain, common), corpus_of("usr-share-doc", copies, common)]


LETTERS = "etaoinshrdlcumwfgypbvkjxqz"
LETTER_WEIGHTS = [12.7, 9.1, 8.2, 7.5, 7.0, 6.7, 6.3, 6.1, 6.0, 4.3, 4.0, 2.8, 2.8, 2.4, 2.4,
                  2.2, 2.0, 2.0, 1.9, 1.5, 1.0, 0.8, 0.2, 0.2, 0.1, 0.1]


def zipf_vocabulary(rng, size, common):
    """`size` distinct words in rank order: the common words first, then made-up words."""
    top = sorted(common)
    rng.shuffle(top)
    words, seen = list(top), set(top)
    while len(words) < size:
        length = min(14, 2 + int(rng.expovariate(1 / 4.5)))
        w = "".join(rng.choices(LETTERS, weights=LETTER_WEIGHTS, k=length))
        if w not in seen:
            seen.add(w)
            words.append(w)
    return words


def zipf_document(rng, vocab, cum):
    """A document of 250 to 750 words in sentences and lines, with a few numbers."""
    tokens = rng.choices(vocab, cum_weights=cum, k=rng.randint(250, 750))
    out, line, start = [], [], True
    for i, w in enumerate(tokens):
        if start:
            w = w.capitalize()
            start = False
        if i % 53 == 52:
            w = "%s %d" % (w, rng.randint(1, 9999))
        if rng.random() < 0.08:
            w += "."
            start = True
        line.append(w)
        if sum(len(x) + 1 for x in line) > 70:
            out.append(" ".join(line))
            line = []
    out.append(" ".join(line))
    return ("\n".join(out) + "\n").encode()


def zipf_corpora(directory, sizes, seed, common, vocabulary_size, exponent):
    """One corpus per size, each the first N documents of one deterministic stream."""
    rng = random.Random(seed)
    vocab = zipf_vocabulary(rng, vocabulary_size, common)
    cum = list(itertools.accumulate((r + 1) ** -exponent for r in range(len(vocab))))
    corpora, paths, df = [], [], {}
    for n in range(1, max(sizes) + 1):
        data = zipf_document(rng, vocab, cum)
        path = os.path.join(directory, "doc%06d.txt" % n)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
        for w in document_words(data, common):
            df[w] = df.get(w, 0) + 1
        if n in sizes:
            corpora.append(Corpus("zipf-%d" % n, list(paths), dict(df)))
    return corpora


# ----------------------------------------------------------------------------------------------
# Workloads


def absent_words(rng, vocabulary, count):
    words = set()
    while len(words) < count:
        w = "".join(rng.choices(LETTERS, k=rng.randint(4, 9)))
        if w not in vocabulary:
            words.add(w)
    return sorted(words)


def lookup_words(corpus, count, seed, common):
    rng = random.Random(seed)
    vocabulary = sorted(w for w in corpus.df if w not in common)
    absent = absent_words(rng, corpus.df, max(1, count // 10))
    words = [rng.choice(vocabulary) for _ in range(count - count // 10)]
    words += [rng.choice(absent) for _ in range(count // 10)]
    rng.shuffle(words)
    return words


def rare_words(corpus, count, seed, common):
    rare = sorted(w for w, n in corpus.df.items() if n <= 2 and comparable(w) and w not in common)
    return random.Random(seed).sample(rare, min(count, len(rare)))


def comparable(word):
    return len(word) <= COMPARE_MAX_LETTERS


# ----------------------------------------------------------------------------------------------
# Running one phase as one process


class Run:
    def __init__(self, seconds, process_seconds, memory, output, cpu_seconds=None):
        self.seconds = seconds
        self.process_seconds = process_seconds
        self.rss_kib, self.anon_kib, self.file_kib = memory
        self.output = output
        self.cpu_seconds = cpu_seconds  # user and system time of the whole process


def run_process(argv, cwd, stdin_path, stdout_path, statuses=(0,)):
    """Runs argv to its end; its wall time, its memory (KiB: peak RSS, peak RssAnon, RssFile at the
    end), its standard error and its CPU time (user and system). An exit status not in `statuses` ends the bench.

    The figures come from /proc/PID/status, sampled every millisecond until the process exits:
    wait4's ru_maxrss can't serve, since it also counts the size of this Python process at the
    fork. RssAnon is the process's own memory; RssFile the pages of mapped files (the console's
    database files and its program), which are the operating system's cache."""
    with open(stdin_path, "rb") as fin, open(stdout_path, "wb") as fout:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, cwd=cwd, stdin=fin, stdout=fout, stderr=subprocess.PIPE)
        peak, done = [0, 0, 0], threading.Event()
        watcher = threading.Thread(target=watch_memory, args=(proc.pid, peak, done))
        watcher.start()
        err = proc.stderr.read()
        os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOWAIT)  # ended, not yet reaped
        seconds = time.perf_counter() - start
        done.set()
        watcher.join()
        _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode not in statuses:
        sys.exit("bench: %s ended with status %d: %s" % (argv[0], proc.returncode, err.decode()[-2000:]))
    return seconds, tuple(peak), err, usage.ru_utime + usage.ru_stime


def watch_memory(pid, memory, done):
    path = "/proc/%d/status" % pid
    while not done.is_set():
        try:
            with open(path) as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
        except OSError:
            return
        if "VmHWM" in fields:  # gone once the process has exited, before it is reaped
            memory[0] = max(memory[0], int(fields["VmHWM"].split()[0]))
            memory[1] = max(memory[1], int(fields["RssAnon"].split()[0]))
            memory[2] = int(fields["RssFile"].split()[0])
        done.wait(0.001)


def write_script(path, lines):
    with open(path, "w") as f:
        f.write("".join(line + "\n" for line in lines))


def empty_directory(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def fresh_database(dbdir, parms):
    """An empty directory holding only the file parms: a new database, as the console makes one."""
    empty_directory(dbdir)
    with open(os.path.join(dbdir, "parms"), "w") as f:
        f.write(parms + "\n")


class Ftindex:
    label = "ftindex"

    def __init__(self, binary, parms, work):
        self.binary, self.parms, self.work = binary, parms, work

    def fresh(self, dbdir):
        fresh_database(dbdir, self.parms)

    def run(self, dbdir, phase, items, tag):
        script = os.path.join(self.work, "ft-%s.in" % tag)
        out = os.path.join(self.work, "ft-%s.out" % tag)
        command = {"insert": "i", "s": "s", "S": "S"}[phase]
        write_script(script, ["%s %s" % (command, x) for x in items] + ["x"])
        seconds, rss, _, cpu = run_process([self.binary], dbdir, script, out)
        return Run(seconds, seconds, rss, out, cpu)

    def disk(self, dbdir):
        return sum(os.path.getsize(os.path.join(dbdir, f)) for f in FTINDEX_FILES)

    def strace(self, dbdir, paths, tag):
        script = os.path.join(self.work, "ft-%s.in" % tag)
        write_script(script, ["i %s" % p for p in paths] + ["x"])
        return strace_calls([self.binary], dbdir, script, self.work)


class ToolSearch:
    """ftindex-tool's ranked search: a database that its add fills, searched by its query -."""
    label = "ftindex-tool"
    # query - exits 1 when no query matched and 2 when one was refused: the comparison of the
    # answers judges those, not the status.
    STATUSES = (0, 1, 2)
    ARGUMENTS_BYTES = 100000  # the paths one add gets, well below the system's limit

    def __init__(self, tool, parms, work):
        self.tool, self.parms, self.work = tool, parms, work

    def fresh(self, dbdir):
        fresh_database(dbdir, self.parms)

    def load(self, dbdir, paths):
        """Adds the documents in order, as few adds as the argument limit allows. Returns what the
        adds said on standard error beyond creating the database (words too long to be keys,
        files skipped) and the number of documents added."""
        said, added = [], 0
        for batch in batches(paths, self.ARGUMENTS_BYTES):
            done = subprocess.run([self.tool, "-C", dbdir, "add"] + batch, capture_output=True)
            if done.returncode != 0:
                sys.exit("bench: ftindex-tool add ended with status %d: %s"
                         % (done.returncode, done.stderr.decode(errors="replace")[-2000:]))
            added += int(re.match(rb"added (\d+) document", done.stdout).group(1))
            said += [line for line in done.stderr.decode(errors="replace").splitlines() if not line.startswith(
                ("Creating ", "Initializing "))]
        return said, added

    def run(self, dbdir, phase, items, tag):
        script = os.path.join(self.work, "ts-%s.in" % tag)
        out = os.path.join(self.work, "ts-%s.out" % tag)
        write_script(script, items)
        limit = {"search": searchbench.HITS, "search-sets": 0}[phase]
        argv = [self.tool, "-C", dbdir, "query", "-", "--json", "--limit", str(limit)]
        seconds, rss, _, _ = run_process(argv, dbdir, script, out, self.STATUSES)
        return Run(seconds, seconds, rss, out)

    def disk(self, dbdir):
        return directory_bytes(dbdir)


def directory_bytes(directory):
    return sum(os.path.getsize(os.path.join(directory, f)) for f in os.listdir(directory))


def batches(paths, most_bytes):
    batch, size = [], 0
    for path in paths:
        length = len(os.fsencode(path)) + 1
        if batch and size + length > most_bytes:
            yield batch
            batch, size = [], 0
        batch.append(path)
        size += length
    if batch:
        yield batch


class Sqlite:
    def __init__(self, work, mode):
        self.work, self.mode = work, mode
        self.label = {"wal": "sqlite WAL", "default": "sqlite defaults", "optimized": "sqlite optimized",
                      "plain": "sqlite plain loop"}[mode]

    def fresh(self, dbdir):
        empty_directory(dbdir)

    def argv(self, dbdir, phase, listfile, out):
        return [sys.executable, os.path.abspath(__file__), "--worker", phase, self.mode,
                os.path.join(dbdir, "fts.db"), listfile, out]

    def run(self, dbdir, phase, items, tag):
        # Each configuration's own files: sides that run in one alternation must not share them.
        listfile = os.path.join(self.work, "sq-%s-%s.list" % (self.mode, tag))
        out = os.path.join(self.work, "sq-%s-%s.out" % (self.mode, tag))
        write_script(listfile, items)
        seconds, rss, err, _ = run_process(self.argv(dbdir, phase, listfile, out), dbdir, os.devnull, os.devnull)
        return Run(json.loads(err.decode().strip().splitlines()[-1])["seconds"], seconds, rss, out)

    def disk(self, dbdir):
        return directory_bytes(dbdir)

    def strace(self, dbdir, paths, tag):
        listfile = os.path.join(self.work, "sq-%s.list" % tag)
        write_script(listfile, paths)
        return strace_calls(self.argv(dbdir, "insert", listfile, os.devnull), dbdir, os.devnull, self.work)


class LowerBound:
    """The floor under the console's insertion (bench/lowerbound.cpp): each document read, its
    words scanned as the console scans them and appended to an in-memory map of postings, nothing
    written. One process over the whole corpus, beside the console's insert phase."""
    label = "lower bound"
    whole = True  # no probe: a map in memory has no state to carry from one process to the next

    def __init__(self, program, common_path, work):
        self.program, self.common_path, self.work = program, common_path, work

    def fresh(self, dbdir):
        empty_directory(dbdir)

    def run(self, dbdir, phase, items, tag):
        listfile = os.path.join(self.work, "lb-%s.list" % tag)
        out = os.path.join(self.work, "lb-%s.out" % tag)
        write_script(listfile, items)
        seconds, rss, _, cpu = run_process([self.program, self.common_path], dbdir, listfile, out)
        return Run(seconds, seconds, rss, out, cpu)

    def disk(self, dbdir):
        return None


class Xapian:
    """The Xapian peer (bench/xapianpeer.cpp), one whole process per phase as the console is:
    the console's words as boolean terms, the text as document data, DB_NO_SYNC; `mode` is
    "per-document" (a commit after each document) or "once" (one commit at the end)."""

    def __init__(self, program, common_path, work, mode):
        self.program, self.common_path, self.work, self.mode = program, common_path, work, mode
        self.label = "xapian " + mode

    def fresh(self, dbdir):
        empty_directory(dbdir)

    def run(self, dbdir, phase, items, tag):
        tag = "%s-%s" % (self.mode, tag)
        listfile = os.path.join(self.work, "xp-%s.list" % tag)
        out = os.path.join(self.work, "xp-%s.out" % tag)
        write_script(listfile, items)
        argv = [self.program, phase, self.mode if phase == "insert" else "-", os.path.join(dbdir, "xapian"),
                self.common_path, listfile, out]
        seconds, rss, _, cpu = run_process(argv, dbdir, os.devnull, os.devnull)
        return Run(seconds, seconds, rss, out, cpu)

    def disk(self, dbdir):
        return directory_bytes(os.path.join(dbdir, "xapian"))


XAPIAN_MODES = ("per-document", "once")
XAPIAN_LABELS = tuple("xapian " + mode for mode in XAPIAN_MODES)


def compile_peer(source, target, flags):
    """g++ -O2 of one of the bench's C++ programs; None when it does not build (why is printed)."""
    if not shutil.which("g++"):
        print("bench: %s not built: there is no g++" % source)
        return None
    argv = ["g++", "-O2", "-std=c++20", "-o", target, os.path.join(ROOT, "bench", source)] + flags
    done = subprocess.run(argv, capture_output=True)
    if done.returncode != 0:
        print("bench: %s did not build: %s" % (source, done.stderr.decode(errors="replace")[-1000:]))
        return None
    return target


def ask_xapian(pkg_config_options, xapian_config_options):
    """What pkg-config, or else xapian-config, says of libxapian (split into words); None when
    neither knows it."""
    for argv in (["pkg-config"] + pkg_config_options + ["xapian-core"], ["xapian-config"] + xapian_config_options):
        if shutil.which(argv[0]):
            done = subprocess.run(argv, capture_output=True)
            if done.returncode == 0:
                return done.stdout.decode().split()
    return None


def xapian_flags():
    """The compiler flags for libxapian, or None when it is not installed."""
    return ask_xapian(["--cflags", "--libs"], ["--cxxflags", "--libs"])


def xapian_version():
    said = ask_xapian(["--modversion"], ["--version"])
    return said[-1] if said else "(version unknown)"


def install_xapian():
    """Debian's libxapian-dev through apt-get when run as root; what went wrong, or None."""
    if os.geteuid() != 0 or not shutil.which("apt-get"):
        return "libxapian-dev is not installed, and this is not root with apt-get to install it"
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    install = ["apt-get", "install", "-y", "--no-install-recommends", "libxapian-dev"]
    print("bench: installing libxapian-dev with apt-get")
    if subprocess.run(install, env=env, capture_output=True).returncode != 0:
        subprocess.run(["apt-get", "update"], env=env, capture_output=True)
        done = subprocess.run(install, env=env, capture_output=True)
        if done.returncode != 0:
            return "apt-get install libxapian-dev failed: %s" % done.stderr.decode(errors="replace")[-300:].strip()
    return None


def peers(work, common):
    """The lower bound and the Xapian sides, built into the work directory: (lower bound or None,
    Xapian sides, why Xapian is unmeasured or None)."""
    common_path = os.path.join(work, "common-words.txt")
    with open(common_path, "w") as f:
        f.write("".join(w + "\n" for w in sorted(common)))
    program = compile_peer("lowerbound.cpp", os.path.join(work, "lowerbound"), [])
    lower = LowerBound(program, common_path, work) if program else None
    flags = xapian_flags()
    if flags is None:
        why = install_xapian()
        flags = xapian_flags()
        if flags is None:
            return lower, [], why or "libxapian-dev installed, but neither pkg-config nor xapian-config knows it"
    program = compile_peer("xapianpeer.cpp", os.path.join(work, "xapianpeer"), flags)
    if program is None:
        return lower, [], "bench/xapianpeer.cpp did not build against libxapian"
    return lower, [Xapian(program, common_path, work, mode) for mode in XAPIAN_MODES], None


def strace_calls(argv, cwd, stdin_path, work):
    """System calls made by argv and its children, counted by strace -c -f."""
    report = os.path.join(work, "strace.txt")
    with open(stdin_path, "rb") as fin:
        subprocess.run(["strace", "-f", "-c", "-o", report] + argv, cwd=cwd, stdin=fin,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    with open(report) as f:
        total = [line.split() for line in f if line.rstrip().endswith(" total")]
    return int(total[-1][3])


# ----------------------------------------------------------------------------------------------
# The SQLite side, run as its own process: bench/run.py --worker PHASE MODE DB LIST OUT


def worker(phase, mode, dbpath, listfile, outpath):
    with open(listfile) as f:
        items = f.read().split("\n")[:-1]
    start = time.perf_counter()
    con = sqlite3.connect(dbpath, isolation_level=None)
    if mode != "default":
        con.execute("PRAGMA journal_mode=WAL")
        con.execute("PRAGMA synchronous=OFF")
    with open(outpath, "wb") as out:
        if phase == "insert":
            separators = "0123456789" + "".join(map(chr, range(0x80, 0x100)))
            con.execute("CREATE VIRTUAL TABLE IF NOT EXISTS docs USING fts5(body, tokenize = "
                        "\"unicode61 separators '%s'\")" % separators)
            for path in items:
                with open(path, "rb") as f:
                    body = f.read().decode("latin-1")
                con.execute("BEGIN")
                con.execute("INSERT INTO docs(body) VALUES (?)", (body,))
                con.execute("COMMIT")
        elif phase in searchbench.FTS5_PHASES:
            searchbench.FTS5_PHASES[phase](con, items, out)
        elif phase == "optimize":
            con.execute("INSERT INTO docs(docs) VALUES ('optimize')")
        elif phase == "s" and mode == "plain":
            # The lookups alone, nothing written: what the s phase's own work may not exceed.
            query = "SELECT rowid FROM docs WHERE docs MATCH ? LIMIT 1"
            for w in items:
                con.execute(query, ('"%s"' % w,)).fetchone()
        elif phase == "s":
            # The answers are kept and written once at the end, so that the loop costs no more
            # than the plain one (checked against it on the copyright corpus).
            query = "SELECT rowid FROM docs WHERE docs MATCH ? LIMIT 1"
            execute = con.execute
            found = [execute(query, ('"%s"' % w,)).fetchone() is not None for w in items]
            out.write(b"".join(b"%s %s\n" % (w.encode(), b"found" if f else b"absent") for w, f in zip(items, found)))
        elif phase == "S":
            query = "SELECT body FROM docs WHERE docs MATCH ? ORDER BY rowid"
            for w in items:
                out.write(b"\0%s\n" % w.encode())
                rows = con.execute(query, ('"%s"' % w,)).fetchall()
                if not rows:
                    out.write(b'key "%s": not found\n' % w.encode())
                    continue
                for k, (body,) in enumerate(rows, 1):
                    out.write(b"-------document #%d-----\n" % k + body.encode("latin-1"))
                out.write(b"\n")
    con.close()
    print(json.dumps({"seconds": time.perf_counter() - start}), file=sys.stderr)


# ----------------------------------------------------------------------------------------------
# Comparing the answers


def console_answers(path):
    """(word, found) per s command of a console run, in order."""
    with open(path, "rb") as f:
        text = f.read()
    pattern = re.compile(rb"\*\*\* Searching for word (\S*) \n(Found the key!|key \"[^\"]*\": not found)")
    return [(m.group(1).decode(), m.group(2).startswith(b"Found")) for m in pattern.finditer(text)]


def sqlite_answers(path):
    with open(path, "rb") as f:
        return [(w.decode(), a == b"found") for w, a in (line.split() for line in f)]


def console_documents(path):
    """(word, what S printed after its echo) per S command of a console run, in order."""
    with open(path, "rb") as f:
        text = f.read()
    marker = re.compile(rb"\n\*\*\* Searching for word (\S*) \n")
    found = list(marker.finditer(text))
    return [(m.group(1).decode(), text[m.end():text.index(MENU[:30], m.end())]) for m in found]


def sqlite_documents(path):
    with open(path, "rb") as f:
        parts = f.read().split(b"\0")[1:]
    return [(p[:p.index(b"\n")].decode(), p[p.index(b"\n") + 1:]) for p in parts]


def compare(ours, theirs, common):
    """(answers compared, answers that differ) over the words where the two sides must agree."""
    if [w for w, _ in ours] != [w for w, _ in theirs]:
        return 0, ["the two sides answered different queries"]
    pairs = [(w, a, b) for (w, a), (_, b) in zip(ours, theirs) if comparable(w) and w not in common]
    return len(pairs), [w for w, a, b in pairs if a != b]


# ----------------------------------------------------------------------------------------------
# Measuring a corpus


class Measure:
    def __init__(self, phase, side, runs, count, disk=None):
        self.phase, self.side, self.count, self.disk = phase, side, count, disk
        self.seconds = statistics.median(r.seconds for r in runs)
        self.process_seconds = statistics.median(r.process_seconds for r in runs)
        self.rss_kib = max(r.rss_kib for r in runs)
        self.anon_kib = max(r.anon_kib for r in runs)
        self.file_kib = max(r.file_kib for r in runs)
        cpu = [r.cpu_seconds for r in runs]
        self.cpu_seconds = statistics.median(cpu) if None not in cpu else None


def alternate(sides, reps, one_run):
    """Runs one_run(side, rep) reps times per side, the order of the sides swapped every time."""
    runs = {side.label: [] for side in sides}
    for rep in range(reps):
        for side in (sides if rep % 2 == 0 else sides[::-1]):
            runs[side.label].append(one_run(side, rep))
    return runs


def depth_of(dbdir, pagesize):
    with open(os.path.join(dbdir, "B-TREE_FILE"), "rb") as f:
        data = f.read()
    page, depth = 1, 1
    while True:
        at = (page - 1) * pagesize
        if data[at:at + 1] != b"N":
            return depth
        keys = int.from_bytes(data[at + 9:at + 13], "little", signed=True)
        field = at + 17 if keys > 0 else at + 13
        page = int.from_bytes(data[field:field + 4], "little", signed=True)
        depth += 1


def copy_tree(source, target):
    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(source, target)


class Bench:
    def __init__(self, args, work, common):
        self.args, self.work, self.common = args, work, common
        self.ft = Ftindex(args.binary, args.parms, work)
        self.tool = ToolSearch(args.tool, args.parms, work)
        self.wal = Sqlite(work, "wal")
        # The search phase has no use for them.
        self.lower, self.xapian, self.xapian_unmeasured = (None, [], "the search phase") if args.search else peers(
            work, common)
        self.pagesize = int(args.parms.split()[0])

    def dbdir(self, side, corpus):
        return os.path.join(self.work, "%s-%s" % (side.label.replace(" ", "-"), corpus.name))

    def insert(self, sides, corpus, reps, probe):
        """The insert phase; with `probe`, in two processes, the second timing the last PROBE
        documents, and then the probe alone again --probe-reps times on copies of the state the
        first process left (the probe is short, so one run of it is at the mercy of a moment's
        noise). Returns the measures and, with probe, each side's median probe seconds."""
        head, tail = (corpus.paths[:-PROBE], corpus.paths[-PROBE:]) if probe else (corpus.paths, [])
        probes = {side.label: [] for side in sides}

        def one(side, rep):
            dbdir = self.dbdir(side, corpus)
            side.fresh(dbdir)
            if getattr(side, "whole", False):
                return side.run(dbdir, "insert", corpus.paths, "insert")
            run = side.run(dbdir, "insert", head, "insert")
            if tail:
                copy_tree(dbdir, dbdir + "-head")
                last = side.run(dbdir, "insert", tail, "probe")
                probes[side.label].append(last.seconds)
                cpu = None if run.cpu_seconds is None else run.cpu_seconds + last.cpu_seconds
                run = Run(run.seconds + last.seconds, run.process_seconds + last.process_seconds,
                          (max(run.rss_kib, last.rss_kib), max(run.anon_kib, last.anon_kib), last.file_kib), None,
                          cpu)
            return run

        def probe_again(side, rep):
            dbdir = self.dbdir(side, corpus)
            copy_tree(dbdir + "-head", dbdir + "-probe")
            probes[side.label].append(side.run(dbdir + "-probe", "insert", tail, "probe").seconds)

        runs = alternate(sides, reps, one)
        measures = [Measure("insert", side, runs[side.label], len(corpus.paths), side.disk(self.dbdir(side, corpus)))
                    for side in sides]
        if tail:
            probed = [side for side in sides if not getattr(side, "whole", False)]
            alternate(probed, self.args.probe_reps, probe_again)
            for side in probed:
                for suffix in ("-head", "-probe"):
                    shutil.rmtree(self.dbdir(side, corpus) + suffix, ignore_errors=True)
        return measures, {label: statistics.median(p) for label, p in probes.items() if p}

    def lookups(self, sides, corpus, phase, words, reps, against=None, beside=()):
        """The s or S phase on the databases the insert phase left; and the answers checked.
        The `beside` sides run in the same alternation, on `against`'s databases, unchecked."""
        against = against or {}
        runs = alternate(list(sides) + list(beside), reps, lambda side, rep: side.run(
            against.get(side.label, self.dbdir(side, corpus)), phase, words, phase))
        measures = [Measure(phase, side, runs[side.label], len(words)) for side in sides]
        extra = [Measure(phase, side, runs[side.label], len(words)) for side in beside]
        reader = (console_answers, sqlite_answers) if phase == "s" else (console_documents, sqlite_documents)
        checks = [(s.label,) + compare(reader[0](runs[sides[0].label][-1].output), reader[1](runs[s.label][-1].output),
                                       self.common) for s in sides[1:]]
        return measures, checks, extra

    def corpus(self, corpus, reps, probe, references):
        sides = [self.ft, self.wal]
        report = Report(corpus, self.args, self.xapian_unmeasured)
        lower = [self.lower] if self.lower else []
        measures, probes = self.insert(sides + self.xapian + lower, corpus, reps, probe)
        report.add(measures[:2])
        report.add_peers(measures[2:])
        if references:
            default = Sqlite(self.work, "default")
            ref, _ = self.insert([default], corpus, reps, False)
            report.add(ref, reference=True)
        depth = depth_of(self.dbdir(self.ft, corpus), self.pagesize)
        words = lookup_words(corpus, self.args.lookups, self.args.seed, self.common)
        rare = rare_words(corpus, self.args.rare, self.args.seed, self.common)
        # The plain loop runs in the s phase's own alternation, on the WAL side's database: the
        # WAL side's lookups must cost no more than it does.
        plain = [Sqlite(self.work, "plain")] if references else []
        for phase, items in (("s", words), ("S", rare)):
            beside = plain if phase == "s" else []
            measures, checks, extra = self.lookups(sides + self.xapian, corpus, phase, items, reps,
                                                   {p.label: self.dbdir(self.wal, corpus) for p in beside}, beside)
            report.add(measures[:2], checks=checks)
            report.add_peers(measures[2:])
            report.add(extra, reference=True)
        if references:
            optimized = Sqlite(self.work, "optimized")
            opt_dir = self.dbdir(optimized, corpus)
            shutil.rmtree(opt_dir, ignore_errors=True)
            shutil.copytree(self.dbdir(self.wal, corpus), opt_dir)
            optimized.run(opt_dir, "optimize", [], "optimize")
            for phase, items in (("s", words), ("S", rare)):
                measures, _, _ = self.lookups([optimized], corpus, phase, items, reps, {optimized.label: opt_dir})
                report.add(measures, reference=True)
        return report, depth, probes

    def search(self, corpus, reps):
        """The search phase on `corpus`: each side's database built (untimed), the sets of
        documents of every query compared, then the queries timed. Returns the report, the
        differences, and what ftindex-tool's add said and came to."""
        sides = [self.tool, self.wal]
        dbdirs = {side.label: os.path.join(self.work, "search-%s-%s" % (side.label.replace(" ", "-"), corpus.name))
                  for side in sides}
        for side in sides:
            side.fresh(dbdirs[side.label])
        said, added = self.tool.load(dbdirs[self.tool.label], corpus.paths)
        self.wal.run(dbdirs[self.wal.label], "search-load", corpus.paths, "search-load")
        queries = searchbench.generate_queries(searchbench.Documents(corpus.paths), self.common, self.args.seed,
                                               searchbench.key_letters(self.pagesize))
        texts = {self.tool.label: [q.ours for q in queries], self.wal.label: [q.fts5 for q in queries]}

        def one(side, phase):
            return side.run(dbdirs[side.label], phase, texts[side.label], phase)

        ours, theirs = (one(side, "search-sets") for side in sides)
        bad = searchbench.differences(queries, ours.output, theirs.output, corpus.paths)
        runs = alternate(sides, reps, lambda side, rep: one(side, "search"))
        report = Report(corpus, self.args, self.xapian_unmeasured)
        report.add([Measure("search", side, runs[side.label], len(queries), side.disk(dbdirs[side.label]))
                    for side in sides])
        return report, bad, (said, added)

    def syscalls(self, corpus):
        """System calls of a whole insertion run of each side, and the posting entries it added:
        the sum of the counts that the console's P prints afterwards."""
        if not shutil.which("strace"):
            return None
        result = {}
        for side in (self.ft, self.wal):
            dbdir = os.path.join(self.work, "strace-" + side.label.replace(" ", "-"))
            side.fresh(dbdir)
            result[side.label] = side.strace(dbdir, corpus.paths, "strace")
        return posting_entries(self.ft.binary, os.path.join(self.work, "strace-ftindex")), result


def posting_entries(binary, dbdir):
    """The sum of the counts that P prints: the entries of every posting list."""
    done = subprocess.run([binary], cwd=dbdir, input=b"P\nx\n", capture_output=True, check=True)
    scan = done.stdout.split(b"*** Scanning... \n", 1)[1]
    return sum(int(line.rsplit(b":", 1)[1]) for line in scan.split(b"\n") if re.fullmatch(rb"[a-z]*:\d+", line))


# ----------------------------------------------------------------------------------------------
# Reporting


def mib(kib):
    return "%.1f MiB" % (kib / 1024)


def mb(n):
    return "%.1f MB" % (n / 1e6)


class Report:
    def __init__(self, corpus, args, xapian_unmeasured):
        self.corpus, self.args, self.xapian_unmeasured = corpus, args, xapian_unmeasured
        self.rows, self.ratios, self.checks = [], {}, []
        self.peer_ratios = {}  # side label -> {phase: ratio}
        self.lower_bound = None  # console / lower bound, CPU time per document of the insert phase

    def add(self, measures, reference=False, checks=()):
        for m in measures:
            self.rows.append((m, reference))
        if not reference:
            ours, theirs = measures
            self.ratios[ours.phase] = ours.seconds / theirs.seconds
        for (label, n, bad) in checks:
            self.checks.append((measures[0].phase, label, n, bad))

    def add_peers(self, measures):
        """Rows of the Xapian sides and the lower bound, with the console's ratio to each: wall time
        against Xapian, CPU time against the lower bound (the console's row must be in already)."""
        if not measures:
            return
        ours = next(m for m, reference in self.rows if m.side.label == "ftindex" and m.phase == measures[0].phase)
        for m in measures:
            self.rows.append((m, True))
            if isinstance(m.side, LowerBound):
                self.lower_bound = ours.cpu_seconds / m.cpu_seconds
            else:
                self.peer_ratios.setdefault(m.side.label, {})[m.phase] = ours.seconds / m.seconds

    def print(self):
        c = self.corpus
        print("\ncorpus %s: %d documents, %s, %d distinct indexed words"
              % (c.name, len(c.paths), mb(c.bytes), len(c.df)))
        print("%-7s %-28s %9s %9s %15s %10s %10s %10s %10s" % ("phase", "side", "time s", "process s", "per second",
                                                               "peak RSS", "RssAnon", "RssFile", "disk"))
        for m, reference in self.rows:
            unit = "docs" if m.phase == "insert" else "lookups"
            rate = "%.0f %s" % (m.count / m.seconds, unit)
            label = m.side.label + (" (ref)" if reference else "")
            disk = mb(m.disk) if m.disk is not None else ""
            print("%-7s %-28s %9.3f %9.3f %15s %10s %10s %10s %10s" % (m.phase, label, m.seconds, m.process_seconds,
                                                                      rate, mib(m.rss_kib), mib(m.anon_kib),
                                                                      mib(m.file_kib), disk))
        print("ratios ftindex/sqlite WAL: " + "  ".join("%s %.3f" % kv for kv in self.ratios.items()))
        if "insert" in self.ratios:
            for label in XAPIAN_LABELS:
                print("ratios ftindex/%s: %s" % (label, self.peer_text(label)))
            print("ratio console/lower bound, CPU time per document of the insert phase: %s" % self.lower_text())
        for phase, label, n, bad in self.checks:
            verdict = "all agree" if not bad else "%d DIFFER: %s" % (len(bad), " ".join(bad[:10]))
            print("answers %s, ftindex against %s: %d compared (words of at most %d letters, no common words), %s"
                  % (phase, label, n, COMPARE_MAX_LETTERS, verdict))

    def peer_text(self, label):
        if label not in self.peer_ratios:
            return "unmeasured (%s)" % self.xapian_unmeasured
        return "  ".join("%s %.3f" % kv for kv in self.peer_ratios[label].items())

    def lower_text(self):
        return "%.3f" % self.lower_bound if self.lower_bound is not None else "unmeasured (lowerbound.cpp did not build)"

    def failed(self):
        return any(bad for _, _, _, bad in self.checks)


def growth_table(rows):
    """rows: (size, depth, ftindex us/doc, sqlite us/doc)."""
    print("\ninsert cost per document against collection size (the last %d documents of each size)" % PROBE)
    print("%8s %6s %14s %14s %10s %10s" % ("docs", "depth", "ftindex us", "sqlite us", "ft growth", "depth x"))
    base = rows[0]
    for size, depth, ft, sq in rows:
        print("%8d %6d %14.1f %14.1f %10.2f %10.2f" % (size, depth, ft, sq, ft / base[2], depth / base[1]))


def plot(rows, path):
    if not shutil.which("gnuplot"):
        print("plot skipped: gnuplot is not installed")
        return
    data = path + ".dat"
    with open(data, "w") as f:
        for size, depth, ft, sq in rows:
            f.write("%d %d %.2f %.2f\n" % (size, depth, ft, sq))
    script = "\n".join([
        "set terminal png size 800,480 font ',11'",
        "set output '%s'" % path,
        "set title 'Insert cost per document against collection size (Zipf corpus)'",
        "set xlabel 'documents in the collection'", "set logscale x 2",
        "set ylabel 'microseconds per document'", "set y2label 'tree depth'",
        "set ytics nomirror", "set y2tics 1", "set yrange [0:*]",
        "set y2range [0:%d]" % (max(r[1] for r in rows) + 2), "set xrange [%d:%d]" % (rows[0][0] / 1.5, rows[-1][0] * 1.5),
        "set key left top opaque box", "set grid",
        "plot '%s' using 1:3 with linespoints lw 2 title 'ftindex', "
        "'' using 1:4 with linespoints lw 2 title 'SQLite FTS5 (WAL, synchronous=OFF)', "
        "'' using 1:2 axes x1y2 with linespoints dt 2 title 'ftindex tree depth (right axis)'" % data, ""])
    subprocess.run(["gnuplot"], input=script.encode(), check=True)
    os.remove(data)
    print("plot written to %s" % os.path.relpath(path, ROOT))


def machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            model = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    return "%d CPUs (nproc), %s, %s %s" % (os.cpu_count(), model, platform.system(), platform.release())


def lookup_phases(bench, copyright, sizes):
    """The insert, s and S phases on the copyright corpus and the Zipf corpora; True when the
    sides disagreed on some answer."""
    args, common, work = bench.args, bench.common, bench.work
    failed = False
    summary = []
    report, _, _ = bench.corpus(copyright, args.reps, probe=False, references=True)
    report.print()
    failed |= report.failed()
    summary.append(("copyright", report))
    if args.strace:
        counted = bench.syscalls(copyright)
        if counted is None:
            print("system calls: skipped, strace is not installed")
        else:
            entries, calls = counted
            print("system calls per posting entry added (strace -c -f, %d calls and %d entries): %s" % (
                calls["ftindex"], entries, "  ".join("%s %.3f" % (label, n / entries) for label, n in calls.items())))
    corpus_dir = os.path.join(work, "zipf")
    os.makedirs(corpus_dir, exist_ok=True)
    growth = []
    for corpus in zipf_corpora(corpus_dir, sizes, args.seed, common, args.vocabulary, args.exponent) if sizes else []:
        report, depth, probes = bench.corpus(corpus, args.zipf_reps, probe=True, references=False)
        report.print()
        failed |= report.failed()
        summary.append((corpus.name, report))
        growth.append((len(corpus.paths), depth, 1e6 * probes["ftindex"] / PROBE,
                       1e6 * probes["sqlite WAL"] / PROBE))
    if growth:
        growth_table(growth)
    if growth and not args.no_plot and not args.quick:
        plot(growth, args.plot)
    print("\nratios ftindex/sqlite (below 1: ftindex faster): " + " | ".join(
        "%s insert %.3f s %.3f S %.3f" % (name, r.ratios["insert"], r.ratios["s"], r.ratios["S"]) for name, r in summary))
    for label in XAPIAN_LABELS:
        print("ratios ftindex/%s: %s" % (label, " | ".join("%s %s" % (name, r.peer_text(label)) for name, r in summary)))
    print("ratios console/lower bound (CPU time per document of the insert phase): " + " | ".join(
        "%s %s" % (name, r.lower_text()) for name, r in summary))
    return failed


SHOWN_LINES = 5


def shown_path(path):
    return os.path.relpath(path, ROOT) if path.startswith(ROOT + os.sep) else path


def first_lines(lines):
    return "".join("\n  " + line for line in lines[:SHOWN_LINES])


def search_phase(bench, copyright):
    """The search phase on its two corpora; True when a query's sets of documents differ, one was
    refused, or a document was not added."""
    args = bench.args
    print("\nsearch: %d queries (%d words across the document frequencies, %d pairs, %d phrases, %d prefixes; "
          "seed %d); %s, parms \"%s\", query - --json --limit %d in one process; SQLite %s FTS5, snippet() ... "
          "ORDER BY rank LIMIT %d; medians of %d alternating repetitions"
          % (searchbench.QUERIES, searchbench.WORDS, searchbench.PAIRS, searchbench.PHRASES, searchbench.PREFIXES,
             args.seed, shown_path(args.tool), args.parms, searchbench.HITS, sqlite3.sqlite_version, searchbench.HITS,
             args.reps))
    failed, ratios = False, []
    for corpus in search_corpora(copyright, bench.common, bench.work):
        report, bad, (said, added) = bench.search(corpus, args.reps)
        report.print()
        remarks = "; %d lines on standard error besides creating the database, the first:%s" % (
            len(said), first_lines(said)) if said else ""
        print("ftindex-tool add: %d of %d documents added%s" % (added, len(corpus.paths), remarks))
        verdict = "all agree" if not bad else "%d DIFFER, the first:%s" % (len(bad), first_lines(bad))
        print("answers search: %d queries, their sets of matching documents compared: %s" % (searchbench.QUERIES, verdict))
        failed |= bool(bad) or added != len(corpus.paths)
        ratios.append((corpus.name, report.ratios["search"]))
    print("\nsearch ratios ftindex-tool/FTS5 (target: at most 1.0): "
          + " | ".join("%s %.3f" % ratio for ratio in ratios))
    return failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "ftindex"))
    parser.add_argument("--tool", help="ftindex-tool (default: tools/ftindex-tool in --binary's directory)")
    parser.add_argument("--search", action="store_true", help="the search phase alone")
    parser.add_argument("--parms", default="256 1.5", help="the console's parms (default \"256 1.5\")")
    parser.add_argument("--quick", action="store_true", help="a fast smoke run")
    parser.add_argument("--reps", type=int, help="repetitions on the copyright corpus (default 5)")
    parser.add_argument("--zipf-reps", type=int, help="repetitions on the Zipf corpora (default 3)")
    parser.add_argument("--probe-reps", type=int, help="further runs of each probe alone (default 6)")
    parser.add_argument("--sizes", help="Zipf corpus sizes (default 1000,4000,16000,64000; \"\" for none)")
    parser.add_argument("--lookups", type=int, help="s lookups per corpus (default 20000)")
    parser.add_argument("--rare", type=int, default=500, help="S lookups per corpus (default 500)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--vocabulary", type=int, default=1000000, help="Zipf vocabulary size")
    parser.add_argument("--exponent", type=float, default=1.1, help="Zipf exponent")
    parser.add_argument("--strace", action="store_true", help="count system calls per posting entry added")
    parser.add_argument("--plot", default=os.path.join(ROOT, "docs", "insert-cost.png"))
    parser.add_argument("--no-plot", action="store_true")
    parser.add_argument("--workdir", help="where to put corpora and databases (default: a temp dir)")
    parser.add_argument("--keep", action="store_true", help="keep the work directory")
    args = parser.parse_args()
    args.reps = args.reps or (1 if args.quick else 5)
    args.zipf_reps = args.zipf_reps or (1 if args.quick else 3)
    args.probe_reps = args.probe_reps if args.probe_reps is not None else (0 if args.quick else 6)
    args.lookups = args.lookups or (2000 if args.quick else 20000)
    args.rare = min(args.rare, 100) if args.quick else args.rare
    if args.sizes is None:
        args.sizes = "1000,4000" if args.quick else "1000,4000,16000,64000"
    sizes = sorted({int(s) for s in args.sizes.split(",") if s})
    args.binary = os.path.abspath(args.binary)
    args.tool = os.path.abspath(args.tool or os.path.join(os.path.dirname(args.binary), "tools", "ftindex-tool"))
    if not args.search and not os.access(args.binary, os.X_OK):
        sys.exit("bench: no console at %s (build it, or name it with --binary)" % args.binary)
    if not os.access(args.tool, os.X_OK):
        sys.exit("bench: no ftindex-tool at %s (build it, or name it with --tool)" % args.tool)
    if any(s <= PROBE for s in sizes):
        sys.exit("bench: every Zipf size must exceed %d documents" % PROBE)

    common = common_words()
    work = args.workdir or tempfile.mkdtemp(prefix="ftindex-bench-")
    os.makedirs(work, exist_ok=True)
    print("ftindex against SQLite FTS5 - %s" % datetime.datetime.now().strftime("%Y-%m-%d %H:%M"))
    print("machine: %s; load average %.1f at the start" % (machine(), os.getloadavg()[0]))
    if not args.search:
        print("console: %s, parms \"%s\"; SQLite %s (Python %s); medians of %d (copyright) and %d (zipf) "
              "alternating repetitions, %d of each probe" % (os.path.relpath(args.binary, ROOT), args.parms,
                                                             sqlite3.sqlite_version, platform.python_version(),
                                                             args.reps, args.zipf_reps, args.zipf_reps + args.probe_reps))
    failed = False
    try:
        bench = Bench(args, work, common)
        if not args.search:
            print("xapian: %s; lower bound: %s" % (
                "unmeasured, %s" % bench.xapian_unmeasured if bench.xapian_unmeasured else "libxapian %s, %s" % (
                    xapian_version(), ", ".join(x.label for x in bench.xapian)),
                "bench/lowerbound.cpp" if bench.lower else "unmeasured, bench/lowerbound.cpp did not build"))
        copyright = copyright_corpus(common)
        if not args.search:
            failed |= lookup_phases(bench, copyright, sizes)
        failed |= search_phase(bench, copyright)
    finally:
        if not args.keep and not args.workdir:
            shutil.rmtree(work, ignore_errors=True)
    if failed:
        sys.exit("bench: the two sides disagree on some answers")


if __name__ == "__main__":
    if len(sys.argv) == 7 and sys.argv[1] == "--worker":
        worker(*sys.argv[2:])
    else:
        main()
