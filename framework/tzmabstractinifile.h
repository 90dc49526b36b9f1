#pragma once
// The interface every LoadParameters / SaveParameters goes through. Reads and writes act on
// the content in memory; names and keys compare exactly (case-sensitive), first match wins.
#include <string>

#include "framework/tzmrwsync.h"
#include "platform/win_types.h"

class TZMAbstractIniFile : public TZMRWSync {
 public:
  ~TZMAbstractIniFile() override = default;

  virtual void WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value) = 0;
  virtual void WriteBool(const AnsiString& section, const AnsiString& key, bool value) = 0;
  virtual void WriteFloat(const AnsiString& section, const AnsiString& key, double value) = 0;
  virtual void WriteInteger(const AnsiString& section, const AnsiString& key, int value) = 0;
  virtual AnsiString ReadString(const AnsiString& section, const AnsiString& key, const AnsiString& def) = 0;
  virtual bool ReadBool(const AnsiString& section, const AnsiString& key, bool def) = 0;
  virtual double ReadFloat(const AnsiString& section, const AnsiString& key, double def) = 0;
  virtual int ReadInteger(const AnsiString& section, const AnsiString& key, int def) = 0;
  virtual void DeleteKey(const AnsiString& section, const AnsiString& key) = 0;
  virtual void EraseSection(const AnsiString& section) = 0;
};
