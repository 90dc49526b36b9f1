#include "framework/tzmrwsync.h"

TZMRWSync::TZMRWSync() : sync_(new Zelmar::RWSync) {}

TZMRWSync::~TZMRWSync() { delete sync_; }
