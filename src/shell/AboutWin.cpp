#include "shell/AboutWin.h"

#include <QApplication>
#include <QDate>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Translate.h"
#include "common/VersionInfo.h"
#include "widgets/FormPlacement.h"

TAboutFrm* AboutFrm = nullptr;

namespace {

// Looks the message id up through `_` and reads the translated bytes as UTF-8.
QString Tr(const char* text) { return QString::fromUtf8(_(text)); }

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.c_str()); }

std::string LocaleShortDate(const TDateParts& date) {
  return QLocale().toString(QDate(date.Year, date.Month, date.Day), QLocale::ShortFormat).toStdString();
}

// The form's fixed logo: the fence line with its two sensed wires.
QPixmap Logo() {
  // Drawn on a transparent 220 by 48 pixmap, so the area outside the rounded band's corners stays
  // see-through.
  QPixmap logo(220, 48);
  logo.fill(Qt::transparent);
  QPainter painter(&logo);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient band(0, 0, 220, 0);
  band.setColorAt(0, QColor(18, 42, 92));
  band.setColorAt(1, QColor(40, 96, 160));
  painter.setPen(Qt::NoPen);
  painter.setBrush(band);
  painter.drawRoundedRect(QRectF(0, 0, 220, 48), 8, 8);
  painter.setPen(QPen(QColor(230, 230, 230), 3));
  // Posts are drawn every 45 pixels from x = 20, so there are five of them (20, 65, 110, 155,
  // 200), each running from y 8 to 40.
  for (int x = 20; x < 220; x += 45) painter.drawLine(x, 8, x, 40);
  painter.setPen(QPen(QColor(0, 200, 90), 2));
  // Both wires run from x 8 to 212, at y 18 and y 30, leaving an 8 pixel margin at each end of the
  // band.
  painter.drawLine(8, 18, 212, 18);
  painter.setPen(QPen(QColor(255, 90, 60), 2));
  painter.drawLine(8, 30, 212, 30);
  return logo;
}

}  // namespace

TAboutFrm::TAboutFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutFrm"));
  // Each label is a child of the dialog, so Qt deletes it with the dialog; findChild can find it
  // by its object name.
  auto label = [this](const char* name) {
    auto* created = new QLabel(this);
    created->setObjectName(QString::fromLatin1(name));
    return created;
  };
  ProgramIcon = label("ProgramIcon");
  // The fixed size matches the 48 by 48 pixmap that FillFromVersionResource puts in the label.
  ProgramIcon->setFixedSize(48, 48);
  Image3 = label("Image3");
  Image3->setPixmap(Logo());
  ProductName = label("ProductName");
  QFont bold = ProductName->font();
  bold.setBold(true);
  // The product name is bold at 1.3 times the default point size, so 9 pt becomes 11.7 pt.
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  ProductName->setFont(bold);
  Label2 = label("Label2");
  Version = label("Version");
  Copyright = label("Copyright");
  CompanyName = label("CompanyName");
  FirmwareLabLb = label("FirmwareLabLb");
  FirmwareLb = label("FirmwareLb");
  VerAppHLb = label("VerAppHLb");
  VerAppLb = label("VerAppLb");
  VerCompHLb = label("VerCompHLb");
  VerCompLb = label("VerCompLb");
  DataAppHLb = label("DataAppHLb");
  DataCompLb = label("DataCompLb");
  OKButton = new QPushButton(this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  // As the default button, it is pressed by Enter anywhere in the dialog.
  OKButton->setDefault(true);

  auto* head = new QHBoxLayout;
  head->addWidget(ProgramIcon, 0, Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->addWidget(ProductName);
  names->addWidget(Copyright);
  names->addWidget(CompanyName);
  head->addLayout(names, 1);

  auto* fields = new QGridLayout;
  // Each pair is a caption and its value in one grid row, in display order: Version is on row 0
  // and the download date on row 4.
  const std::pair<QLabel*, QLabel*> rows[] = {{Label2, Version},
                                              {FirmwareLabLb, FirmwareLb},
                                              {VerAppHLb, VerAppLb},
                                              {VerCompHLb, VerCompLb},
                                              {DataAppHLb, DataCompLb}};
  int row = 0;
  for (const auto& [caption, value] : rows) {
    fields->addWidget(caption, row, 0);
    fields->addWidget(value, row, 1);
    ++row;
  }
  // Only the value column stretches, so extra width goes to the values and not to the captions.
  fields->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(head);
  layout->addWidget(Image3, 0, Qt::AlignHCenter);
  layout->addLayout(fields);
  layout->addWidget(OKButton, 0, Qt::AlignHCenter);
  // The dialog takes its layout's size hint and cannot be resized; it grows or shrinks when
  // refilled texts change that hint.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  // Captions are set before the first fill; FillVersions reloads the resource strings itself.
  RetranslateUi();
  FillFromVersionResource();
  FillVersions(0, nullptr);
}

void TAboutFrm::RetranslateUi() {
  setWindowTitle(Tr("About"));
  Label2->setText(Tr("Sw Qr5-Corvex version:"));
  FirmwareLabLb->setText(Tr("Firmware version:"));
  VerAppHLb->setText(Tr("Versione Applicativo:"));
  VerCompHLb->setText(Tr("Versione compilatore:"));
  DataAppHLb->setText(Tr("Data di Download:"));
  OKButton->setText(Tr("OK"));
}

void TAboutFrm::changeEvent(QEvent* event) {
  // On a LanguageChange event the captions are read again through `_`; every event, this one
  // included, still reaches QDialog.
  if (event->type() == QEvent::LanguageChange) RetranslateUi();
  QDialog::changeEvent(event);
}

void TAboutFrm::FillFromVersionResource() {
  ProductName->setText(FromUtf8(ReadVersionString("ProductName")));
  Version->setText(FromUtf8(ReadVersionString("FileVersion")));
  Copyright->setText(FromUtf8(ReadVersionString("LegalCopyright")));
  CompanyName->setText(FromUtf8(ReadVersionString("CompanyName")));
  // The application's window icon is scaled to 48 by 48; if no icon is set, the pixmap is null and
  // the label stays blank.
  ProgramIcon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
}

void TAboutFrm::FillVersions(std::uint32_t firmwareVersion, const std::uint8_t* versions) {
  FillFromVersionResource();
  // All four board texts come from this one call, with dates formatted by LocaleShortDate.
  const TBoardVersionTexts board = BoardVersionTexts(firmwareVersion, versions, LocaleShortDate);
  FirmwareLb->setText(FromUtf8(board.Firmware));
  VerAppLb->setText(FromUtf8(board.Application));
  VerCompLb->setText(FromUtf8(board.Compiler));
  DataCompLb->setText(FromUtf8(board.DownloadDate));
}

void TAboutFrm::ShowVersions(std::uint32_t firmwareVersion, const std::uint8_t* versions) {
  FillVersions(firmwareVersion, versions);
  // The box is centred before exec, which blocks until OK accepts it or the window is closed.
  CentreOnOwner(this);
  exec();
}
