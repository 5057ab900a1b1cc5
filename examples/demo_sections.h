#pragma once
// Each demo_*.cpp registers a section; the demo runs them in order of their rank.
#include <functional>
#include <string>

namespace demo {

struct Section {
    Section(int rank, const char* title, std::function<void()> run);
};

// Prints a section heading.
void Heading(const std::string& title);

} // namespace demo

#define MARVANE_DEMO_SECTION(rank, title, fn) static demo::Section demo_section_##rank(rank, title, fn)
