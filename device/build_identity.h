#pragma once
// The identity of this build: the source commit (40 hexadecimal digits, zeros when the sources
// were not a checkout) and where the sources come from.
const char* BuildCommitHash();
const char* BuildRepository();
