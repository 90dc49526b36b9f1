#pragma once
// How the INI store's files meet the disk, apart from their syntax.
//
// The save lock: an exclusive flock on the settings file itself. Every program that opens the file
// sees it, whatever its user or session, and the kernel drops it with its holder. A save that
// replaces the file locks the new one before it takes the old one's place, so the file at the path
// is always held by the one store that may write it.
//
// Each save writes its own temporary file beside the file, "<file>.saving.XXXXXX", locked while
// its save lives, and puts it in the file's place by rename. A later save removes the ones whose
// saves died (nobody holds their lock); it never touches another live save's.
//
// A file that cannot be replaced (hard links, an owner a new file cannot be given) is written in
// place, guarded by its copy "<file>.previous": the old text, synced and locked, before a byte of
// the file changes; it goes once the new text is synced. Meanwhile the file carries a write lock
// (an open-file-description lock, which readers without the save lock honour) so a reader never
// reads it half written: a reader that meets the write reads the copy. A copy found with nobody
// holding it was left by a save that did not finish: the read takes the copy, unless the file
// still holds the same text (the save died before it changed the file).
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace ini_disk {

bool WriteAll(int fd, const std::string& text);
// Reads fd from its start to its end; sizeHint (the size fstat saw) saves the regrowing.
bool ReadAll(int fd, size_t sizeHint, std::string* text);
bool ReadFile(const std::string& path, std::string* text);
std::string DirectoryOf(const std::string& path);
// Makes a rename or removal in the file's folder durable.
void SyncDirectoryOf(const std::string& path);

// Whether path still names the file open at fd (it was not replaced or removed meanwhile).
bool StillNamed(int fd, const std::string& path);

// A temporary file of this save's own beside target, created with the given mode and locked; -1
// with errno set when it cannot be made. Its name goes to *name.
int CreateTemporary(const std::string& target, mode_t mode, std::string* name);
// Writes and flushes the text to the temporary file and puts it in target's place. On success fd
// stays open, holding the save lock on what is now target; on failure (errno tells why) the
// temporary file is removed and fd closed.
bool CommitTemporary(int fd, const std::string& name, const std::string& target, const std::string& text);
void DiscardTemporary(int fd, const std::string& name);
// Removes the temporary files beside target left by saves that died.
void RemoveDeadTemporaries(const std::string& target);

// The copy an in-place write keeps of target's old text.
std::string CopyOf(const std::string& target);
// Writes old, synced and locked, as target's copy, with the mode (and, where it may, the owner and
// group) of like; the locked copy's descriptor goes to *copyFd. errno tells why it could not.
bool KeepCopy(const std::string& target, const std::string& old, const struct stat& like, int* copyFd);
// Takes over, locked, the copy a save that did not finish left (the text the store read).
bool AdoptCopy(const std::string& target, int* copyFd);
// Overwrites the file itself (same inode, owner, links) under the write lock readers honour. The
// room the text needs is taken first, so a full disk leaves the file as it was; should the write
// still fail, the old text goes back. errno tells why it failed.
bool OverwriteFile(const std::string& path, const std::string& text);
// Removes target's copy once the file is whole again, and lets it go; errno tells why it could not.
bool DropCopy(const std::string& target, int copyFd);

// One whole version of the file open at fd (named target), read from its start.
struct Version {
  enum class Copy {
    None,        // no copy: the text is the file's
    Read,        // a save that wrote the file in place did not finish: the text is its copy's
    Stale,       // a copy left by a save that died before it changed the file: the text is the file's
    Unreadable,  // a copy that could not be read (copyError says why): the text is the file's
  };
  std::string text;
  struct stat file {};  // the file as read
  Copy copy = Copy::None;
  int copyError = 0;
};
bool ReadVersion(int fd, const std::string& target, Version* out);

}  // namespace ini_disk
