#pragma once
// The serial options form: picks the serial port from the machine's port list.

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

#include "shell/Pcconfig.h"

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

// Port number of a port list line ("COM12 = friendly name"); -1 when the
// line has no "COM" or no number after it.
std::int32_t PortNumber(const std::string& line);

class TOpzioniSerialeFrm : public QDialog {
  Q_OBJECT
public:
  explicit TOpzioniSerialeFrm(QWidget* parent = nullptr);

  // Lists the ports, preselects `settings.CommPort`, shows the form; however
  // it is closed, a selected port becomes `settings.CommPort`. Always true.
  bool ChoosePort(TPcConfig& settings);

  // The port list, one Windows-1252 line per port ("COMn = name\r\n").
  std::function<std::string()> PortLister;

  QGroupBox* CommRG = nullptr;
  QPushButton* AddBtn = nullptr;  // "Aggiungi…": a device the list does not know, by its path
  QPushButton* OkBtn = nullptr;

  // Item `index` of "Comm" (nullptr when out of range) and the selected one (-1 = none).
  QRadioButton* Item(int index) const;
  int ItemIndex() const;

public slots:
  void RetranslateUi();
  // Asks for a device path and a name, takes the device into the port map and
  // selects it; says why when it cannot.
  void AddBtnClick();

private:
  void FillPorts(const std::string& lines);
  void SelectPort(std::int32_t port);
  QButtonGroup* CommItems = nullptr;
  QVBoxLayout* CommLayout = nullptr;
};

extern TOpzioniSerialeFrm* OpzioniSerialeFrm;
