// What the bench's C++ peers share with the console: how a document's words are found.
// A word is a maximal run of A-Z a-z, lower-cased; a run that is one of the common words as
// written (one a line in the file the bench writes from the console's own table) is left out.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <unordered_set>

namespace peer {

inline std::unordered_set<std::string> readCommonWords(const char* path) {
    std::ifstream in(path);
    std::unordered_set<std::string> words;
    for (std::string line; std::getline(in, line);) words.insert(line);
    if (words.size() != 150) {
        std::cerr << "peer: expected 150 common words in " << path << ", found " << words.size() << "\n";
        std::exit(2);
    }
    return words;
}

// The whole file into `text`; false when it cannot be read.
inline bool readFile(const std::string& path, std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    text.clear();
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
    std::fclose(f);
    return true;
}

inline bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Calls take(word) for every word of `text` that is not a common word, in order, repeats included;
// `word` is a buffer reused from one word to the next.
template <typename Take>
void forEachWord(std::string_view text, const std::unordered_set<std::string>& common, Take take) {
    std::string word;
    for (size_t i = 0; i < text.size();) {
        if (!isLetter(text[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && isLetter(text[i])) ++i;
        word.assign(text.substr(start, i - start));
        // The console asks about the word as written, so "The" is indexed and "the" is not.
        if (common.contains(word)) continue;
        for (char& c : word) c = static_cast<char>(c | 0x20);
        take(word);
    }
}

}  // namespace peer
