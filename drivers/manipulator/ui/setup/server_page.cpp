/*
 * Edits the TCP port of the shown manipulator and displays a fixed address above it. The page
 * holds no copy of the port besides the field: Fill loads it from the manipulator, and the field's
 * OnAccess handler writes it back. Without a shown manipulator neither does anything.
 */
#include "drivers/manipulator/ui/setup/server_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <string>

#include "drivers/manipulator/core/manipulator/manipulator.h"
#include "drivers/manipulator/ui/checked_field.h"
#include "drivers/manipulator/ui/setup/setup_widgets.h"
#include "framework/tzmintegeredit.h"

ServerPage::ServerPage(const AxisSetupContext& context, QWidget* parent) : AxisSetupPage(context, "tsServer", parent) {
  auto* outer = new QVBoxLayout(this);
  QGroupBox* server = setup_ui::Group("Server Parameters", this);
  auto* grid = new QGridLayout(server);
  grid->addWidget(new QLabel("Configuration TCP connection\nfor manipulator which working as server", server), 0, 0, 1,
                  5);
  grid->addWidget(new QLabel("Address IP:", server), 1, 0);
  const int loopback[4] = {127, 0, 0, 1};
  for (int i = 0; i < 4; ++i) {
    auto* part = setup_ui::Named(new TZMIntegerEdit(server), ("ivAddressIP" + std::to_string(i + 1)).c_str());
    part->SetMinimum(0);
    part->SetMaximum(255);
    part->SetValue(loopback[i]);
    part->setFixedWidth(40);
    // The four address parts are for display only: they always show the loopback address, and no
    // handler reads them.
    part->setEnabled(false);
    grid->addWidget(part, 1, 1 + i);
  }
  grid->addWidget(new QLabel("Port:", server), 2, 0);
  ivPortSocket = setup_ui::Named(new TZMIntegerEdit(server), "ivPortSocket");
  // The lower bound keeps the port clear of the system ports, 0 to 1023.
  ivPortSocket->SetMinimum(1025);
  ivPortSocket->SetMaximum(65000);
  checked_field::Bind(ivPortSocket, "Port");
  ivPortSocket->setFixedWidth(80);
  grid->addWidget(ivPortSocket, 2, 1, 1, 2);
  outer->addWidget(server);
  outer->addStretch(1);
  // The manipulator is asked for on each access, so the port goes to the one shown then.
  ivPortSocket->OnAccess = [this](QObject*) {
    if (ShownManipulator() != nullptr) ShownManipulator()->SetPortTCP(ivPortSocket->GetValue());
  };
}

void ServerPage::Fill() {
  if (ShownManipulator() != nullptr) ivPortSocket->SetValue(ShownManipulator()->GetPortTCP());
}
