#!/usr/bin/env python3
"""ftindex-tool add on documents in the forms a system keeps them: compressed, HTML, manual pages.

    python3 bench/forms.py --json OUT.json             # all three parts
    python3 bench/forms.py --only doc|omindex|man      # one part
    options: --work DIR (default /dev/shm/ftforms), --seed N, --reps N (default 3),
             --tool PATH (default build-rel/tools/ftindex-tool)

doc      A copy of /usr/share/doc ("cp -a": symbolic links stay links, which add never follows).
         "ftindex-tool add" on it, a fresh database each run, the median of --reps runs. What it
         skipped, by its reason, and the binary files by their kind ("file --brief --mime-type",
         of the content when the file is compressed). Then a brute force that owes nothing to
         ftindex: each file's text taken in Python (gzip, bz2, lzma, "zstd -dc" for compressed
         files; html.parser without script and style for HTML; "man -l FILE | col -b" for manual
         pages; the bytes as UTF-8 otherwise), cut into words as the unicode format cuts them
         (NFKC, casefold, nonspacing marks off after NFD, runs of L/M/N, each Han or kana
         character a word of its own). 300 seeded queries drawn from those words (100 words, 100
         pairs, 50 phrases, 50 prefixes), asked of ftindex ("query - --json --limit 0") and of
         the brute force; the answers compared as sets of paths. For a query answered otherwise,
         each example file is also checked against the text ftindex stored for it (TEXTFILE):
         when that text, cut by the same rules, gives ftindex's answer, the texts differ (the
         file's kind says whose reading); when it does not, the words or the query differ.
omindex  Xapian's omindex on the same copy (its default filters; it is installed with apt-get
         when missing and the script runs as root), a fresh database each run, the median of
         --reps runs, and the ratio of the two medians.
man      "ftindex-tool add /usr/share/man" into a fresh database (man-db and the manpages
         packages installed when missing), then for each of five words "man -K -w WORD"
         (LC_ALL=C.UTF-8: the English pages) against "ftindex-tool query --limit 0 --json WORD",
         each a whole process, and the pages each found (ftindex's restricted to
         /usr/share/man/man*/).

Python 3 standard library only; deterministic for a given --seed and system.
"""

import argparse
import bisect
import bz2
import collections
import concurrent.futures
import gzip
import html.parser
import json
import lzma
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import time
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402  (the common words, read from the console's table)
import languages  # noqa: E402  (the ranges of the characters that are words of their own)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOC_SOURCE = "/usr/share/doc"
MAN_SOURCE = "/usr/share/man"
MAN_PACKAGES = ("man-db", "manpages", "manpages-de", "manpages-fr", "manpages-ru", "manpages-ja")
XAPIAN_PACKAGES = ("xapian-omega", "xapian-tools")
MAN_WORDS = ("inode", "setuid", "hostname", "keybinding", "ulimit")
LONGEST = 40
RENDER_SECONDS = 30
BINARY_PROBE = 8192
EXPANSION, EXPANDED_MAX = 100, 256 << 20
SHOWN = 3


def say(*args):
    print(*args, flush=True)


def table(rows, header):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    line = lambda r: "  ".join(str(c).ljust(w) if i == 0 else str(c).rjust(w)
                               for i, (c, w) in enumerate(zip(r, widths)))
    say(line(header))
    say("  ".join("-" * w for w in widths))
    for r in rows:
        say(line(r))


def installed(package):
    done = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return done.returncode == 0 and "install ok installed" in done.stdout


def ensure_packages(packages):
    missing = [p for p in packages if not installed(p)]
    if not missing:
        return []
    if os.geteuid() != 0:
        sys.exit("forms: missing packages %s (run as root to install them)" % " ".join(missing))
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(["apt-get", "update", "-qq"], env=env, check=False)
    subprocess.run(["apt-get", "install", "-y", "-qq"] + missing, env=env, check=True)
    return missing


def median_of(runs):
    return statistics.median(runs)


def timed(argv, **kw):
    start = time.perf_counter()
    done = subprocess.run(argv, capture_output=True, **kw)
    return time.perf_counter() - start, done


def regular_files(top):
    """Every regular file below `top`, links not followed, in the byte order of the paths (the
    order add takes them in)."""
    found = []
    for directory, dirs, files in os.walk(top):
        for name in files:
            path = os.path.join(directory, name)
            if not os.path.islink(path) and os.path.isfile(path):
                found.append(path)
    return sorted(found, key=os.fsencode)


def add_database(tool, dbdir, paths, verbose=False):
    """(seconds, summary line, stderr lines) of a fresh "add"."""
    shutil.rmtree(dbdir, ignore_errors=True)
    argv = [tool, "-C", dbdir, "add"] + (["--verbose"] if verbose else []) + list(paths)
    seconds, done = timed(argv, stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        sys.exit("forms: %s ended with status %d: %s" % (" ".join(argv), done.returncode,
                                                          done.stderr.decode(errors="replace")[-2000:]))
    err = [l for l in done.stderr.decode(errors="replace").splitlines()
           if not l.startswith(("Creating ", "Initializing ", "Writing "))]
    return seconds, done.stdout.decode(errors="replace").strip(), err


SKIP_LINE = re.compile(r"^ftindex-tool add: skipped (.*?): (.*)$")


def skipped_of(lines):
    """{path: reason} from add's --verbose lines."""
    out = {}
    for l in lines:
        m = SKIP_LINE.match(l)
        if m:
            out[m.group(1)] = m.group(2)
    return out


# ----------------------------------------------------------------------------------------------
# The brute force's text of a file


def decompress(data):
    """(format, content) when `data` is compressed, else (None, data); content None when the
    stream is damaged or expands past add's limits."""
    fmt = None
    try:
        if data[:2] == b"\x1f\x8b":
            fmt, out = "gzip", gzip.decompress(data)
        elif data[:3] == b"BZh":
            fmt, out = "bzip2", bz2.decompress(data)
        elif data[:6] == b"\xfd7zXZ\x00":
            fmt, out = "xz", lzma.decompress(data, format=lzma.FORMAT_XZ)
        elif data[:4] == b"\x28\xb5\x2f\xfd":
            fmt = "zstd"
            done = subprocess.run(["zstd", "-dc"], input=data, capture_output=True)
            out = done.stdout if done.returncode == 0 else None
        elif len(data) >= 13 and data[0] == 0x5D and data[1:3] == b"\x00\x00":
            fmt, out = "lzma", lzma.decompress(data, format=lzma.FORMAT_ALONE)
        else:
            return None, data
    except (OSError, EOFError, lzma.LZMAError, ValueError):
        return fmt, None
    if out is not None and (len(out) > EXPANSION * max(len(data), 1) or len(out) > EXPANDED_MAX):
        return fmt, None
    return fmt, out


MAN_MACRO = re.compile(rb"^\.(TH|Dd|Dt|Sh|SH)\b", re.M)
SO_LINE = re.compile(rb"^\.so\s+\S+\s*$")


def man_kind(content):
    """"man", "so" (a page that only stands for another) or None."""
    lines = [l for l in content[:BINARY_PROBE].splitlines()
             if l.strip() and not l.startswith((b'.\\"', b"'\\\"", b'.\\#'))]
    if len(lines) == 1 and SO_LINE.match(lines[0]) and len(content.splitlines()) < 5:
        return "so"
    return "man" if MAN_MACRO.search(content[:BINARY_PROBE]) else None


def is_html(content):
    head = content[:1024].lstrip(b"\xef\xbb\xbf \t\r\n").lower()
    if head.startswith((b"<!doctype html", b"<html")):
        return True
    return head.startswith(b"<?xml") and b"<html" in content[:2048].lower()


BLOCKS = frozenset("address article aside blockquote body br caption dd div dl dt figcaption footer "
                   "form h1 h2 h3 h4 h5 h6 head header hr html li main nav ol option p pre section "
                   "table tbody td tfoot th thead title tr ul".split())


class Reader(html.parser.HTMLParser):
    """The data of a page, script and style left out; a blank at the edges of block elements."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts, self.hidden = [], 0

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style"):
            self.hidden += 1
        elif tag in BLOCKS:
            self.parts.append(" ")

    def handle_endtag(self, tag):
        if tag in ("script", "style"):
            self.hidden = max(0, self.hidden - 1)
        elif tag in BLOCKS:
            self.parts.append(" ")

    def handle_data(self, data):
        if not self.hidden:
            self.parts.append(data)


CHARSET = re.compile(rb"""charset\s*=\s*["']?([A-Za-z0-9_.:-]+)""", re.I)


def html_text(content):
    m = CHARSET.search(content[:4096])
    encoding = m.group(1).decode() if m else "utf-8"
    try:
        text = content.decode(encoding, "replace")
    except LookupError:
        text = content.decode("utf-8", "replace")
    r = Reader()
    r.feed(text)
    r.close()
    return "".join(r.parts)


def man_text(path):
    env = dict(os.environ, MANWIDTH="80", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    for name in ("MANPAGER", "PAGER", "MAN_KEEP_FORMATTING", "MANOPT", "MANROFFOPT", "GROFF_SGR"):
        env.pop(name, None)
    proc = subprocess.Popen(["sh", "-c", 'man -l "$1" 2>/dev/null | col -b 2>/dev/null', "sh", path],
                            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        out, _ = proc.communicate(timeout=RENDER_SECONDS)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, 9)
        proc.communicate()
        return None
    return out.decode("utf-8", "replace")


# Each character's class, decided once: 0 a separator, 1 a word character, 2 a word of its own.
_CLASS = {}


def char_class(c):
    k = _CLASS.get(c)
    if k is None:
        if unicodedata.category(c)[0] not in "LMN":
            k = 0
        elif languages.standalone(c):
            k = 2
        else:
            k = 1
        _CLASS[c] = k
    return k


def words_of(text):
    """The words of `text` as the unicode format cuts them, in order."""
    text = unicodedata.normalize("NFKC", text).casefold()
    text = "".join(ch for ch in unicodedata.normalize("NFD", text) if unicodedata.category(ch) != "Mn") \
        if not text.isascii() else text
    if text.isascii():
        return re.findall(r"[a-z0-9]+", text)
    table = {}
    for c in set(text):
        k = char_class(c)
        if k != 1:
            table[ord(c)] = " " if k == 0 else " " + c + " "
    return unicodedata.normalize("NFC", text.translate(table)).split()


def extract(path):
    """(path, kind, compressed format or None, the words joined by blanks or None)."""
    with open(path, "rb") as f:
        data = f.read()
    fmt, content = decompress(data)
    if content is None:
        return path, "damaged", fmt, None
    if b"\0" in content[:BINARY_PROBE]:
        return path, "binary", fmt, None
    mk = man_kind(content)
    if mk == "so":
        return path, "so", fmt, None
    if mk == "man":
        text = man_text(path)
        if text is None:
            return path, "man-timeout", fmt, None
        kind = "man"
    elif is_html(content):
        text, kind = html_text(content), "html"
    else:
        text, kind = content.decode("utf-8", "replace"), "text"
    return path, kind, fmt, " ".join(words_of(text))


# ----------------------------------------------------------------------------------------------
# Queries


class Query:
    def __init__(self, kind, text, words, prefix=None):
        self.kind, self.text, self.words, self.prefix = kind, text, words, prefix


class Brute:
    def __init__(self, docs, common):
        """docs: {path: joined words}."""
        self.docs, self.common = docs, common
        self.paths = sorted(docs, key=os.fsencode)
        self.index = collections.defaultdict(set)
        for i, p in enumerate(self.paths):
            for w in set(docs[p].split()):
                self.index[w].add(i)
        self.vocab = sorted(self.index)

    def eligible(self, w):
        return w not in self.common and len(w) <= LONGEST

    def answer(self, q):
        if q.kind == "prefix":
            found = set()
            i = bisect.bisect_left(self.vocab, q.prefix)
            while i < len(self.vocab) and self.vocab[i].startswith(q.prefix):
                found |= self.index[self.vocab[i]]
                i += 1
            return {self.paths[d] for d in found}
        terms = [w for w in q.words if w not in self.common]
        cand = set.intersection(*(self.index.get(w, set()) for w in terms))
        if q.kind == "phrase":
            needle = " " + " ".join(q.words) + " "
            cand = {d for d in cand if needle in " " + self.docs[self.paths[d]] + " "}
        return {self.paths[d] for d in cand}

    def matches_text(self, q, joined):
        ws = joined.split()
        if q.kind == "prefix":
            return any(w.startswith(q.prefix) for w in ws)
        s = set(ws)
        if not all(w in s for w in q.words if w not in self.common):
            return False
        return q.kind != "phrase" or (" " + " ".join(q.words) + " ") in " " + joined + " "


def make_queries(brute, seed, counts=(100, 100, 50, 50)):
    rng = random.Random(seed)
    df = {w: len(s) for w, s in brute.index.items() if brute.eligible(w)}
    buckets = collections.defaultdict(list)
    for w in sorted(df):
        buckets[df[w].bit_length()].append(w)
    order = sorted(buckets)
    texts = [p for p in brute.paths if brute.docs[p]]
    seen, queries = set(), []

    def add(q):
        if q.text in seen:
            return False
        seen.add(q.text)
        queries.append(q)
        return True

    def drawn_word(k):
        return rng.choice(buckets[order[k % len(order)]])

    k = 0
    while sum(q.kind == "word" for q in queries) < counts[0]:
        w = drawn_word(k)
        k += 1
        add(Query("word", w, [w]))
    while sum(q.kind == "pair" for q in queries) < counts[1]:
        w = drawn_word(k)
        k += 1
        doc = brute.paths[rng.choice(sorted(brute.index[w]))]
        others = sorted({v for v in brute.docs[doc].split() if v != w and brute.eligible(v)})
        if others:
            v = rng.choice(others)
            add(Query("pair", w + " " + v, [w, v]))
    while sum(q.kind == "phrase" for q in queries) < counts[2]:
        ws = brute.docs[rng.choice(texts)].split()
        n = rng.choice((2, 3))
        if len(ws) < n:
            continue
        i = rng.randrange(len(ws) - n + 1)
        seq = ws[i:i + n]
        if all(len(w) <= LONGEST for w in seq) and any(brute.eligible(w) for w in seq):
            add(Query("phrase", '"' + " ".join(seq) + '"', seq))
    while sum(q.kind == "prefix" for q in queries) < counts[3]:
        ws = [w for w in brute.docs[rng.choice(texts)].split() if len(w) >= 6 and w.isalpha()]
        if ws:
            w = rng.choice(ws)
            p = w[:rng.randint(3, 5)]
            add(Query("prefix", p + "*", [p], prefix=p))
    return queries


def ftindex_answers(tool, dbdir, queries, work):
    script = os.path.join(work, "queries.txt")
    with open(script, "w", encoding="utf-8") as f:
        f.write("".join(q.text + "\n" for q in queries))
    with open(script, "rb") as fin:
        seconds, done = timed([tool, "-C", dbdir, "query", "-", "--json", "--limit", "0"], stdin=fin)
    lines = done.stdout.decode("utf-8", "replace").splitlines()
    if len(lines) != len(queries):
        sys.exit("forms: ftindex-tool answered %d lines for %d queries: %s"
                 % (len(lines), len(queries), done.stderr.decode(errors="replace")[-1000:]))
    out = []
    for line in lines:
        a = json.loads(line)
        out.append({"error": a["error"]} if "error" in a else
                   {"names": {h["name"] for h in a["hits"]}, "offsets": {h["name"]: h["offset"] for h in a["hits"]}})
    return seconds, out


def stored_texts(dbdir, added):
    """{path: ftindex's stored text} of the documents, in the order add took them."""
    with open(os.path.join(dbdir, "TEXTFILE"), "rb") as f:
        data = f.read()
    parts = data.split(b"\x16")[1:]
    if len(parts) != len(added):
        say("  (TEXTFILE holds %d documents, %d expected: stored texts not used)" % (len(parts), len(added)))
        return {}
    return {p: t.decode("utf-8", "replace") for p, t in zip(added, parts)}


# ----------------------------------------------------------------------------------------------
# The first job: /usr/share/doc


MIME_CACHE = {}


def mime_types(paths, compressed):
    """{path: mime type} per file(1), of the content for a compressed file."""
    out = {}
    plain = [p for p in paths if not compressed.get(p)]
    zipped = [p for p in paths if compressed.get(p)]
    for group, flags in ((plain, []), (zipped, ["-z"])):
        for i in range(0, len(group), 500):
            chunk = group[i:i + 500]
            done = subprocess.run(["file", "--brief", "--mime-type"] + flags + ["--"] + chunk,
                                  capture_output=True, text=True)
            for p, t in zip(chunk, done.stdout.splitlines()):
                out[p] = t.strip()
    return out


ARCHIVES = ("zip", "x-tar", "x-7z-compressed", "x-rar", "java-archive", "vnd.debian.binary-package",
            "x-cpio", "x-archive", "x-iso9660-image", "gzip", "x-bzip2", "x-xz", "zstd", "x-lzma")


def kind_of_mime(t):
    if t.startswith("image/"):
        return "image"
    sub = t.split("/", 1)[-1].split()[0]
    if sub in ARCHIVES or "compress" in t:
        return "archive"
    if t.startswith("text/"):
        return "text"
    return "other binary"


def explain(q, path, brute, stored, kinds, ours_has):
    """A guess at why one side found `path` and the other did not."""
    kind = kinds.get(path, "?")
    txt = stored.get(path)
    if txt is None:
        return "%s; not among ftindex's documents (skipped)" % kind
    # ours_has: the brute force's text answers. When ftindex's own stored text, cut by the same
    # rules, answers as the brute force's does, the texts agree and the difference is ftindex's
    # words or query; otherwise it is in the reading of the file.
    on_stored = brute.matches_text(q, " ".join(words_of(txt)))
    if on_stored == ours_has:
        return "%s; its text as ftindex stored it answers as the brute force's does (words or query differ)" % kind
    if kind == "html":
        with open(path, "rb") as f:
            raw = f.read()
        m = re.search(rb"<title[^>]*>(.*?)</title>", decompress(raw)[1] or b"", re.S | re.I)
        if m and brute.matches_text(q, " ".join(words_of(html_text(m.group(1))))):
            return "html; in the <title>, which ftindex's text leaves out"
    reading = {"man": "ftindex's reading of the macros differs from man's",
               "html": "ftindex's HTML text differs from html.parser's",
               "text": "the text differs (encoding?)"}.get(kind, "the texts differ")
    return "%s; %s" % (kind, reading)


def part_doc(args, work, common, summary):
    say("== /usr/share/doc ==")
    copy = os.path.join(work, "doc")
    shutil.rmtree(copy, ignore_errors=True)
    subprocess.run(["cp", "-a", DOC_SOURCE, copy], check=True)
    files = regular_files(copy)
    links = sum(1 for d, _, fs in os.walk(copy) for n in fs if os.path.islink(os.path.join(d, n)))
    size = sum(os.path.getsize(p) for p in files)
    say("copy: %s, %d regular files (%.1f MiB), %d symbolic links" % (copy, len(files), size / 2**20, links))
    dbdir = os.path.join(work, "doc.db")
    runs, line, err = [], "", []
    for _ in range(args.reps):
        s, line, err = add_database(args.tool, dbdir, [copy], verbose=True)
        runs.append(s)
    add_median = median_of(runs)
    say("ftindex-tool add: %s" % line)
    say("  runs %s s, median %.3f s" % (" ".join("%.3f" % r for r in runs), add_median))
    skipped = skipped_of(err)
    reasons = collections.Counter()
    for r in skipped.values():
        reasons["binary" if "looks binary" in r else re.sub(r"\S*/\S*", "X", r)] += 1
    other_err = [l for l in err if not SKIP_LINE.match(l)]

    say("extracting the brute force's texts ...")
    start = time.perf_counter()
    with concurrent.futures.ProcessPoolExecutor(max_workers=os.cpu_count()) as pool:
        results = list(pool.map(extract, files, chunksize=8))
    extract_seconds = time.perf_counter() - start
    kinds = {p: k for p, k, _, _ in results}
    compressed = {p: f for p, _, f, _ in results}
    docs = {p: w for p, k, _, w in results if w is not None}
    say("  %.1f s; kinds: %s" % (extract_seconds, dict(collections.Counter(kinds.values()))))

    binary = [p for p, r in skipped.items() if "looks binary" in r]
    mimes = mime_types(binary, compressed)
    by_kind = collections.Counter(kind_of_mime(mimes.get(p, "?")) for p in binary)
    by_mime = collections.Counter(mimes.get(p, "?") for p in binary)
    text_skipped = sorted(p for p in binary if kind_of_mime(mimes.get(p, "?")) == "text")
    table([[k, n] for k, n in sorted(by_kind.items())], ["skipped as binary, by kind", "files"])
    table([[m, n] for m, n in by_mime.most_common()], ["mime type (file -z for compressed)", "files"])
    table([[r, n] for r, n in reasons.most_common()], ["add's reason for skipping", "files"])
    for p in text_skipped:
        say("  text file skipped as binary: %s" % p)
    not_binary = sorted(p for p, r in skipped.items() if "looks binary" not in r)
    for p in not_binary[:20]:
        say("  skipped: %s: %s" % (os.path.relpath(p, copy), skipped[p]))
    # The two sides' views of what is a document.
    ours_skip = {p for p in files if kinds[p] in ("binary", "so", "damaged", "man-timeout")}
    theirs_skip = set(skipped)
    disagree = sorted(ours_skip ^ theirs_skip)
    for p in disagree[:10]:
        say("  skipped by %s only: %s (brute force: %s; add: %s)" % (
            "add" if p in theirs_skip else "the brute force", os.path.relpath(p, copy), kinds[p],
            skipped.get(p, "added")))

    brute = Brute(docs, common)
    queries = make_queries(brute, args.seed)
    qseconds, answers = ftindex_answers(args.tool, dbdir, queries, work)
    added = [p for p in files if p not in theirs_skip]
    stored = stored_texts(dbdir, added)
    equal, by_type, diffs = 0, collections.Counter(), []
    for q, a in zip(queries, answers):
        expected = brute.answer(q)
        if "error" in a:
            diffs.append({"query": q.text, "kind": q.kind, "error": a["error"], "expected": len(expected)})
            continue
        if a["names"] == expected:
            equal += 1
            by_type[q.kind] += 1
            continue
        only_ft = sorted(a["names"] - expected, key=os.fsencode)
        only_bf = sorted(expected - a["names"], key=os.fsencode)
        diffs.append({
            "query": q.text, "kind": q.kind, "ftindex": len(a["names"]), "brute": len(expected),
            "ftindex_only": [[os.path.relpath(p, copy), explain(q, p, brute, stored, kinds, False)]
                             for p in only_ft[:SHOWN]],
            "brute_only": [[os.path.relpath(p, copy), explain(q, p, brute, stored, kinds, True)]
                           for p in only_bf[:SHOWN]],
            "ftindex_only_count": len(only_ft), "brute_only_count": len(only_bf)})
    kinds_n = collections.Counter(q.kind for q in queries)
    table([[k, kinds_n[k], by_type[k]] for k in ("word", "pair", "phrase", "prefix")] +
          [["all", len(queries), equal]], ["queries", "asked", "same files"])
    say("  ftindex answered the %d queries in %.3f s (one process)" % (len(queries), qseconds))
    for d in diffs:
        if "error" in d:
            say("  %s: ftindex refused it (%s); brute force %d files" % (d["query"], d["error"], d["expected"]))
            continue
        say("  %s: ftindex %d, brute force %d files" % (d["query"], d["ftindex"], d["brute"]))
        for side in ("ftindex_only", "brute_only"):
            for p, why in d[side]:
                say("    %s only: %s (%s)" % ("ftindex" if side == "ftindex_only" else "brute force", p, why))
    summary["doc"] = {
        "copy": {"files": len(files), "bytes": size, "symlinks": links},
        "add": {"line": line, "runs": runs, "median": add_median},
        "skipped": {"reasons": dict(reasons), "binary_by_kind": dict(by_kind), "binary_by_mime": dict(by_mime),
                    "text_skipped_as_binary": text_skipped,
                    "other": {os.path.relpath(p, copy): skipped[p] for p in not_binary},
                    "disagree_with_brute": [os.path.relpath(p, copy) for p in disagree]},
        "add_notes": other_err[:50],
        "brute": {"kinds": dict(collections.Counter(kinds.values())), "seconds": extract_seconds},
        "queries": {"asked": len(queries), "equal": equal, "equal_by_kind": dict(by_type),
                    "ftindex_seconds": qseconds, "differing": diffs},
    }
    return copy


# ----------------------------------------------------------------------------------------------
# The second job: omindex


def part_omindex(args, work, copy, summary):
    say("== omindex on the copy ==")
    ensure_packages(XAPIAN_PACKAGES)
    if copy is None or not os.path.isdir(copy):
        copy = os.path.join(work, "doc")
        if not os.path.isdir(copy):
            subprocess.run(["cp", "-a", DOC_SOURCE, copy], check=True)
    version = subprocess.run(["omindex", "--version"], capture_output=True, text=True).stdout.strip()
    dbdir = os.path.join(work, "omindex.db")
    runs, last = [], None
    for _ in range(args.reps):
        shutil.rmtree(dbdir, ignore_errors=True)
        s, last = timed(["omindex", "--db", dbdir, "--url", "/", copy], stdin=subprocess.DEVNULL)
        runs.append(s)
    om = median_of(runs)
    docs = None
    d = subprocess.run(["xapian-delve", dbdir], capture_output=True, text=True)
    m = re.search(r"number of documents\s*=\s*(\d+)", d.stdout)
    if m:
        docs = int(m.group(1))
    notes = collections.Counter()
    for l in last.stdout.decode(errors="replace").splitlines() + last.stderr.decode(errors="replace").splitlines():
        m = re.search(r"(Skipping|Filter|filter|Unknown|not installed|No text|failed)[^\n]*", l)
        if m:
            notes[re.sub(r"'[^']*'|\"[^\"]*\"|/\S+", "X", m.group(0))[:100]] += 1
    ft = summary.get("doc", {}).get("add", {}).get("median")
    if ft is None:
        ft = median_of([add_database(args.tool, os.path.join(work, "doc.db"), [copy])[0]
                        for _ in range(args.reps)])
    table([["ftindex-tool add", "%.3f" % ft, ""], ["omindex", "%.3f" % om, docs if docs is not None else "?"],
           ["ratio ftindex / omindex", "%.3f" % (ft / om), ""]], ["on the copy of /usr/share/doc", "median s", "docs"])
    say("  %s; runs %s s; omindex exit status %d" % (version, " ".join("%.3f" % r for r in runs), last.returncode))
    for n, c in notes.most_common(12):
        say("  omindex said %d times: %s" % (c, n))
    summary["omindex"] = {"version": version, "runs": runs, "median": om, "documents": docs,
                          "ftindex_median": ft, "ratio": ft / om, "notes": dict(notes.most_common(30))}


# ----------------------------------------------------------------------------------------------
# The third job: /usr/share/man against man -K


ENGLISH = re.compile(r"^/usr/share/man/man[^/]*/")


def part_man(args, work, summary):
    say("== /usr/share/man against man -K ==")
    ensure_packages(MAN_PACKAGES)
    dbdir = os.path.join(work, "man.db")
    runs, line = [], ""
    for _ in range(args.reps):
        s, line, _ = add_database(args.tool, dbdir, [MAN_SOURCE])
        runs.append(s)
    add_median = median_of(runs)
    say("ftindex-tool add %s: %s" % (MAN_SOURCE, line))
    say("  runs %s s, median %.3f s" % (" ".join("%.3f" % r for r in runs), add_median))
    env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8", MANWIDTH="80")
    for name in ("MANPAGER", "PAGER", "MANOPT", "MANPATH"):
        env.pop(name, None)
    rows, words = [], []
    for w in MAN_WORDS:
        ks, kdone = timed(["man", "-K", "-w", w], env=env, stdin=subprocess.DEVNULL)
        kpaths = {os.path.realpath(p) if False else p for p in kdone.stdout.decode(errors="replace").split()}
        kpaths = {p for p in kpaths if ENGLISH.match(p)}
        fruns, fdone = [], None
        for _ in range(args.reps):
            fs, fdone = timed([args.tool, "-C", dbdir, "query", "--limit", "0", "--json", w],
                              stdin=subprocess.DEVNULL)
            fruns.append(fs)
        fs = median_of(fruns)
        a = json.loads(fdone.stdout.decode() or "{}")
        all_ft = {h["name"] for h in a.get("hits", [])}
        ft = {p for p in all_ft if ENGLISH.match(p)}
        only_k, only_f = sorted(kpaths - ft), sorted(ft - kpaths)
        why = [[p, man_difference(p, w, env)] for p in only_k[:SHOWN]] + \
              [[p, man_difference(p, w, env)] for p in only_f[:SHOWN]]
        rows.append([w, "%.3f" % ks, "%.4f" % fs, "1/%.0f" % (ks / fs), len(kpaths), len(ft),
                     len(kpaths & ft), len(only_k), len(only_f), len(all_ft)])
        words.append({"word": w, "man_seconds": ks, "ftindex_runs": fruns, "ftindex_median": fs,
                      "ratio": fs / ks, "man_pages": len(kpaths), "ftindex_english": len(ft),
                      "ftindex_all_languages": len(all_ft), "both": len(kpaths & ft),
                      "man_only": only_k, "ftindex_only": only_f, "examples": why})
    table(rows, ["word", "man -K s", "ftindex s", "ratio", "man", "ftindex", "both", "man only",
                 "ft only", "ft all langs"])
    for d in words:
        for p, why in d["examples"]:
            say("  %s: %s only: %s (%s)" % (d["word"], "man -K" if p in d["man_only"] else "ftindex", p, why))
    summary["man"] = {"add": {"line": line, "runs": runs, "median": add_median}, "words": words}


def man_difference(page, word, env):
    """Where `word` stands in the page: in man's rendered text as a word, inside longer words,
    or only in the source."""
    try:
        with open(page, "rb") as f:
            data = f.read()
    except OSError:
        return "unreadable"
    _, src = decompress(data)
    src = (src or b"").decode("utf-8", "replace")
    text = man_text(page) or ""
    ws = set(words_of(text))
    if word in ws:
        return "a word of man's text"
    if word in text.lower():
        longer = sorted({m.group(0).lower() for m in re.finditer(r"\w*%s\w*" % re.escape(word), text, re.I)})
        return "only inside longer words of man's text: %s" % ", ".join(longer[:4])
    if SO_LINE.match(src.strip().encode()):
        return "a .so page: %s" % src.strip()
    if word in src.lower():
        m = re.search(r".{0,30}%s.{0,30}" % re.escape(word), src, re.I)
        return "only in the source: %r" % (m.group(0) if m else "")
    return "nowhere in its source or man's text"


# ----------------------------------------------------------------------------------------------


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--json", metavar="OUT")
    ap.add_argument("--only", choices=("doc", "omindex", "man"))
    ap.add_argument("--work", default="/dev/shm/ftforms")
    ap.add_argument("--seed", type=int, default=20270105)
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--tool", default=os.path.join(ROOT, "build-rel", "tools", "ftindex-tool"))
    args = ap.parse_args()
    args.tool = os.path.abspath(args.tool)
    os.makedirs(args.work, exist_ok=True)
    common = run.common_words()
    summary = {"seed": args.seed, "reps": args.reps, "tool": args.tool}
    copy = None
    if args.only in (None, "doc"):
        copy = part_doc(args, args.work, common, summary)
    if args.only in (None, "omindex"):
        part_omindex(args, args.work, copy, summary)
    if args.only in (None, "man"):
        part_man(args, args.work, summary)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(summary, f, indent=1, default=sorted)
        say("wrote %s" % args.json)


if __name__ == "__main__":
    main()
