#pragma once
// The options form: interface language, serial port, the user's own password.

#include <QDialog>
#include <functional>
#include <string>

#include "shell/Pcconfig.h"
#include "shell/UlmLocalize.h"

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

// Asks for the current and a new password (max and min length in
// characters); true when `password` was replaced by the new one.
using TPasswordChanger = std::function<bool(std::string& password, int maxLength, int minLength)>;

class TOpzioniFrm : public QDialog {
  Q_OBJECT
public:
  explicit TOpzioniFrm(QWidget* parent = nullptr);

  // Fills the form for `settings` (kept for the buttons) and shows it modally.
  void ShowOptions(TPcConfig& settings);
  // The filling part of ShowOptions: the installed languages, the saved one selected.
  void FillForm(TPcConfig& settings);

  // The password dialog (the form registry wires it); unset, the button does nothing.
  TPasswordChanger PasswordChanger;

  QGroupBox* LangRg = nullptr;
  QPushButton* OpzioniSerialeBtn = nullptr;
  QPushButton* CambiaPasswordBtn = nullptr;
  QPushButton* ChiudiBtn = nullptr;

  QRadioButton* LanguageItem(int index) const;
  int LanguageIndex() const;  // -1 = none selected

public slots:
  void RetranslateUi();
  void LangRgClick();
  void OpzioniSerialeBtnClick();
  void CambiaPasswordBtnClick();

private:
  void ShowLanguages();
  void SelectLanguage(int index);
  void Save();

  TPcConfig* Settings = nullptr;
  TLanguageList Languages;
  bool Filling = false;
  QButtonGroup* LangItems = nullptr;
  QVBoxLayout* LangLayout = nullptr;
};

extern TOpzioniFrm* OpzioniFrm;
