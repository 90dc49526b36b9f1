#include "panels/programeditorhook.h"

#include <memory>

#include "panels/tsaveconfigurationform.h"
#include "panels/tzmabstractlayereddeviceform.h"

void InstallProgramEditor(TZMAbstractLayeredDeviceForm* panel, std::function<void(TSaveConfigurationForm*)> prepare) {
  panel->SetProgramEditor([panel, prepare](int index) -> TZMList<TZMConfig*>* {
    TZMPanelPrograms& programs = panel->Programs();
    auto form = std::make_unique<TSaveConfigurationForm>();
    form->SetSignals(programs.GetProgramSignalList(), programs.GetValueNameList());
    form->SetChannelInfo(panel->GetChannelInfoSlot(), panel->GetMeasureDataListSlot());
    form->SetPrograms(programs.GetConfigList(), programs.GetValueNameList(), programs.GetProgramSignalList());
    AnsiString names;
    for (const AnsiString& name : programs.GetProgramNames()) names += (names.empty() ? "" : "\n") + name;
    form->SetProgramNames(names);
    if (index >= 0) form->SelectEntry(index + 1);
    if (prepare) prepare(form.get());
    form->ShowModal();
    if (!form->IsModified()) return nullptr;  // closed without saving: the panel keeps its programs
    // The edited copies; each knows the panel's program it came from, so the panel can put it in
    // that program's place (and free the originals).
    return form->TakePrograms();
  });
}
