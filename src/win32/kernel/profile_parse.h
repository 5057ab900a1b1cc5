#pragma once
// Profile (INI) documents: the lines of a file as they were read, with an index of their
// sections and keys. Pure text work, no file access, so that it can be driven directly.
//
// All text lives in one buffer; lines are ranges of it. Edits append their new text to the
// buffer, so copying a document is a few flat copies and replacing a key's value leaves the
// index untouched.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marvane::profile {

enum class LineKind : uint8_t {
    Blank,   // nothing but blanks
    Comment, // first non-blank character ';'
    Section, // first non-blank character '['
    Key,     // holds '=' (the key may be empty)
    Other,   // anything else: kept, never read
};

constexpr uint32_t kNoSection = 0xFFFFFFFFu;

struct Line {
    uint64_t off = 0; // start of the line's text in the document's buffer
    uint32_t len = 0; // its length, without the line end
    LineKind kind = LineKind::Blank;
    uint32_t section = kNoSection; // index of the section it belongs to
    // Relative to the line: section name, or key name and value (blanks trimmed, quotes kept).
    uint32_t nameOff = 0, nameLen = 0, valueOff = 0, valueLen = 0;
};

struct Section {
    size_t header = 0;  // line of the header
    size_t end = 0;     // one past the last line of the section
    bool first = false; // the first section of its name: the one that is read
};

class Document {
public:
    // Parses a file's bytes: CR LF, LF or CR line ends, an optional UTF-8 byte-order mark.
    static Document Parse(std::string_view data);

    // The file's bytes: lines ended by CR LF, the byte-order mark kept when the file had one.
    std::string Serialize() const;

    // First section of that name (without regard to case), or nullptr.
    const Section* FindSection(std::string_view name) const;
    // First key line of that name in the section, or nullptr.
    const Line* FindKey(const Section& section, std::string_view key) const;

    // Section names in file order, each once (the spelling of its first header).
    std::vector<std::string_view> SectionNames() const;
    // The name of every section header in file order, duplicates included.
    std::vector<std::string_view> Headers() const;
    // Key names of a section in file order, each once.
    std::vector<std::string_view> KeyNames(const Section& section) const;
    // Key lines of a section in file order (duplicates included).
    std::vector<const Line*> KeyLines(const Section& section) const;

    std::string_view Text(const Line& l) const { return {m_text.data() + l.off, l.len}; }
    std::string_view Name(const Line& l) const { return Text(l).substr(l.nameOff, l.nameLen); }
    std::string_view RawValue(const Line& l) const {
        return Text(l).substr(l.valueOff, l.valueLen);
    }
    // The value with one pair of surrounding quotes (" or ') removed.
    std::string_view Value(const Line& l) const;

    // Edits; each returns true when the document changed.
    bool SetKey(std::string_view section, std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);
    // Replaces the body of the section by the given lines (creating the section if needed).
    bool ReplaceSection(std::string_view section, const std::vector<std::string>& lines);

    const std::vector<Line>& Lines() const { return m_lines; }
    const std::vector<Section>& Sections() const { return m_sections; }
    bool HasBom() const { return m_bom; }

private:
    Line MakeLine(std::string_view text); // appends the text to the buffer
    void Classify(Line& l) const;
    void Reindex();
    void Compact();
    void AppendSection(std::string_view section, std::vector<Line> body);
    size_t InsertionPoint(const Section& s) const;
    size_t SectionIndex(const Section& s) const {
        return static_cast<size_t>(&s - m_sections.data());
    }

    bool m_bom = false;
    std::string m_text;
    size_t m_liveBytes = 0;
    std::vector<Line> m_lines;
    std::vector<Section> m_sections;
    // Open-addressing tables of index + 1 (0: empty): first sections by name, keys of first
    // sections by (section, name).
    std::vector<uint32_t> m_sectionSlots;
    std::vector<uint32_t> m_keySlots;
};

// Case folding used for names: ASCII letters and, for other letters, the wide-character mapping.
void FoldInto(std::string_view s, std::string& out);
bool EqualNoCase(std::string_view a, std::string_view b);
uint64_t HashNoCase(std::string_view s, uint64_t seed);

} // namespace marvane::profile
