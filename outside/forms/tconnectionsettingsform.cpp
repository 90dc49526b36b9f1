/*
 * Builds the form that edits a protocol container's COM settings, TCP address or both, and moves
 * values between the widgets and that container. The kind decides which widgets are created; the
 * others stay null, and reading and applying skip a group by testing those nulls. Connecting an
 * object or a changed device file posts a refresh to the GUI thread, while the Apply button writes
 * the other way.
 */
#include "tconnectionsettingsform.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "device/tzmabstractdevice.h"
#include "device/tzmcommdata.h"
#include "platform/gui_thread.h"

namespace {
void Fill(QComboBox* box, TZMList<AnsiString>* list) {
  box->clear();
  for (int i = 0; i < list->Count(); ++i) box->addItem(QString::fromStdString(list->Get(i)));
}

// Appends a text the list lacks, so a box of 3 entries selects the new index 3. With index -1 the
// box would show nothing and Apply would write an empty text back.
void Select(QComboBox* box, const std::string& text) {
  int index = box->findText(QString::fromStdString(text));
  if (index < 0) {
    box->addItem(QString::fromStdString(text));
    index = box->count() - 1;
  }
  box->setCurrentIndex(index);
}

// Null without a container or when its frame data is not a TZMCommData; callers then leave the COM
// group alone.
TZMCommSettings* CommSettingsOf(TZMProtocolContainer* container) {
  auto* record = container ? dynamic_cast<TZMCommData*>(container->GetFrameData()) : nullptr;
  return record ? record->GetCommSettings() : nullptr;
}
}  // namespace

TConnectionSettingsForm::TConnectionSettingsForm(Kind kind) : kind_(kind), alive_(this) {
  SetCaption(kind == Kind::Com ? "COM Settings" : kind == Kind::Tcp ? "TCP Settings" : "COM and TCP Settings");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  layout->addLayout(form);
  // Qt makes radio buttons with the same parent exclusive, so checking one clears the other.
  if (kind_ == Kind::ComAndTcp) {
    useCom_ = new QRadioButton("COM", this);
    useTcp_ = new QRadioButton("TCP/IP", this);
    form->addRow("Connection", useCom_);
    form->addRow("", useTcp_);
  }
  if (kind_ != Kind::Tcp) {
    port_ = new QLineEdit(this);
    baud_ = new QComboBox(this);
    parity_ = new QComboBox(this);
    stopBits_ = new QComboBox(this);
    // Needed only for its lists: Fill copies the texts, so it may go at the end of this block.
    TZMCommSettings choices;
    Fill(baud_, choices.GetBaudRateList());
    Fill(parity_, choices.GetParityList());
    Fill(stopBits_, choices.GetStopBitsList());
    form->addRow("Port", port_);
    form->addRow("Baud rate", baud_);
    form->addRow("Parity", parity_);
    form->addRow("Stop bits", stopBits_);
  }
  if (kind_ != Kind::Com) {
    host_ = new QLineEdit(this);
    tcpPort_ = new QSpinBox(this);
    tcpPort_->setRange(1, 65535);
    form->addRow("Address", host_);
    form->addRow("TCP port", tcpPort_);
  }
  auto* apply = new QPushButton("Apply", this);
  layout->addWidget(apply);
  QObject::connect(apply, &QPushButton::clicked, this, [this] { Apply(); });

  fileChanged_ = new TZMSlot1<bool>();
  fileChanged_->SetName("DeviceFileChanged");
  fileChanged_->SetCallback(&TConnectionSettingsForm::OnDeviceFileChanged, this);
  ContainObject(fileChanged_);
  fileChanged_->SetQueued(false);  // its work is posted to the GUI thread anyway
}

TConnectionSettingsForm::~TConnectionSettingsForm() = default;

void TConnectionSettingsForm::ConnectObject(TZMObject* obj) {
  TAbstractForm::ConnectObject(obj);
  // A null object leaves both pointers as they were. The refresh below is posted in every case and
  // does nothing until a container is connected.
  if (auto* container = dynamic_cast<TZMProtocolContainer*>(obj)) {
    container_ = container;
  } else if (obj) {
    device_ = obj;
  }
  // The QPointer turns null when the widget is destroyed, so a refresh still queued by then does
  // not touch this.
  QPointer<QWidget> alive = alive_;
  platform::RunOnGui([this, alive] {
    if (alive) ReadFromObjects();
  });
}

void TConnectionSettingsForm::OnDeviceFileChanged(bool) {
  QPointer<QWidget> alive = alive_;
  platform::RunOnGui([this, alive] {
    if (alive) ReadFromObjects();
  });
}

void TConnectionSettingsForm::ReadFromObjects() {
  // Loaded once, so the whole refresh reads one container even if another is connected meanwhile.
  TZMProtocolContainer* container = container_;
  if (!container) return;
  // Type 1 checks TCP, any other value COM.
  if (useCom_) (container->GetCommunicationType() == 1 ? useTcp_ : useCom_)->setChecked(true);
  if (TZMCommSettings* settings = CommSettingsOf(container); settings && port_) {
    port_->setText(QString::fromStdString(settings->GetName()));
    Select(baud_, settings->GetBaudRateText());
    Select(parity_, settings->GetParityText());
    Select(stopBits_, settings->GetStopBitsText());
  }
  if (TZMSerialProtocol2TCP* tcp = container->GetTCPProtocol(); tcp && host_) {
    host_->setText(QString::fromStdString(tcp->GetTCPFrame()->GetHost()));
    // The spin box clamps to its range: a port of 0 shows as 1.
    tcpPort_->setValue(tcp->GetTCPFrame()->GetPort());
  }
}

void TConnectionSettingsForm::Apply() {
  TZMProtocolContainer* container = container_;
  if (!container) return;
  if (useCom_) container->SetCommunicationType(useTcp_->isChecked() ? 1 : 0);
  if (TZMCommSettings* settings = CommSettingsOf(container); settings && port_) {
    settings->SetName(port_->text().trimmed().toStdString());
    settings->SetBaudRate(static_cast<uint32_t>(baud_->currentText().toUInt()));
    settings->SetParityText(parity_->currentText().toStdString());
    settings->SetStopBitsText(stopBits_->currentText().toStdString());
  }
  if (TZMSerialProtocol2TCP* tcp = container->GetTCPProtocol(); tcp && host_) {
    tcp->GetTCPFrame()->SetHost(host_->text().trimmed().toStdString());
    tcp->GetTCPFrame()->SetPort(tcpPort_->value());
  }
}
