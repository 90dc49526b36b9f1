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
    TZMList<TZMConfig*>* edited = form->TakePrograms();
    // The editor worked on copies: the panel takes the copies now and the originals are freed.
    std::vector<TZMConfig*> originals;
    {
      TZMList<TZMConfig*>* list = programs.GetConfigList();
      TZMRWSync::ReadScope hold(list);
      for (int i = 0; i < list->Count(); ++i) originals.push_back(list->Get(i));
    }
    programs.ReplacePrograms(edited);
    for (TZMConfig* original : originals) DiscardConfig(original);
    return edited;
  });
}
