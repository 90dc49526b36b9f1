// An independent reader (Python's configparser) reads a file the store wrote.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "framework/tzminifile.h"
#include "ini_test_support.h"
#include "platform/dialog_service.h"

// Writes sample settings through the store, has a separate Python process parse the file and print
// every entry, then compares that printout with the values written. It is skipped where the
// interpreter is not at the fixed path.
TEST(IniFilePython, ConfigParserReadsWhatWeWrote) {
  const char* python = "/usr/bin/python3";
  if (::access(python, X_OK) != 0) GTEST_SKIP() << "no " << python;
  platform::ScriptedDialogs dialogs;
  ini_test::ScratchDir dir;
  const std::string path = dir.File("py.ini");
  {
    // The inner block matters: the store saves as it is destroyed, so the file must be complete
    // before Python opens it.
    TZMIniFile ini(path);
    ini.WriteString("GlobalSettings", "ModulesCount", "2");
    ini.WriteString("Module0", "Path", "./dll/KTH9.so");
    ini.WriteString("Module0", "Name", "Bakeout 200 °C");
    ini.WriteString("Module0", "Formula", "a=b+c");
    ini.WriteFloat("Module0", "Rate", 2.5);
    ini.WriteBool("Module0", "Auto", true);
    ini.WriteString("Module0-Driver", "MixedCase", "Value");
  }
  // optionxform=str keeps the case of keys, which configparser would otherwise lower, so MixedCase
  // can match; newline='' hands it the file's line endings untranslated.
  const std::string script =
      "import configparser,sys\n"
      "c=configparser.ConfigParser(interpolation=None)\n"
      "c.optionxform=str\n"
      "c.read_file(open(sys.argv[1],encoding='utf-8',newline=''))\n"
      "for s in c.sections():\n"
      "  for k,v in c.items(s):\n"
      "    print(s+'|'+k+'|'+v.replace('\\r','<CR>'))\n";
  // Spawned with an argument vector: neither the script nor the path passes through a shell.
  const std::string outPath = dir.File("out.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output goes to the file; a Python traceback still appears on the test's own
  // standard error.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // After -c and the script, the path arrives as sys.argv[1]; the null pointer ends the vector.
  std::vector<char*> argv{const_cast<char*>("python3"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()),
                          const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, python, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  const std::string output = ini_test::ReadBytes(outPath);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  // Order counts too: sections and keys come back as first written. Formula splits at its first
  // '=' only, leaving a=b+c, and the bool true reads as 1.
  EXPECT_EQ(output,
            "GlobalSettings|ModulesCount|2\n"
            "Module0|Path|./dll/KTH9.so\n"
            "Module0|Name|Bakeout 200 °C\n"
            "Module0|Formula|a=b+c\n"
            "Module0|Rate|2.5\n"
            "Module0|Auto|1\n"
            "Module0-Driver|MixedCase|Value\n");
}
