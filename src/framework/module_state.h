#pragma once
// Framework state shared between its parts.

namespace marvane::framework {

// Caption of the framework's message boxes: the application's name once an application object
// exists.
void SetMessageCaption(const char* caption);
const char* MessageCaption();

} // namespace marvane::framework
