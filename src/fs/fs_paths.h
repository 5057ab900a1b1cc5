#pragma once
// Path splitting shared by the file and folder objects: both '\' and '/' separate. Bytes of
// multi-byte UTF-8 characters are never ASCII, so a byte scan never splits a character.
#include <algorithm>
#include <cstring>

namespace marvane::fs {

inline bool EstSeparateur(char c) {
    return c == '\\' || c == '/';
}

// Index of the last separator, or -1 (one search for each kind of separator).
inline int DernierSeparateur(const char* s, int n) {
    int last = -1;
    if (n <= 0)
        return last;
    for (int sep : {'/', '\\'})
        if (const void* at = memrchr(s, sep, static_cast<size_t>(n)))
            last = std::max(last, static_cast<int>(static_cast<const char*>(at) - s));
    return last;
}
inline int DernierSeparateur(const char* s) {
    return DernierSeparateur(s, static_cast<int>(std::strlen(s)));
}

// Index of the first separator at or after from, or -1.
inline int SeparateurSuivant(const char* s, int n, int from) {
    for (int i = from; i < n; ++i)
        if (EstSeparateur(s[i]))
            return i;
    return -1;
}

// A name that adds nothing to a path: empty, or one separator.
inline bool NomVide(const char* nom) {
    return !nom || !*nom || (EstSeparateur(nom[0]) && !nom[1]);
}

// The path already ends with the separator that a name needs: the host root "/".
template <class Str> bool FinitParSlash(const Str& path) {
    int n = path.GetLength();
    return n > 0 && path[n - 1] == '/';
}

// Appends a name to a path with one separator between them (none when the name begins with a
// separator or the path is the host root "/", which ends with one).
template <class Str> void AjouteNom(Str& path, const char* nom) {
    if (NomVide(nom))
        return;
    if (!EstSeparateur(nom[0]) && !FinitParSlash(path))
        path += '\\';
    path += nom;
}

// An entry of a folder: the folder's path, one separator (none after the host root "/") and the
// entry's name or search pattern, whatever that name holds.
template <class Str> Str Enfant(const Str& path, const char* nom) {
    Str enfant(path);
    if (!FinitParSlash(enfant))
        enfant += '\\';
    enfant += nom;
    return enfant;
}

} // namespace marvane::fs
