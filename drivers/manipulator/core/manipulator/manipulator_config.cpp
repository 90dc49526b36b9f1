// The manipulator's side of the configuration file and of config.ini.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>

#include "drivers/manipulator/core/axis/axis_config_file.h"
#include "drivers/manipulator/core/manipulator/config_check.h"
#include "drivers/manipulator/core/manipulator/config_path_rule.h"
#include "drivers/manipulator/core/axis/linear_axis.h"
#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/core/axis/rotatoric_axis.h"
#include "drivers/manipulator/core/kernel/section_critical.h"
#include "drivers/manipulator/core/kernel/file_exists.h"
#include "framework/tzminifile.h"
#include "platform/dialog_service.h"
#include "drivers/manipulator/core/manipulator/instance_mutex_name.h"
#include "platform/named_mutex.h"

namespace {

AnsiString AxisSection(int i) { return "Axis" + std::to_string(i); }

// The file a start opens for what config.ini names (stored as it is there).
AnsiString NextStartFile(const AnsiString& stored) {
  const std::string folder = std::filesystem::path(Manipulator::ConfigIniPath()).parent_path().string();
  const std::string file = ConfigPathRule::Resolve(stored, folder);
  return ConfigPathRule::IsNone(file) ? AnsiString("no configuration file") : AnsiString(file);
}

std::mutex g_configIniMutex;
AnsiString g_configIniFolder;

}  // namespace

AnsiString Manipulator::MutexNameOf(const AnsiString& path) { return InstanceMutexName(path); }

void Manipulator::SetConfigIniFolder(const AnsiString& folder) {
  std::lock_guard<std::mutex> hold(g_configIniMutex);
  g_configIniFolder = folder;
}

AnsiString Manipulator::ConfigIniPath() {
  std::lock_guard<std::mutex> hold(g_configIniMutex);
  const std::filesystem::path folder =
      g_configIniFolder.empty() ? std::filesystem::current_path() : std::filesystem::path(g_configIniFolder);
  return (folder / "config.ini").string();
}

ConfigCheck::Existing Manipulator::DescribeAxes() {
  ConfigCheck::Existing existing;
  existing.axisCount = AxisCount();
  for (int i = 0; i < existing.axisCount; ++i) {
    Axis* axis = GetAxis(i);
    existing.unitsPerRevolution.push_back(axis != nullptr ? axis->GetUnitsPerRevolution()
                                                          : StepRules::UnitsPerRevolutionOf(false));
    if (axis == nullptr) continue;
    for (int j = 0; j < existing.axisCount; ++j) {
      Axis* other = GetAxis(j);
      if (other != nullptr && axis->GetConnectedObjectList()->Contains(other)) existing.links.emplace_back(i, j);
    }
    if (MotorDriver* driver = axis->GetMotorDriver())
      if (std::optional<OwedStops::Controller> owed = OwedStops::OwedBy(*driver)) existing.owedByAxes.push_back(*owed);
  }
  existing.leftBehind = OwedStops::Left();
  return existing;
}

int Manipulator::LoadConfiguration(const AnsiString& path) {
  // Loading holds SectionCritical and each axis's lock, which the windows' timers take too: what
  // it has to tell (a damaged file, a missing controller library) is shown once they are free.
  platform::HeldNotices notices;
  // Read once for the whole load, so what is wrong in the file is told once (when it goes).
  std::unique_ptr<TZMIniFile> file;
  if (FileExists(path)) {
    AnsiString refusal;
    {
      SectionCritical::Scope section;
      file = std::make_unique<TZMIniFile>(path, TZMIniFile::Access::ReadOnly);
      refusal = ConfigCheck::Check(file.get(), DescribeAxes());
    }
    if (!refusal.empty()) {
      const std::string problems = file->TakeProblemMessage();
      const AnsiString text =
          "The configuration file " + path + " is not loaded: " + refusal + (problems.empty() ? "" : ". " + problems);
      std::fprintf(stderr, "Manipulator: %s\n", text.c_str());
      platform::MessageBox(nullptr, text, "Error", platform::MB_ICONERROR);
      return -1;
    }
  }
  TakeInstanceMutex(path);
  const int result = file ? 0 : -1;
  if (path.empty()) return result;
  // The axes read again go quiet first: the reader holds SectionCritical and each axis's lock,
  // which their poll threads and calibration runs take too, so none of them may be waited for
  // once those are held.
  ForEachAxis([](Axis* axis) {
    axis->StopPolling();
    axis->EndCalibration();
  });
  std::vector<AnsiString> axisProblems;
  // The drivers the load replaces go once the section is left: a deletion waits for a use of the
  // driver's controller page under way and for its calibration run, and neither is waited for by
  // a thread that holds a lock they may take.
  std::vector<Axis::ReplacedDriver> replaced;
  {
    SectionCritical::Scope section;
    if (file) ReadConfigFile(*file);
    const bool firmware = GetFirmwareVersion();
    const int n = AxisCount();
    for (int i = 0; i < n; ++i) {
      Axis* axis = GetAxis(i);
      if (axis == nullptr) continue;
      AnsiString problems;
      if (file) {
        replaced.push_back(AxisConfigFile::Load(axis, *file, AxisSection(i), &problems));
        // An axis the file leaves unable to move still loads; the message says which and why.
        if (const AnsiString stuck = ConfigCheck::Immovable(file.get(), AxisSection(i)); !stuck.empty())
          problems += (problems.empty() ? "" : "; ") + stuck;
      }
      if (!problems.empty()) axisProblems.push_back("Axis " + AnsiString(axis->GetName()) + ": " + problems);
      if (MotorDriver* driver = axis->GetMotorDriver()) driver->SetMaskingFlag(firmware ? 1 : 0);
      UpdateCompensationLinks();
      axis->SetObjectZalar(zalar_.get());
    }
  }
  replaced.clear();
  if (pollingAfterLoad_) ForEachAxis([](Axis* axis) { axis->StartPolling(); });
  // One message for the file, however many of its axes have no driver, refused a value or cannot move.
  if (!axisProblems.empty()) {
    AnsiString text;
    for (const AnsiString& problem : axisProblems) text += (text.empty() ? "" : "\n") + problem;
    std::fprintf(stderr, "Manipulator: %s\n", text.c_str());
    platform::MessageBox(nullptr, text, "Error", platform::MB_ICONERROR);
  }
  const int n = AxisCount();
  for (int i = 0; file && i < n; ++i) LoadAxisDependence(*file, AxisSection(i));
  SetConfigPath(path);
  ForEachAxis([](Axis* axis) { axis->RequestReinitialisation(); });
  UpdateZalarAxes();
  return result;
}

void Manipulator::ReadConfigFile(TZMIniFile& f) {
  SetCompensationXName(f.ReadString("Compensation", "CompensationXName", ""));
  SetCompensationYName(f.ReadString("Compensation", "CompensationYName", ""));
  SetCompensationTetaName(f.ReadString("Compensation", "CompensationTetaName", ""));
  SetMoveCompensation(f.ReadBool("Compensation", "MoveCompensation", false));
  Write(firmwareVersion_, f.ReadBool("Manipulator", "FirmwareVersion", false));
  Write(applicationName_, f.ReadString("Manipulator", "ApplicationName", "Manipulator"));
  SetModeCompensation(f.ReadBool("Manipulator", "IsModeCompensation", false));
  zalarMove_ = f.ReadBool("Manipulator", "ZalarMove", false);  // the axes get it from SetZalarMove
  SetCenterSamplePosX(f.ReadFloat("Manipulator", "CenterSamplePosX", 0.0));
  SetCenterSamplePosY(f.ReadFloat("Manipulator", "CenterSamplePosY", 0.0));
  server_.SetPort(f.ReadInteger("Manipulator", "PortTCP", RuvoWrapper::kDefaultPort));
  const int count = f.ReadInteger("Manipulator", "AxesCount", 0);
  for (int i = 0; i < count; ++i) {
    Axis* axis = f.ReadBool("Manipulator", "IsRotatoric" + std::to_string(i), false)
                     ? static_cast<Axis*>(new RotatoricAxis())
                     : static_cast<Axis*>(new LinearAxis());
    AddAxis(axis);  // its thread starts once its section is read
  }
}

void Manipulator::LoadAxisDependence(TZMIniFile& f, const AnsiString& section) {
  SectionCritical::Scope scope;
  Axis* master = FindAxisByName(f.ReadString(section, "Name", ""));
  if (master == nullptr) return;
  const int count = std::min(f.ReadInteger(section, "CountAxisDependence", 0), ConfigCheck::kMaxAxes);
  for (int k = 0; k < count; ++k) {
    Axis* dependant = FindAxisByName(f.ReadString(section, "AxisDependence" + std::to_string(k), ""));
    if (dependant == nullptr || !LinkAxes(master, dependant)) continue;
    for (Axis* axis : {master, dependant}) {
      MotorDriver* driver = axis->GetMotorDriver();
      if (driver == nullptr) continue;
      axis->SetFLSDistance(0.0);
      axis->SetBLSDistance(0.0);
      const int s = axis->GetState();
      if (s != Axis::kError && s != Axis::kNoCommunication && s != Axis::kLocked) {
        driver->SetDistanceFLS(0);
        driver->SetDistanceBLS(0);
      }
    }
  }
}

bool Manipulator::LinkAxes(Axis* master, Axis* dependant, AnsiString* error) {
  auto refuse = [error](const AnsiString& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (master == nullptr || dependant == nullptr) return refuse("no axis to link");
  if (master == dependant) return refuse("axis " + AnsiString(master->GetName()) + " cannot depend on itself");
  for (Axis* below : dependant->Below()) {
    if (below == master) {
      return refuse("axis " + AnsiString(dependant->GetName()) + " already leads " + master->GetName() +
                    ": the dependence would be a loop");
    }
  }
  master->ConnectObject(dependant);
  if (error != nullptr) error->clear();
  return true;
}

namespace {

// The whole configuration built in one store and written once, so the file on disk is always
// one whole version: the reason it was not written, or empty; what the save did beside writing goes
// to *notice. The caller holds SectionCritical.
AnsiString WriteWholeConfiguration(Manipulator& m, const AnsiString& path, const Manipulator::ConfigWriter& windows,
                                   std::string* notice) {
  if (!FileExists(path)) return "the file '" + path + "' does not exist";
  TZMIniFile f(path, TZMIniFile::Access::WholeSave);
  m.WriteConfigFile(f);
  const int n = m.AxisCount();
  for (int i = 0; i < n; ++i) {
    Axis* axis = m.GetAxis(i);
    if (axis != nullptr && AxisConfigFile::Save(axis, f, AxisSection(i)) != 0) {
      return "the settings of axis " + AnsiString(axis->GetName()) + " could not be written; the file '" + path +
             "' was left as it was";
    }
  }
  if (windows) windows(f);
  std::string failure;
  if (!f.Save(&failure, notice)) return failure;
  for (int i = 0; i < n; ++i)
    if (Axis* axis = m.GetAxis(i)) axis->SetConfigPath(path);
  return "";
}

}  // namespace

int Manipulator::SaveConfiguration(const AnsiString& path, const ConfigWriter& windows) {
  platform::HeldNotices notices;  // as for loading
  if (path.empty()) return 0;
  AnsiString failure;
  std::string notice;
  {
    SectionCritical::Scope section;
    failure = WriteWholeConfiguration(*this, path, windows, &notice);
  }
  if (!failure.empty()) {
    const AnsiString text = "Occurred problem with saved settings: " + failure;
    std::fprintf(stderr, "Manipulator: %s\n", text.c_str());
    platform::MessageBox(nullptr, text, "Error", platform::MB_ICONERROR);
    return -1;
  }
  AnsiString text = "Settings are correctly saved in file: " + path;
  // The file was torn by a save that did not finish: where its text went, in the one box.
  if (!notice.empty()) text += ". " + notice;
  // Saved where the user chose, but the next start would open another file without a word.
  if (const AnsiString behind = Read(configIniBehind_); !behind.empty() && path == GetConfigPath())
    text += (notice.empty() ? ".\n" : "\n") + AnsiString("config.ini could not be written: the next start opens ") +
            NextStartFile(behind) + ", not this file.";
  platform::MessageBox(nullptr, text, "Information", platform::MB_ICONINFORMATION);
  return 0;
}

void Manipulator::WriteConfigFile(TZMIniFile& f) {
  const int n = AxisCount();
  f.WriteBool("Manipulator", "FirmwareVersion", GetFirmwareVersion());
  f.WriteString("Manipulator", "ApplicationName", GetApplicationName());
  f.WriteInteger("Manipulator", "AxesCount", n);
  f.WriteString("Compensation", "CompensationXName", GetCompensationXName());
  f.WriteString("Compensation", "CompensationYName", GetCompensationYName());
  f.WriteString("Compensation", "CompensationTetaName", GetCompensationTetaName());
  f.WriteBool("Compensation", "MoveCompensation", GetMoveCompensation());
  f.WriteBool("Manipulator", "IsModeCompensation", GetModeCompensation());
  f.WriteBool("Manipulator", "ZalarMove", GetZalarMove());
  f.WriteFloat("Manipulator", "CenterSamplePosX", GetCenterSamplePosX());
  f.WriteFloat("Manipulator", "CenterSamplePosY", GetCenterSamplePosY());
  f.WriteInteger("Manipulator", "PortTCP", GetPortTCP());
  if (!f.SectionExists("CompensationConfig")) f.WriteInteger("CompensationConfig", "CountCompensationConfig", 0);
  for (int i = 0; i < n; ++i)
    f.WriteBool("Manipulator", "IsRotatoric" + std::to_string(i), dynamic_cast<RotatoricAxis*>(GetAxis(i)) != nullptr);
}

void Manipulator::SetConfigPath(const AnsiString& path) {
  Write(configPath_, path);
  {
    // config.ini changes only when another file is chosen: the file it names already keeps the
    // path as the user wrote it (a relative one stays relative, so a copied run directory
    // works on its own copy), and a cancelled choice writes nothing.
    SectionCritical::Scope section;
    const AnsiString iniPath = ConfigIniPath();
    const std::string folder = std::filesystem::path(iniPath).parent_path().string();
    const auto stored = [&] {
      return TZMIniFile(iniPath, TZMIniFile::Access::ReadOnly).ReadString("Manipulator", "Path", ConfigPathRule::kNone);
    };
    const auto names = [&](const AnsiString& value) {
      return ConfigPathRule::Resolve(value, folder) == ConfigPathRule::Resolve(path, folder);
    };
    AnsiString behind;
    if (!names(stored())) {
      {
        TZMIniFile f(iniPath);
        f.WriteString("Manipulator", "Path", path);
      }  // written, or why not told
      if (const AnsiString now = stored(); !names(now)) behind = now;
    }
    Write(configIniBehind_, behind);
  }
  NotifyCaption();
}

void Manipulator::SetApplicationName(const AnsiString& name) {
  Write(applicationName_, name);
  const AnsiString path = GetConfigPath();
  if (FileExists(path)) {
    SectionCritical::Scope section;
    TZMIniFile f(path);
    f.WriteString("Manipulator", "ApplicationName", name);
  }
  NotifyCaption();
}

void Manipulator::ReleaseInstanceMutex() { instanceMutex_.reset(); }

void Manipulator::TakeInstanceMutex(const AnsiString& path) {
  if (platform::NamedMutex::Exists(MutexNameOf(path))) {
    platform::MessageBox(nullptr,
                         "Manipulator application with file configuration " + path +
                             " is already running. You may have problems with communication with manipulator in "
                             "this application",
                         "Error", platform::MB_ICONERROR);
    return;
  }
  auto mutex = std::make_unique<platform::NamedMutex>(MutexNameOf(path));
  if (mutex->Held()) {
    ReleaseInstanceMutex();
    instanceMutex_ = std::move(mutex);
  }
}

void Manipulator::MoveInstanceMutex(const AnsiString& path) {
  // Released first, so saving again under the name held already keeps it without a warning.
  ReleaseInstanceMutex();
  TakeInstanceMutex(path);
}

namespace {

// The index of the saved compensation configuration of that name, or -1.
int FindCompensationConfig(TZMIniFile* f, const AnsiString& name, int count) {
  for (int n = 0; n < count; ++n) {
    const AnsiString section = "CompensationConfig" + std::to_string(n);
    // The numbering is dense: past the last section nothing can match, whatever the count says.
    if (!f->SectionExists(section)) break;
    if (f->ReadString(section, "NameConfigCompensation", "") == name) return n;
  }
  return -1;
}

void WriteCompensationConfig(TZMIniFile* f, int n, double x0, double y0, double teta0, double thickness,
                             const AnsiString& name) {
  const AnsiString s = "CompensationConfig" + std::to_string(n);
  f->WriteFloat(s, "CompensationX0", x0);
  f->WriteFloat(s, "CompensationY0", y0);
  f->WriteFloat(s, "CompensationTeta0", teta0);
  f->WriteFloat(s, "SimpleThiskness", thickness);
  f->WriteString(s, "NameConfigCompensation", name);
}

}  // namespace

void Manipulator::StoreCompensationConfig(const AnsiString& name) {
  const AnsiString path = GetConfigPath();
  if (!FileExists(path)) return;
  double x0, y0, teta0, thickness;
  {
    Zelmar::ObjectGuard guard(this);
    x0 = compensationX0_;
    y0 = compensationY0_;
    teta0 = compensationTeta0_;
    thickness = simpleThiskness_;
  }
  SectionCritical::Scope section;
  TZMIniFile f(path);
  int count = f.ReadInteger("CompensationConfig", "CountCompensationConfig", 0);
  int n = FindCompensationConfig(&f, name, count);
  if (n < 0) n = count++;
  f.WriteInteger("CompensationConfig", "CountCompensationConfig", count);
  WriteCompensationConfig(&f, n, x0, y0, teta0, thickness, name);
}

void Manipulator::ApplyCompensationConfig(const AnsiString& name) {
  const AnsiString path = GetConfigPath();
  if (!FileExists(path)) return;
  double x0, y0, teta0, thickness;
  {
    SectionCritical::Scope section;
    TZMIniFile f(path, TZMIniFile::Access::ReadOnly);  // a read: not held up by another program's save
    const int n = FindCompensationConfig(&f, name, f.ReadInteger("CompensationConfig", "CountCompensationConfig", 0));
    if (n < 0) return;
    const AnsiString s = "CompensationConfig" + std::to_string(n);
    x0 = f.ReadFloat(s, "CompensationX0", 0.0);
    y0 = f.ReadFloat(s, "CompensationY0", 0.0);
    teta0 = f.ReadFloat(s, "CompensationTeta0", 0.0);
    thickness = f.ReadFloat(s, "SimpleThiskness", 0.0);
  }
  if (Axis* main = GetCompensationMainAxis()) {
    main->SetCompensationX0(x0);
    main->SetCompensationY0(y0);
    main->SetCompensationTeta0(teta0);
    main->SetSimpleThiskness(thickness);
  }
  SetCompensationX0(x0);
  SetCompensationY0(y0);
  SetCompensationTeta0(teta0);
  SetSimpleThiskness(thickness);
}

void Manipulator::DeleteCompensationConfig(const AnsiString& name) {
  const AnsiString path = GetConfigPath();
  if (!FileExists(path)) return;
  SectionCritical::Scope section;
  TZMIniFile f(path);
  const int count = f.ReadInteger("CompensationConfig", "CountCompensationConfig", 0);
  const int n = FindCompensationConfig(&f, name, count);
  if (n < 0) return;
  f.EraseSection("CompensationConfig" + std::to_string(n));
  f.WriteInteger("CompensationConfig", "CountCompensationConfig", count - 1);
  for (int j = n + 1; j < count; ++j) {
    const AnsiString s = "CompensationConfig" + std::to_string(j);
    if (!f.SectionExists(s)) break;
    const double x0 = f.ReadFloat(s, "CompensationX0", 0.0), y0 = f.ReadFloat(s, "CompensationY0", 0.0);
    const double teta0 = f.ReadFloat(s, "CompensationTeta0", 0.0), th = f.ReadFloat(s, "SimpleThiskness", 0.0);
    const AnsiString cname = f.ReadString(s, "NameConfigCompensation", "");
    f.EraseSection(s);
    WriteCompensationConfig(&f, j - 1, x0, y0, teta0, th, cname);
  }
}
