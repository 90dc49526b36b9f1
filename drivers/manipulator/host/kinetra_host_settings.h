#pragma once
// What kinetra_host tells at start: the configuration file that config.ini of the run directory
// names (read as the manipulator's main window reads it) and the port the request server binds:
// the file's PortTCP, or the default when the loader's check refuses the file.
#include <string>

struct KinetraHostSettings {
  std::string configIni;      // <run directory>/config.ini
  std::string configuration;  // the file it names; empty when it names none
  bool configurationExists = false;
  std::string refusal;  // why the loader refuses the file; empty when it loads it
  int port = 0;         // PortTCP of a file the loader takes, else the default

  // Reads both files without changing them.
  static KinetraHostSettings Read(const std::string& runDirectory);
  // One line for the host's log.
  std::string Describe() const;
};
