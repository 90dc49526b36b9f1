#pragma once
// Where the libraries the manipulator loads at run time are found: beside the module that holds
// this code (the manipulator library in the run directory), else in the current directory.
#include <string>

// The path to load fileName from; "./" + fileName when the module's folder does not hold it.
std::string RunTimeLibraryPath(const std::string& fileName);
