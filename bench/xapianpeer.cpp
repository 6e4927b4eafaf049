// The bench's Xapian side: the console's three jobs on a Xapian database, with the console's
// words as boolean terms and each document's text as its data.
//   xapianpeer insert per-document|once DB COMMONWORDS LIST OUT
//   xapianpeer s|S - DB COMMONWORDS LIST OUT
// insert: every document of LIST (one path a line); "per-document" commits after each one,
// "once" only at the end (the automatic flush every XAPIAN_FLUSH_THRESHOLD documents is put out of
// reach). Neither syncs (DB_NO_SYNC), as the console does not.
// s: whether each word of LIST is a term; S: the texts of each word's documents in their order.
// Both print what the bench's SQLite worker prints, so that the answers compare alike.
#include <xapian.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "peerwords.h"

namespace {

// Xapian refuses longer terms; the bench compares only short words.
constexpr size_t kMaxTermBytes = 245;

std::vector<std::string> readLines(const char* path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int insert(const std::string& mode, const char* db, const char* commonPath, const std::vector<std::string>& paths) {
    const bool perDocument = mode == "per-document";
    if (!perDocument) setenv("XAPIAN_FLUSH_THRESHOLD", "1000000000", 1);
    const auto common = peer::readCommonWords(commonPath);
    Xapian::WritableDatabase database(db, Xapian::DB_CREATE_OR_OPEN | Xapian::DB_NO_SYNC);
    std::string text;
    for (const auto& path : paths) {
        if (!peer::readFile(path, text)) {
            std::cerr << "xapianpeer: cannot read " << path << "\n";
            return 1;
        }
        Xapian::Document document;
        peer::forEachWord(text, common, [&](const std::string& word) {
            if (word.size() <= kMaxTermBytes) document.add_boolean_term(word);
        });
        document.set_data(text);
        database.add_document(document);
        if (perDocument) database.commit();
    }
    database.commit();
    return 0;
}

void exists(const char* db, const std::vector<std::string>& words, std::FILE* out) {
    Xapian::Database database(db);
    std::vector<bool> found;
    found.reserve(words.size());
    for (const auto& w : words) found.push_back(database.term_exists(w));
    std::string answers;
    for (size_t i = 0; i < words.size(); ++i) answers += words[i] + (found[i] ? " found\n" : " absent\n");
    std::fwrite(answers.data(), 1, answers.size(), out);
}

void documents(const char* db, const std::vector<std::string>& words, std::FILE* out) {
    Xapian::Database database(db);
    Xapian::Enquire enquire(database);
    enquire.set_weighting_scheme(Xapian::BoolWeight());
    enquire.set_docid_order(Xapian::Enquire::ASCENDING);
    const Xapian::doccount all = database.get_doccount();
    for (const auto& w : words) {
        std::fprintf(out, "%c%s\n", 0, w.c_str());
        enquire.set_query(Xapian::Query(w));
        const Xapian::MSet matches = enquire.get_mset(0, all);
        if (matches.empty()) {
            std::fprintf(out, "key \"%s\": not found\n", w.c_str());
            continue;
        }
        int k = 0;
        for (auto m = matches.begin(); m != matches.end(); ++m) {
            const std::string body = m.get_document().get_data();
            std::fprintf(out, "-------document #%d-----\n", ++k);
            std::fwrite(body.data(), 1, body.size(), out);
        }
        std::fputc('\n', out);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::cerr << "usage: xapianpeer insert|s|S MODE DB COMMONWORDS LIST OUT\n";
        return 2;
    }
    const std::string phase = argv[1];
    const auto items = readLines(argv[5]);
    try {
        if (phase == "insert") return insert(argv[2], argv[3], argv[4], items);
        std::FILE* out = std::fopen(argv[6], "wb");
        if (out == nullptr) {
            std::cerr << "xapianpeer: cannot write " << argv[6] << "\n";
            return 1;
        }
        if (phase == "s") exists(argv[3], items, out);
        else documents(argv[3], items, out);
        return std::fclose(out) == 0 ? 0 : 1;
    } catch (const Xapian::Error& e) {
        std::cerr << "xapianpeer: " << e.get_description() << "\n";
        return 1;
    }
}
