#pragma once
// The console's command buttons and menu: what each command does on the
// console itself (stop the monitor, ask for a file, confirm), before it hands
// over to the form that does the work (TConsoleServices).

#include <QObject>
#include <QString>

class QAction;
class QMenuBar;
class QPushButton;
class TMainFrm;
class TTranslatedTexts;

class TConsoleCommands : public QObject {
  Q_OBJECT
public:
  TConsoleCommands(TTranslatedTexts& texts, TMainFrm& form);

  // The main menu, in its order, with the items of the other parts.
  void BuildMenu(QMenuBar* menu);

  void PrelevaEventiBtnClick();
  void CancellaEventiBtnClick();
  void VisualizzaEventiBtnClick();
  void MandaEventiBtnClick();
  void Aggiornaswapplicativo1Click();
  void Aggiornafirmware1Click();
  void LoadBtnClick();
  void SaveBtnClick();
  // The event download and clearing need a link that polls: disabled while
  // it does not (the lamps are grey then), enabled again when it does.
  void EnableBoardCommands(bool polling);

  QPushButton* PrelevaEventiBtn = nullptr;
  QPushButton* SincroOraBtn = nullptr;
  QPushButton* CancellaEventiBtn = nullptr;
  QPushButton* VisualizzaEventiBtn = nullptr;
  QPushButton* MandaEventiBtn = nullptr;
  QPushButton* AboutBtn = nullptr;
  QPushButton* ChangePswBtn = nullptr;
  QPushButton* LoadBtn = nullptr;
  QPushButton* SaveBtn = nullptr;
  QPushButton* CloseBtn = nullptr;

  QAction* CaricaConfigurazione1 = nullptr;
  QAction* SalvaConfigurazione1 = nullptr;
  QAction* InviaemailinNEVO1 = nullptr;
  QAction* Aggiornaswapplicativo1 = nullptr;
  QAction* Aggiornafirmware1 = nullptr;
  QAction* Exit1 = nullptr;
  QAction* SchermoIntero1 = nullptr;
  QAction* Eventi1 = nullptr;
  QAction* Oscilloscopio1 = nullptr;
  QAction* CambiaPassword1 = nullptr;
  QAction* ScaricaEventi1 = nullptr;
  QAction* CancellaEventi1 = nullptr;
  QAction* Sincronizzaora1 = nullptr;
  QAction* About1 = nullptr;

private:
  void CreateButtons(TTranslatedTexts& texts);
  void CreateActions(TTranslatedTexts& texts);
  void Connect();
  bool Confirm(const QString& text);
  // Once an update's file is chosen: the monitor stops, a pending edit is sent.
  void StopForUpdate();
  bool ChooseFile(const char* filter, const char* extension, QString& file);
  TTranslatedTexts& Texts;
  TMainFrm& Form;
};
