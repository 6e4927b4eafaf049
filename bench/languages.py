#!/usr/bin/env python3
"""The unicode word format beside SQLite FTS5's unicode61 tokenizer, on manual pages in five languages.

    python3 bench/languages.py                     # corpus (cached), both databases, 200 queries
    python3 bench/languages.py --json OUT.json     # the summary as JSON too
    python3 bench/languages.py --fts5-only         # no ftindex-tool: its answers as its rules predict

Python 3 standard library only; its sqlite3 module brings FTS5.

Corpus: manual pages in English (/usr/share/man/man*), German, French, Russian and Japanese
(/usr/share/man/LANG/man*); when man-db or a language's pages are missing and the script runs as
root, it installs man-db, manpages and manpages-de/-fr/-ru/-ja with apt-get. Of each language's
regular files, in sorted path order, a seeded shuffle decides which --pages (default 300) are
rendered: "man -l PAGE | col -b" with MANWIDTH=80 and LANG=LC_ALL=C.UTF-8, written as UTF-8 text
to WORK/corpus/LANG/NAME.txt. A page whose text is under 200 bytes (a bare .so link, a page man
cannot render), that takes over 30 s (troff loops on a few), or a copy of one already taken is
passed over. The corpus is kept and reused while the installed pages, --pages and --seed are the
same.

The two sides: an ftindex database made by "ftindex-tool -C DB add --words unicode CORPUS" (the
default parms), and an FTS5 table, one row per file with its name beside the text,
tokenize="unicode61 remove_diacritics 2". 200 queries (seeded, 40 a language), drawn from the
texts as FTS5 tokenizes them: single words across the document frequencies (a third of them words
that ftindex's rules fold apart from FTS5's, in Japanese runs of kana and kanji; a third with a
character beyond ASCII), pairs (AND), phrases of 2 or 3 consecutive words, prefixes of 3 to 5
characters, and words with digits. Each query runs on both sides ("query - --json --limit 0";
SELECT name ... MATCH) and the answers are compared as sets of files.

Explaining a difference: FTS5's tokenizer is measured, not assumed. Each character of the corpus
(and of its normal forms) is put between two letters in a probe table and read back through
fts5vocab: whether it is a token character, and what it folds to. From that table the script
evaluates every query itself, and checks that it gives FTS5's answers. ftindex's rules can be
added to that model one by one; a file found by one side only is explained by the smallest set of
rules that, added, gives ftindex's answer for it. A file that no set explains, or where the model
of FTS5 is not FTS5's answer, is unexplained. With all the rules, the model should give ftindex's
every answer: where it does not, the script lists the files ("answers that its rules do not
predict"), whether FTS5 agrees with them or not. Exit status 0 when every difference is explained,
1 otherwise, 2 when ftindex-tool could not be run.

The rules: how ftindex's unicode words differ from unicode61's, and how the output names them.
  cjk         a character of Han, Hiragana, Katakana, Thai, Lao, Khmer or Myanmar is a word of its
              own, and a query's run of them their phrase; unicode61's token is the whole run of
              letters ("CJK run searched as a phrase of characters")
  fullfold    full case folding: ß is ss ("ß folded to ss"); unicode61 folds one character to one
  nfkc        NFKC: ² is 2, º is o, ﬁ is fi, and ¾ is 34 (the fraction slash of its normal form,
              no letter or digit, left out); unicode61 keeps them ("NFKC of a compatibility
              character")
  marks       every nonspacing mark goes after canonical decomposition: й is и, ё is е, ά is α, が
              is か ("Cyrillic й/ё", "kana voicing marks"); remove_diacritics 2 takes them off
              Latin letters only
  categories  a word is letters, marks and digits; unicode61 also takes private-use characters and
              characters its tables do not know (🙂) for token characters, and some combining
              marks (U+3099, Thai vowel signs) for separators
  common      ftindex leaves the 150 common English words out of a query ("common word"), and
              refuses one that holds nothing else; FTS5 has no stop list
"""

import argparse
import bisect
import collections
import concurrent.futures
import hashlib
import itertools
import json
import os
import random
import re
import shutil
import sqlite3
import subprocess
import sys
import time
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402  (the common words, read from the console's table)
import searchbench  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LANGUAGES = ("en", "de", "fr", "ru", "ja")
PACKAGES = ("man-db", "manpages", "manpages-de", "manpages-fr", "manpages-ru", "manpages-ja")
MIN_TEXT = 200
RENDER_SECONDS = 30
TOKENIZER = "unicode61 remove_diacritics 2"
# A language's share of the queries: (kind, how many).
MIX = (("word", 12), ("pair", 8), ("phrase", 8), ("prefix", 8), ("digits", 4))
LONGEST = 40  # characters of a query word: well within a key of the default page size
OPERATORS = {"OR", "AND", "NOT", "NEAR"}
SHOWN = 3

# How ftindex's unicode words differ from unicode61's, each a switch of the model below.
RULES = ("cjk", "fullfold", "nfkc", "marks", "categories", "common")
FTINDEX_RULES = frozenset(RULES)
RULE_TEXT = {
    "cjk": "CJK run searched as a phrase of characters: FTS5's token is the whole run",
    "fullfold": "full case folding",
    "nfkc": "NFKC of a compatibility character",
    "marks": "nonspacing marks removed after canonical decomposition",
    "categories": "word characters are L, M and N",
    "common": "common word: ftindex leaves it out of the query (FTS5 has no stop list)",
}

# Characters of the scripts written without spaces: each is a word of its own in ftindex. Python's
# unicodedata has no script property, so these are the scripts' ranges (kana marks of the Common
# and Inherited scripts, such as U+30FC and U+3099, are not among them).
STANDALONE = (
    (0x0E01, 0x0E3A), (0x0E40, 0x0E5B),  # Thai
    (0x0E81, 0x0EDF),  # Lao
    (0x1000, 0x109F), (0xA9E0, 0xA9FE), (0xAA60, 0xAA7F),  # Myanmar
    (0x1780, 0x17DD), (0x17E0, 0x17E9), (0x17F0, 0x17F9), (0x19E0, 0x19FF),  # Khmer
    (0x2E80, 0x2E99), (0x2E9B, 0x2EF3), (0x2F00, 0x2FD5), (0x3005, 0x3005), (0x3007, 0x3007),
    (0x3021, 0x3029), (0x3038, 0x303B), (0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFA6D),
    (0xFA70, 0xFAD9), (0x20000, 0x2A6DF), (0x2A700, 0x2EBEF), (0x2F800, 0x2FA1F),
    (0x30000, 0x3134F),  # Han
    (0x3041, 0x3096), (0x309D, 0x309F), (0x1B001, 0x1B11F), (0x1F200, 0x1F200),  # Hiragana
    (0x30A1, 0x30FA), (0x30FD, 0x30FF), (0x31F0, 0x31FF), (0x32D0, 0x32FE), (0x3300, 0x3357),
    (0xFF66, 0xFF6F), (0xFF71, 0xFF9D), (0x1B000, 0x1B000),  # Katakana
)
CYRILLIC_MARKED = set("йЙёЁ")


def standalone(c):
    o = ord(c)
    return any(lo <= o <= hi for lo, hi in STANDALONE)


def say(*args):
    print(*args, flush=True)


# ----------------------------------------------------------------------------------------------
# Corpus


def page_dirs(lang):
    base = "/usr/share/man" if lang == "en" else os.path.join("/usr/share/man", lang)
    return sorted(os.path.join(base, d) for d in os.listdir(base) if re.fullmatch(r"man\w+", d)) \
        if os.path.isdir(base) else []


def candidates(lang):
    """The language's page files (symbolic links left out: they name pages found anyway), sorted."""
    found = []
    for directory in page_dirs(lang):
        for name in os.listdir(directory):
            path = os.path.join(directory, name)
            if not os.path.islink(path) and os.path.isfile(path):
                found.append(path)
    return sorted(found)


def installed(package):
    done = subprocess.run(["dpkg-query", "-W", "-f", "${Status}", package], capture_output=True)
    return done.returncode == 0 and done.stdout.endswith(b" installed")


def have_pages():
    return bool(shutil.which("man") and shutil.which("col") and all(map(candidates, LANGUAGES)))


def install_packages():
    """man-db and the pages of every language, when one is missing and apt-get may be run."""
    if shutil.which("dpkg-query"):
        missing = [p for p in PACKAGES if not installed(p)]
    else:
        missing = [] if have_pages() else list(PACKAGES)
    if not missing:
        return
    if os.geteuid() != 0 or not shutil.which("apt-get"):
        if have_pages():
            say("languages: %s not installed (not root): the pages there are taken" % " ".join(missing))
            return
        sys.exit("languages: install %s" % " ".join(missing))
    say("installing %s with apt-get" % " ".join(PACKAGES))
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    for argv in (["apt-get", "update", "-qq"], ["apt-get", "install", "-y", "-qq", *PACKAGES]):
        done = subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if done.returncode != 0:
            sys.exit("languages: %s failed: %s" % (" ".join(argv), done.stderr.decode(errors="replace")[-1000:]))


def render(page):
    """The page as man shows it on an 80-column UTF-8 terminal, overstrikes removed; bytes."""
    env = dict(os.environ, MANWIDTH="80", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    for name in ("MANPAGER", "PAGER", "MAN_KEEP_FORMATTING", "MANOPT", "MANROFFOPT", "GROFF_SGR"):
        env.pop(name, None)
    proc = subprocess.Popen(["sh", "-c", 'man -l "$1" 2>/dev/null | col -b 2>/dev/null', "sh", page], env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        out, _ = proc.communicate(timeout=RENDER_SECONDS)
    except subprocess.TimeoutExpired:
        # Some pages send troff into an endless loop (ja/man5/apt_preferences.5): the whole
        # pipeline goes, and the page is passed over.
        os.killpg(proc.pid, 9)
        proc.communicate()
        return b""
    return out


def text_name(page):
    name = os.path.basename(page)
    for ending in (".gz", ".bz2", ".xz", ".zst", ".lzma", ".Z"):
        if name.endswith(ending):
            name = name[:-len(ending)]
    return name + ".txt"


def build_corpus(corpus, pages, seed):
    """The corpus below `corpus`, made unless the one there was made from the same pages with the
    same --pages and --seed. Returns the relative paths of its files, sorted, and whether it was
    reused."""
    chosen = {lang: candidates(lang) for lang in LANGUAGES}
    identity = hashlib.sha256(json.dumps([pages, seed, chosen]).encode()).hexdigest()
    manifest_path = corpus + ".json"  # beside the corpus: every file in it is a document
    try:
        with open(manifest_path) as f:
            manifest = json.load(f)
        if manifest["identity"] == identity and all(os.path.isfile(os.path.join(corpus, p))
                                                    for p in manifest["files"]):
            return manifest["files"], True
    except (OSError, ValueError, KeyError):
        pass
    shutil.rmtree(corpus, ignore_errors=True)
    os.makedirs(corpus)
    files, sources = [], {}
    workers = min(16, (os.cpu_count() or 2) * 2)
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for lang in LANGUAGES:
            order = list(chosen[lang])
            random.Random("%d-%s" % (seed, lang)).shuffle(order)
            taken, seen, names = [], set(), set()
            while order and len(taken) < pages:
                batch, order = order[:pages - len(taken) + 8], order[pages - len(taken) + 8:]
                for page, data in zip(batch, pool.map(render, batch)):
                    digest = hashlib.sha256(data).digest()
                    if len(taken) == pages or len(data) < MIN_TEXT or digest in seen:
                        continue
                    seen.add(digest)
                    name = text_name(page)
                    while name in names:  # one name in two sections' directories
                        name = "_" + name
                    names.add(name)
                    text = data.decode("utf-8", "replace")
                    path = os.path.join(lang, name)
                    os.makedirs(os.path.join(corpus, lang), exist_ok=True)
                    with open(os.path.join(corpus, path), "w", encoding="utf-8") as f:
                        f.write(text)
                    taken.append(path)
                    sources[path] = page
            files += taken
            say("  %s: %d pages of %d" % (lang, len(taken), len(chosen[lang])))
    files.sort()
    with open(manifest_path, "w") as f:
        json.dump({"identity": identity, "pages": pages, "seed": seed, "files": files, "sources": sources}, f,
                  indent=0)
    return files, False


# ----------------------------------------------------------------------------------------------
# FTS5's tokenizer, measured


class Fts5Chars:
    """What unicode61 does with each character: a token character or not, its case-folded form
    (remove_diacritics 0) and its folded form (remove_diacritics 2). Measured by putting each
    character between two letters, one row each, and reading the tokens back from fts5vocab."""

    def __init__(self, chars):
        self.token, self.lower, self.fold = {}, {}, {}
        con = sqlite3.connect(":memory:")
        for level in (0, 2):
            con.execute("CREATE VIRTUAL TABLE p%d USING fts5(body, tokenize='unicode61 remove_diacritics %d')"
                        % (level, level))
            con.execute("CREATE VIRTUAL TABLE v%d USING fts5vocab(p%d, 'instance')" % (level, level))
            con.executemany("INSERT INTO p%d(rowid, body) VALUES (?, ?)" % level,
                            ((ord(c), "q" + c + "q") for c in chars))
            terms = collections.defaultdict(list)
            for term, doc in con.execute("SELECT term, doc FROM v%d ORDER BY doc, offset" % level):
                terms[doc].append(term)
            for c in chars:
                got = terms[ord(c)]
                if len(got) == 1 and got[0].startswith("q") and got[0].endswith("q"):
                    (self.lower if level == 0 else self.fold)[c] = got[0][1:-1]
                    self.token[c] = True
                elif got == ["q", "q"]:
                    self.token.setdefault(c, False)
                else:
                    raise SystemExit("languages: FTS5 tokenized q%sq (U+%04X) as %r" % (c, ord(c), got))
        con.close()

    def is_token(self, c):
        return self.token.get(c, False)


def closure(chars):
    """`chars` with every character of their normal forms and case foldings: what the model may
    meet once ftindex's rules are applied."""
    found, todo = set(), set(chars)
    while todo:
        c = todo.pop()
        found.add(c)
        for form in (unicodedata.normalize("NFKC", c), unicodedata.normalize("NFD", c), c.casefold(), c.lower()):
            todo.update(set(form) - found)
    return found


# ----------------------------------------------------------------------------------------------
# The model: unicode61's words, with any set of ftindex's rules switched on


def strip_marks(s):
    return unicodedata.normalize("NFC", "".join(ch for ch in unicodedata.normalize("NFD", s)
                                                if unicodedata.category(ch) != "Mn"))


def ft_word_char(c):
    return unicodedata.category(c)[0] in "LMN"


class Model:
    """Words of a text under unicode61 (rules empty) or with some of ftindex's rules."""

    def __init__(self, rules, fts, chars, common):
        self.rules, self.fts, self.common = frozenset(rules), fts, common
        word, alone = [], []
        for c in sorted(chars):
            is_word = ft_word_char(c) if "categories" in self.rules else fts.is_token(c)
            if is_word and "cjk" in self.rules and standalone(c):
                alone.append(c)
            elif is_word:
                word.append(c)
        pattern = ""
        if alone:
            pattern += "[%s]|" % char_class(alone)
        pattern += "[%s]+" % char_class(word) if word else "(?!)"
        self.pattern = re.compile(pattern)
        self.folded = {}

    def fold(self, run):
        f = self.folded.get(run)
        if f is None:
            f = self.folded[run] = self._fold(run)
        return f

    def _fold(self, s):
        fts, rules = self.fts, self.rules
        if "nfkc" in rules:
            # What a compatibility character's normal form brings that is no letter, mark or digit
            # is left out, as ftindex does: the fraction slash of ¾ ("3⁄4"), so that ¾ is 34.
            s = unicodedata.normalize("NFKC", "".join(c if unicodedata.normalize("NFKC", c) == c else "".join(
                x for x in unicodedata.normalize("NFKC", c) if ft_word_char(x)) for c in s))
        if "fullfold" in rules:
            s = s.casefold()
        elif "nfkc" in rules or "marks" in rules:
            s = "".join(fts.lower.get(c, c.lower()) for c in s)
        else:
            return "".join(fts.fold.get(c, c.lower()) for c in s)
        if "marks" in rules:
            return strip_marks(s)
        return "".join(fts.fold.get(c, c) for c in s)

    def spans(self, text):
        """(start, end, folded) of each word, in order; words that fold to nothing left out."""
        out = []
        for m in self.pattern.finditer(text):
            f = self.fold(m.group())
            if f:
                out.append((m.start(), m.end(), f))
        return out

    def runs(self, text):
        """(surface, folded) of each word, in order."""
        return [(text[a:b], f) for a, b, f in self.spans(text)]

    def words(self, text):
        return [f for _, f in self.runs(text)]

    def term_words(self, surface):
        return self.words(surface)

    def is_common_term(self, words):
        """A term that ftindex leaves out of a query: a word, or a phrase of words, all common."""
        return "common" in self.rules and bool(words) and all(w in self.common for w in words)


def char_class(chars):
    """A regular-expression class of `chars`, as ranges."""
    codes = sorted(ord(c) for c in chars)
    parts, start = [], 0
    for k in range(1, len(codes) + 1):
        if k == len(codes) or codes[k] != codes[k - 1] + 1:
            lo, hi = codes[start], codes[k - 1]
            parts.append(re.escape(chr(lo)) if lo == hi else "%s-%s" % (re.escape(chr(lo)), re.escape(chr(hi))))
            start = k
    return "".join(parts)


class Doc:
    def __init__(self, words):
        self.words = words
        self.set = frozenset(words)
        self._sorted = None

    def has_prefix(self, prefix):
        if self._sorted is None:
            self._sorted = sorted(self.set)
        at = bisect.bisect_left(self._sorted, prefix)
        return at < len(self._sorted) and self._sorted[at].startswith(prefix)


def holds_sequence(words, seq, last_prefix):
    n = len(seq)
    first = seq[0]
    for i, w in enumerate(words):
        if (w.startswith(first) if last_prefix and n == 1 else w == first) and i + n <= len(words):
            if all((words[i + k].startswith(seq[k]) if last_prefix and k == n - 1 else words[i + k] == seq[k])
                   for k in range(1, n)):
                return True
    return False


def term_matches(doc, kind, words):
    """Whether the document holds the term: words one after another; for a prefix, the last of
    them a word's beginning."""
    if not words:
        return False
    prefix = kind == "prefix"
    if len(words) == 1:
        return doc.has_prefix(words[0]) if prefix else words[0] in doc.set
    if any(w not in doc.set for w in (words[:-1] if prefix else words)):
        return False
    return holds_sequence(doc.words, words, prefix)


def query_matches(model, query, doc):
    terms = []
    for kind, surface in query.terms:
        words = model.term_words(surface)
        if kind == "words" and model.is_common_term(words):
            continue
        terms.append((kind, words))
    return bool(terms) and all(term_matches(doc, kind, words) for kind, words in terms)


# ----------------------------------------------------------------------------------------------
# Queries


class Query:
    def __init__(self, lang, kind, terms, ours, fts5):
        self.lang, self.kind, self.terms, self.ours, self.fts5 = lang, kind, terms, ours, fts5


def plain(surface):
    """A word as a query may hold it: one that reads as an operator in lower case."""
    return surface.lower() if surface in OPERATORS else surface


def fts5_term(surface, prefix=False):
    return '"%s"%s' % (surface.replace('"', '""'), "*" if prefix else "")


class QueryMaker:
    """Queries of one language, drawn from its texts as unicode61 tokenizes them."""

    def __init__(self, lang, runs, rng, models):
        self.lang, self.runs, self.rng = lang, runs, rng  # runs: (surface, folded) per document
        self.models = models  # a prefix must be one word to both
        self.df, self.surfaces = collections.Counter(), collections.defaultdict(collections.Counter)
        for doc in runs:
            for s, f in doc:
                self.surfaces[f][s] += 1
            self.df.update({f for _, f in doc})
        self.vocabulary = sorted(f for f in self.df if len(f) <= LONGEST)

    def surface(self, folded):
        forms = sorted(self.surfaces[folded].items(), key=lambda kv: (-kv[1], kv[0]))
        return plain(self.rng.choice(forms[:3])[0])

    def one(self, words):
        return self.by_frequency([w for w in self.vocabulary if words(w)])

    def by_frequency(self, words):
        return searchbench.by_frequency(words, self.df, self.rng)

    def word(self, kind, folded):
        s = self.surface(folded)
        return Query(self.lang, kind, [("words", s)], s, fts5_term(s))

    def folded_apart(self, folded):
        """Whether ftindex's rules make another word of it (Straße, свой, ¾; not a CJK run)."""
        base, ft = self.models
        return any(ft.words(s) != base.words(s) for s in self.surfaces[folded]) \
            and not any(standalone(c) for c in folded)

    def words(self):
        """A third each: words that the two fold apart (in Japanese: runs of kana and kanji),
        words with a character beyond ASCII, and any words."""
        if self.lang == "ja":
            first = self.one(lambda w: 2 <= len(w) <= 8 and all(standalone(c) for c in w))
            second = self.one(lambda w: self.folded_apart(w) or any(ord(c) > 127 for c in w)
                              and not w.isdigit())
        else:
            first = self.one(self.folded_apart)
            second = self.one(lambda w: any(ord(c) > 127 for c in w) and not w.isdigit())
        for ws in itertools.zip_longest(first, second, self.one(lambda w: not w.isdigit())):
            for w in ws:
                if w is not None:
                    yield self.word("word", w)

    def digits(self):
        for w in self.one(lambda w: len(w) >= 2 and any(c.isdigit() for c in w)):
            yield self.word("digits", w)

    def pairs(self):
        docs = range(len(self.runs))
        holding = collections.defaultdict(list)
        for d in docs:
            for f in {f for _, f in self.runs[d]}:
                holding[f].append(d)
        for first in self.by_frequency([w for w in self.vocabulary if not w.isdigit()]):
            d = self.rng.choice(holding[first])
            others = sorted({(s, f) for s, f in self.runs[d] if f != first and len(f) <= LONGEST})
            if others:
                pair = [self.surface(first), plain(self.rng.choice(others)[0])]
                self.rng.shuffle(pair)
                yield Query(self.lang, "pair", [("words", pair[0]), ("words", pair[1])], " ".join(pair),
                            " ".join(map(fts5_term, pair)))

    def phrases(self):
        docs = [d for d in range(len(self.runs)) if len(self.runs[d]) >= 3]
        while docs:
            runs = self.runs[self.rng.choice(docs)]
            length = self.rng.choice((2, 3))
            at = self.rng.randrange(len(runs) - length + 1)
            words = [plain(s) for s, f in runs[at:at + length]]
            if all(len(w) <= LONGEST for w in words):
                text = " ".join(words)
                yield Query(self.lang, "phrase", [("words", text)], '"%s"' % text, fts5_term(text))

    def prefixes(self):
        long_words = [w for w in self.vocabulary if len(w) >= 6 and not any(standalone(c) for c in w)
                      and not w.isdigit()]
        while long_words:
            s = self.surface(self.rng.choice(long_words))
            prefix = s[:self.rng.randint(3, 5)]
            # One word on either side, and not cut inside a combining sequence.
            if len(s) <= len(prefix) or "M" in (unicodedata.category(prefix[-1])[0],
                                                unicodedata.category(s[len(prefix)])[0]):
                continue
            if any(len(m.words(prefix)) != 1 for m in self.models):
                continue
            yield Query(self.lang, "prefix", [("prefix", prefix)], prefix + "*", fts5_term(prefix, True))

    def make(self):
        streams = {"word": self.words, "pair": self.pairs, "phrase": self.phrases, "prefix": self.prefixes,
                   "digits": self.digits}
        out = []
        for kind, count in MIX:
            out += distinct(streams[kind](), count)
        return out


def distinct(queries, count):
    taken, seen = [], set()
    for tries, q in enumerate(queries):
        if tries > 1000 * count:
            break
        if q.ours not in seen:
            seen.add(q.ours)
            taken.append(q)
            if len(taken) == count:
                break
    return taken


# ----------------------------------------------------------------------------------------------
# The two sides


def fts5_answers(dbpath, corpus, files, queries):
    if os.path.exists(dbpath):
        os.remove(dbpath)
    con = sqlite3.connect(dbpath, isolation_level=None)
    con.execute("PRAGMA journal_mode=WAL")
    con.execute("PRAGMA synchronous=OFF")
    con.execute("CREATE VIRTUAL TABLE docs USING fts5(name UNINDEXED, body, tokenize = '%s')" % TOKENIZER)
    con.execute("BEGIN")
    for ordinal, name in enumerate(files, 1):
        with open(os.path.join(corpus, name), encoding="utf-8") as f:
            con.execute("INSERT INTO docs(rowid, name, body) VALUES (?, ?, ?)", (ordinal, name, f.read()))
    con.execute("COMMIT")
    con.execute("INSERT INTO docs(docs) VALUES ('optimize')")
    answers = []
    for q in queries:
        try:
            rows = con.execute("SELECT name FROM docs WHERE docs MATCH ?", (q.fts5,))
            answers.append({"names": {n for (n,) in rows}})
        except sqlite3.Error as e:
            answers.append({"names": set(), "error": str(e)})
    con.close()
    return answers


def ftindex_answers(tool, dbdir, corpus, queries, work):
    """(answers, what add and query said); an answer is {"names", "count"}, or {"names", "error"} for
    a query refused. SideFailed when the database can't be made or the answers read."""
    shutil.rmtree(dbdir, ignore_errors=True)
    start = time.perf_counter()
    done = subprocess.run([tool, "-C", dbdir, "add", "--words", "unicode", "--quiet", corpus],
                          capture_output=True)
    seconds = time.perf_counter() - start
    said = [line for line in done.stderr.decode(errors="replace").splitlines()
            if not line.startswith(("Creating ", "Initializing ", "Writing "))]
    if done.returncode != 0:
        raise SideFailed("ftindex-tool add ended with status %d: %s" % (done.returncode, "\n".join(said[-10:])))
    with open(os.path.join(dbdir, "parms")) as f:
        parms = f.read().strip()
    if "unicode" not in parms:
        raise SideFailed("ftindex-tool made a database whose parms read %r, not a unicode one" % parms)
    script = os.path.join(work, "queries.txt")
    with open(script, "w", encoding="utf-8") as f:
        f.write("".join(q.ours + "\n" for q in queries))
    with open(script, "rb") as fin:
        ran = subprocess.run([tool, "-C", dbdir, "query", "-", "--json", "--limit", "0"], stdin=fin,
                             capture_output=True)
    if ran.returncode not in (0, 1, 2):
        raise SideFailed("ftindex-tool query ended with status %d: %s"
                         % (ran.returncode, ran.stderr.decode(errors="replace")[-1000:]))
    lines = ran.stdout.decode("utf-8", "replace").splitlines()
    if len(lines) != len(queries):
        raise SideFailed("ftindex-tool answered %d lines for %d queries: %s"
                         % (len(lines), len(queries), ran.stderr.decode(errors="replace")[-1000:]))
    answers = []
    prefix = os.path.abspath(corpus) + os.sep
    for q, line in zip(queries, lines):
        try:
            a = json.loads(line)
        except ValueError:
            raise SideFailed("ftindex-tool printed a line that is not JSON: %s" % line[:200])
        if a.get("query") != q.ours:
            raise SideFailed("%s: ftindex-tool answered the query %s in its place"
                             % (q.ours, json.dumps(a.get("query"))))
        if "error" in a:
            answers.append({"names": set(), "error": a["error"]})
            continue
        names = {os.path.abspath(h["name"])[len(prefix):] if os.path.abspath(h["name"]).startswith(prefix)
                 else h["name"] for h in a["hits"]}
        answers.append({"names": names, "count": a["count"]})
    notes = [line for line in ran.stderr.decode(errors="replace").splitlines() if line]
    return answers, {"add": said, "add_stdout": done.stdout.decode(errors="replace").strip(), "seconds": seconds,
                     "query_notes": notes[:20]}


class SideFailed(Exception):
    pass


# ----------------------------------------------------------------------------------------------
# Explaining differences


class Explainer:
    def __init__(self, fts, chars, common, texts):
        self.fts, self.chars, self.common, self.texts = fts, chars, common, texts
        self.models, self.docs = {}, {}
        self.doc_rules = {}
        self.char_rules = {c: self.rules_of(c) for c in chars}

    def model(self, rules):
        rules = frozenset(rules)
        if rules not in self.models:
            self.models[rules] = Model(rules, self.fts, self.chars, self.common)
        return self.models[rules]

    def doc(self, rules, name):
        key = (frozenset(rules), name)
        if key not in self.docs:
            self.docs[key] = Doc(self.model(rules).words(self.texts[name]))
        return self.docs[key]

    def matches(self, rules, query, name):
        return query_matches(self.model(rules), query, self.doc(rules, name))

    def nothing_left(self, query):
        """Whether ftindex's rules leave nothing of the query to search: each term a common word
        or no word at all."""
        ft = self.model(FTINDEX_RULES)
        return all(not words or kind == "words" and ft.is_common_term(words)
                   for kind, words in ((k, ft.term_words(s)) for k, s in query.terms))

    def rules_of(self, c):
        """The rules that change what becomes of the character c."""
        fts, found = self.fts, set()
        if standalone(c) and ft_word_char(c):
            found.add("cjk")
        if ft_word_char(c) != fts.is_token(c):
            found.add("categories")
        lower = fts.lower.get(c, c.lower())
        if c.casefold() != lower:
            found.add("fullfold")
        if unicodedata.normalize("NFKC", c) != c:
            found.add("nfkc")
        if strip_marks(lower) != fts.fold.get(c, lower):
            found.add("marks")
        return found

    def relevant(self, query, name):
        if name not in self.doc_rules:
            found = set()
            for c in set(self.texts[name]):
                found |= self.char_rules.get(c, set())
            self.doc_rules[name] = found
        found = set(self.doc_rules[name])
        for _, surface in query.terms:
            for c in surface:
                found |= self.char_rules.get(c, set())
        ft = self.model(FTINDEX_RULES)
        if any(w in self.common for kind, s in query.terms if kind == "words" for w in ft.term_words(s)):
            found.add("common")
        return [r for r in RULES if r in found]

    def explain(self, query, name, in_ftindex, in_fts5):
        """The smallest set of rules that, added to the model of FTS5, gives ftindex's answer for the
        file; None when the model of FTS5 is off there or no set does."""
        if self.matches((), query, name) != in_fts5:
            return None
        relevant = self.relevant(query, name)
        for size in range(1, len(relevant) + 1):
            for rules in itertools.combinations(relevant, size):
                if self.matches(rules, query, name) == in_ftindex:
                    return rules
        return None

    def evidence(self, rules, query, name, in_ftindex):
        """What the file holds that answers the query on the side that found it: the text of the
        first place each term stands, as written."""
        model = self.model(rules if in_ftindex else ())
        text = self.texts[name]
        spans = model.spans(text)
        words = [f for _, _, f in spans]
        found = []
        for kind, surface in query.terms:
            seq = model.term_words(surface)
            if not seq or model.is_common_term(seq) and kind == "words":
                continue
            for i in range(len(words) - len(seq) + 1):
                if all(words[i + k].startswith(seq[k]) if kind == "prefix" and k == len(seq) - 1
                       else words[i + k] == seq[k] for k in range(len(seq))):
                    found.append(" ".join(text[spans[i][0]:spans[i + len(seq) - 1][1]].split())[:40])
                    break
        return found

    def reason(self, rule, query, words):
        """The rule, told in terms of the characters it changed here."""
        text = "".join(s for _, s in query.terms) + "".join(words)
        chars = sorted({c for c in text if rule in self.char_rules.get(c, ())})
        if rule == "fullfold":
            if set(chars) & set("ßẞ"):
                return "ß folded to ss (full case folding)"
            return "full case folding: " + ", ".join("%s→%s" % (c, c.casefold()) for c in chars[:3])
        if rule == "nfkc":
            return "NFKC of a compatibility character: " + ", ".join(
                "%s→%s" % (c, "".join(x for x in unicodedata.normalize("NFKC", c) if ft_word_char(x)))
                for c in chars[:3])
        if rule == "marks":
            if set(chars) & CYRILLIC_MARKED:
                return "Cyrillic й/ё: ftindex removes the breve/diaeresis"
            if any(0x3040 <= ord(c) <= 0x30FF for c in chars):
                return "kana voicing marks: ftindex removes the (han)dakuten, が = か"
            lower = {c: self.fts.lower.get(c, c.lower()) for c in chars}
            kept = [c for c in chars if strip_marks(lower[c]) == lower[c]]
            if kept:
                return "FTS5 removes a diacritic that ftindex keeps (no canonical decomposition): " + ", ".join(
                    "%s→%s" % (c, self.fts.fold.get(c, c)) for c in kept[:3])
            return "nonspacing mark removed by ftindex only: " + ", ".join(
                "%s→%s" % (c, strip_marks(lower[c])) for c in chars[:3])
        if rule == "categories":
            marks = [c for c in chars if unicodedata.category(c)[0] == "M"]
            if marks:
                return "combining mark in a word: a separator to FTS5 (%s)" % ", ".join(
                    "U+%04X" % ord(c) for c in marks[:3])
            private = [c for c in chars if unicodedata.category(c) == "Co"]
            if private:
                return "private-use character: FTS5's token character, ftindex's separator"
            return "a token character to FTS5, no letter, mark or digit: " + ", ".join(
                "%s U+%04X %s" % (c, ord(c), unicodedata.category(c)) for c in chars[:3])
        return RULE_TEXT[rule]


def compare(queries, ours, theirs, explainer, names):
    """The summary of the comparison: for each query, equal or its differences with their reasons."""
    results = []
    for q, a, b in zip(queries, ours, theirs):
        only_ours, only_theirs = sorted(a["names"] - b["names"]), sorted(b["names"] - a["names"])
        entry = {"query": q.ours, "fts5": q.fts5, "language": q.lang, "kind": q.kind,
                 "ftindex_count": len(a["names"]), "fts5_count": len(b["names"])}
        for side, answer in (("ftindex", a), ("fts5", b)):
            if "error" in answer:
                entry[side + "_error"] = answer["error"]
        if "count" in a and a["count"] != len(a["names"]):
            entry["ftindex_count_field"] = a["count"]
        if not only_ours and not only_theirs and "count" in a and a["count"] == len(a["names"]) \
                and "error" not in a and "error" not in b:
            entry["equal"] = True
            results.append(entry)
            continue
        entry["equal"] = False
        reasons, unexplained = collections.Counter(), []
        examples = {"only_ftindex": [], "only_fts5": []}
        for side, docs in (("only_ftindex", only_ours), ("only_fts5", only_theirs)):
            for name in docs:
                if name not in names:
                    unexplained.append("%s: a name not in the corpus" % name)
                    continue
                in_ft = side == "only_ftindex"
                rules = explainer.explain(q, name, in_ft, not in_ft)
                words = explainer.evidence(rules or FTINDEX_RULES, q, name, in_ft)
                if rules is None:
                    label = "unexplained"
                    unexplained.append(name)
                else:
                    label = "; ".join(explainer.reason(r, q, words) for r in rules)
                reasons[label] += 1
                if len(examples[side]) < SHOWN:
                    examples[side].append({"name": name, "words": words, "reason": label})
        if "error" in a and not explainer.nothing_left(q):
            unexplained.append("ftindex refused the query")
        if "error" in b:
            unexplained.append("FTS5 refused the query")
        if entry.get("ftindex_count_field") is not None:
            unexplained.append("ftindex's count is not its number of hits")
        entry.update(examples)
        entry["reasons"] = dict(reasons)
        entry["explained"] = not unexplained
        entry["unexplained"] = unexplained[:10]
        results.append(entry)
    return results


def rule_drift(queries, ours, explainer, names):
    """Files where ftindex's answer is not what its rules predict, though FTS5 may agree with it:
    rules the documentation would state wrongly."""
    drift = []
    for q, a in zip(queries, ours):
        if "error" in a:
            continue
        for name in names:
            if explainer.matches(FTINDEX_RULES, q, name) != (name in a["names"]):
                drift.append({"query": q.ours, "name": name, "ftindex": name in a["names"]})
    return drift


# ----------------------------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build-rel", "tools", "ftindex-tool"),
                        help="ftindex-tool (default build-rel/tools/ftindex-tool; a directory stands for "
                             "the ftindex-tool in it)")
    parser.add_argument("--work", default="/tmp/ftindex-languages",
                        help="corpus (kept) and databases (default /tmp/ftindex-languages)")
    parser.add_argument("--pages", type=int, default=300, help="pages a language (default 300)")
    parser.add_argument("--seed", type=int, default=1, help="the pages taken and the queries (default 1)")
    parser.add_argument("--query-seed", type=int, help="the queries alone, on the same pages (default --seed)")
    parser.add_argument("--json", metavar="OUT", help="write the summary as JSON to OUT")
    parser.add_argument("--fts5-only", action="store_true",
                        help="no ftindex-tool: compare FTS5 with what ftindex's rules predict")
    parser.add_argument("--all", action="store_true", help="show every query, the equal ones too")
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    if os.path.isdir(tool):
        tool = os.path.join(tool, "ftindex-tool")
    if not args.fts5_only and not os.access(tool, os.X_OK):
        sys.exit("languages: no ftindex-tool at %s (build it, name it with --tool, or use --fts5-only)" % tool)

    install_packages()
    work = os.path.abspath(args.work)
    corpus = os.path.join(work, "corpus")
    os.makedirs(work, exist_ok=True)
    say("corpus: %s" % corpus)
    files, reused = build_corpus(corpus, args.pages, args.seed)
    texts = {}
    for name in files:
        with open(os.path.join(corpus, name), encoding="utf-8") as f:
            texts[name] = f.read()
    by_lang = collections.Counter(n.split("/")[0] for n in files)
    size = sum(len(t.encode()) for t in texts.values())
    say("corpus: %d pages (%s), %.1f MB%s" % (len(files), ", ".join("%s %d" % (l, by_lang[l]) for l in LANGUAGES),
                                                size / 1e6, ", reused" if reused else ""))

    common = run.common_words()
    chars = closure(set("".join(texts.values())))
    fts = Fts5Chars(sorted(chars))
    explainer = Explainer(fts, chars, common, texts)
    base = explainer.model(())
    ftmodel = explainer.model(FTINDEX_RULES)

    query_seed = args.seed if args.query_seed is None else args.query_seed
    rng = random.Random(query_seed)
    queries = []
    for lang in LANGUAGES:
        names = [n for n in files if n.startswith(lang + "/")]
        queries += QueryMaker(lang, [base.runs(texts[n]) for n in names], rng, (base, ftmodel)).make()
    kinds = collections.Counter(q.kind for q in queries)
    say("queries: %d (seed %d): %s" % (len(queries), query_seed, ", ".join("%d %s" % (kinds[k], k) for k, _ in MIX)))

    theirs = fts5_answers(os.path.join(work, "fts5.sqlite"), corpus, files, queries)
    off = sum(1 for q, b in zip(queries, theirs) for n in files if explainer.matches((), q, n) != (n in b["names"]))
    say("FTS5 (SQLite %s, %s): the model of its tokenizer gives its answers %s"
        % (sqlite3.sqlite_version, TOKENIZER, "for every file of every query" if not off
           else "except for %d (query, file) pairs" % off))

    side = {}
    if args.fts5_only:
        ours = [{"names": {n for n in files if explainer.matches(FTINDEX_RULES, q, n)}} for q in queries]
        for a in ours:
            a["count"] = len(a["names"])
        say("ftindex: not run (--fts5-only): its answers as its rules predict them")
    else:
        try:
            ours, side = ftindex_answers(tool, os.path.join(work, "ftindex-db"), corpus, queries, work)
        except SideFailed as e:
            say("ftindex-tool: %s" % e)
            write_json(args.json, {"error": str(e)})
            sys.exit(2)
        say("ftindex-tool: %s; %s%s" % (os.path.relpath(tool, ROOT) if tool.startswith(ROOT) else tool,
                                         side["add_stdout"],
                                         "; add said %d lines, the first: %s" % (len(side["add"]), side["add"][:3])
                                         if side["add"] else ""))

    results = compare(queries, ours, theirs, explainer, set(files))
    drift = [] if args.fts5_only else rule_drift(queries, ours, explainer, files)
    equal = sum(r["equal"] for r in results)
    differing = [r for r in results if not r["equal"]]
    unexplained = [r for r in differing if not r["explained"]]
    by_reason = collections.Counter()
    for r in differing:
        for label, n in r["reasons"].items():
            by_reason[label] += n

    say("\nanswers: %d of %d queries equal; %d differ, %d explained by the rules, %d unexplained"
        % (equal, len(results), len(differing), len(differing) - len(unexplained), len(unexplained)))
    for r in (results if args.all else differing):
        say(describe(r))
    if by_reason:
        say("\nfiles on one side only, by reason:")
        for label, n in by_reason.most_common():
            say("  %5d  %s" % (n, label))
    if drift:
        say("\nftindex answers that its rules do not predict (FTS5 agreeing or not): %d, the first:" % len(drift))
        for d in drift[:10]:
            say("  %s: %s %s" % (d["query"], d["name"], "found" if d["ftindex"] else "not found"))
    summary = {"corpus": {"files": len(files), "bytes": size, "languages": dict(by_lang), "pages": args.pages,
                          "seed": args.seed},
               "sqlite": sqlite3.sqlite_version, "tokenizer": TOKENIZER, "ftindex_run": not args.fts5_only,
               "ftindex": side, "fts5_model_off": off, "queries": len(results), "equal": equal,
               "differ": len(differing), "unexplained": len(unexplained), "by_reason": dict(by_reason),
               "rule_drift": drift[:200], "results": results}
    write_json(args.json, summary)
    sys.exit(1 if unexplained or off else 0)


def describe(r):
    line = "  [%s %s] %s: ftindex %d, FTS5 %d" % (r["language"], r["kind"], r["query"], r["ftindex_count"],
                                                   r["fts5_count"])
    if r["equal"]:
        return line + ": equal"
    for side in ("ftindex", "fts5"):
        if side + "_error" in r:
            line += "; %s refused: %s" % (side, r[side + "_error"])
    for side, label in (("only_ftindex", "only ftindex"), ("only_fts5", "only FTS5")):
        if r[side]:
            line += "\n      %s: %s" % (label, ", ".join("%s (%s)" % (e["name"], " | ".join(e["words"]) or "-")
                                                       for e in r[side]))
    if r["reasons"]:
        line += "\n      " + "; ".join("%s: %d" % kv for kv in sorted(r["reasons"].items(), key=lambda kv: -kv[1]))
    if r["unexplained"]:
        line += "\n      UNEXPLAINED: " + ", ".join(r["unexplained"][:SHOWN])
    return line


def write_json(path, summary):
    if path:
        with open(path, "w", encoding="utf-8") as f:
            json.dump(summary, f, ensure_ascii=False, indent=1, default=sorted)
            f.write("\n")


if __name__ == "__main__":
    main()
