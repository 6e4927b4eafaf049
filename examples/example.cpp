// Makes a new ftindex database in DIR, puts three notes into it from memory and each FILE from
// disk, then asks it what the console and ftindex-tool can ask.
//
//   ftindex-example DIR [FILE...]
#include <ftindex/index.h>
#include <ftindex/version.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

void printKeys(const std::string& title, const std::vector<ftindex::KeyCount>& keys) {
  std::cout << title << ":";
  for (const ftindex::KeyCount& key : keys) std::cout << ' ' << key.key << ':' << key.count;
  std::cout << '\n';
}

void printDocuments(const std::string& title, ftindex::Index& index, const std::vector<int64_t>& documents) {
  std::cout << title << ":\n";
  for (int64_t document : documents) std::cout << "  " << document << ": " << index.document(document);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: ftindex-example DIR [FILE...]   (ftindex " FTINDEX_VERSION ")\n";
    return 2;
  }
  try {
    // Pages of 256 bytes, posting blocks that grow by half: what "parms" usually holds; and the
    // console's words, whose keys have the key values that near() measures distances between (the
    // default, Words::Unicode, reads every language and number).
    ftindex::Index index = ftindex::Index::create(argv[1], {256, 1.5, ftindex::Settings::Words::Letters});
    index.insertText("The quick brown fox jumps over the lazy dog.\n", "fox");
    index.insertText("A lazy afternoon: the dog sleeps, the cat watches.\n", "cat");
    index.insertText("Foxes and cats rarely share a burrow.\n", "burrow");
    for (int i = 2; i < argc; ++i) index.insert(argv[i]);

    printKeys("keys from cat to dog", index.range("cat", "dog"));
    printKeys("keys that start with fox", index.prefix("fox"));
    std::cout << "pairs of keys at most 0.0001 apart:";
    for (const ftindex::NearPair& pair : index.near(0.0001)) std::cout << ' ' << pair.first << '/' << pair.second;
    std::cout << '\n';
    printDocuments("documents with lazy and dog", index, index.query({"lazy", "dog"}));
    printDocuments("documents with fox or cats", index, index.query({"fox", "cats"}, ftindex::Match::Any));
    std::cout << "problems found by check: " << index.check(true).size() << '\n';
  } catch (const ftindex::Error& e) {
    std::cerr << "ftindex-example: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
