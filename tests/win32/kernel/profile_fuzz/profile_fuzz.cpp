// Fuzz target for the profile parser: any bytes parse; writing and reparsing keeps every line;
// edits do what they say and leave the other keys alone.
#include "win32/kernel/profile_parse.h"

#include <cstdint>
#include <map>
#include <string>

using marvane::profile::Document;

namespace {

// The trap does not hang on NDEBUG as assert would, so a broken property ends the run in every
// build.
void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// Flattens a document to folded section, newline, folded key, mapped to the value. The newline
// keeps section "a" with key "bc" apart from section "ab" with key "c". emplace keeps the first
// entry for a name, so later repeats change nothing.
std::map<std::string, std::string> Values(const Document& d) {
    std::map<std::string, std::string> out;
    for (auto section : d.SectionNames()) {
        const auto* s = d.FindSection(section);
        Check(s != nullptr);
        for (auto key : d.KeyNames(*s)) {
            const auto* line = d.FindKey(*s, key);
            Check(line != nullptr);
            std::string folded;
            marvane::profile::FoldInto(section, folded);
            folded += '\n';
            marvane::profile::FoldInto(key, folded);
            out.emplace(folded, std::string(d.Value(*line)));
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    Document d = Document::Parse(input);
    std::string out = d.Serialize();
    Document again = Document::Parse(out);
    // The counts must agree before the loop, which indexes both documents with the same i.
    Check(again.Lines().size() == d.Lines().size());
    for (size_t i = 0; i < d.Lines().size(); ++i)
        Check(again.Text(again.Lines()[i]) == d.Text(d.Lines()[i]));
    // The first write may normalise the input; a second one must then change nothing.
    Check(again.Serialize() == out);

    auto before = Values(d);
    // The edit goes to a copy, so d stays as parsed for the deletion check below.
    Document edited = d;
    edited.SetKey("fuzz section", "fuzz key", "fuzz value");
    const auto* s = edited.FindSection("FUZZ SECTION");
    Check(s != nullptr);
    const auto* line = edited.FindKey(*s, "Fuzz Key");
    Check(line != nullptr && edited.Value(*line) == "fuzz value");
    auto after = Values(Document::Parse(edited.Serialize()));
    // Names are folded here, hence the lower case. The input may already hold this very key with
    // another value, so it is dropped from both maps before they are compared.
    after.erase("fuzz section\nfuzz key");
    before.erase("fuzz section\nfuzz key");
    Check(before == after);

    if (!d.SectionNames().empty()) {
        std::string first(d.SectionNames().front());
        Document removed = d;
        Check(removed.DeleteSection(first));
        // With a repeated section name this holds only if the deletion removed every section of
        // that name.
        Check(removed.FindSection(first) == nullptr);
    }
    return 0;
}
