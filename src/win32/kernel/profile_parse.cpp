#include "win32/kernel/profile_parse.h"

#include "win32/kernel/utf8.h"

#include <algorithm>

namespace marvane::profile {

namespace {

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Trimmed range [b, e) of text within [b, e).
void Trim(const std::string& t, size_t& b, size_t& e) {
    while (b < e && IsBlank(t[b]))
        ++b;
    while (e > b && IsBlank(t[e - 1]))
        --e;
}

thread_local std::string t_fold;

const std::string& Folded(std::string_view s) {
    t_fold.clear();
    FoldInto(s, t_fold);
    return t_fold;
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
    size_t i = 0, n = s.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32)
                                                 : static_cast<char>(c));
            ++i;
            continue;
        }
        size_t len =
            utf8::SequenceLength(reinterpret_cast<const unsigned char*>(s.data() + i), n - i);
        if (len == 0) { // malformed byte: kept as it is
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        size_t used = 0;
        char32_t cp = utf8::Decode(s.data() + i, len, &used);
        utf8::Encode(utf8::ToLower(cp), out);
        i += len;
    }
}

std::string_view Line::Value() const {
    std::string_view v = RawValue();
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

Line ClassifyLine(std::string text) {
    Line line;
    line.text = std::move(text);
    const std::string& t = line.text;
    size_t b = 0, e = t.size();
    Trim(t, b, e);
    if (b == e) {
        line.kind = LineKind::Blank;
        return line;
    }
    if (t[b] == '[') {
        size_t close = t.find(']', b + 1);
        size_t nb = b + 1, ne = close == std::string::npos ? e : close;
        Trim(t, nb, ne);
        line.kind = LineKind::Section;
        line.nameOff = static_cast<uint32_t>(nb);
        line.nameLen = static_cast<uint32_t>(ne - nb);
        return line;
    }
    if (t[b] == ';') {
        line.kind = LineKind::Comment;
        return line;
    }
    size_t eq = t.find('=', b);
    if (eq == std::string::npos || eq >= e) {
        line.kind = LineKind::Other;
        return line;
    }
    size_t kb = b, ke = eq, vb = eq + 1, ve = e;
    Trim(t, kb, ke);
    Trim(t, vb, ve);
    line.kind = LineKind::Key;
    line.nameOff = static_cast<uint32_t>(kb);
    line.nameLen = static_cast<uint32_t>(ke - kb);
    line.valueOff = static_cast<uint32_t>(vb);
    line.valueLen = static_cast<uint32_t>(ve - vb);
    return line;
}

Document Document::Parse(std::string_view data) {
    Document doc;
    if (data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xEF &&
        static_cast<unsigned char>(data[1]) == 0xBB &&
        static_cast<unsigned char>(data[2]) == 0xBF) {
        doc.m_bom = true;
        data.remove_prefix(3);
    }
    size_t i = 0, n = data.size();
    doc.m_lines.reserve(std::count(data.begin(), data.end(), '\n') + 1);
    while (i < n) {
        size_t j = i;
        while (j < n && data[j] != '\n' && data[j] != '\r')
            ++j;
        doc.m_lines.push_back(ClassifyLine(std::string(data.substr(i, j - i))));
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
    size_t total = m_bom ? 3 : 0;
    for (const Line& l : m_lines)
        total += l.text.size() + 2;
    std::string out;
    out.reserve(total);
    if (m_bom)
        out += "\xEF\xBB\xBF";
    for (const Line& l : m_lines) {
        out += l.text;
        out += "\r\n";
    }
    return out;
}

void Document::Reindex() {
    m_sections.clear();
    m_sectionByName.clear();
    std::string folded;
    Section* current = nullptr;
    bool currentIsFirst = false;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line& l = m_lines[i];
        if (l.kind == LineKind::Section) {
            if (current)
                current->end = i;
            m_sections.emplace_back();
            current = &m_sections.back();
            current->header = i;
            folded.clear();
            FoldInto(l.Name(), folded);
            currentIsFirst = m_sectionByName.emplace(folded, m_sections.size() - 1).second;
        } else if (l.kind == LineKind::Key && current && currentIsFirst) {
            current->keys.push_back(i);
            folded.clear();
            FoldInto(l.Name(), folded);
            current->byName.emplace(folded, i);
        }
    }
    if (current)
        current->end = m_lines.size();
}

const Section* Document::FindSection(std::string_view name) const {
    auto it = m_sectionByName.find(Folded(name));
    return it == m_sectionByName.end() ? nullptr : &m_sections[it->second];
}

const Line* Document::FindKey(const Section& section, std::string_view key) const {
    auto it = section.byName.find(Folded(key));
    return it == section.byName.end() ? nullptr : &m_lines[it->second];
}

std::vector<std::string_view> Document::SectionNames() const {
    std::vector<std::string_view> names;
    for (const auto& s : m_sections) {
        std::string_view name = m_lines[s.header].Name();
        if (FindSection(name) == &s)
            names.push_back(name);
    }
    return names;
}

std::vector<std::string_view> Document::KeyNames(const Section& section) const {
    std::vector<std::string_view> names;
    for (size_t idx : section.keys) {
        std::string_view name = m_lines[idx].Name();
        if (FindKey(section, name) == &m_lines[idx])
            names.push_back(name);
    }
    return names;
}

size_t Document::InsertionPoint(const Section& s) const {
    size_t at = s.header + 1;
    for (size_t i = s.header + 1; i < s.end; ++i)
        if (m_lines[i].kind != LineKind::Blank)
            at = i + 1;
    return at;
}

bool Document::SetKey(std::string_view section, std::string_view key, std::string_view value) {
    std::string text;
    text.reserve(key.size() + value.size() + 1);
    text.append(key).append("=").append(value);
    const Section* s = FindSection(section);
    if (!s) {
        if (!m_lines.empty() && m_lines.back().kind != LineKind::Blank)
            m_lines.push_back(ClassifyLine(std::string()));
        m_lines.push_back(ClassifyLine(Header(section)));
        m_lines.push_back(ClassifyLine(std::move(text)));
        Reindex();
        return true;
    }
    if (const Line* l = FindKey(*s, key)) {
        if (l->text == text)
            return false;
        size_t idx = static_cast<size_t>(l - m_lines.data());
        m_lines[idx] = ClassifyLine(std::move(text));
    } else {
        size_t at = InsertionPoint(*s);
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at),
                       ClassifyLine(std::move(text)));
    }
    Reindex();
    return true;
}

bool Document::DeleteKey(std::string_view section, std::string_view key) {
    const Section* s = FindSection(section);
    if (!s)
        return false;
    std::string folded(Folded(key)), name;
    bool changed = false;
    for (size_t i = s->end; i-- > s->header + 1;) {
        if (m_lines[i].kind != LineKind::Key)
            continue;
        name.clear();
        FoldInto(m_lines[i].Name(), name);
        if (name == folded) {
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
            changed = true;
        }
    }
    if (changed)
        Reindex();
    return changed;
}

bool Document::DeleteSection(std::string_view section) {
    std::string folded(Folded(section)), name;
    bool changed = false;
    for (size_t k = m_sections.size(); k-- > 0;) {
        const Section& s = m_sections[k];
        name.clear();
        FoldInto(m_lines[s.header].Name(), name);
        if (name != folded)
            continue;
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(s.header),
                      m_lines.begin() + static_cast<std::ptrdiff_t>(s.end));
        changed = true;
    }
    if (changed)
        Reindex();
    return changed;
}

bool Document::ReplaceSection(std::string_view section, const std::vector<std::string>& lines) {
    std::vector<Line> body;
    body.reserve(lines.size());
    for (const auto& text : lines)
        body.push_back(ClassifyLine(text));
    const Section* s = FindSection(section);
    if (!s) {
        if (!m_lines.empty() && m_lines.back().kind != LineKind::Blank)
            m_lines.push_back(ClassifyLine(std::string()));
        m_lines.push_back(ClassifyLine(Header(section)));
        m_lines.insert(m_lines.end(), std::make_move_iterator(body.begin()),
                       std::make_move_iterator(body.end()));
        Reindex();
        return true;
    }
    // Blank lines that close the section (its separation from the next one) stay.
    size_t first = s->header + 1, last = s->end;
    while (last > first && m_lines[last - 1].kind == LineKind::Blank)
        --last;
    bool same = last - first == body.size();
    for (size_t i = 0; same && i < body.size(); ++i)
        same = m_lines[first + i].text == body[i].text;
    if (same)
        return false;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(first),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(last));
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(first),
                   std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
    Reindex();
    return true;
}

} // namespace marvane::profile
