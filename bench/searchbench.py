"""What the search phase of bench/run.py searches, asks and compares: its documents, its queries,
the FTS5 side's work, and the comparison of the two sides' answers. The timing is run.py's.

Documents: plain-text files only (a file holding the byte 0x16, which ends a document in
TEXTFILE, or a NUL byte, or named as compressed, is left out), byte-identical copies once.

Queries (300, deterministic by the seed), each in both syntaxes:
  100 words      drawn round-robin from the buckets of floor(log2(document frequency)), so that
                 rare and frequent words are asked as often
  100 pairs      a word drawn as above and a word of a random document that holds it (AND)
   50 phrases    two or three consecutive words from a random place of a random document, one
                 of them at least not a common word
   50 prefixes   the first 3 to 5 letters of a random word of at least 6 letters
No word is a common word (whatever its case) or longer than a key may be; a phrase may hold
common words, since the text holds them, and a prefix may begin any word at all: DOCWORDS holds
every word of a document.

FTS5: one column holding the document's words (maximal runs of A-Z a-z, every other byte a
separator), lower-cased and joined by single spaces, rowid the document's ordinal (from 1); the
"ascii" tokenizer, which splits that text exactly there. Loaded in one transaction, then merged
into one segment ('optimize'). The connection is run.py's worker's (journal_mode=WAL,
synchronous=OFF); each phase runs one SQL text throughout, so that Python's statement cache
prepares it once.
"""

import bisect
import collections
import hashlib
import json
import os
import random
import re
import shutil

WORD = re.compile(rb"[A-Za-z]+")
COMPRESSED = (".gz", ".bz2", ".xz", ".zst", ".lz", ".lzma", ".Z", ".zip", ".tgz")
WORDS, PAIRS, PHRASES, PREFIXES = 100, 100, 50, 50
QUERIES = WORDS + PAIRS + PHRASES + PREFIXES
HITS = 10
SNIPPET_TOKENS = 16  # the words of our snippets
SEARCH_SQL = "SELECT rowid, snippet(docs, 0, '[', ']', '...', %d) FROM docs WHERE docs MATCH ? " \
             "ORDER BY rank LIMIT %d" % (SNIPPET_TOKENS, HITS)
SETS_SQL = "SELECT rowid FROM docs WHERE docs MATCH ?"


# ----------------------------------------------------------------------------------------------
# Documents


def plain_text(path, data):
    return not path.endswith(COMPRESSED) and b"\0" not in data and b"\x16" not in data


def read(path):
    with open(path, "rb") as f:
        return f.read()


def copy_doc_tree(source, target):
    """Every regular file below `source` (symbolic links not followed) that is plain text, in the
    byte order of the paths, byte-identical copies once, copied below `target` at the same
    relative path. Returns the paths of the copies (absolute)."""
    found = []
    for directory, _, files in os.walk(source):
        for name in files:
            path = os.path.join(directory, name)
            if not os.path.islink(path) and os.path.isfile(path) and os.access(path, os.R_OK):
                found.append(path)
    seen, copies = set(), []
    for path in sorted(found, key=os.fsencode):
        data = read(path)
        digest = hashlib.sha256(data).digest()
        if digest in seen or not plain_text(path, data):
            continue
        seen.add(digest)
        copy = os.path.join(os.path.abspath(target), os.path.relpath(path, source))
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        shutil.copyfile(path, copy)
        copies.append(copy)
    return copies


def words_of(data):
    """A document's words as FTS5 is given them: lower-case, in text order."""
    return b" ".join(WORD.findall(data)).lower().decode("ascii").split()


class Documents:
    """The distinct words of each document (sorted) and their document frequencies; a
    document's words in order are read again when asked for."""

    def __init__(self, paths):
        self.paths = paths
        self.words, self.df, shared = [], collections.Counter(), {}
        for path in paths:
            distinct = sorted({shared.setdefault(w, w) for w in words_of(read(path))})
            self.words.append(tuple(distinct))
            self.df.update(distinct)

    def holds(self, document, word):
        words = self.words[document]
        at = bisect.bisect_left(words, word)
        return at < len(words) and words[at] == word

    def sequence(self, document):
        return words_of(read(self.paths[document]))


# ----------------------------------------------------------------------------------------------
# Queries


Query = collections.namedtuple("Query", "kind ours fts5")


def key_letters(pagesize):
    """The most letters a word may have and still be a key: longer ones are refused on insertion."""
    return min(100, pagesize - 36)


def quoted(words):
    return '"%s"' % " ".join(words)


def by_frequency(words, df, rng):
    """`words` round-robin over the buckets of floor(log2(document frequency)), each bucket in a
    random order, until all are drawn."""
    buckets = collections.defaultdict(list)
    for w in words:
        buckets[df[w].bit_length()].append(w)
    order = [buckets[k] for k in sorted(buckets)]
    for bucket in order:
        rng.shuffle(bucket)
    while any(order):
        for bucket in order:
            if bucket:
                yield bucket.pop()


class QueryMaker:
    def __init__(self, documents, common, max_letters, rng):
        self.documents, self.common, self.max_letters, self.rng = documents, common, max_letters, rng
        self.vocabulary = sorted(w for w in documents.df if self.bare(w))

    def bare(self, word):
        """A word that may stand alone in a query."""
        return word not in self.common and len(word) <= self.max_letters

    def words(self):
        for w in by_frequency(self.vocabulary, self.documents.df, self.rng):
            yield Query("word", w, quoted([w]))

    def pairs(self):
        docs = range(len(self.documents.paths))
        for first in by_frequency(self.vocabulary, self.documents.df, self.rng):
            holding = [d for d in docs if self.documents.holds(d, first)]
            others = [w for w in self.documents.words[self.rng.choice(holding)] if self.bare(w) and w != first]
            if others:
                pair = [first, self.rng.choice(others)]
                self.rng.shuffle(pair)
                yield Query("pair", " ".join(pair), " ".join(map(quoted, [[w] for w in pair])))

    def phrases(self):
        docs = [d for d, words in enumerate(self.documents.words) if words]
        while docs:
            words = self.documents.sequence(self.rng.choice(docs))
            length = self.rng.choice((2, 3))
            if len(words) < length:
                continue
            at = self.rng.randrange(len(words) - length + 1)
            phrase = words[at:at + length]
            if any(w not in self.common for w in phrase) and all(len(w) <= self.max_letters for w in phrase):
                yield Query("phrase", quoted(phrase), quoted(phrase))

    def prefixes(self):
        long_words = [w for w in self.vocabulary if len(w) >= 6]
        while long_words:
            prefix = self.rng.choice(long_words)[:self.rng.randint(3, 5)]
            yield Query("prefix", prefix + "*", quoted([prefix]) + "*")


def distinct(queries, count, kind):
    """The first `count` different queries of the stream; exits when it runs dry or repeats
    itself far too often (a corpus too small for the mix)."""
    taken, seen = [], set()
    for tries, q in enumerate(queries):
        if tries > 1000 * count:
            break
        if q.ours not in seen:
            seen.add(q.ours)
            taken.append(q)
            if len(taken) == count:
                return taken
    raise SystemExit("bench: the corpus gives only %d different %s queries of the %d wanted" % (len(taken), kind, count))


def generate_queries(documents, common, seed, max_letters):
    """The QUERIES queries, mixed in a random order."""
    rng = random.Random(seed)
    maker = QueryMaker(documents, common, max_letters, rng)
    queries = (distinct(maker.words(), WORDS, "word") + distinct(maker.pairs(), PAIRS, "pair")
               + distinct(maker.phrases(), PHRASES, "phrase") + distinct(maker.prefixes(), PREFIXES, "prefix"))
    rng.shuffle(queries)
    return queries


# ----------------------------------------------------------------------------------------------
# The FTS5 side's phases, run in run.py's worker: (connection, items, output file)


def load(con, paths, out):
    con.execute("CREATE VIRTUAL TABLE docs USING fts5(body, tokenize = 'ascii')")
    con.execute("BEGIN")
    for ordinal, path in enumerate(paths, 1):
        con.execute("INSERT INTO docs(rowid, body) VALUES (?, ?)", (ordinal, " ".join(words_of(read(path)))))
    con.execute("COMMIT")
    con.execute("INSERT INTO docs(docs) VALUES ('optimize')")


def search(con, queries, out):
    """The timed work: each query's first hits by rank, with their snippets. The rows are kept and
    written once at the end, as the s phase does."""
    execute = con.execute
    answers = [execute(SEARCH_SQL, (q,)).fetchall() for q in queries]
    out.write("".join(json.dumps(rows) + "\n" for rows in answers).encode())


def sets(con, queries, out):
    for q in queries:
        out.write((json.dumps(sorted(r for (r,) in con.execute(SETS_SQL, (q,)))) + "\n").encode())


FTS5_PHASES = {"search-load": load, "search": search, "search-sets": sets}


# ----------------------------------------------------------------------------------------------
# Comparing the answers


def read_lines(path):
    """The JSON value of each line; a line that holds none stands as {"unreadable": line}."""
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8", "replace").splitlines()
    values = []
    for line in lines:
        try:
            values.append(json.loads(line))
        except ValueError:
            values.append({"unreadable": line})
    return values


def differences(queries, ours_path, fts5_path, paths):
    """A line for each query whose set of documents differs between the two sides (ours: every
    hit of `query - --json --limit 0`, mapped to ordinals by name), or that ours refused or
    answered out of order."""
    ordinal = {path: n for n, path in enumerate(paths, 1)}
    ours, theirs = read_lines(ours_path), read_lines(fts5_path)
    bad = []
    if len(ours) != len(queries):
        bad.append("ftindex-tool answered %d lines for %d queries" % (len(ours), len(queries)))
    for q, answer, rows in zip(queries, ours, theirs):
        if "unreadable" in answer:
            bad.append("%s: ftindex-tool printed a line that is not JSON: %s" % (q.ours, answer["unreadable"][:200]))
            break
        if answer.get("query") != q.ours:
            bad.append("%s: ftindex-tool answered the query %s in its place" % (q.ours, json.dumps(answer.get("query"))))
            break
        if "error" in answer:
            bad.append("%s [%s]: refused: %s" % (q.ours, q.kind, answer["error"]))
            continue
        names = [h["name"] for h in answer["hits"]]
        found = {ordinal.get(name, name) for name in names}
        if answer["count"] != len(names) or found != set(rows):
            bad.append(describe(q, answer["count"], names, found, set(rows), paths))
    return bad


def describe(query, count, names, found, expected, paths):
    def listed(documents):
        shown = sorted(documents, key=str)[:3]
        return " ".join(paths[d - 1] if isinstance(d, int) else "%s (a name not in the corpus)" % d for d in shown) + \
            (" ..." if len(documents) > 3 else "")

    line = "%s [%s]: ftindex-tool count %d, %d hits; FTS5 %d" % (query.ours, query.kind, count, len(names), len(expected))
    if found - expected:
        line += "; only ftindex-tool: " + listed(found - expected)
    if expected - found:
        line += "; only FTS5: " + listed(expected - found)
    return line
