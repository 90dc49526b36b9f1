#pragma once
// What kinetra_host tells at start: the configuration file that config.ini of the run directory
// names (read as the manipulator's main window reads it) and the request server's port in it.
#include <string>

struct KinetraHostSettings {
  std::string configIni;      // <run directory>/config.ini
  std::string configuration;  // the file it names; empty when it names none
  bool configurationExists = false;
  int port = 0;  // PortTCP of the configuration file, or the default

  // Reads both files without changing them.
  static KinetraHostSettings Read(const std::string& runDirectory);
  // One line for the host's log.
  std::string Describe() const;
};
