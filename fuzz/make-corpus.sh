#!/usr/bin/env bash
# Regenerates the seed corpora in fuzz/corpus/ from databases that the console builds.
# Usage: fuzz/make-corpus.sh [path to the ftindex console]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
console=$(realpath "${1:-$root/build/ftindex}")
corpus="$root/fuzz/corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 16-bit little-endian length of file $1.
le16() {
  local n
  n=$(stat -c %s "$1")
  printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8)))"
}

# A database in $work/$1 with page size $2, holding documents $3...
database() {
  local dir="$work/$1" size=$2
  shift 2
  mkdir -p "$dir"
  echo "$size 1.5" >"$dir/parms"
  local script="" n=0
  for text in "$@"; do
    n=$((n + 1))
    printf '%s\n' "$text" >"$dir/doc$n"
    script+="i doc$n "
  done
  (cd "$dir" && printf '%sx\n' "$script" | "$console" >/dev/null)
}

docs=("The quick brown fox jumps over the lazy dog."
      "A lazy afternoon: the dog sleeps, the cat watches."
      "Foxes and cats rarely share a burrow."
      "Owls hunt mice at night; the fox hunts rabbits at dawn.")
database small 64 "${docs[@]}"
database one 64 "${docs[0]}"
database empty 64
database wide 256 "${docs[@]}" "${docs[@]}" "${docs[@]}"

rm -rf "$corpus"
mkdir -p "$corpus"/{page,postings,words,console,check,rebuild,queries,docnames}

# page: a B-TREE_FILE, then the page size less 17.
for db in small empty; do
  { cat "$work/$db/B-TREE_FILE"; printf '\x2f'; } >"$corpus/page/$db"
done
{ cat "$work/wide/B-TREE_FILE"; printf '\xef'; } >"$corpus/page/wide"

# postings: growth factor 1.5, the list at offset 400, then a POSTINGSFILE.
for db in small wide one; do
  { printf '\x00\x64\x00'; cat "$work/$db/POSTINGSFILE"; } >"$corpus/postings/$db"
done

# words: where the input straddles the stream's chunk boundary, then the text.
printf '\x20%s' "${docs[*]}" >"$corpus/words/documents"
printf '\x00Dog dog DOG cat\x16The and of\x16\x16ab ba café dog42 %s' \
  "$(printf 'x%.0s' {1..120})" >"$corpus/words/tags-and-long-words"

# console: command scripts over the three documents of the fuzz target's database.
printf 'i doc1 i doc2 S fox s lazy P T p 1 p 2 p 0 p 99 x' >"$corpus/console/tour"
printf 'i doc3 i doc3 i doc3 S mice S owls s The s dog42 P T x' >"$corpus/console/repeats"
printf 'A 0.5 a x R apple pear r a b i nosuchfile i TEXTFILE i parms Sx xyz' >"$corpus/console/dialogue"

# check: two 16-bit lengths, B-TREE_FILE, POSTINGSFILE, then TEXTFILE.
for db in small one empty; do
  d="$work/$db"
  { le16 "$d/B-TREE_FILE"; le16 "$d/POSTINGSFILE"; cat "$d/B-TREE_FILE" "$d/POSTINGSFILE" "$d/TEXTFILE"; } \
    >"$corpus/check/$db"
done
# rebuild: a byte of parameters (3: page size 64, growth factor 1.5), then a TEXTFILE, whole or
# damaged: its first byte changed, cut short, text before the first document, empty documents and
# words too long for a page of 32 (1), pages of 20 (0), of 256 with growth factor 3 (17).
for db in small one empty; do
  { printf '\x03'; cat "$work/$db/TEXTFILE"; } >"$corpus/rebuild/$db"
done
{ printf '\x03\x17'; tail -c +2 "$work/small/TEXTFILE"; } >"$corpus/rebuild/first-byte-changed"
{ printf '\x03'; head -c 150 "$work/small/TEXTFILE"; } >"$corpus/rebuild/cut-short"
{ printf '\x03stray text\n'; cat "$work/small/TEXTFILE"; } >"$corpus/rebuild/text-before-the-first"
printf '\x01\x16\x16Short words, then %s and %s\x16' "$(printf 'y%.0s' {1..40})" "$(printf 'z%.0s' {1..120})" \
  >"$corpus/rebuild/empty-and-long"
{ printf '\x00'; cat "$work/small/TEXTFILE"; } >"$corpus/rebuild/pages-of-20"
{ printf '\x11'; cat "$work/wide/TEXTFILE"; } >"$corpus/rebuild/pages-of-256"
# queries: a database (0-2), then commands s S P T p R r A a (0-8), each with its arguments: a
# word is a key, a change and a letter; a distance two keys and a change; a page a number.
every='\x00\x05\x00\x00\x01\x10\x01\x00\x02\x03\x04\x03\x05\x02\x00\x00\x30\x00\x00\x06\x30\x00\x00\x02\x00\x00'
every+='\x07\x10\x01\x08\x10\x03'
for db in 0 1 2; do
  printf "\\x0$db$every" >"$corpus/queries/every-command-$db"
done
# Bounds changed, at the first and last keys; distances 0, NaN and infinite; odd words.
printf '\x00\x05\x00\x03\x02\x05\xff\x04\x01\x06\x00\x06\x00\xff\x07\x01\x07\x00\x08\x00\x0c\x08\x00\x14\x08\x00\x18' \
  >"$corpus/queries/edges"
printf '\x01\x00\x00\x07\x00\x01\x07\x03\x01\x07\x05\x05\x07\x00\x07\x07\x04\x00\x03\x02\x01\x06\x01\x02\x04\x00' \
  >"$corpus/queries/odd-words"
# docnames: a DOCNAMES as the console writes it, cut short in its last record; one in the old
# format (TEXTPTR, name length, name), a torn record at its end.
cp "$work/small/DOCNAMES" "$corpus/docnames/small"
head -c -7 "$work/small/DOCNAMES" >"$corpus/docnames/torn"
printf '\x00\x00\x00\x00\x06\x00\x00\x00/d/one\x2e\x00\x00\x00\x03\x00\x00\x00/two\x50\x00\x00\x00\x09' \
  >"$corpus/docnames/old"
ls -l "$corpus"/*
