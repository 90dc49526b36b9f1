// Path translation for the run layout.
#include "platform/paths.h"

#include <unistd.h>

#include <cctype>
#include <vector>

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// A dot before the last separator belongs to a folder: "a.b/c" has no extension.
size_t ExtensionDot(const std::string& path) {
  size_t dot = path.rfind('.');
  size_t sep = LastSeparator(path);
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return std::string::npos;
  return dot;
}

}  // namespace

// Foreign means a drive letter with a colon, as in "C:x", or a network path starting with a
// backslash and another separator.
bool IsForeignPath(const std::string& path) {
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return true;
  return path.size() >= 2 && path[0] == '\\' && IsSeparator(path[1]);
}

std::string ToLinuxPath(const std::string& path) {
  std::string p = path;
  // A single leading backslash is taken relative to the current directory: "\dll\x" becomes
  // "./dll/x", not a path from the root.
  if (p.size() >= 1 && p[0] == '\\' && !IsForeignPath(p)) p = "." + p;
  for (char& c : p)
    if (c == '\\') c = '/';
  // Split into segments to fix the run layout's folder names.
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t slash = p.find('/', start);
    // Empty segments are kept, so a leading or doubled slash survives the joining below.
    parts.push_back(p.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    // Only these folder names and the library extension change; other case is kept.
    // "DLL\Forms\A.DLL" becomes "dll/forms/A.so".
    if (Lower(parts[i]) != "dll") continue;
    parts[i] = "dll";
    if (i + 1 < parts.size()) {
      const std::string sub = Lower(parts[i + 1]);
      if (sub == "objects" || sub == "forms") parts[i + 1] = sub;
    }
  }
  std::string& file = parts.back();
  size_t dot = file.rfind('.');
  // The dot > 0 test leaves a file named just ".dll" alone.
  if (dot != std::string::npos && dot > 0 && Lower(file.substr(dot)) == ".dll") file = file.substr(0, dot) + ".so";
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

// Works on the text alone: the file need not exist, and ".." segments stay. A foreign path gives
// nullopt.
std::optional<std::string> ResolvePath(const std::string& path) {
  if (IsForeignPath(path)) return std::nullopt;
  std::string p = ToLinuxPath(path);
  if (!p.empty() && p[0] == '/') return p;
  char buf[4096];
  if (!::getcwd(buf, sizeof buf)) return p;  // relative still resolves against the current directory
  std::string cwd = buf;
  while (p.rfind("./", 0) == 0) p.erase(0, 2);
  if (cwd != "/") cwd += '/';
  return cwd + p;
}

std::string ExecutablePath() {
  char buf[4096];
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string ExecutableDirectory() { return ExtractFilePath(ExecutablePath()); }

// Keeps the trailing separator, so a file name can be appended directly.
std::string ExtractFilePath(const std::string& path) {
  size_t sep = LastSeparator(path);
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

std::string ExtractFileName(const std::string& path) {
  size_t sep = LastSeparator(path);
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string ExtractFileExt(const std::string& path) {
  size_t dot = ExtensionDot(path);
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

// ext brings its own dot: with ".log", "a/b.txt" becomes "a/b.log" and "a/b" also becomes
// "a/b.log".
std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  size_t dot = ExtensionDot(path);
  return (dot == std::string::npos ? path : path.substr(0, dot)) + ext;
}

}  // namespace platform
