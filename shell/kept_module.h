#pragma once
// A module of Orvex.ini that was not loaded (its library missing for a while, or the start cut
// short by the end of the session): its sections as they were read, so the shell writes them back
// at exit and the module loads again once it can. Its sections are "Module<N>", and those that
// begin with "Module<N>-" or "Module<N>Form" (the driver's, the decoder's and the panel's).
#include <string>
#include <utility>
#include <vector>

class TZMIniFile;

class KeptModule {
 public:
  // Module `number` of the file; `place` is how many loaded drivers precede it in the list.
  static KeptModule Read(TZMIniFile& ini, int number, int place);
  // Whether the section belongs to module `number`.
  static bool BelongsTo(const std::string& section, int number);

  // Writes the module as module `number`: where it kept its number its sections are still in the
  // file as they were; else the sections of that number make way for its own.
  void Write(TZMIniFile& ini, int number) const;

  int place = 0;

 private:
  struct Section {
    std::string suffix;  // the name after "Module<N>"
    std::vector<std::pair<std::string, std::string>> entries;
  };
  int number_ = -1;
  std::vector<Section> sections_;
};
