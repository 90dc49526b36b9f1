#pragma once
// The connection settings forms: COM port, TCP address, or both with the choice between them.
// They work on the device's protocol container ("TCP and COM Protocol"): the record's COM
// settings, the TCP transport's host and port, and the communication type.
#include <QPointer>

#include <atomic>

#include "device/tzmprotocolcontainer.h"
#include "framework/tabstractform.h"
#include "framework/tzmslot.h"

class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class TConnectionSettingsForm : public TAbstractForm {
 public:
  enum class Kind { Com, Tcp, ComAndTcp };

  explicit TConnectionSettingsForm(Kind kind);
  ~TConnectionSettingsForm() override;

  void ConnectObject(TZMObject* obj) override;

  // Shows the container's values (GUI thread).
  void ReadFromObjects();
  // Writes the shown values back into the container (GUI thread).
  void Apply();
  TZMProtocolContainer* GetContainer() { return container_; }

 private:
  void OnDeviceFileChanged(bool changed);

  Kind kind_;
  // Set by the connecting thread, read on the GUI thread.
  std::atomic<TZMProtocolContainer*> container_{nullptr};
  std::atomic<TZMObject*> device_{nullptr};
  TZMSlot1<bool>* fileChanged_ = nullptr;
  QRadioButton* useCom_ = nullptr;
  QRadioButton* useTcp_ = nullptr;
  QLineEdit* port_ = nullptr;
  QComboBox* baud_ = nullptr;
  QComboBox* parity_ = nullptr;
  QComboBox* stopBits_ = nullptr;
  QLineEdit* host_ = nullptr;
  QSpinBox* tcpPort_ = nullptr;
  QPointer<QWidget> alive_;
};
