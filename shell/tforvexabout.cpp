/*
 * Builds a fixed-size dialog whose wording follows the desktop's locale. The constructor lays out
 * the widgets and fills the locale-dependent labels with the international texts. Each later show
 * goes through showEvent and FormShow to ApplyLocale, this time with the system's locale name. The
 * link label carries its own address, which comes back through linkActivated on a click and is
 * opened by the desktop's handler.
 */
#include "shell/tforvexabout.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

namespace {
const char* const kWebInternational = "https://orvex.example.org/en";
const char* const kWebPolish = "https://orvex.example.org/pl";

QPixmap ProgramPicture() {
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x30, 0x60, 0xA0));
  p.setPen(Qt::NoPen);
  p.drawEllipse(2, 2, 28, 28);
  p.setBrush(QColor(0xF0, 0xF0, 0xF0));
  p.drawEllipse(10, 10, 12, 12);
  return picture;
}
}  // namespace

TFOrvexAbout::TFOrvexAbout() {
  setWindowFlags(Qt::Dialog);
  SetCaption("About...");
  setFixedSize(440, 160);
  auto* grid = new QGridLayout(this);
  Image = new QLabel(this);
  Image->setPixmap(ProgramPicture());
  lblCompanyName = new QLabel("Orvex Vacuum Laboratory Software", this);
  QFont bold("Segoe UI");
  bold.setPixelSize(16);
  bold.setBold(true);
  lblCompanyName->setFont(bold);
  lblCompanyStreet = new QLabel(this);
  lblCompanyCity = new QLabel("00-000 Example City", this);
  lblPhone = new QLabel("Phone:", this);
  lblFax = new QLabel("Fax:", this);
  lblPhone->setAlignment(Qt::AlignRight);
  lblFax->setAlignment(Qt::AlignRight);
  lblPhoneFax = new QLabel("+00 000 000 000\n+00 000 000 001", this);
  lblPhoneFax->setWordWrap(true);
  LinkLabelWWW = new QLabel(this);
  LinkLabelWWW->setTextFormat(Qt::RichText);
  QObject::connect(LinkLabelWWW, &QLabel::linkActivated,
                   [this](const QString& link) { LinkLabelWWWLinkClick(link.toStdString()); });
  btnOK = new QPushButton("OK", this);
  // Serves both ways of opening: a modal run ends through its result, while a modeless window is
  // just hidden and can be shown again.
  QObject::connect(btnOK, &QPushButton::clicked, [this] {
    if (Modal()) SetModalResult(platform::mrOk);
    else Hide();
  });
  grid->addWidget(Image, 0, 0, 3, 1, Qt::AlignTop);
  grid->addWidget(lblCompanyName, 0, 1, 1, 2);
  grid->addWidget(lblCompanyStreet, 1, 1, 1, 2);
  grid->addWidget(lblCompanyCity, 2, 1, 1, 2);
  grid->addWidget(lblPhone, 3, 0);
  grid->addWidget(lblPhoneFax, 3, 1, 2, 1);
  grid->addWidget(lblFax, 4, 0);
  grid->addWidget(LinkLabelWWW, 5, 1);
  grid->addWidget(btnOK, 5, 2);
  ApplyLocale("C");
}

TFOrvexAbout::~TFOrvexAbout() = default;

void TFOrvexAbout::showEvent(QShowEvent* e) {
  FormShow();
  VclForm::showEvent(e);
}

void TFOrvexAbout::FormShow() { ApplyLocale(QLocale::system().name().toStdString()); }

void TFOrvexAbout::ApplyLocale(const std::string& localeName) {
  // Only the start of the name counts, so "pl" and "pl_PL" both match, while "en_US" and the
  // constructor's "C" take the international texts.
  const bool polish = localeName.rfind("pl", 0) == 0;
  lblPhone->setText(polish ? "Telefon:" : "Phone:");
  lblCompanyStreet->setText(polish ? "ul. Przykładowa 1" : "1 Example Street");
  const char* web = polish ? kWebPolish : kWebInternational;
  // One arg() call replaces both places marked %1, so the link's target and its visible text stay
  // the same.
  LinkLabelWWW->setText(QString("<a href=\"%1\">%1</a>").arg(web));
}

void TFOrvexAbout::LinkLabelWWWLinkClick(const std::string& link) {
  QDesktopServices::openUrl(QUrl(QString::fromStdString(link)));
}
