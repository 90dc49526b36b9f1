/*
 * Builds the About dialog once in the constructor, with a small picture painted at run time, and
 * puts the caller's version text over the built-in label text when the dialog is shown.
 */
#include "drivers/manipulator/ui/taboutform.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>

namespace {
// A sample on a two-axis stage, drawn rather than shipped.
QPixmap Picture() {
  // A new pixmap holds undefined pixels, so it is filled before anything is painted on it.
  QPixmap picture(40, 40);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x30, 0x60, 0xA0), 3));
  p.drawLine(6, 34, 34, 34);
  p.drawLine(6, 34, 6, 6);
  p.setBrush(QColor(0xD0, 0x80, 0x20));
  // Without this the disc would get the thick outline of the pen used for the two lines.
  p.setPen(Qt::NoPen);
  p.drawEllipse(14, 12, 14, 14);
  return picture;
}
QLabel* Bold(const char* text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  return label;
}
}  // namespace

TAboutForm::TAboutForm(QWidget* owner, const std::string& versionText) : VclForm(owner), version_(versionText) {
  setWindowFlags(Qt::Dialog);
  SetCaption("About");
  setMinimumSize(193, 136);
  auto* grid = new QGridLayout(this);
  Image = new QLabel(this);
  Image->setPixmap(Picture());
  labVersion = Bold("Manipulator version 3.1", this);
  grid->addWidget(Image, 0, 0, 2, 1);
  grid->addWidget(labVersion, 0, 1);
  grid->addWidget(Bold("Contact:", this), 1, 1);
  grid->addWidget(Bold("Orvex Vacuum Laboratory Software", this), 2, 0, 1, 2);
  grid->addWidget(Bold("support@orvex.example.org", this), 3, 0, 1, 2);
  btnOK = new QPushButton("OK", this);
  grid->addWidget(btnOK, 4, 1, Qt::AlignRight);
  QObject::connect(btnOK, &QPushButton::clicked, this, [this] { SetModalResult(platform::mrOk); });
}

void TAboutForm::showEvent(QShowEvent* e) {
  // Spontaneous show events come from the window system, for example on restoring a minimised
  // window; the text is already set by then.
  if (!e->spontaneous()) labVersion->setText(QString::fromStdString(version_));
  VclForm::showEvent(e);
}
