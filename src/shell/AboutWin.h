#pragma once
// The about box: the program's own version strings and, with a board at
// hand, its firmware, application and compiler versions and download date.

#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;

class TAboutFrm : public QDialog {
  Q_OBJECT
public:
  explicit TAboutFrm(QWidget* parent = nullptr);

  // Refreshes every label and shows the box modally; `versions` is the
  // 36-byte version block, or null without a board ("-" everywhere).
  void ShowVersions(std::uint32_t firmwareVersion, const std::uint8_t* versions);
  // The labels of ShowVersions, without showing the box.
  void FillVersions(std::uint32_t firmwareVersion, const std::uint8_t* versions);
  void FillFromVersionResource();

  QLabel* ProgramIcon = nullptr;
  QLabel* Image3 = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Version = nullptr;
  QLabel* Copyright = nullptr;
  QLabel* CompanyName = nullptr;
  QLabel* FirmwareLabLb = nullptr;
  QLabel* FirmwareLb = nullptr;
  QLabel* VerAppHLb = nullptr;
  QLabel* VerAppLb = nullptr;
  QLabel* VerCompHLb = nullptr;
  QLabel* VerCompLb = nullptr;
  QLabel* DataAppHLb = nullptr;
  QLabel* DataCompLb = nullptr;
  QPushButton* OKButton = nullptr;

public slots:
  void RetranslateUi();

protected:
  void changeEvent(QEvent* event) override;
};

// Created once at start-up (tests create it when they need it).
extern TAboutFrm* AboutFrm;
