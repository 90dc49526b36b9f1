#pragma once
// How the INI store's files meet the disk, apart from their syntax.
//
// Two locks of two kinds guard a file:
// - The save lock: an exclusive flock on the settings file itself, held by a store for its life.
//   Every program that opens the file sees it, whatever its user or session and whichever of the
//   file's names it opens; the kernel drops it with its holder. A save that replaces the file locks
//   the new one before it takes the old one's place, so the file at the path is always held by the
//   one store that may write it.
// - The write guard: an open-file-description lock (fcntl F_OFD_SETLK) on the whole file, taken
//   for writing while a file is rewritten in place, and for reading by a reader for the moment of
//   its read. Readers take no save lock, so a read never waits for a store that merely holds the
//   file, only for a write.
// The kernel keeps flock and fcntl locks apart on local file systems (ext4, xfs, btrfs, tmpfs,
// ...): neither kind sees the other, so a store that holds the save lock takes the write guard as
// any writer would. On NFS and SMB mounts flock is emulated with a whole-file fcntl-type lock, so
// there the two meet: a read waits for a store that holds the file as for a write, and a store
// takes its write guard on the descriptor that holds its save lock (one owner, so it never waits
// for itself), after which the save lock lasts only until the store closes the file.
//
// Each save that replaces the file writes its own temporary file beside it,
// "<file>.saving.XXXXXX", locked while its save lives, and puts it in the file's place by rename. A
// later save removes the ones whose saves died (nobody holds their lock); it never touches another
// live save's.
//
// A file that cannot be replaced (hard links, an owner a new file cannot be given) is written in
// place, in the steps WriteInPlace gives: its old text is kept first as its copy "<file>.previous",
// synced and locked; the file is marked with the copy's name (an extended attribute, which is the
// file's own and so seen through each of its names, in any folder); its first byte is made NUL
// before anything else changes and is given its new value last. So the file is, at every moment,
// its old text, its new text, or a text holding a NUL byte, which no settings file holds: a torn
// one. A reader meets the write guard while the write is under way and reads the copy instead; a
// reader that finds a torn file (its write died) reads the copy the mark names, or the one beside
// the name it opened, and refuses the file, naming the copy, when it can read neither. A file
// without a NUL byte is whole, whatever copy lies beside it: written completely by a save that died
// before it removed the copy, or changed since by someone else (an edit, a backup put back); it
// loads as it is. A copy identical to the file (the save died before it changed a byte) is removed
// by the read that finds it; any other goes with the next save.
//
// Where the file system keeps no extended attributes for users (ramfs; tmpfs before Linux 6.6;
// NFS before version 4.2 and some other network or FUSE file systems), the copy is found only
// beside the name that was saved: a file with one name is written in place there as elsewhere; one
// with several names is not, and its save is refused, saying why.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace ini_disk {

bool WriteAll(int fd, const std::string& text);
// Reads fd from its start to its end; sizeHint (the size fstat saw) saves the regrowing.
bool ReadAll(int fd, size_t sizeHint, std::string* text);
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

// Writes text, synced, to a file of its own that did not exist beside target, "<target>.bak" or
// the first free "<target>.bak.<n>", with the mode (and, where it may, the owner and group) of
// like; its name goes to *name. errno tells why it could not.
bool KeepBackup(const std::string& target, const std::string& text, const struct stat& like, std::string* name);

// The copy an in-place write keeps beside target.
std::string CopyOf(const std::string& target);
// Removes a copy no longer needed; false (errno) when it could not.
bool RemoveCopy(const std::string& copy);

// How an in-place write ended.
enum class InPlace {
  Written,     // the file holds the new text; its copy is gone
  CopyLeft,    // the same, but the copy could not be removed (errno tells why)
  CopyFailed,  // the copy of the old text could not be kept (errno): the file is as it was
  Unmarked,    // the file has several names and cannot be marked here (errno): the file is as it was
  Failed,      // the write failed (errno) and the old text went back: the file is as it was
  Torn,        // the write failed (errno) and the file is torn: its copy stays for the next read
};
// Rewrites the file open at fd (named target; like: its fstat) in place with text, in four steps:
//  1. its old text is kept as its copy, synced and locked; where adopt names a copy (the one the
//     store read in the torn file's place), that copy is taken over instead;
//  2. the file is marked with the copy's name, synced;
//  3. under the write guard: the room the text needs is taken (so a full disk leaves the file as
//     it was), the first byte made NUL, synced, the rest of the text written and the length set,
//     synced, the first byte written, synced; should a step fail, the old text goes back;
//  4. the mark and the copy go.
// The copy's name goes to *copy.
InPlace WriteInPlace(int fd, const std::string& target, const std::string& text, const struct stat& like,
                     const std::string& adopt, std::string* copy);

// One whole version of the file open at fd (named target), read from its start.
struct Version {
  enum class Copy {
    None,        // the text is the file's, and no copy is left beside it (one identical to it went)
    Left,        // the text is the file's, whole; its copy (copyPath), left by an earlier save, is not needed
    Read,        // the file is torn: the text is its copy's (copyPath)
    Unreadable,  // the file is torn and its copy (copyPath) could not be read (copyError): no text
  };
  std::string text;
  struct stat file {};  // the file as read
  Copy copy = Copy::None;
  std::string copyPath;
  int copyError = 0;
};
// saveLockHeld: the caller holds the file's save lock, so no write can be under way.
bool ReadVersion(int fd, const std::string& target, bool saveLockHeld, Version* out);

}  // namespace ini_disk
