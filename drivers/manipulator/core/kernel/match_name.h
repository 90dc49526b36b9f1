#pragma once
// Name matching of the manipulator's objects: '#' in either text stands for a run of characters.

namespace Zelmar {

// Longest name an object keeps; its field has one more byte for the terminator.
constexpr int kNameLength = 64;

// True when a and b match over at most n positions. A run of '#' in either text matches the
// characters of the other up to the first occurrence of the character that follows the run
// (no backtracking). Never reads past kNameLength characters of either text.
bool MatchName(const char* a, const char* b, int n);

}  // namespace Zelmar
