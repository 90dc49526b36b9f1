#include "framework/tzminifile.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/ini_disk.h"
#include "platform/dialog_service.h"
#include "platform/gui_thread.h"
#include "platform/lock_file.h"
#include "platform/runtime_text.h"

// The file's lock, its temporaries, its in-place writes and the read that finds what a save that
// did not finish left: ini_disk.h.
//
// A save, in WriteOut's steps: the way (a new file in the old one's place, or the old one rewritten
// in place); what the file holds kept as "<file>.bak" (or the first free "<file>.bak.<n>") where the
// store did not read it as it is; the write; what the user is told.
//
// A file in a folder the store cannot write is not saved: neither a new file nor the copy of the
// old text could go beside it, and a file rewritten in place without that copy is torn by a crash
// in the middle of the write.

namespace {

const char kCaption[] = "Error";
const char kNoticeCaption[] = "Information";
const char kWrongSectionEnd[] = "INI File - wrong section end character";
const char kNotSaved[] = "Error while writing INI file. Data not saved";
const char kLoneCr[] = "lines end with CR alone; the file needs LF or CR LF line ends";
constexpr int kMaxReopenings = 1000;  // of a file other programs replace while this store waits

void ShowError(const std::string& text) {
  platform::MessageBox(nullptr, text, kCaption, platform::MB_OK | platform::MB_ICONERROR);
}

// What a save that succeeded did beside writing the file.
void ShowNotice(const std::string& text) {
  platform::MessageBox(nullptr, text, kNoticeCaption, platform::MB_OK | platform::MB_ICONINFORMATION);
}

// Why a file may hold less than it should; every message that says so says it in these words.
std::string Unfinished(const std::string& file) {
  return "the file '" + file + "' may be incomplete: a save that rewrote it in place did not finish";
}

// A copy no longer needed that could not be removed.
std::string CopyStays(const std::string& file, const std::string& copy, int error) {
  return "The INI file '" + file + "' was saved, but the copy of its previous content '" + copy +
         "' could not be removed (" + std::strerror(error) + "); it is no longer needed.";
}

// The text with its first letter a capital.
std::string Capitalized(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// A reason as a sentence of its own: "another program is writing it" -> "Another program is writing it."
std::string AsSentence(std::string reason) {
  if (reason.empty()) return reason;
  reason = Capitalized(std::move(reason));
  if (reason.back() != '.') reason += '.';
  return reason;
}

// Errors that say this user may not write there (a mode, a read-only mount, an immutable file).
bool IsWriteRefusal(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Which version of a file was read: it is the same file unchanged while these are.
std::string IdentityOf(const struct stat& st) {
  return std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' + std::to_string(st.st_size) + ':' +
         std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec);
}

// A name, key or value as a message shows it: line ends made visible.
std::string Visible(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\r') shown += "\\r";
    else if (c == '\n') shown += "\\n";
    else shown += c;
  }
  return shown;
}

// Every value written is checked: one memchr per character sought, not a set search per byte.
bool Holds(const std::string& text, char c) { return std::memchr(text.data(), c, text.size()) != nullptr; }

bool HasLineEnd(const std::string& text) { return Holds(text, '\r') || Holds(text, '\n'); }

// A CR that does not end the text: the mark of a file whose lines end with CR alone.
bool HasLoneCr(const std::string& text) {
  const size_t cr = text.find('\r');
  return cr != std::string::npos && cr + 1 < text.size();
}

// Cuts text to at most length bytes, never inside a UTF-8 sequence.
void CutAtCharacter(std::string* text, size_t length) {
  if (text->size() <= length) return;
  while (length > 0 && (static_cast<unsigned char>((*text)[length]) & 0xC0) == 0x80) --length;
  text->resize(length);
}

// Opens path to read and write, making it empty when it does not exist; *created tells whether
// this call made it.
int OpenOrCreate(const std::string& path, bool* created) {
  *created = false;
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  *created = made >= 0;
  return made >= 0 || errno != EEXIST ? made : ::open(path.c_str(), O_RDWR | O_CLOEXEC);
}

}  // namespace

TZMIniFile::TZMSection::TZMSection(AnsiString sectionName)
    : name(std::move(sectionName)), idents(new Zelmar::List<TZMIdent*>) {}

TZMIniFile::TZMSection::~TZMSection() {
  for (auto it = *idents->Begin(); ++it != *idents->End();) delete *it;
  delete idents;
}

TZMIniFile::TZMIniFile(const AnsiString& path, Access access) : sections_(new Zelmar::List<TZMSection*>) {
  if (path.empty()) return;
  platform::HeldNotices notices;  // a complaint is shown once the lock is left (as below)
  WriteScope hold(this);
  path_ = path;
  access_ = access;
  if (access == Access::ReadOnly) {
    ReadWithoutLock();
    return;
  }
  // A whole save tells why it could not open the file in its own message.
  if (!Open() && access != Access::WholeSave)
    ShowError("Unable to open INI file: " + path_ + "! " + AsSentence(openFailure_));
}

// An unlocked reader sees the old or the new file whole: saving replaces the file by rename, and an
// in-place write is read from its copy (ini_disk.h).
void TZMIniFile::ReadWithoutLock() {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  char resolved[PATH_MAX];
  bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::realpath(path_.c_str(), resolved) != nullptr;
  ini_disk::Version version;
  if (read) {
    target_ = resolved;
    read = ini_disk::ReadVersion(fd, target_, false, &version);
  }
  ::close(fd);
  if (read) TakeVersion(version);
}

void TZMIniFile::TakeVersion(const ini_disk::Version& version) {
  using Copy = ini_disk::Version::Copy;
  readIdentity_ = IdentityOf(version.file);
  copyRead_ = version.copy == Copy::Read;
  copyPath_ = version.copy == Copy::Read || version.copy == Copy::Unreadable ? version.copyPath : std::string();
  leftCopy_ = version.copy == Copy::Left ? version.copyPath : std::string();
  if (version.copy == Copy::Read) {
    copyNotice_ = Capitalized(Unfinished(path_)) + ". Its previous content, kept in '" + copyPath_ +
                  "', was read instead; '" + path_ + "' was left as it is.";
  } else if (version.copy == Copy::Unreadable) {
    // Its text is lost but for its copy: the file is refused, and never written before it is mended.
    unread_ = Unfinished(path_) + ", and its previous content could not be read from '" + copyPath_ + "' (" +
              std::strerror(version.copyError) + ")";
    copyNotice_ = Capitalized(unread_) + ": '" + path_ + "' was not read.";
  }
  LoadFromText(version.text);
}

TZMIniFile::~TZMIniFile() {
  if (access_ != Access::WholeSave) SaveToFile();
  else RemoveIfCreatedEmpty();
  // A store that was written to serves a save: what was wrong in the file was told by its load,
  // and again by the save only where the file was rewritten (with where its old text went). A copy
  // read in the place of a file that was not rewritten is told in any case.
  if (!writtenTo_ || copyRead_) ReportProblems();
  {
    WriteScope hold(this);
    if (fileFd_ >= 0) ::close(fileFd_);
    fileFd_ = -1;
    opened_ = false;
  }
  FreeSections();
  delete sections_;
}

// A whole save that was not written leaves no empty file where there was none.
void TZMIniFile::RemoveIfCreatedEmpty() {
  WriteScope hold(this);
  if (!created_ || !opened_) return;
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0 && st.st_size == 0 && readIdentity_ == IdentityOf(st))
    ::unlink(target_.c_str());
}

bool TZMIniFile::Open() {
  auto fail = [this](const std::string& why) {
    openFailure_ = why;
    return false;
  };
  int fd = OpenOrCreate(path_, &created_);
  if (fd < 0 && IsWriteRefusal(errno)) {
    // A file this user may read but not write is still read whole; only its save is refused.
    const int refusal = errno;
    fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(refusal));
    writeRefusal_ = refusal;
  }
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  char resolved[PATH_MAX];
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!regular || ::realpath(path_.c_str(), resolved) == nullptr) {
    const std::string why = regular ? std::strerror(errno) : "it is not a regular file";
    ::close(fd);
    return fail(why);
  }
  target_ = resolved;

  // The save lock, on the file itself (ini_disk.h). A whole save waits a while for another
  // program's store of the file to end, so that two programs saving at once each write the whole
  // file in turn. Not on the GUI thread: the windows (and their Stop) would freeze behind the
  // other program; there it fails at once, saying why. A store that may not write the file holds
  // no other program's save back: it reads as an unlocked reader does.
  const bool mayWait = access_ == Access::WholeSave && !platform::IsGuiThread();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int reopened = 0; writeRefusal_ == 0; ++reopened) {
    std::string error;
    const platform::LockFileResult result = platform::LockOpenFile(fd, &error);
    if (result == platform::LockFileResult::Busy) {
      if (mayWait && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      ::close(fd);
      busy_ = true;
      return fail("another program is writing it");  // (the sharing rule)
    }
    // Where the file system has no locks the store still works, only without the sharing rule.
    if (result == platform::LockFileResult::Failed) break;
    if (ini_disk::StillNamed(fd, target_)) {
      locked_ = true;
      break;
    }
    // The store that held it replaced the file, or took away the empty one it had made and did not
    // write: lock the one now at the path, or make it again.
    ::close(fd);
    if (reopened == kMaxReopenings) return fail("it was replaced again and again while it was opened");
    fd = OpenOrCreate(target_, &created_);
    if (fd < 0) return fail(std::strerror(errno));
  }

  ini_disk::Version version;
  if (!ini_disk::ReadVersion(fd, target_, locked_, &version)) {
    const int error = errno;
    ::close(fd);
    return fail(std::strerror(error));
  }
  // Kept open for the save, which writes a file that cannot be replaced through it.
  fileFd_ = fd;
  opened_ = true;
  TakeVersion(version);
  return true;
}

// Reads "[name]" and "key=value" lines. A line ends at LF, with or without CR before it, and
// at the end of the file. Lines before the first header and lines without "=" are dropped; after
// a bad header the lines up to the next "[" are dropped. Whatever is dropped (other than empty
// lines) marks the file as not read whole and is counted for the one message about the file.
void TZMIniFile::LoadFromText(const std::string& text) {
  platform::HeldNotices notices;  // the bad headers are reported once the lock is left
  WriteScope hold(this);
  enum class State { Outside, Header, Key, Value, SkipLine };
  State state = State::Outside;
  std::string buffer;
  bool overLong = false;  // the line so far is longer than a line may be
  TZMSection* section = nullptr;
  TZMIdent* ident = nullptr;
  int line = 1;
  bool lineDropped = false;
  auto drop = [&](const std::string& problem, const std::string& dropped) {
    readWhole_ = false;
    lineDropped = true;
    problems_.AtLine(line, HasLoneCr(dropped) ? kLoneCr : problem);
  };
  auto dropIfText = [&](const char* problem) {
    if (buffer.find_first_not_of("\r\n") != std::string::npos) drop(problem, buffer);
  };
  auto append = [&](char c) {
    if (buffer.size() < kMaxLineLength) buffer.push_back(c);
    else overLong = true;
  };

  auto endHeader = [&] {
    size_t end = buffer.find("]\r");
    if (end == std::string::npos && !buffer.empty() && buffer.back() == ']') end = buffer.size() - 1;
    if (overLong) {
      drop("a section header longer than " + std::to_string(kMaxLineLength) + " bytes", {});
      state = State::Outside;
    } else if (end == std::string::npos) {
      drop(kWrongSectionEnd, buffer);
      state = State::Outside;
    } else {
      const std::string rest = buffer.substr(end + 1);  // anything after "]" CR
      if (rest.find_first_not_of("\r\n") != std::string::npos) drop("text after the section header", rest);
      section = new TZMSection(buffer.substr(0, end));
      AppendSection(section);
      state = State::Key;
    }
    buffer.clear();
    overLong = false;
  };
  auto endValue = [&] {
    if (!buffer.empty() && buffer.back() == '\r') buffer.pop_back();
    if (overLong) {  // the line is kept, its value cut
      CutAtCharacter(&buffer, kMaxLineLength);
      readWhole_ = false;
      problems_.AtLine(line, "the value of key \"" + ident->key.substr(0, 40) + "\" is longer than " +
                                 std::to_string(kMaxLineLength) + " bytes; it was cut");
    }
    ident->value = std::move(buffer);
    buffer.clear();
    overLong = false;
    state = State::Key;
  };

  for (const char c : text) {
    switch (state) {
      case State::Outside:
        if (c == '[') {
          buffer.clear();
          state = State::Header;
        } else if (c != '\r' && c != '\n' && !lineDropped) {
          drop(sections_->Count() == 0 ? "text before the first section header" : "text after a bad section header",
               {});
        }
        break;
      case State::Header:
        if (c == '\n') endHeader();
        else append(c);
        break;
      case State::Key:
        if (c == '=' && overLong) {
          drop("a key longer than " + std::to_string(kMaxLineLength) + " bytes", {});
          buffer.clear();
          overLong = false;
          state = State::SkipLine;
        } else if (c == '=') {
          ident = new TZMIdent{std::move(buffer), std::string()};
          section->idents->PushBack(ident);
          buffer.clear();
          state = State::Value;
        } else if (c == '\n') {
          dropIfText("a line without \"=\"");
          buffer.clear();
          overLong = false;
        } else if (c == '[') {
          dropIfText("text before a section header");
          buffer.clear();
          overLong = false;
          state = State::Header;
        } else {
          append(c);
        }
        break;
      case State::Value:
        if (c == '\n') endValue();
        else append(c);
        break;
      case State::SkipLine:
        if (c == '\n') state = State::Key;
        break;
    }
    if (c == '\n') {
      if (lineDropped) problems_.LineSkipped(line);
      lineDropped = false;
      ++line;
    }
  }
  // The last line may lack its line end.
  if (state == State::Header && !buffer.empty()) endHeader();
  if (state == State::Key) dropIfText("a line without \"=\"");
  if (state == State::Value) endValue();
  if (lineDropped) problems_.LineSkipped(line);
}

std::string TZMIniFile::ToText() {
  ReadScope hold(this);
  std::string text;
  for (auto s = *sections_->Begin(); ++s != *sections_->End();) {
    TZMSection* section = *s;
    text += '[';
    text += section->name;
    text += "]\r\n";
    for (auto i = *section->idents->Begin(); ++i != *section->idents->End();) {
      text += (*i)->key;
      text += '=';
      text += (*i)->value;
      text += "\r\n";
    }
  }
  return text;
}

bool TZMIniFile::Unread() {
  ReadScope hold(this);
  return !unread_.empty();
}

void TZMIniFile::NoteProblem(const std::string& problem) {
  WriteScope hold(this);
  problems_.Add(problem);
}

std::string TZMIniFile::ProblemMessage() {
  ReadScope hold(this);
  return Telling();
}

std::string TZMIniFile::TakeProblemMessage() {
  WriteScope hold(this);
  std::string message = Telling();
  ForgetTelling();
  if (!message.empty()) FirstTelling(message);
  return message;
}

// What the user is told about the file: the copy read in its place, then what was wrong in the text.
std::string TZMIniFile::Telling() const {
  const std::string problems = problems_.Message(copyRead_ ? copyPath_ : path_);
  if (copyNotice_.empty() || problems.empty()) return copyNotice_ + problems;
  return copyNotice_ + " " + problems;
}

void TZMIniFile::ForgetTelling() {
  problems_ = TZMIniLoadProblems();
  copyNotice_.clear();
}

// Whether the problems of the file as this store read it are told for the first time: every
// store that reads a damaged file finds the same, and its user is told once.
bool TZMIniFile::FirstTelling(const std::string& message) const {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::string> told;  // file -> what was read, and its message
  const std::string key = readIdentity_ + '\n' + message;
  std::lock_guard<std::mutex> hold(mutex);
  std::string& last = told[path_];
  if (last == key) return false;
  last = key;
  return true;
}

void TZMIniFile::ReportProblems() {
  // A store in memory only has no file to name: its user reads ProblemMessage.
  if (path_.empty()) return;
  std::string message;
  {
    WriteScope hold(this);
    message = Telling();
    ForgetTelling();
  }
  if (!message.empty() && FirstTelling(message)) ShowError(message);
}

void TZMIniFile::SaveToFile() {
  platform::HeldNotices notices;  // what is told comes once the lock is left
  std::string why, notice;
  {
    ReadScope hold(this);
    if (saveTold_) return;
  }
  // A store that was written to serves a save: a torn file is made whole by it.
  if (!WriteOut(writtenTo_, &why, &notice)) ShowError(std::string(kNotSaved) + ": " + why);
  else if (!notice.empty()) ShowNotice(notice);
}

bool TZMIniFile::Save(std::string* failure, std::string* notice) {
  platform::HeldNotices notices;  // what the store tells about the file comes once the lock is left
  {
    ReadScope hold(this);
    if (path_.empty()) return true;
    if (!opened_) {
      if (failure != nullptr)
        *failure = "the file '" + path_ + "' " +
                   (busy_ ? "is being written by another program: save again in a moment"
                          : "could not be opened: " + openFailure_);
      return false;
    }
  }
  std::string why, told;
  if (WriteOut(true, &why, &told)) {
    if (notice != nullptr) *notice = told;
    else if (!told.empty()) ShowNotice(told);
    return true;
  }
  WriteScope hold(this);
  saveTold_ = true;  // told by the caller: the destructor does not try again
  if (failure != nullptr) *failure = why;
  return false;
}

// How a save writes the file: a new file of its own in the old one's place, or the old one
// rewritten in place where a new one would lose its other names (hard links) or its owner.
struct TZMIniFile::SaveWay {
  bool exists = false;
  struct stat file {};
  bool inPlace = false;
  int temp = -1;  // the new file, when it replaces the old one
  std::string tempName;
};

bool TZMIniFile::WriteOut(bool asked, std::string* why, std::string* notice) {
  WriteScope hold(this);
  if (!opened_) return true;
  // Nothing new to write, and the file whole (a torn one is made whole by the next save asked for):
  // a save asked for removes a copy an earlier one left.
  if (!changed_ && !(asked && copyRead_)) {
    if (asked) DropLeftCopy(notice);
    return true;
  }
  if (!unread_.empty()) {
    *why = unread_ + "; it was left as it is";
    return false;
  }
  if (writeRefusal_ != 0) return Failed(std::strerror(writeRefusal_), why);
  std::string text;
  try {
    text = ToText();
  } catch (const std::exception&) {
    return Failed(std::strerror(ENOMEM), why);
  }
  SaveWay way;
  std::string keptAt, copy, stays;
  if (!ChooseWay(&way, why) || !KeepFileText(&way, &keptAt, why) || !WriteText(&way, text, &copy, &stays, why))
    return false;
  TellSaved(keptAt, copy, stays, notice);
  changed_ = false;
  readWhole_ = true;
  copyRead_ = false;
  copyPath_.clear();
  return true;
}

bool TZMIniFile::Failed(const std::string& reason, std::string* why) const {
  *why = "the file '" + path_ + "' could not be written: " + reason;
  return false;
}

bool TZMIniFile::FailedBy(int error, const std::string& reason, std::string* why) const {
  const std::string folder = ini_disk::DirectoryOf(target_);
  if (!IsWriteRefusal(error) || ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0)
    return Failed(reason, why);
  *why = "the folder '" + folder + "' cannot be written (" + std::strerror(error) + "), so the file '" + path_ +
         "' cannot be replaced whole; it was left as it was";
  return false;
}

// Step 1: a new file replaces the old one unless the old one has other names, or a new file could
// not be given its owner and group.
bool TZMIniFile::ChooseWay(SaveWay* way, std::string* why) {
  way->exists = ::stat(target_.c_str(), &way->file) == 0;
  way->inPlace = way->exists && way->file.st_nlink > 1;
  ini_disk::RemoveDeadTemporaries(target_);
  if (way->inPlace) return true;
  way->temp = ini_disk::CreateTemporary(target_, way->exists ? (way->file.st_mode & 07777) : 0644, &way->tempName);
  if (way->temp < 0) return FailedBy(errno, std::strerror(errno), why);
  if (way->exists && ::fchown(way->temp, way->file.st_uid, way->file.st_gid) != 0) {
    ini_disk::DiscardTemporary(way->temp, way->tempName);
    way->temp = -1;
    way->inPlace = true;
  }
  return true;
}

// Step 2: what the file holds is kept as "<file>.bak" where the store did not read it as it is: a
// file not read whole, or a torn one whose copy was read in its place.
bool TZMIniFile::KeepFileText(SaveWay* way, std::string* keptAt, std::string* why) {
  if (!way->exists || (readWhole_ && !copyRead_)) return true;
  std::string held;
  if (ini_disk::ReadAll(fileFd_, static_cast<size_t>(way->file.st_size), &held) &&
      ini_disk::KeepBackup(target_, held, way->file, keptAt))
    return true;
  const int error = errno;
  if (way->temp >= 0) ini_disk::DiscardTemporary(way->temp, way->tempName);
  const std::string reason = std::strerror(error);
  return FailedBy(error, "its previous content could not be kept in '" + target_ + ".bak' (" + reason + ")", why);
}

// Step 3: the text, in the file's place or in place (its copy's name goes to *copy); a copy left
// beside the file by an earlier save goes too (*stays says why where one could not).
bool TZMIniFile::WriteText(SaveWay* way, const std::string& text, std::string* copy, std::string* stays,
                           std::string* why) {
  *copy = copyPath_;  // (the one read in the torn file's place)
  if (way->inPlace) {
    const ini_disk::InPlace written = ini_disk::WriteInPlace(fileFd_, target_, text, way->file, copyPath_, copy);
    const int error = errno;
    const std::string reason = std::strerror(error);
    switch (written) {
      case ini_disk::InPlace::Written:
        break;
      case ini_disk::InPlace::CopyLeft:
        *stays = CopyStays(path_, *copy, error);
        break;
      case ini_disk::InPlace::CopyFailed:
        return FailedBy(error, "its previous content could not be kept in '" + *copy + "' (" + reason + ")", why);
      case ini_disk::InPlace::Unmarked:
        return Failed("it has several names (hard links), so it is rewritten in place, and this file system cannot "
                      "mark it for its other names to find the copy of its previous content should the save not "
                      "finish (" + reason + ")",
                      why);
      case ini_disk::InPlace::Failed:
        return Failed(reason, why);
      case ini_disk::InPlace::Torn:
        return Failed(reason + " (its previous content is kept in '" + *copy + "')", why);
    }
  } else {
    if (!ini_disk::CommitTemporary(way->temp, way->tempName, target_, text)) return Failed(std::strerror(errno), why);
    // The new file is held from before it took the old one's place: the lock moves to it.
    if (fileFd_ >= 0) ::close(fileFd_);
    fileFd_ = way->temp;
    locked_ = true;
    if (!copy->empty() && !ini_disk::RemoveCopy(*copy)) *stays = CopyStays(path_, *copy, errno);
  }
  if (leftCopy_ == *copy) leftCopy_.clear();  // (this write's copy took its place, and went)
  DropLeftCopy(stays);
  return true;
}

// Step 4: what the user is told: where what the file held went (with what was wrong in it, where
// that was not told yet), and a copy that stayed.
void TZMIniFile::TellSaved(const std::string& keptAt, const std::string& copy, const std::string& stays,
                           std::string* notice) {
  copyNotice_.clear();  // (said again in the words of the save)
  const std::string problems = keptAt.empty() ? std::string() : TakeProblemMessage();
  if (copyRead_ && !keptAt.empty()) {
    *notice = Capitalized(Unfinished(path_)) + ". It was rewritten from its previous content, kept in '" + copy +
              "', and what it held was kept in '" + keptAt + "'." + (problems.empty() ? "" : " " + problems);
  } else if (!keptAt.empty()) {
    const std::string kept = "its previous content was kept in '" + keptAt + "' before it was rewritten.";
    ShowError(problems.empty() ? "The INI file '" + target_ + "' could not be read completely: " + kept
                               : problems + " I" + kept.substr(1));
  }
  if (!stays.empty()) *notice += (notice->empty() ? "" : " ") + stays;
}

void TZMIniFile::DropLeftCopy(std::string* notice) {
  if (leftCopy_.empty()) return;
  if (!ini_disk::RemoveCopy(leftCopy_)) *notice += (notice->empty() ? "" : " ") + CopyStays(path_, leftCopy_, errno);
  leftCopy_.clear();
}

void TZMIniFile::FreeSections() {
  WriteScope hold(this);
  firstSection_.clear();  // its keys are the sections' names
  for (auto it = *sections_->Begin(); ++it != *sections_->End();) delete *it;
  sections_->Clear();
}

void TZMIniFile::AppendSection(TZMSection* section) {
  sections_->PushBack(section);
  firstSection_.emplace(section->name, section);  // an earlier one of that name stays first
}

void TZMIniFile::RemoveSection(TZMSection* section) {
  sections_->Erase(sections_->Find(section));
  auto first = firstSection_.find(section->name);
  if (first == firstSection_.end() || first->second != section) return;
  firstSection_.erase(first);
  for (auto it = *sections_->Begin(); ++it != *sections_->End();) {
    if ((*it)->name == section->name) {
      firstSection_.emplace((*it)->name, *it);
      break;
    }
  }
}

TZMIniFile::TZMSection* TZMIniFile::FindSection(const AnsiString& name) {
  auto it = firstSection_.find(name);
  return it == firstSection_.end() ? nullptr : it->second;
}

TZMIniFile::TZMIdent* TZMIniFile::FindIdent(TZMSection* section, const AnsiString& key) {
  for (auto it = *section->idents->Begin(); ++it != *section->idents->End();) {
    if ((*it)->key == key) return *it;
  }
  return nullptr;
}

std::string TZMIniFile::RefusalReason(const AnsiString& section, const AnsiString& key,
                                      const AnsiString& value) const {
  std::string what;
  std::string holds;
  if (HasLineEnd(section) || Holds(section, ']')) {
    what = "the section name \"" + Visible(section) + "\"";
    holds = HasLineEnd(section) ? "a line end" : "\"]\"";
  } else if (HasLineEnd(key) || Holds(key, '[') || Holds(key, '=')) {
    what = "the key \"" + Visible(key) + "\" in section [" + section + "]";
    holds = HasLineEnd(key) ? "a line end" : Holds(key, '[') ? "\"[\"" : "\"=\"";
  } else if (HasLineEnd(value)) {
    what = "the value of key \"" + key + "\" in section [" + section + "]";
    holds = "a line end";
  } else {
    return {};
  }
  const std::string file = path_.empty() ? "the settings" : "the INI file '" + path_ + "'";
  return "Not written to " + file + ": " + what + " holds " + holds + ", which the file cannot keep.";
}

bool TZMIniFile::SetValue(const AnsiString& section, const AnsiString& key, const AnsiString& value) {
  if (section.empty() || key.empty()) return false;
  const std::string refusal = RefusalReason(section, key, value);
  if (!refusal.empty()) {
    {
      WriteScope hold(this);
      writtenTo_ = true;
    }
    ShowError(refusal);
    return false;
  }
  WriteScope hold(this);
  writtenTo_ = true;
  TZMSection* s = FindSection(section);
  if (s == nullptr) {
    s = new TZMSection(section);
    AppendSection(s);
  }
  if (TZMIdent* ident = FindIdent(s, key)) {
    if (ident->value != value) {
      ident->value = value;
      changed_ = true;
    }
    return true;
  }
  s->idents->PushBack(new TZMIdent{key, value});
  changed_ = true;
  return false;
}

bool TZMIniFile::GetValue(const AnsiString& section, const AnsiString& key, AnsiString* out) {
  if (section.empty() || key.empty() || out == nullptr) return false;
  ReadScope hold(this);
  TZMSection* s = FindSection(section);
  if (s == nullptr) return false;
  TZMIdent* ident = FindIdent(s, key);
  if (ident == nullptr) return false;
  *out = ident->value;
  return true;
}

void TZMIniFile::WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value) {
  SetValue(section, key, value);
}

void TZMIniFile::WriteBool(const AnsiString& section, const AnsiString& key, bool value) {
  SetValue(section, key, value ? "1" : "0");
}

void TZMIniFile::WriteFloat(const AnsiString& section, const AnsiString& key, double value) {
  std::string text = platform::FloatToStr(value);
  const char separator = platform::DecimalSeparator();
  if (separator != '.') {
    const size_t at = text.find(separator);
    if (at != std::string::npos) text[at] = '.';
  }
  SetValue(section, key, text);
}

void TZMIniFile::WriteInteger(const AnsiString& section, const AnsiString& key, int value) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  SetValue(section, key, std::string(digits, result.ptr));
}

AnsiString TZMIniFile::ReadString(const AnsiString& section, const AnsiString& key, const AnsiString& def) {
  AnsiString value;
  if (GetValue(section, key, &value)) return value;  // moved out, not copied
  return def;
}

bool TZMIniFile::ReadBool(const AnsiString& section, const AnsiString& key, bool def) {
  AnsiString value;
  if (!GetValue(section, key, &value)) return def;
  // A value that is no number is common in a damaged file: no exception for it.
  const std::optional<int32_t> number = platform::TryStrToInt(value);
  return number ? *number != 0 : def;
}

double TZMIniFile::ReadFloat(const AnsiString& section, const AnsiString& key, double def) {
  AnsiString value;
  if (!GetValue(section, key, &value)) return def;
  // Accept either separator: files written under another locale setting stay readable.
  const char separator = platform::DecimalSeparator();
  if (value.find(separator) == std::string::npos) {
    if (separator == '.') {
      const size_t at = value.find(',');
      if (at != std::string::npos) value[at] = '.';
    } else if (separator == ',') {
      const size_t at = value.find('.');
      if (at != std::string::npos) value[at] = ',';
    }
  }
  return platform::TryStrToFloat(value).value_or(def);
}

int TZMIniFile::ReadInteger(const AnsiString& section, const AnsiString& key, int def) {
  AnsiString value;
  if (!GetValue(section, key, &value)) return def;
  return platform::StrToIntDef(value, def);
}

void TZMIniFile::DeleteKey(const AnsiString& section, const AnsiString& key) {
  if (section.empty() || key.empty()) return;
  WriteScope hold(this);
  writtenTo_ = true;
  TZMSection* s = FindSection(section);
  if (s == nullptr) return;
  TZMIdent* ident = FindIdent(s, key);
  if (ident == nullptr) return;
  s->idents->Erase(s->idents->Find(ident));
  delete ident;
  changed_ = true;
}

void TZMIniFile::EraseSection(const AnsiString& section) {
  if (section.empty()) return;
  WriteScope hold(this);
  writtenTo_ = true;
  TZMSection* s = FindSection(section);
  if (s == nullptr) return;
  RemoveSection(s);
  delete s;
  changed_ = true;
}

bool TZMIniFile::ValueExists(const AnsiString& section, const AnsiString& key) {
  if (section.empty() || key.empty()) return false;
  ReadScope hold(this);
  TZMSection* s = FindSection(section);
  return s != nullptr && FindIdent(s, key) != nullptr;
}

void TZMIniFile::ReadSection(const AnsiString& section, std::vector<std::string>* list) {
  if (section.empty() || list == nullptr) return;
  ReadScope hold(this);
  TZMSection* s = FindSection(section);
  if (s == nullptr) return;
  for (auto it = *s->idents->Begin(); ++it != *s->idents->End();) list->push_back((*it)->key);
}

void TZMIniFile::ReadSections(std::vector<std::string>* list) {
  if (list == nullptr) return;
  ReadScope hold(this);
  for (auto it = *sections_->Begin(); ++it != *sections_->End();) list->push_back((*it)->name);
}

bool TZMIniFile::SectionExists(const AnsiString& section) {
  if (section.empty()) return false;
  ReadScope hold(this);
  return FindSection(section) != nullptr;
}
