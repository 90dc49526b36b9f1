/*
 * Works out which configuration file and request port the library is going to use, so that the
 * host can check both for other holders before loading it. Read goes from config.ini to the file
 * it names and from there to the port, filling one plain record; Describe only words that record
 * for the log.
 */
#include "drivers/manipulator/host/kinetra_host_settings.h"

#include <filesystem>

#include "drivers/manipulator/core/server/ruvo_wrapper.h"
#include "drivers/manipulator/core/manipulator/config_check.h"
#include "drivers/manipulator/core/manipulator/config_path_rule.h"
#include "framework/tzminifile.h"

KinetraHostSettings KinetraHostSettings::Read(const std::string& runDirectory) {
  KinetraHostSettings s;
  s.configIni = (std::filesystem::path(runDirectory) / "config.ini").string();
  // Set before anything can end the read early: with no file named, a missing file or a refused
  // one, the port stays at this default.
  s.port = RuvoWrapper::kDefaultPort;
  std::string stored;
  {
    TZMIniFile ini(s.configIni, TZMIniFile::Access::ReadOnly);
    stored = ini.ReadString("Manipulator", "Path", ConfigPathRule::kNone);
  }
  const std::string path = ConfigPathRule::Resolve(stored, runDirectory);
  // Leaves configuration empty, which Describe and the host's lock check both take as no file
  // named.
  if (ConfigPathRule::IsNone(path)) return s;
  s.configuration = path;
  std::error_code error;
  // With the error code this does not throw: a path that cannot be examined, or a folder, counts
  // as missing.
  s.configurationExists = std::filesystem::is_regular_file(path, error);
  if (s.configurationExists) {
    TZMIniFile file(path, TZMIniFile::Access::ReadOnly);
    // The loader's own check, on a manipulator without axes yet: a refused file sets no port.
    s.refusal = ConfigCheck::Check(&file, ConfigCheck::Existing{});
    if (s.refusal.empty()) s.port = file.ReadInteger("Manipulator", "PortTCP", RuvoWrapper::kDefaultPort);
    // What is wrong in the file is the library's load's to tell, in its one message.
    file.TakeProblemMessage();
  }
  return s;
}

std::string KinetraHostSettings::Describe() const {
  if (configuration.empty()) return configIni + " names no configuration file; the manipulator asks for one";
  const std::string refused = refusal.empty() ? "" : " is not loaded (" + refusal + ")";
  return "configuration " + configuration + (configurationExists ? "" : " (missing)") + " (named in " + configIni +
         ")" + refused + ", requests on tcp://127.0.0.1:" + std::to_string(port);
}
