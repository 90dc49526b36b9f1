/*
 * Keeps only the first problem and the first few skipped line numbers, so a badly damaged file
 * still yields one short message.
 */
#include "framework/tzminiloadproblems.h"

void TZMIniLoadProblems::AtLine(int line, const std::string& problem) {
  Add("line " + std::to_string(line) + ": " + problem);
}

void TZMIniLoadProblems::Add(const std::string& problem) {
  if (first_.empty()) first_ = problem;
}

namespace {
constexpr size_t kNamedLines = 10;
}  // namespace

void TZMIniLoadProblems::LineSkipped(int line) {
  ++skippedLines_;
  if (namedLines_.size() < kNamedLines) namedLines_.push_back(line);
}

std::string TZMIniLoadProblems::Message(const std::string& file) const {
  // Skipped lines alone give no message: a problem must have been added as well.
  if (first_.empty()) return {};
  std::string text = "The file '" + file + "' could not be read completely: " + first_;
  if (skippedLines_ == 1) text += "; 1 line was skipped";
  if (skippedLines_ > 1) {
    text += "; " + std::to_string(skippedLines_) + " lines were skipped (lines ";
    for (size_t i = 0; i < namedLines_.size(); ++i) text += (i == 0 ? "" : ", ") + std::to_string(namedLines_[i]);
    // With 12 lines skipped, ten are named and the list ends with "and 2 more".
    const int unnamed = skippedLines_ - static_cast<int>(namedLines_.size());
    if (unnamed > 0) text += " and " + std::to_string(unnamed) + " more";
    text += ")";
  }
  return text + ".";
}
