#pragma once
// The INI store: the file is read whole when the store is made, changed in memory, and written
// back whole when the store is destroyed. The syntax is the store's own: "[name]" CR LF and
// "key=value" CR LF lines, no comments, nothing trimmed; duplicates and order are kept.
//
// The file is written back only when a value has changed, or when the store read the copy of a torn
// file and serves a save. Saving normally replaces the file: the new text goes to a temporary file
// of this save's own beside it, is flushed, takes the old file's owner, group and mode, and replaces
// the old file by rename, so a crash leaves the old or the new file. A file with several hard links,
// or whose owner the store cannot give to a new file, is written in place instead, after a copy of
// its old text has been synced beside it; a load through any of the file's names that finds it torn
// by a save that did not finish reads that copy, and says so naming both files, or, where the copy
// cannot be read, refuses the file, naming the copy (see ini_disk.h). A file in a folder the store
// cannot write is not saved (the file stays as it was, and the save says which folder and why). A
// file the store may read but not write is read whole; its save is refused with the reason. A file
// the store could not read completely (or whose copy it read) is never rewritten before its text is
// kept as "<file>.bak" (or, when that exists, the first free "<file>.bak.<n>", with the file's
// mode), and the user is told where: as a failure where the file was damaged, as what a save that
// succeeded did where a torn file's copy was read.
//
// What was wrong in a file (its first bad line, and the lines that were skipped) reaches the
// user once per store (and once in all for stores that read the same version of the file), in one
// message naming the file, together with what a loader noted about what it read from the store
// (NoteProblem).
// While a store is open its file is held by an advisory lock on the file itself, which every
// program opening the file sees, whatever its user or session; a second store on the same file, in
// this or another process, fails to open it and works in memory (a whole save off the GUI thread
// first waits up to 10 s for the other store to end). A store that may only read the file takes no
// lock. Every failure the store tells names its reason.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/tzmabstractinifile.h"
#include "framework/tzminiloadproblems.h"
#include "framework/zelmar_list.h"

namespace ini_disk {
struct Version;
}

class TZMIniFile : public TZMAbstractIniFile {
 public:
  struct TZMIdent {
    AnsiString key;
    AnsiString value;
  };
  struct TZMSection {
    explicit TZMSection(AnsiString sectionName);
    ~TZMSection();
    TZMSection(const TZMSection&) = delete;
    TZMSection& operator=(const TZMSection&) = delete;

    AnsiString name;
    Zelmar::List<TZMIdent*>* idents;  // owned, with the idents
  };

  // The longest section header, key or value a file may hold, in bytes; a longer value is cut.
  static constexpr size_t kMaxLineLength = 64 * 1024;

  enum class Access {
    ReadWrite,
    // Reads the file without taking its lock and never writes it back, so several programs
    // can read one file at once. A missing or unreadable file gives an empty store.
    ReadOnly,
    // For a caller that builds the whole file and writes it once with Save(): the open waits a
    // while for another store of the file to end (not on the GUI thread, where it fails at once
    // while another store holds the file), the store tells nothing of its own about
    // opening or writing, and it never writes the file unless Save() is called (a missing file
    // it had to create for its lock goes again when no Save() wrote it).
    WholeSave,
  };

  // An empty path makes a store in memory only that never writes a file.
  explicit TZMIniFile(const AnsiString& path, Access access = Access::ReadWrite);
  // Writes the file when a value has changed, tells what was wrong in it, and releases it.
  ~TZMIniFile() override;

  void WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value) override;
  void WriteBool(const AnsiString& section, const AnsiString& key, bool value) override;
  void WriteFloat(const AnsiString& section, const AnsiString& key, double value) override;
  void WriteInteger(const AnsiString& section, const AnsiString& key, int value) override;
  AnsiString ReadString(const AnsiString& section, const AnsiString& key, const AnsiString& def) override;
  bool ReadBool(const AnsiString& section, const AnsiString& key, bool def) override;
  double ReadFloat(const AnsiString& section, const AnsiString& key, double def) override;
  int ReadInteger(const AnsiString& section, const AnsiString& key, int def) override;
  void DeleteKey(const AnsiString& section, const AnsiString& key) override;
  void EraseSection(const AnsiString& section) override;

  // Whether the first section of that name holds the key; false for an empty name or key.
  bool ValueExists(const AnsiString& section, const AnsiString& key);
  // Appends the keys of the first section of that name, in file order, to list.
  void ReadSection(const AnsiString& section, std::vector<std::string>* list);
  // Whether a section of that name exists; false for an empty name.
  bool SectionExists(const AnsiString& section);
  // Appends the names of all sections, in file order (duplicates too), to list.
  void ReadSections(std::vector<std::string>* list);

  // A problem a loader met in what it read from this store (a value it refused or cut), told
  // with the file's own problems: the first of them all, once.
  void NoteProblem(const std::string& problem);
  // Tells now what was found wrong so far, in one message naming the file (nothing when all was
  // well). Without this call a store that was only read tells it when it is destroyed; one that
  // was written to tells it only if it rewrites the file.
  void ReportProblems();
  // The text of that message, empty when nothing was found wrong.
  std::string ProblemMessage();
  // The same, for a caller that tells it in a message of its own: the store will not.
  std::string TakeProblemMessage();

  // Writes the file now when a value has changed, or when the store read a torn file's copy (which
  // the save makes whole). False when it could not, the file being left as it was, with the reason
  // naming the file and the system's error text in *failure; nothing is shown. What a save that
  // succeeded did beside writing (where the text of a torn file went) goes to *notice, or, without
  // one, is shown.
  bool Save(std::string* failure, std::string* notice = nullptr);

  const AnsiString& Path() const { return path_; }
  // Whether the file was refused, unread: torn by a save that did not finish, its copy unreadable.
  // The store holds nothing of it and never writes it; its message says why.
  bool Unread();

  // Reads INI text into the store as the constructor reads the file's content; the text the
  // store would write. For tools and tests that work on text instead of a file.
  void LoadFromText(const std::string& text);
  std::string ToText();

 private:
  // Stores the value; refuses (with a message) a name, key or value that would not read back.
  bool SetValue(const AnsiString& section, const AnsiString& key, const AnsiString& value);
  std::string RefusalReason(const AnsiString& section, const AnsiString& key, const AnsiString& value) const;
  bool GetValue(const AnsiString& section, const AnsiString& key, AnsiString* out);
  TZMSection* FindSection(const AnsiString& name);
  static TZMIdent* FindIdent(TZMSection* section, const AnsiString& key);

  void AppendSection(TZMSection* section);
  void RemoveSection(TZMSection* section);

  bool Open();
  void ReadWithoutLock();
  void TakeVersion(const ini_disk::Version& version);
  std::string Telling() const;
  void ForgetTelling();
  void SaveToFile();
  void RemoveIfCreatedEmpty();
  // Writes the text when it changed, or, where asked, when the file is torn; false with why not,
  // naming the file. What the save did beside writing goes to *notice. The steps follow.
  bool WriteOut(bool asked, std::string* why, std::string* notice);
  struct SaveWay;
  bool ChooseWay(SaveWay* way, std::string* why);
  bool KeepFileText(SaveWay* way, std::string* keptAt, std::string* why);
  bool WriteText(SaveWay* way, const std::string& text, std::string* copy, std::string* stays, std::string* why);
  void TellSaved(const std::string& keptAt, const std::string& copy, const std::string& stays, std::string* notice);
  // Removes the copy an earlier save left beside the whole file; where it stays, *notice says so.
  void DropLeftCopy(std::string* notice);
  // False, with why: the reason, or, where the folder may not be written, that.
  bool Failed(const std::string& reason, std::string* why) const;
  bool FailedBy(int error, const std::string& reason, std::string* why) const;
  bool FirstTelling(const std::string& message) const;
  void FreeSections();

  AnsiString path_;
  std::string target_;  // the file that saving replaces: path_ with its links resolved
  int fileFd_ = -1;     // the file, open while the store lives; -1 = none
  bool locked_ = false;  // fileFd_ holds the save lock
  bool opened_ = false;
  bool created_ = false;  // the file did not exist: Open() created it empty
  Access access_ = Access::ReadWrite;
  std::string openFailure_;  // why Open() failed
  bool busy_ = false;        // Open() failed because another store holds the file
  int writeRefusal_ = 0;     // errno of the open for writing when the file could only be read
  std::string readIdentity_;  // the file's device, inode, size and time when it was read
  bool changed_ = false;     // a value differs from what was read: the file must be written
  bool readWhole_ = true;    // every byte of the file found its place in the sections
  bool copyRead_ = false;    // the file is torn: the text is its copy's
  std::string copyPath_;     // the copy of a torn file (read, or unreadable)
  std::string leftCopy_;     // a copy left beside the whole file, not needed: it goes with the next save
  std::string unread_;       // why the file's text was not read (torn, its copy unreadable): never written
  std::string copyNotice_;   // what the user is told about that copy, not yet told
  bool saveTold_ = false;    // a Save() failed and its caller told it: the destructor does not try again
  TZMIniLoadProblems problems_;  // not yet told
  bool writtenTo_ = false;       // a value was written, deleted or erased: the store serves a save
  Zelmar::List<TZMSection*>* sections_;
  // The first section of each name, keyed by that section's own name: no second copy of it.
  std::unordered_map<std::string_view, TZMSection*> firstSection_;
};
