/*
 * Walks two names in step with one cursor each, and lets '#' on either side skip characters of the
 * other.
 */
#include "drivers/manipulator/core/kernel/match_name.h"

namespace Zelmar {
namespace {

// A name seen through its 64-character window: positions past the window read as the terminator.
struct NameCursor {
  const char* text;
  int pos;
  char At() const { return pos < kNameLength ? text[pos] : '\0'; }
};

bool Match(NameCursor a, NameCursor b, int n) {
  for (int i = 0; i < n; ++i) {
    const char ca = a.At();
    const char cb = b.At();
    if (ca == cb) {
      if (ca == '\0') return true;
      ++a.pos;
      ++b.pos;
      continue;
    }
    NameCursor* pattern = nullptr;
    NameCursor* other = nullptr;
    if (ca == '#') {
      pattern = &a;
      other = &b;
    } else if (cb == '#') {
      pattern = &b;
      other = &a;
    } else {
      return false;
    }
    while (pattern->At() == '#') ++pattern->pos;
    // For "ab#d" against "abxxd" next is 'd', so both cursors meet on 'd'. A trailing '#' gives
    // the terminator and swallows the rest. The first hit is final: "#ab" fails on "aab", because
    // the skip stops at the first 'a'.
    const char next = pattern->At();
    while (other->At() != next && other->At() != '\0') ++other->pos;
    return Match(a, b, kNameLength);
  }
  return false;
}

}  // namespace

bool MatchName(const char* a, const char* b, int n) {
  if (a == nullptr || b == nullptr || n <= 0) return false;
  return Match(NameCursor{a, 0}, NameCursor{b, 0}, n);
}

}  // namespace Zelmar
