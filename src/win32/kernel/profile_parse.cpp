/*
 * Splits INI text into classified lines and keeps two hash tables over them, so that names are
 * found without regard to case. Parse fills the buffer and the lines, then Reindex builds the
 * sections, the tables and the live byte count on which the lookups, Serialize and Compact rely.
 * Edits append new text through MakeLine and leave the old bytes behind until Compact drops them.
 * An edit that adds or removes lines must run Reindex before the next lookup, since sections and
 * slots hold line numbers. Pointers and views handed out before an edit may dangle after it.
 */
#include "win32/kernel/profile_parse.h"

#include "win32/kernel/utf8.h"

#include <algorithm>

namespace marvane::profile {

namespace {

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// The folded code point at s[i], advancing i. A malformed byte folds to a value of its own.
inline char32_t NextFolded(std::string_view s, size_t& i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    }
    size_t len =
        utf8::SequenceLength(reinterpret_cast<const unsigned char*>(s.data() + i), s.size() - i);
    if (len == 0) {
        ++i;
        // 0x110000 is one past the last Unicode code point, so a stray byte 0xFF becomes 0x1100FF
        // and equals only the same stray byte, not a letter.
        return 0x110000 + c;
    }
    size_t used = 0;
    char32_t cp = utf8::Decode(s.data() + i, len, &used);
    i += len;
    return utf8::ToLower(cp);
}

// Gives a power of two, at least 8 and at least twice the entries: 4 entries give 8 slots, 5 give
// 16. Probing uses size - 1 as a mask, and the empty slots are what ends a search for an absent
// name.
size_t TableSize(size_t entries) {
    size_t n = 8;
    while (n < entries * 2)
        n <<= 1;
    return n;
}

// The + 1 keeps the seed of section 0 from being zero. Different seeds spread the same key name in
// different sections over the table.
inline uint64_t KeySeed(size_t section) {
    return 0x9E3779B97F4A7C15ull * (section + 1);
}

std::string Header(std::string_view section) {
    std::string h;
    h.reserve(section.size() + 2);
    h.push_back('[');
    h.append(section);
    h.push_back(']');
    return h;
}

} // namespace

void FoldInto(std::string_view s, std::string& out) {
    size_t i = 0;
    while (i < s.size()) {
        size_t start = i;
        char32_t cp = NextFolded(s, i);
        if (cp >= 0x110000)
            out.push_back(s[start]);
        else
            utf8::Encode(cp, out);
    }
}

// Compares code point by code point, as two spellings of a letter may differ in encoded length.
// Both strings must end together: "ab" against "abc" leaves the loop and fails the last test.
bool EqualNoCase(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
        if (NextFolded(a, i) != NextFolded(b, j))
            return false;
    return i == a.size() && j == b.size();
}

// Hashes the folded values that EqualNoCase compares, so names equal there share a hash. Folding
// differently in one of the two would make lookups miss.
uint64_t HashNoCase(std::string_view s, uint64_t seed) {
    uint64_t h = 1469598103934665603ull ^ seed;
    size_t i = 0;
    while (i < s.size()) {
        h ^= NextFolded(s, i);
        h *= 1099511628211ull;
    }
    // Slots are picked by the low bits, so higher bits are mixed down into them.
    return h ^ (h >> 29);
}

std::string_view Document::Value(const Line& l) const {
    std::string_view v = RawValue(l);
    // A lone quote is too short to be a pair and stays, as do two quotes that differ.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Stores ranges relative to the line, so they stay right when Compact moves the text. The order of
// the tests decides: ";a=1" is a comment and "[a=b]" a section, although both hold '='.
void Document::Classify(Line& line) const {
    std::string_view t = Text(line);
    auto trim = [&](size_t& b, size_t& e) {
        while (b < e && IsBlank(t[b]))
            ++b;
        while (e > b && IsBlank(t[e - 1]))
            --e;
    };
    size_t b = 0, e = t.size();
    trim(b, e);
    line.nameOff = line.nameLen = line.valueOff = line.valueLen = 0;
    if (b == e) {
        line.kind = LineKind::Blank;
        return;
    }
    if (t[b] == '[') {
        size_t close = t.find(']', b + 1);
        // Without a ']' the name runs to the end of the line. For "[ ab ]" close is 5, and
        // trimming moves nb from 1 to 2 and ne from 5 to 4, which leaves "ab".
        size_t nb = b + 1, ne = close == std::string_view::npos ? e : close;
        trim(nb, ne);
        line.kind = LineKind::Section;
        line.nameOff = static_cast<uint32_t>(nb);
        line.nameLen = static_cast<uint32_t>(ne - nb);
        return;
    }
    if (t[b] == ';') {
        line.kind = LineKind::Comment;
        return;
    }
    size_t eq = t.find('=', b);
    if (eq == std::string_view::npos || eq >= e) {
        line.kind = LineKind::Other;
        return;
    }
    // The first '=' splits, and a ';' behind it is part of the value. For "a = 1" eq is 2, the key
    // is at 0 with length 1 and the value at 4 with length 1.
    size_t kb = b, ke = eq, vb = eq + 1, ve = e;
    trim(kb, ke);
    trim(vb, ve);
    line.kind = LineKind::Key;
    line.nameOff = static_cast<uint32_t>(kb);
    line.nameLen = static_cast<uint32_t>(ke - kb);
    line.valueOff = static_cast<uint32_t>(vb);
    line.valueLen = static_cast<uint32_t>(ve - vb);
}

// The line has no section number yet: the caller sets it or runs Reindex. Appending can move the
// buffer, so earlier views may dangle, while stored lines hold offsets and stay good.
Line Document::MakeLine(std::string_view text) {
    Line l;
    l.off = m_text.size();
    l.len = static_cast<uint32_t>(text.size());
    m_text.append(text);
    Classify(l);
    return l;
}

Document Document::Parse(std::string_view data) {
    Document doc;
    if (data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xEF &&
        static_cast<unsigned char>(data[1]) == 0xBB &&
        static_cast<unsigned char>(data[2]) == 0xBF) {
        doc.m_bom = true;
        data.remove_prefix(3);
    }
    doc.m_text.assign(data);
    doc.m_lines.reserve(static_cast<size_t>(std::count(data.begin(), data.end(), '\n')) + 1);
    size_t i = 0, n = data.size();
    while (i < n) {
        size_t j = i;
        while (j < n && data[j] != '\n' && data[j] != '\r')
            ++j;
        Line l;
        l.off = i;
        l.len = static_cast<uint32_t>(std::min<size_t>(j - i, 0xFFFFFFFFu));
        doc.Classify(l);
        doc.m_lines.push_back(l);
        // CR LF is one line end and a lone CR another: "a\r\r\nb" gives "a", an empty line and
        // "b". A line end that closes the data starts no further line.
        if (j < n && data[j] == '\r' && j + 1 < n && data[j + 1] == '\n')
            j += 2;
        else if (j < n)
            ++j;
        i = j;
    }
    doc.Reindex();
    return doc;
}

std::string Document::Serialize() const {
    size_t total = (m_bom ? 3 : 0) + m_liveBytes + 2 * m_lines.size();
    std::string out;
    out.reserve(total);
    if (m_bom)
        out += "\xEF\xBB\xBF";
    for (const Line& l : m_lines) {
        out += Text(l);
        out += "\r\n";
    }
    return out;
}

// Works in three passes: section ranges and live bytes, the table of first sections, the table of
// their keys. Each pass reads what the earlier ones set, so their order matters.
void Document::Reindex() {
    m_sections.clear();
    m_liveBytes = 0;
    size_t current = kNoSection;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        Line& l = m_lines[i];
        m_liveBytes += l.len;
        if (l.kind == LineKind::Section) {
            if (current != kNoSection)
                m_sections[current].end = i;
            current = m_sections.size();
            m_sections.push_back(Section{i, m_lines.size(), false});
        }
        l.section = static_cast<uint32_t>(current);
    }
    if (current != kNoSection)
        m_sections[current].end = m_lines.size();

    m_sectionSlots.assign(TableSize(m_sections.size()), 0);
    size_t mask = m_sectionSlots.size() - 1, keyCount = 0;
    for (size_t s = 0; s < m_sections.size(); ++s) {
        std::string_view name = Name(m_lines[m_sections[s].header]);
        size_t slot = HashNoCase(name, 0) & mask;
        bool first = true;
        // Slots hold the index plus 1, as 0 marks an empty one. A repeated section name meets the
        // earlier one here and gets no slot, and its keys are left out of the key table.
        while (m_sectionSlots[slot]) {
            if (EqualNoCase(Name(m_lines[m_sections[m_sectionSlots[slot] - 1].header]), name)) {
                first = false;
                break;
            }
            slot = (slot + 1) & mask;
        }
        if (first) {
            m_sectionSlots[slot] = static_cast<uint32_t>(s + 1);
            m_sections[s].first = true;
            for (size_t i = m_sections[s].header + 1; i < m_sections[s].end; ++i)
                keyCount += m_lines[i].kind == LineKind::Key;
        }
    }

    m_keySlots.assign(TableSize(keyCount), 0);
    mask = m_keySlots.size() - 1;
    for (size_t s = 0; s < m_sections.size(); ++s) {
        if (!m_sections[s].first)
            continue;
        for (size_t i = m_sections[s].header + 1; i < m_sections[s].end; ++i) {
            if (m_lines[i].kind != LineKind::Key)
                continue;
            std::string_view name = Name(m_lines[i]);
            size_t slot = HashNoCase(name, KeySeed(s)) & mask;
            bool dup = false;
            while (m_keySlots[slot]) {
                const Line& other = m_lines[m_keySlots[slot] - 1];
                // The table mixes the keys of different sections, so the name alone doesn't settle
                // a match.
                if (other.section == s && EqualNoCase(Name(other), name)) {
                    dup = true;
                    break;
                }
                slot = (slot + 1) & mask;
            }
            if (!dup)
                m_keySlots[slot] = static_cast<uint32_t>(i + 1);
        }
    }
}

// Rewrites the buffer with only the text in use. With 1000 live bytes this happens above 67536, so
// small documents aren't copied at each edit. Only offsets change, and the sections and tables
// stay valid.
void Document::Compact() {
    if (m_text.size() <= 2 * m_liveBytes + 65536)
        return;
    std::string text;
    text.reserve(m_liveBytes);
    for (Line& l : m_lines) {
        uint64_t off = text.size();
        text.append(Text(l));
        l.off = off;
    }
    m_text.swap(text);
}

const Section* Document::FindSection(std::string_view name) const {
    // A document made without Parse has no table yet, and size() - 1 would wrap around.
    if (m_sectionSlots.empty())
        return nullptr;
    size_t mask = m_sectionSlots.size() - 1;
    for (size_t slot = HashNoCase(name, 0) & mask; m_sectionSlots[slot]; slot = (slot + 1) & mask) {
        const Section& s = m_sections[m_sectionSlots[slot] - 1];
        if (EqualNoCase(Name(m_lines[s.header]), name))
            return &s;
    }
    return nullptr;
}

// The section must be an element of m_sections, as FindSection returns it: its index is computed
// from its address, so a copy won't do.
const Line* Document::FindKey(const Section& section, std::string_view key) const {
    if (!section.first || m_keySlots.empty())
        return nullptr;
    size_t si = SectionIndex(section), mask = m_keySlots.size() - 1;
    for (size_t slot = HashNoCase(key, KeySeed(si)) & mask; m_keySlots[slot];
         slot = (slot + 1) & mask) {
        const Line& l = m_lines[m_keySlots[slot] - 1];
        if (l.section == si && EqualNoCase(Name(l), key))
            return &l;
    }
    return nullptr;
}

std::vector<std::string_view> Document::SectionNames() const {
    std::vector<std::string_view> names;
    for (const auto& s : m_sections)
        if (s.first)
            names.push_back(Name(m_lines[s.header]));
    return names;
}

std::vector<std::string_view> Document::Headers() const {
    std::vector<std::string_view> names;
    for (const auto& s : m_sections)
        names.push_back(Name(m_lines[s.header]));
    return names;
}

std::vector<std::string_view> Document::KeyNames(const Section& section) const {
    std::vector<std::string_view> names;
    for (size_t i = section.header + 1; i < section.end; ++i) {
        const Line& l = m_lines[i];
        // FindKey gives the first line of a name, so comparing addresses drops later duplicates.
        if (l.kind == LineKind::Key && FindKey(section, Name(l)) == &l)
            names.push_back(Name(l));
    }
    return names;
}

std::vector<const Line*> Document::KeyLines(const Section& section) const {
    std::vector<const Line*> lines;
    for (size_t i = section.header + 1; i < section.end; ++i)
        if (m_lines[i].kind == LineKind::Key)
            lines.push_back(&m_lines[i]);
    return lines;
}

// Places new keys before the blank lines that end a section. With the header at 4, a key at 5, a
// blank at 6 and the end at 7, the result is 6.
size_t Document::InsertionPoint(const Section& s) const {
    size_t at = s.header + 1;
    for (size_t i = s.header + 1; i < s.end; ++i)
        if (m_lines[i].kind != LineKind::Blank)
            at = i + 1;
    return at;
}

void Document::AppendSection(std::string_view section, std::vector<Line> body) {
    if (!m_lines.empty() && m_lines.back().kind != LineKind::Blank)
        m_lines.push_back(MakeLine({}));
    m_lines.push_back(MakeLine(Header(section)));
    m_lines.insert(m_lines.end(), body.begin(), body.end());
    Reindex();
}

bool Document::SetKey(std::string_view section, std::string_view key, std::string_view value) {
    std::string text;
    text.reserve(key.size() + value.size() + 1);
    text.append(key).append("=").append(value);
    const Section* s = FindSection(section);
    if (!s) {
        AppendSection(section, {MakeLine(text)});
        return true;
    }
    if (const Line* found = FindKey(*s, key)) {
        if (Text(*found) == text)
            return false;
        size_t idx = static_cast<size_t>(found - m_lines.data());
        Line l = MakeLine(text);
        // Reindex isn't run on this path, so the section number is carried over and the live count
        // corrected by hand, before the old length is overwritten: "a=1" to "a=22" adds 1.
        l.section = found->section;
        m_liveBytes = m_liveBytes - found->len + l.len;
        m_lines[idx] = l; // same folded name: the index stays valid
        Compact();
        return true;
    }
    size_t at = InsertionPoint(*s);
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), MakeLine(text));
    Reindex();
    Compact();
    return true;
}

bool Document::DeleteKey(std::string_view section, std::string_view key) {
    const Section* s = FindSection(section);
    if (!s)
        return false;
    size_t before = m_lines.size(), first = s->header + 1, end = s->end;
    auto from = m_lines.begin() + static_cast<std::ptrdiff_t>(first);
    auto to = m_lines.begin() + static_cast<std::ptrdiff_t>(end);
    // Removes every line of that name in the section; with only the first gone, a later duplicate
    // would become the one that is read.
    auto kept = std::remove_if(from, to, [&](const Line& l) {
        return l.kind == LineKind::Key && EqualNoCase(Name(l), key);
    });
    m_lines.erase(kept, to);
    if (m_lines.size() == before)
        return false;
    Reindex();
    return true;
}

bool Document::DeleteSection(std::string_view section) {
    bool changed = false;
    // Runs backwards because line numbers aren't renewed until Reindex: erasing a later range
    // leaves the earlier ones right. Repeated sections of the name go too.
    for (size_t k = m_sections.size(); k-- > 0;) {
        const Section& s = m_sections[k];
        if (!EqualNoCase(Name(m_lines[s.header]), section))
            continue;
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(s.header),
                      m_lines.begin() + static_cast<std::ptrdiff_t>(s.end));
        changed = true;
    }
    if (changed) {
        Reindex();
        Compact();
    }
    return changed;
}

bool Document::ReplaceSection(std::string_view section, const std::vector<std::string>& lines) {
    const Section* s = FindSection(section);
    if (!s) {
        std::vector<Line> body;
        for (const auto& text : lines)
            body.push_back(MakeLine(text));
        AppendSection(section, std::move(body));
        return true;
    }
    // Blank lines that close the section (its separation from the next one) stay.
    size_t first = s->header + 1, last = s->end;
    while (last > first && m_lines[last - 1].kind == LineKind::Blank)
        --last;
    // Writing back the body that is already there returns false and adds nothing to the buffer.
    bool same = last - first == lines.size();
    for (size_t i = 0; same && i < lines.size(); ++i)
        same = Text(m_lines[first + i]) == lines[i];
    if (same)
        return false;
    std::vector<Line> body;
    for (const auto& text : lines)
        body.push_back(MakeLine(text));
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(first),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(last));
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(first), body.begin(), body.end());
    Reindex();
    Compact();
    return true;
}

} // namespace marvane::profile
