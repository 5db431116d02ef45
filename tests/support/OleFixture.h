#pragma once
// Compound files made by the tests. Kept free of Qt headers: the container
// library's headers clash with Qt's keywords.
#include <string>
#include <utility>
#include <vector>

// Writes a new OLE2 compound file at Path holding the given streams (name,
// bytes) in its root. False with a reason in Error when it cannot be written.
bool WriteOleStreams(const char *Path, const std::vector<std::pair<std::string, std::string>> &Streams,
                     std::string &Error);
