#pragma once
// Marks the classes and functions that the library exports.
#define MARVANE_API __attribute__((visibility("default")))
