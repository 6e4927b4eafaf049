// Indexes one document in a fresh database through the public interface and finds it again.
#include <ftindex/index.h>

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  std::ofstream(dir + "/parms") << "256 1.5\n";
  std::ofstream(dir + "/doc") << "The quick brown fox";
  try {
    ftindex::Index index(dir);
    int64_t doc = index.insert(dir + "/doc");
    auto found = index.postings("Fox");
    if (found.size() != 1 || found[0] != doc || index.document(doc) != "The quick brown fox" ||
        !index.postings("over").empty() || !index.check(true).empty()) {
      std::cerr << "unexpected answer\n";
      return 1;
    }
    index.rebuild();
    // The previous release's name of postings(), kept for one release: it compiles, with a warning.
    if (index.search("quick").size() != 1) return 1;
    try {
      index.document(1 << 20);
      return 1;
    } catch (const ftindex::Error& e) {
      if (e.code() != ftindex::Error::Code::NotFound) return 1;
    }
  } catch (const ftindex::Error& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cout << "ok\n";
  return 0;
}
