/*
 * Gives the lock base its constructor and virtual destructor, both defaulted out of line.
 */
#include "framework/tzmrwsync.h"

TZMRWSync::TZMRWSync() = default;

TZMRWSync::~TZMRWSync() = default;
