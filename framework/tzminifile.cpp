#include "framework/tzminifile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dialog_service.h"
#include "platform/runtime_text.h"

// The file lock: flock on a lock file named from a hash of the file's resolved path, kept in
// $XDG_RUNTIME_DIR (else /tmp) and removed by its holder. Unlike a lock on the INI file itself
// it survives the rename that replaces the file on saving, it puts nothing beside the user's
// files, and since flock belongs to the open file it makes two stores conflict in one process
// as across processes. The kernel drops it when a process dies.

namespace {

const char kCaption[] = "Error";
const char kWrongSectionEnd[] = "INI File - wrong section end character";
const char kNotSaved[] = "Error while writing INI file. Data not saved";

void ShowError(const std::string& text) {
  platform::MessageBox(nullptr, text, kCaption, platform::MB_OK | platform::MB_ICONERROR);
}

std::string LockFilePath(const std::string& target) {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : target) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  std::string dir = "/tmp";
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    struct stat st {};
    if (runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) dir = runtime;
  }
  char name[48];
  std::snprintf(name, sizeof name, "/orvex-ini-%016llx.lock", static_cast<unsigned long long>(hash));
  return dir + name;
}

enum class LockResult { Held, Busy, Unavailable };

// Takes the lock file. The holder removes it when done, so a lock taken on a file that has
// just been removed (or replaced) is dropped and taken again on the file now at that path.
LockResult LockFile(const std::string& lockPath, int* lockFd) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return LockResult::Unavailable;
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      ::close(fd);
      return errno == EWOULDBLOCK ? LockResult::Busy : LockResult::Unavailable;
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::lstat(lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      *lockFd = fd;
      return LockResult::Held;
    }
    ::close(fd);
  }
  return LockResult::Unavailable;
}

void UnlockFile(const std::string& lockPath, int lockFd) {
  if (lockFd < 0) return;
  ::unlink(lockPath.c_str());  // still held: nobody else can be using this lock file now
  ::close(lockFd);
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads to the end of the file; sizeHint (the size fstat saw) saves the regrowing.
bool ReadAll(int fd, size_t sizeHint, std::string* text) {
  text->resize(sizeHint + 1);
  size_t done = 0;
  for (;;) {
    if (done == text->size()) text->resize(text->size() * 2);
    const ssize_t n = ::read(fd, text->data() + done, text->size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  text->resize(done);
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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
  WriteScope hold(this);
  path_ = path;
  if (access == Access::ReadOnly) {
    ReadWithoutLock();
    return;
  }
  if (!Open()) ShowError("Unable to open INI file: " + path_ + "!");
}

// Saving replaces the file by rename, so an unlocked reader sees the old or the new file whole.
void TZMIniFile::ReadWithoutLock() {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  std::string text;
  const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadAll(fd, static_cast<size_t>(st.st_size), &text);
  ::close(fd);
  if (read) LoadFromText(text);
}

TZMIniFile::~TZMIniFile() {
  SaveToFile();
  {
    WriteScope hold(this);
    UnlockFile(lockPath_, lockFd_);
    lockFd_ = -1;
    opened_ = false;
  }
  FreeSections();
  delete sections_;
}

bool TZMIniFile::Open() {
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat st {};
  char resolved[PATH_MAX];
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::realpath(path_.c_str(), resolved) == nullptr) {
    ::close(fd);
    return false;
  }
  target_ = resolved;
  mode_ = st.st_mode & 07777;

  lockPath_ = LockFilePath(target_);
  int lockFd = -1;
  switch (LockFile(lockPath_, &lockFd)) {
    case LockResult::Held:
      break;
    case LockResult::Busy:  // another store holds the file (the sharing rule)
      ::close(fd);
      return false;
    case LockResult::Unavailable:
      lockPath_.clear();
      break;
  }
  // Without a usable lock directory the store still works, only without the sharing rule.

  std::string text;
  const bool read = ReadAll(fd, static_cast<size_t>(st.st_size), &text);
  ::close(fd);
  if (!read) {
    UnlockFile(lockPath_, lockFd);
    return false;
  }
  lockFd_ = lockFd;
  opened_ = true;
  LoadFromText(text);
  return true;
}

// Reads "[name]" and "key=value" lines. A line ends at LF, with or without CR before it, and
// at the end of the file. Lines before the first header and lines without "=" are dropped; a
// bad header is reported and the lines up to the next "[" are dropped.
void TZMIniFile::LoadFromText(const std::string& text) {
  enum class State { Outside, Header, Key, Value };
  State state = State::Outside;
  std::string buffer;
  TZMSection* section = nullptr;
  TZMIdent* ident = nullptr;

  auto endHeader = [&] {
    size_t end = buffer.find("]\r");
    if (end == std::string::npos && !buffer.empty() && buffer.back() == ']') end = buffer.size() - 1;
    if (end == std::string::npos) {
      ShowError(kWrongSectionEnd);
      state = State::Outside;
    } else {
      section = new TZMSection(buffer.substr(0, end));
      sections_->PushBack(section);
      state = State::Key;
    }
    buffer.clear();
  };
  auto endValue = [&] {
    if (!buffer.empty() && buffer.back() == '\r') buffer.pop_back();
    ident->value = std::move(buffer);
    buffer.clear();
    state = State::Key;
  };

  for (const char c : text) {
    switch (state) {
      case State::Outside:
        if (c == '[') {
          buffer.clear();
          state = State::Header;
        }
        break;
      case State::Header:
        if (c == '\n') endHeader();
        else buffer.push_back(c);
        break;
      case State::Key:
        if (c == '=') {
          ident = new TZMIdent{std::move(buffer), std::string()};
          section->idents->PushBack(ident);
          buffer.clear();
          state = State::Value;
        } else if (c == '\n') {
          buffer.clear();
        } else if (c == '[') {
          buffer.clear();
          state = State::Header;
        } else {
          buffer.push_back(c);
        }
        break;
      case State::Value:
        if (c == '\n') endValue();
        else buffer.push_back(c);
        break;
    }
  }
  // The last line may lack its line end.
  if (state == State::Header && !buffer.empty()) endHeader();
  if (state == State::Value) endValue();
}

std::string TZMIniFile::ToText() {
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

void TZMIniFile::SaveToFile() {
  WriteScope hold(this);
  if (!opened_) return;
  std::string text;
  try {
    text = ToText();
  } catch (const std::exception&) {
    ShowError(kNotSaved);
    return;
  }
  // One fixed temporary name is safe: the file lock admits one store per file.
  const std::string temp = target_ + ".saving";
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode_);
  bool ok = fd >= 0;
  if (ok) ok = ::fchmod(fd, mode_) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temp.c_str(), target_.c_str()) == 0;
  if (!ok) {
    if (fd >= 0) ::unlink(temp.c_str());
    ShowError(kNotSaved);
    return;
  }
  // Make the rename itself durable; the content is complete whatever happens here.
  const int dir = ::open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void TZMIniFile::FreeSections() {
  WriteScope hold(this);
  for (auto it = *sections_->Begin(); ++it != *sections_->End();) delete *it;
  sections_->Clear();
}

TZMIniFile::TZMSection* TZMIniFile::FindSection(const AnsiString& name) {
  for (auto it = *sections_->Begin(); ++it != *sections_->End();) {
    if ((*it)->name == name) return *it;
  }
  return nullptr;
}

TZMIniFile::TZMIdent* TZMIniFile::FindIdent(TZMSection* section, const AnsiString& key) {
  for (auto it = *section->idents->Begin(); ++it != *section->idents->End();) {
    if ((*it)->key == key) return *it;
  }
  return nullptr;
}

bool TZMIniFile::SetValue(const AnsiString& section, const AnsiString& key, const AnsiString& value) {
  if (section.empty() || key.empty()) return false;
  WriteScope hold(this);
  TZMSection* s = FindSection(section);
  if (s == nullptr) {
    s = new TZMSection(section);
    sections_->PushBack(s);
  }
  if (TZMIdent* ident = FindIdent(s, key)) {
    ident->value = value;
    return true;
  }
  s->idents->PushBack(new TZMIdent{key, value});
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
  return GetValue(section, key, &value) ? value : def;
}

bool TZMIniFile::ReadBool(const AnsiString& section, const AnsiString& key, bool def) {
  AnsiString value;
  if (!GetValue(section, key, &value)) return def;
  try {
    return platform::StrToInt(value) != 0;
  } catch (const std::exception&) {
    return def;
  }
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
  try {
    return platform::StrToFloat(value);
  } catch (const std::exception&) {
    return def;
  }
}

int TZMIniFile::ReadInteger(const AnsiString& section, const AnsiString& key, int def) {
  AnsiString value;
  if (!GetValue(section, key, &value)) return def;
  try {
    return platform::StrToInt(value);
  } catch (const std::exception&) {
    return def;
  }
}

void TZMIniFile::DeleteKey(const AnsiString& section, const AnsiString& key) {
  if (section.empty() || key.empty()) return;
  WriteScope hold(this);
  TZMSection* s = FindSection(section);
  if (s == nullptr) return;
  TZMIdent* ident = FindIdent(s, key);
  if (ident == nullptr) return;
  s->idents->Erase(s->idents->Find(ident));
  delete ident;
}

void TZMIniFile::EraseSection(const AnsiString& section) {
  if (section.empty()) return;
  WriteScope hold(this);
  TZMSection* s = FindSection(section);
  if (s == nullptr) return;
  sections_->Erase(sections_->Find(s));
  delete s;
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

bool TZMIniFile::SectionExists(const AnsiString& section) {
  if (section.empty()) return false;
  ReadScope hold(this);
  return FindSection(section) != nullptr;
}
