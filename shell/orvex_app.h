#pragma once
// The program's entry: single-instance guard, splash, main form and message loop.
#include <memory>

#include "platform/named_mutex.h"

// The instance guard "MutexOrvex"; null (after telling the user) when another instance holds it.
std::unique_ptr<platform::NamedMutex> ClaimOrvexInstance();
// Runs the whole program; returns the process's exit code.
int RunOrvex(int argc, char** argv);
