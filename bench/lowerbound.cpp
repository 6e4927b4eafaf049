// The floor under the console's insertion: read each document, scan its words, and append the
// document's number to an in-memory map of postings, each distinct word once per document.
// Nothing is written. Usage: lowerbound COMMONWORDS < LIST (one document path a line).
#include <cstdint>
#include <iostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "peerwords.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: lowerbound COMMONWORDS < LIST\n";
        return 2;
    }
    const auto common = peer::readCommonWords(argv[1]);
    std::unordered_map<std::string, std::vector<uint32_t>> postings;
    std::string path, text;
    uint32_t document = 0;
    size_t entries = 0;
    while (std::getline(std::cin, path)) {
        if (!peer::readFile(path, text)) {
            std::cerr << "lowerbound: cannot read " << path << "\n";
            return 1;
        }
        ++document;
        peer::forEachWord(text, common, [&](const std::string& word) {
            auto& list = postings[word];
            // Documents come in increasing order, so a repeat within one is the list's last entry.
            if (list.empty() || list.back() != document) {
                list.push_back(document);
                ++entries;
            }
        });
    }
    std::cout << document << " documents, " << postings.size() << " words, " << entries << " postings\n";
    return 0;
}
