#pragma once
// What loading one file found wrong, gathered for the one message its user gets about it: the
// first problem met (in the text itself, or by a loader in what it read from it) and the lines
// of the file that were skipped. A damaged file of thousands of bad lines is one message.
#include <string>
#include <vector>

class TZMIniLoadProblems {
 public:
  // A problem at a line of the file, counted from 1.
  void AtLine(int line, const std::string& problem);
  // A problem a loader met in what it read (a section or key it could not take as it was).
  void Add(const std::string& problem);
  // The line (counted from 1) was skipped.
  void LineSkipped(int line);

  bool Any() const { return !first_.empty(); }
  int SkippedLines() const { return skippedLines_; }
  const std::string& First() const { return first_; }
  // "The file '<file>' could not be read completely: <first problem>; <n> lines were skipped
  // (lines 3, 7, 9).", the first ten of them named; empty when nothing was wrong.
  std::string Message(const std::string& file) const;

 private:
  std::string first_;
  int skippedLines_ = 0;
  std::vector<int> namedLines_;  // the first skipped lines, for the message
};
