// The INI store against files on disk: byte-exact round trips, lookups, messages, numbers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/tzminifile.h"
#include "ini_test_support.h"
#include "platform/dialog_service.h"
#include "platform/runtime_text.h"
#include "tests/support/random_bytes.h"

using ini_test::ReadBytes;
using ini_test::ScratchDir;
using ini_test::WriteBytes;

namespace {

// The open message is built as this prefix, the path, "! " and the reason, so the trailing space
// belongs to the expected text.
const char kUnable[] = "Unable to open INI file: ";
const char kWrongEnd[] = "INI File - wrong section end character";
const char kNotSaved[] = "Error while writing INI file. Data not saved";

// Keeps the order in which the dialogs were shown and drops their captions. Comparing the whole
// vector checks the number of messages as well as their wording.
std::vector<std::string> Texts(const platform::ScriptedDialogs& dialogs) {
  std::vector<std::string> out;
  for (const auto& record : dialogs.Shown()) out.push_back(record.text);
  return out;
}

}  // namespace

// The store saves in its destructor, so it lives in an inner block and the file's bytes are
// compared only after that block has closed.
TEST(IniFile, GoldenFileReadsAndIsWrittenBackByteExact) {
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  const std::string golden = ReadBytes(ini_test::Fixture("golden.ini"));
  // With an empty fixture the closing byte comparison would prove nothing, so the test stops here.
  ASSERT_FALSE(golden.empty());
  const std::string path = dir.File("golden.ini");
  WriteBytes(path, golden);
  {
    TZMIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("GlobalSettings", "ModulesCount", -1), 2);
    // Spaces around a value and at the end of a key are part of them. A line is split at its first
    // "=", which is why the next value can hold "=" and brackets.
    EXPECT_EQ(ini.ReadString("GlobalSettings", "y", "?"), " 2 ");
    EXPECT_EQ(ini.ReadString("GlobalSettings", "Key With Spaces ", "?"), " value with = signs [and] brackets");
    // A semicolon does not start a comment: the line is stored as a key named ";comment".
    EXPECT_EQ(ini.ReadString("GlobalSettings", ";comment", "?"), "is an entry");
    EXPECT_EQ(ini.ReadString("GlobalSettings", "Empty", "?"), "");
    EXPECT_EQ(ini.ReadString("GlobalSettings", "Temperature", "?"), "200 °C");
    // Of two equal keys the first answers. Names are matched by exact case, so "Case" and "case"
    // are two entries and "CASE" finds neither, giving the default.
    EXPECT_EQ(ini.ReadString("GlobalSettings", "dup", "?"), "first");
    EXPECT_EQ(ini.ReadString("GlobalSettings", "Case", "?"), "upper");
    EXPECT_EQ(ini.ReadString("GlobalSettings", "case", "?"), "lower");
    EXPECT_EQ(ini.ReadString("GlobalSettings", "CASE", "?"), "?");
    EXPECT_EQ(ini.ReadString("Module0", "Path", "?"), "./dll/KTH9.so");
    EXPECT_EQ(ini.ReadString("Module0", "Long", "?"), std::string(3000, 'L'));
    // A section of its own: it differs from "GlobalSettings" by its case and its space, and holds
    // another ModulesCount.
    EXPECT_EQ(ini.ReadInteger("global settings", "ModulesCount", -1), 7);
    EXPECT_TRUE(ini.SectionExists("Empty Section"));
    EXPECT_FALSE(ini.SectionExists("empty section"));
    EXPECT_FALSE(ini.SectionExists(""));
    // An entry with no text after "=" still exists. ReadString alone could not show that to a
    // caller whose default is also empty.
    EXPECT_TRUE(ini.ValueExists("GlobalSettings", "Empty"));
    EXPECT_FALSE(ini.ValueExists("GlobalSettings", "empty"));
    EXPECT_FALSE(ini.ValueExists("Module0", "ModulesCount"));
    EXPECT_FALSE(ini.ValueExists("", "Path"));
    // The vector starts with one entry to show that ReadSection appends and does not clear. A
    // missing section, an empty name and a null vector then add nothing, so the size stays at 3.
    std::vector<std::string> keys{"kept"};
    ini.ReadSection("Module0", &keys);  // the first section of that name only
    EXPECT_EQ(keys, (std::vector<std::string>{"kept", "Path", "Long"}));
    ini.ReadSection("Missing", &keys);
    ini.ReadSection("", &keys);
    ini.ReadSection("Module0", nullptr);
    EXPECT_EQ(keys.size(), 3u);
    // A change and its undoing: the whole content is written back.
    ini.WriteString("GlobalSettings", "y", "changed");
    ini.WriteString("GlobalSettings", "y", " 2 ");
  }
  EXPECT_EQ(ReadBytes(path), golden);
  // A backup is made only when reading lost something. Here every byte could be reproduced, so a
  // rewrite leaves no .bak behind.
  EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST(IniFile, IgnoredLinesAreDroppedAndTheFileReportedOnce) {
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  const std::string path = dir.File("messy.ini");
  const std::string messy = ReadBytes(ini_test::Fixture("messy.ini"));
  WriteBytes(path, messy);
  {
    TZMIniFile ini(path);
    EXPECT_EQ(ini.ReadString("A", "x", "?"), "1");
    EXPECT_EQ(ini.ReadString("A", "stray", "?"), "?");
    // A header with a wrong end opens no section, neither under the name before the "]" nor under
    // the longer text.
    EXPECT_FALSE(ini.SectionExists("Bad"));
    EXPECT_FALSE(ini.SectionExists("Bad] "));
    EXPECT_TRUE(ini.SectionExists("B"));
    EXPECT_FALSE(ini.ValueExists("B", "z"));
    EXPECT_EQ(ini.ReadString("C", "last", "?"), "no line end");  // the file's last line has no LF
  }
  // Both bad headers and every dropped line in one message: the first problem, the lines skipped.
  EXPECT_EQ(Texts(dialogs), std::vector<std::string>{"The file '" + path +
                                                     "' could not be read completely: line 1: text before the first "
                                                     "section header; 6 lines were skipped (lines 1, 4, 7, 8, 10, "
                                                     "11)."});
  EXPECT_EQ(ReadBytes(path), messy);  // only read: left as it was
  EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
}

// Each case runs twice on the same file: first a store that only reads, which must leave the disk
// alone, then one that changes S/k and so has to save the old bytes as .bak before rewriting.
TEST(IniFile, FileNotReadWholeIsKeptAsBakBeforeItIsRewritten) {
  struct Case {
    const char* name;
    std::string text;
    std::string written;  // after a change of S/k to "new"
    std::string problem;  // the first one, and the lines skipped
  };
  // A broken header takes the entries below it along: after "[T" the line x=1 is skipped too, not
  // added to S. In the "key cut by [" case only "ab" is lost, and [T] still opens a section, so it
  // appears in the rewritten text. Where no usable [S] was read, the write of S/k appends a new
  // one at the end.
  const Case cases[] = {
      {"bad headers and dropped lines", ReadBytes(ini_test::Fixture("messy.ini")),
       ReadBytes(ini_test::Fixture("messy.expected.ini")) + "[S]\r\nk=new\r\n",
       "line 1: text before the first section header; 6 lines were skipped (lines 1, 4, 7, 8, 10, 11)"},
      // CR alone never ends a line: everything after the first header is one broken header.
      {"CR-only line ends", "[S]\rk=old\r[T]\rx=1\r", "[S]\r\nk=new\r\n",
       "line 1: lines end with CR alone; the file needs LF or CR LF line ends; 1 line was skipped"},
      {"header without ]", "[S]\r\nk=old\r\n[T\r\nx=1\r\n", "[S]\r\nk=new\r\n",
       std::string("line 3: ") + kWrongEnd + "; 2 lines were skipped (lines 3, 4)"},
      {"text after a header", "[S] tail\r\n[S]\r\nk=old\r\n", "[S]\r\nk=new\r\n",
       std::string("line 1: ") + kWrongEnd + "; 1 line was skipped"},
      {"key cut by [", "[S]\r\nk=old\r\nab[T]\r\n", "[S]\r\nk=new\r\n[T]\r\n",
       "line 3: text before a section header; 1 line was skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new recorder and a new folder for each case, so that messages and .bak files of the one
    // before cannot be counted here.
    platform::ScriptedDialogs dialogs;
    ScratchDir dir;
    const std::string path = dir.File("broken.ini");
    const std::string told = "The file '" + path + "' could not be read completely: " + c.problem + ".";
    WriteBytes(path, c.text);
    { TZMIniFile ini(path); }  // read only: nothing written, nothing kept
    EXPECT_EQ(ReadBytes(path), c.text);
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
    EXPECT_EQ(Texts(dialogs), std::vector<std::string>{told});
    {
      // The file is unchanged since the first store reported it, so its problems alone would not
      // be told again. The rewrite is what brings the second message, which repeats them and adds
      // where the backup is.
      TZMIniFile ini(path);
      ini.WriteString("S", "k", "new");
    }
    EXPECT_EQ(ReadBytes(path + ".bak"), c.text);
    EXPECT_EQ(ReadBytes(path), c.written);
    // What was wrong and where the old text went: one message for the store that rewrote it.
    EXPECT_EQ(Texts(dialogs), (std::vector<std::string>{told, told + " Its previous content was kept in '" + path +
                                                                   ".bak' before it was rewritten."}));
  }
}

TEST(IniFile, AnExistingBackupIsNeverOverwritten) {
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  const std::string path = dir.File("settings.ini");
  // Both names are taken before the store runs, so it has to go on counting: the first damaged
  // text lands in .bak.2 and the second in .bak.3.
  WriteBytes(path + ".bak", "the user's own backup");
  WriteBytes(path + ".bak.1", "another one");
  // The two texts differ in the value and in the place of the stray line, so each backup can be
  // matched to its round.
  for (const char* damaged : {"stray\r\n[S]\r\nk=1\r\n", "[S]\r\nk=2\r\nstray\r\n"}) {
    WriteBytes(path, damaged);
    // Makes the count of one below hold for this round alone.
    dialogs.Clear();
    {
      TZMIniFile ini(path);
      ini.WriteString("S", "k", "new");
    }
    ASSERT_EQ(Texts(dialogs).size(), 1u);
    // The searched text ends in ".bak." with a dot. A message naming the plain .bak file has a
    // quote there and would not match.
    EXPECT_NE(Texts(dialogs)[0].find(" Its previous content was kept in '" + path + ".bak."), std::string::npos)
        << Texts(dialogs)[0];
  }
  EXPECT_EQ(ReadBytes(path + ".bak"), "the user's own backup");
  EXPECT_EQ(ReadBytes(path + ".bak.1"), "another one");
  EXPECT_EQ(ReadBytes(path + ".bak.2"), "stray\r\n[S]\r\nk=1\r\n");
  EXPECT_EQ(ReadBytes(path + ".bak.3"), "[S]\r\nk=2\r\nstray\r\n");
  // The recorder was cleared at the start of the last round, so entry 0 is the message of the
  // second damaged text.
  EXPECT_NE(Texts(dialogs)[0].find("'" + path + ".bak.3'"), std::string::npos);
  EXPECT_EQ(ReadBytes(path), "[S]\r\nk=new\r\n");
}

TEST(IniFile, HugeAndRandomFilesGiveOneMessageAndBoundedValues) {
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  const std::string path = dir.File("huge.ini");
  const size_t limit = TZMIniFile::kMaxLineLength;
  // A value far beyond the limit is cut on a character's boundary; a longer header or key is
  // skipped with its line.
  const std::string longValue = "\xC2\xB0" + std::string(limit, 'v');
  WriteBytes(path, "[S]\r\nname=" + longValue + "\r\n[" + std::string(limit + 1, 'h') + "]\r\nlost=1\r\n[T]\r\n" +
                       std::string(limit + 1, 'k') + "=1\r\nkept=2\r\n");
  {
    TZMIniFile ini(path);
    const std::string name = ini.ReadString("S", "name", "");
    // The limit counts bytes, not characters: the two bytes of the degree sign leave room for
    // 65534 times "v".
    EXPECT_EQ(name, longValue.substr(0, limit));
    EXPECT_EQ(ini.ReadString("T", "kept", ""), "2");
    std::vector<std::string> sections;
    ini.ReadSections(&sections);
    EXPECT_EQ(sections, (std::vector<std::string>{"S", "T"}));
  }
  EXPECT_EQ(Texts(dialogs), std::vector<std::string>{"The file '" + path +
                                                     "' could not be read completely: line 2: the value of key "
                                                     "\"name\" is longer than 65536 bytes; it was cut; 3 lines were "
                                                     "skipped (lines 3, 4, 6)."});

  // A megabyte of random bytes: thousands of bad lines, one message.
  const std::string noise = RandomBytes(1 << 20, 12345);
  WriteBytes(path, noise);
  // Drops the message about the previous content, because the same path is used again.
  dialogs.Clear();
  { TZMIniFile ini(path); }
  ASSERT_EQ(Texts(dialogs).size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test. The line number
  // and the problem after it depend on the random bytes and are left open.
  EXPECT_EQ(Texts(dialogs)[0].rfind("The file '" + path + "' could not be read completely: line ", 0), 0u);
  EXPECT_EQ(ReadBytes(path), noise);
}

TEST(IniFile, LoaderProblemsAreToldWithTheFilesOwnOnce) {
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  const std::string path = dir.File("noted.ini");
  WriteBytes(path, "[S]\r\nk=1\r\n");
  {
    TZMIniFile ini(path, TZMIniFile::Access::ReadOnly);
    // Only the first noted problem gets into the message. The second one is accepted but does not
    // show up in ProblemMessage.
    ini.NoteProblem("section [S]: the key k is 1; from 2 to 3 is accepted");
    ini.NoteProblem("a later one");
    EXPECT_EQ(ini.ProblemMessage(), "The file '" + path +
                                        "' could not be read completely: section [S]: the key k is 1; from 2 to 3 is "
                                        "accepted.");
    ini.ReportProblems();
    ini.ReportProblems();  // told already
    EXPECT_EQ(Texts(dialogs).size(), 1u);
    // A problem noted after a report is still pending, and the destructor tells it. That second
    // message holds the new problem only, not the ones already told.
    ini.NoteProblem("noted after the report");
  }
  EXPECT_EQ(Texts(dialogs).size(), 2u);
  EXPECT_EQ(Texts(dialogs).back(), "The file '" + path + "' could not be read completely: noted after the report.");
}

TEST(IniFile, NothingIsWrittenUnlessAValueChanged) {
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  const std::string path = dir.File("same.ini");
  const std::string text = "[A]\r\nx=1\r\n[A]\r\nx=2\r\n";
  WriteBytes(path, text);
  // Equal bytes would not reveal that the file had been replaced by an identical copy. A changed
  // inode number would, so it is taken before and after.
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  {
    TZMIniFile ini(path);
    ini.WriteString("A", "x", "1");  // the value it has
    // The number is turned into the text "1", which is what the entry already holds, so this is no
    // change either.
    ini.WriteInteger("A", "x", 1);
    ini.DeleteKey("A", "missing");
    ini.EraseSection("Missing");
    EXPECT_EQ(ini.ReadInteger("A", "x", 0), 1);
  }
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced
  EXPECT_EQ(ReadBytes(path), text);
  {
    TZMIniFile ini(path);
    ini.EraseSection("A");  // the second [A] becomes the first
    EXPECT_EQ(ini.ReadString("A", "x", "?"), "2");
  }
  // Only the first [A] was erased. The header of the second one stays with its entry, and this
  // time the store has a change to save.
  EXPECT_EQ(ReadBytes(path), "[A]\r\nx=2\r\n");
  EXPECT_TRUE(dialogs.Shown().empty());
}

// Each refused text would be read back as something else. The value "x\nAxesCount=99", for
// example, would come back as k=x and a second key AxesCount.
TEST(IniFile, SetValueRefusesWhatWouldNotReadBack) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    const char* message;  // after "Not written to the INI file '<path>': "
  };
  // When a name breaks several rules, the line end is the one reported: "S\n[T]" also holds "]".
  // Line ends are shown escaped in the message, which keeps it on one line.
  const Case cases[] = {
      {"S", "k", "x\nAxesCount=99", "the value of key \"k\" in section [S] holds a line end"},
      {"S", "k", "x\r", "the value of key \"k\" in section [S] holds a line end"},
      {"S", "k[", "v", "the key \"k[\" in section [S] holds \"[\""},
      {"S", "a=b", "v", "the key \"a=b\" in section [S] holds \"=\""},
      {"S", "k\r\n", "v", "the key \"k\\r\\n\" in section [S] holds a line end"},
      {"S]", "k", "v", "the section name \"S]\" holds \"]\""},
      {"S\n[T]", "k", "v", "the section name \"S\\n[T]\" holds a line end"},
  };
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  const std::string path = dir.File("refuse.ini");
  WriteBytes(path, "[S]\r\nk=old\r\nlast=kept\r\n");
  {
    TZMIniFile ini(path);
    for (const Case& c : cases) ini.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(ini.ReadString("S", "k", "?"), "old");
    // An accepted write after all the refused ones makes the store save. The final comparison then
    // proves that no refused text got in and that the neighbouring entry survived.
    ini.WriteString("S", "k", "fine [=] value");  // brackets and "=" are fine in a value
  }
  const auto texts = Texts(dialogs);
  // One message for each refused write, in the order of the writes. The check has to be an ASSERT,
  // since the loop below uses the same index for both lists.
  ASSERT_EQ(texts.size(), std::size(cases));
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i], "Not written to the INI file '" + path + "': " + cases[i].message +
                            ", which the file cannot keep.");
  }
  EXPECT_EQ(ReadBytes(path), "[S]\r\nk=fine [=] value\r\nlast=kept\r\n");
}

TEST(IniFile, LineFeedOnlyFileReadsAndIsWrittenWithCrLf) {
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  const std::string path = dir.File("lf.ini");
  // Only z is changed later, yet every line comes back with CR LF, because a save writes the whole
  // content and not just the changed entry.
  WriteBytes(path, "[A]\nx=1\ny=two words\n[B]\nz=\n");
  {
    TZMIniFile ini(path);
    EXPECT_EQ(ini.ReadString("A", "x", "?"), "1");
    EXPECT_EQ(ini.ReadString("A", "y", "?"), "two words");
    EXPECT_TRUE(ini.ValueExists("B", "z"));
    ini.WriteString("B", "z", "3");
  }
  EXPECT_TRUE(dialogs.Shown().empty());
  EXPECT_EQ(ReadBytes(path), "[A]\r\nx=1\r\ny=two words\r\n[B]\r\nz=3\r\n");
  EXPECT_FALSE(std::filesystem::exists(path + ".bak"));  // LF alone loses nothing
}

TEST(IniFile, WritesKeepOrderAndDuplicatesAndFirstMatchWins) {
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  const std::string path = dir.File("order.ini");
  // The first S goes from k=1, k=2, j=3 to k=first, k=2, j=3, new=appended. Deleting k then
  // removes "first" and uncovers k=2. The second S with k=9 is never reached by a write and has to
  // stay as it is.
  WriteBytes(path, "[S]\r\nk=1\r\nk=2\r\nj=3\r\n[T]\r\na=1\r\n[S]\r\nk=9\r\n");
  {
    TZMIniFile ini(path);
    ini.WriteString("S", "k", "first");       // replaces the first of the duplicates
    ini.WriteString("S", "new", "appended");  // new key at the end of the first S
    ini.WriteString("New", "key", "v");       // new section at the end of the file
    ini.WriteString("New", "key", "w");       // written twice: one entry, last value
    ini.WriteString("", "key", "x");          // nothing stored
    ini.WriteString("New", "", "x");
    ini.DeleteKey("S", "k");                  // removes only the first k
    ini.DeleteKey("S", "missing");
    ini.EraseSection("T");
    ini.EraseSection("Missing");
    ini.EraseSection("");
    EXPECT_EQ(ini.ReadString("S", "k", "?"), "2");
  }
  EXPECT_EQ(ReadBytes(path), "[S]\r\nk=2\r\nj=3\r\nnew=appended\r\n[S]\r\nk=9\r\n[New]\r\nkey=w\r\n");
}

TEST(IniFile, TypedValuesTable) {
  platform::ScriptedDialogs dialogs;
  TZMIniFile ini("");  // in memory
  // The separator is shared by the whole process, so it is put back at the end of the test for the
  // tests that run after it.
  const char savedSeparator = platform::DecimalSeparator();

  ini.WriteBool("S", "t", true);
  ini.WriteBool("S", "f", false);
  EXPECT_EQ(ini.ReadString("S", "t", ""), "1");
  EXPECT_EQ(ini.ReadString("S", "f", ""), "0");
  // The smallest int is written as a subtraction because 2147483648 does not fit an int as a
  // literal.
  ini.WriteInteger("S", "i", -2147483647 - 1);
  EXPECT_EQ(ini.ReadString("S", "i", ""), "-2147483648");

  struct BoolCase { const char* text; bool def; bool expected; };
  // Any number other than 0 is true, including -1. Text that is no number gives the default, which
  // is why "yes" is tried with both defaults: the answer follows the default, not the word.
  for (const BoolCase& c : {BoolCase{"2", false, true}, BoolCase{"0", true, false}, BoolCase{"yes", true, true},
                            BoolCase{"yes", false, false}, BoolCase{"", true, true}, BoolCase{"-1", false, true}}) {
    ini.WriteString("B", "v", c.text);
    EXPECT_EQ(ini.ReadBool("B", "v", c.def), c.expected) << c.text;
  }
  struct IntCase { const char* text; int expected; };
  // Hexadecimal is read with "$" or "0x": $1F is 16 + 15 = 31. A fraction, an empty text and a
  // number beyond the int range all give the default -99, with no rounding or clamping.
  for (const IntCase& c : {IntCase{"42", 42}, IntCase{"-7", -7}, IntCase{"$1F", 31}, IntCase{"0x10", 16},
                           IntCase{"1.5", -99}, IntCase{"", -99}, IntCase{"99999999999", -99}}) {
    ini.WriteString("I", "v", c.text);
    EXPECT_EQ(ini.ReadInteger("I", "v", -99), c.expected) << c.text;
  }
  EXPECT_EQ(ini.ReadInteger("I", "missing", 5), 5);

  struct FloatCase { char separator; const char* text; double expected; };
  // Point and comma are both read as the decimal mark, whichever separator is set, so a file can
  // move between locales. Text that is no number gives the default -1.0.
  for (const FloatCase& c : {FloatCase{'.', "1,5", 1.5}, FloatCase{'.', "1.5", 1.5}, FloatCase{',', "1.5", 1.5},
                             FloatCase{',', "1,5", 1.5}, FloatCase{'.', "abc", -1.0}, FloatCase{'.', "", -1.0},
                             FloatCase{'.', "1E20", 1e20}, FloatCase{'.', "-2.5E-7", -2.5e-7}}) {
    platform::SetDecimalSeparator(c.separator);
    ini.WriteString("F", "v", c.text);
    EXPECT_EQ(ini.ReadFloat("F", "v", -1.0), c.expected) << c.separator << " " << c.text;
  }
  // Writing ignores the separator: with a comma set, the file still gets "1.5".
  platform::SetDecimalSeparator(',');
  ini.WriteFloat("F", "w", 1.5);
  EXPECT_EQ(ini.ReadString("F", "w", ""), "1.5");
  platform::SetDecimalSeparator('.');
  // 0.1 has no exact binary form, so this shows that a short text is written and not a long row of
  // digits.
  ini.WriteFloat("F", "w", 0.1);
  EXPECT_EQ(ini.ReadString("F", "w", ""), "0.1");
  ini.WriteFloat("F", "w", 1e20);
  EXPECT_EQ(ini.ReadString("F", "w", ""), "1E20");
  EXPECT_EQ(ini.ReadFloat("F", "w", 0), 1e20);
  platform::SetDecimalSeparator(savedSeparator);
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST(IniFile, EmptyPathAnswersDefaultsAndWritesNothing) {
  platform::ScriptedDialogs dialogs;
  TZMIniFile ini("");
  EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
  EXPECT_EQ(ini.ReadInteger("S", "k", 3), 3);
  EXPECT_FALSE(ini.SectionExists("S"));
  // No path means that there is no file to open, which is not an error. A path that cannot be
  // opened does bring a message.
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST(IniFile, UnopenableFileShowsMessageAndWorksInMemory) {
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  // A file that does not exist is created if its folder is there. Here the folder is missing, so
  // opening has to fail.
  const std::string path = dir.File("missing-folder/settings.ini");
  {
    TZMIniFile ini(path);
    ini.WriteString("S", "k", "v");
    EXPECT_EQ(ini.ReadString("S", "k", "?"), "v");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  // Still one message after the store has gone: it holds a changed value, but its destructor
  // neither tries to save to the path nor complains a second time.
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].text, kUnable + path + "! No such file or directory.");
  EXPECT_EQ(dialogs.Shown()[0].caption, "Error");
}

TEST(IniFile, SecondStoreOnAnOpenFileFailsAndLeavesItAlone) {
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  const std::string path = dir.File("shared.ini");
  WriteBytes(path, "[S]\r\nk=old\r\n");
  {
    TZMIniFile first(path);
    {
      // The two path strings differ, so comparing names would miss the conflict. The file itself
      // has to be recognised.
      TZMIniFile second(dir.Path() + "/./shared.ini");  // another spelling of the same file
      // The refused store starts empty: it answers the default and not "old". Its write below
      // stays in memory and must not reach the file when it is destroyed.
      EXPECT_EQ(second.ReadString("S", "k", "default"), "default");
      second.WriteString("S", "k", "from second");
    }
    EXPECT_EQ(Texts(dialogs),
              std::vector<std::string>{kUnable + dir.Path() + "/./shared.ini! Another program is writing it."});
    EXPECT_EQ(ReadBytes(path), "[S]\r\nk=old\r\n");
    // The store that opened the file first is not disturbed by the refused one and can still save.
    first.WriteString("S", "k", "from first");
  }
  EXPECT_EQ(ReadBytes(path), "[S]\r\nk=from first\r\n");
  {
    TZMIniFile again(path);  // released with the first store
    EXPECT_EQ(again.ReadString("S", "k", "?"), "from first");
  }
  EXPECT_EQ(dialogs.Shown().size(), 1u);
}

TEST(IniFile, FailedSaveShowsMessageAndKeepsTheOldFile) {
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  const std::string path = dir.File("keep.ini");
  WriteBytes(path, "[S]\r\nk=old\r\n");
  // Held by pointer so that the destructor, and with it the save, can be run at a chosen moment
  // while the size limit is in force.
  auto ini = std::make_unique<TZMIniFile>(path);
  ini->WriteString("S", "k", "new");
  {
    // The new text takes 12 bytes, so a limit of 4 stops the write part of the way.
    ini_test::FileSizeLimit full(4);  // the new text does not fit, even for root
    ini.reset();                      // the save
  }
  EXPECT_EQ(Texts(dialogs), std::vector<std::string>{std::string(kNotSaved) + ": the file '" + path +
                                                     "' could not be written: File too large"});
  // The old content is intact although the write had begun, so the new text cannot have been
  // written straight over it.
  EXPECT_EQ(ReadBytes(path), "[S]\r\nk=old\r\n");
  // Counts the entries of the folder: keep.ini has to be the only one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "a temporary file was left";
}

TEST(IniFile, SaveKeepsPermissionsAndSymbolicLinks) {
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  const std::string target = dir.File("real.ini");
  const std::string link = dir.File("link.ini");
  WriteBytes(target, "[S]\r\nk=old\r\n");
  // The mode is set explicitly, so the umask the test runs under does not matter.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  // The link target is relative and is resolved from the folder of the link, not from the current
  // directory.
  ASSERT_EQ(::symlink("real.ini", link.c_str()), 0);
  {
    TZMIniFile ini(link);
    ini.WriteString("S", "k", "new");
  }
  // A save that replaced the path it was given would turn the link into a plain file and leave
  // real.ini with the old value.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(target), "[S]\r\nk=new\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask removes the file type from st_mode and keeps the permission bits together with
  // set-user-ID, set-group-ID and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(save_files::LeftBeside(target), std::vector<std::string>{});
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST(IniFile, NewFileIsCreatedAndWrittenWithCrLf) {
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  const std::string path = dir.File("new.ini");
  {
    TZMIniFile ini(path);
    // The constructor already creates the file, before any value is written.
    EXPECT_TRUE(std::filesystem::exists(path));
    ini.WriteInteger("Module1", "Count", 3);
    ini.WriteString("Module0", "Name", "KTH9");
  }
  // Sections are kept in the order in which they were first written, not sorted: Module1 comes
  // before Module0.
  EXPECT_EQ(ReadBytes(path), "[Module1]\r\nCount=3\r\n[Module0]\r\nName=KTH9\r\n");
}

// The lock is on the file itself: nothing goes into the run-time folder or beside the user's files,
// and stores of two files do not conflict.
TEST(IniFile, TheLockLeavesNoFileInTheRuntimeFolderOrBesideTheFile) {
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  const std::string runtime = dir.File("run");
  // The variable is pointed at a new, empty folder, where a single lock file would change the
  // count.
  std::filesystem::create_directory(runtime);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // The value is copied before setenv is called, because the pointer from getenv may no longer be
  // valid afterwards. Later only its being null or not is used.
  const std::string savedValue = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  auto files = [&](const std::string& folder) { return std::distance(std::filesystem::directory_iterator(folder), {}); };
  {
    TZMIniFile ini(dir.File("a.ini"));
    TZMIniFile other(dir.File("b.ini"));  // another file: no conflict
    ini.WriteString("S", "k", "a");
    other.WriteString("S", "k", "b");
    // Counted while both stores are open, as a lock file might exist only that long, and once more
    // after they have closed.
    EXPECT_EQ(files(runtime), 0);
    EXPECT_EQ(files(dir.Path()), 3);  // a.ini, b.ini, run
  }
  EXPECT_EQ(files(runtime), 0);
  EXPECT_EQ(files(dir.Path()), 3);
  if (saved) ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(ReadBytes(dir.File("a.ini")), "[S]\r\nk=a\r\n");
  EXPECT_TRUE(dialogs.Shown().empty());
}

// Every store that reads the same damaged file finds the same problems: its user hears of them
// once, and again only when the file has changed.
TEST(IniFile, ProblemsOfOneVersionOfAFileAreToldOnce) {
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  const std::string path = dir.File("damaged.ini");
  WriteBytes(path, "[S]\r\nk=1\r\nbroken\r\n");
  const std::string told = "The file '" + path + "' could not be read completely: line 3: a line without \"=\"; "
                           "1 line was skipped.";
  // Readers 0, 2 and 4 open read-only, 1 and 3 for writing. The problem is told once across both
  // kinds of access.
  for (int reader = 0; reader < 5; ++reader) {
    TZMIniFile ini(path, reader % 2 == 0 ? TZMIniFile::Access::ReadOnly : TZMIniFile::Access::ReadWrite);
    EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
  }
  EXPECT_EQ(Texts(dialogs), std::vector<std::string>{told});
  WriteBytes(path, "[S]\r\nk=2\r\nbroken again\r\n");
  { TZMIniFile ini(path, TZMIniFile::Access::ReadOnly); }
  EXPECT_EQ(Texts(dialogs).size(), 2u);
}

// A parse error lists the lines it skipped: the first ten by number, the rest counted.
TEST(IniFile, TheSkippedLinesAreListed) {
  platform::ScriptedDialogs dialogs;
  ScratchDir dir;
  const std::string path = dir.File("many.ini");
  std::string text = "[S]\r\n";
  for (int i = 0; i < 12; ++i) text += "bad line\r\n";
  WriteBytes(path, text + "k=1\r\n");
  { TZMIniFile ini(path, TZMIniFile::Access::ReadOnly); }
  EXPECT_EQ(Texts(dialogs), std::vector<std::string>{"The file '" + path +
                                                     "' could not be read completely: line 2: a line without \"=\"; "
                                                     "12 lines were skipped (lines 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 "
                                                     "and 2 more)."});
}
