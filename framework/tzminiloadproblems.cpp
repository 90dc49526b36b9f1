#include "framework/tzminiloadproblems.h"

void TZMIniLoadProblems::AtLine(int line, const std::string& problem) {
  Add("line " + std::to_string(line) + ": " + problem);
}

void TZMIniLoadProblems::Add(const std::string& problem) {
  if (first_.empty()) first_ = problem;
}

std::string TZMIniLoadProblems::Message(const std::string& file) const {
  if (first_.empty()) return {};
  std::string text = "The file '" + file + "' could not be read completely: " + first_;
  if (skippedLines_ == 1) text += "; 1 line was skipped";
  if (skippedLines_ > 1) text += "; " + std::to_string(skippedLines_) + " lines were skipped";
  return text + ".";
}
