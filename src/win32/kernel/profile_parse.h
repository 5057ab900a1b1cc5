#pragma once
// Profile (INI) documents: the lines of a file as they were read, with an index of their
// sections and keys. Pure text work, no file access, so that it can be driven directly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace marvane::profile {

enum class LineKind : uint8_t {
    Blank,   // nothing but blanks
    Comment, // first non-blank character ';'
    Section, // first non-blank character '['
    Key,     // holds '=' (the key may be empty)
    Other,   // anything else: kept, never read
};

struct Line {
    std::string text; // the line as it stood, without its line end
    LineKind kind = LineKind::Blank;
    // For sections: the name (blanks trimmed). For keys: name and value (blanks trimmed,
    // quotes kept).
    uint32_t nameOff = 0, nameLen = 0, valueOff = 0, valueLen = 0;

    std::string_view Name() const { return std::string_view(text).substr(nameOff, nameLen); }
    std::string_view RawValue() const { return std::string_view(text).substr(valueOff, valueLen); }
    // The value with one pair of surrounding quotes (" or ') removed.
    std::string_view Value() const;
};

struct Section {
    size_t header = 0;                              // line of the header
    size_t end = 0;                                 // one past the last line of the section
    std::vector<size_t> keys;                       // key lines, in file order
    std::unordered_map<std::string, size_t> byName; // folded key name -> first line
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
    // Key names of a section in file order, each once.
    std::vector<std::string_view> KeyNames(const Section& section) const;

    // Edits; each returns true when the document changed.
    bool SetKey(std::string_view section, std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);
    // Replaces the body of the section by the given lines (creating the section if needed).
    bool ReplaceSection(std::string_view section, const std::vector<std::string>& lines);

    const std::vector<Line>& Lines() const { return m_lines; }
    bool HasBom() const { return m_bom; }

private:
    void Reindex();
    size_t InsertionPoint(const Section& s) const;

    bool m_bom = false;
    std::vector<Line> m_lines;
    std::vector<Section> m_sections;
    std::unordered_map<std::string, size_t> m_sectionByName; // folded name -> first section
};

// Classifies one line (without its line end).
Line ClassifyLine(std::string text);

// Case folding used for names: ASCII letters and, for other letters, the wide-character mapping.
void FoldInto(std::string_view s, std::string& out);

} // namespace marvane::profile
