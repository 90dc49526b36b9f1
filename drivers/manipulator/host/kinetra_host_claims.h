#pragma once
// What a second kinetra_host would share with a running one: the configuration file (marked in use
// by its lock) and the request port. Looked at before the library opens any serial port.
#include <string>

// Empty when no manipulator holds the configuration file, else what holds it (the lock file and
// the process, where it can be told).
std::string ConfigurationHolder(const std::string& configuration);
// Empty when the request server could bind 127.0.0.1:port, else why not and what holds it.
std::string PortHolder(int port);
