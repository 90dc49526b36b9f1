/*
 * Finds the modal windows among the application's top-level widgets, to end them or to tell
 * whether one is left. Ending is only a request, so a caller has to ask AnyModalWindowOpen until
 * it returns false.
 */
#include "shell/modal_windows.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

#include "platform/vcl_form.h"

void EndModalWindows() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* form = dynamic_cast<platform::VclForm*>(widget)) {
      if (form->Modal()) form->SetModalResult(platform::mrCancel);
    } else if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
      // The first answer the box has a button for wins: a Yes/No box has no Cancel, so it is
      // answered No.
      for (QMessageBox::StandardButton answer :
           {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Ignore, QMessageBox::Ok}) {
        if (box->button(answer) != nullptr) {
          box->done(answer);
          break;
        }
      }
    } else if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible() && dialog->isModal()) {
      dialog->reject();
    }
  }
}

bool AnyModalWindowOpen() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* form = dynamic_cast<platform::VclForm*>(widget); form && form->Modal()) return true;
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible() && dialog->isModal()) return true;
  }
  return false;
}
