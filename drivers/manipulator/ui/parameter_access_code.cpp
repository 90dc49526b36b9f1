/*
 * Serves the setup windows' access code from the configuration file; Matches reads it again at
 * each check, so an edited code counts from the next one.
 */
#include "drivers/manipulator/ui/parameter_access_code.h"

#include "drivers/manipulator/core/kernel/section_critical.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "framework/tzminifile.h"

std::string ParameterAccessCode::Read() {
  SectionCritical::Scope section;
  TZMIniFile file(Manipulator::ConfigIniPath());
  if (!file.ValueExists(kSection, kKey)) file.WriteString(kSection, kKey, kDefault);
  return file.ReadString(kSection, kKey, kDefault);
}

bool ParameterAccessCode::Matches(const std::string& entered) {
  const std::string code = Read();
  // An empty code in the file matches no text.
  return !code.empty() && entered == code;
}
