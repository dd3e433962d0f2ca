/*
 * Options dialog: one radio button per installed language in an exclusive group, plus buttons for
 * the serial port form and the user's own password. FillForm must run before the dialog is shown.
 * It keeps the settings pointer that both buttons change and save, rebuilds the language list,
 * selects the saved or current language, and enables the password button only for user levels 1 to
 * 3. Clicking a language writes its code to the settings file and switches the interface at once;
 * Filling stops a programmatic selection or the switch from re-entering that handler.
 */
#include "shell/Opzioni.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <stdexcept>

#include "common/Translate.h"
#include "connection/StartupSettings.h"
#include "shell/OpzioniSerialeWin.h"
#include "widgets/Dialogs.h"
#include "widgets/FormPlacement.h"

TOpzioniFrm* OpzioniFrm = nullptr;

namespace {

QString Tr(const char* text) { return QString::fromUtf8(_(text)); }

// The shortest new password accepted, passed to PasswordChanger.
constexpr int MinPasswordLength = 3;

}  // namespace

TOpzioniFrm::TOpzioniFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("OpzioniFrm"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  LangRg = new QGroupBox(this);
  LangRg->setObjectName(QStringLiteral("LangRg"));
  LangLayout = new QVBoxLayout(LangRg);
  LangItems = new QButtonGroup(this);
  // idClicked passes the button's id, which ShowLanguages sets to the row index in Languages.
  connect(LangItems, &QButtonGroup::idClicked, this, &TOpzioniFrm::LangRgClick);

  auto makeButton = [this](const char* name) {
    auto* button = new QPushButton(this);
    button->setObjectName(QString::fromLatin1(name));
    // With auto-default off, Enter does not press whichever of these buttons has focus.
    button->setAutoDefault(false);
    return button;
  };
  OpzioniSerialeBtn = makeButton("OpzioniSerialeBtn");
  CambiaPasswordBtn = makeButton("CambiaPasswordBtn");
  ChiudiBtn = makeButton("ChiudiBtn");
  connect(OpzioniSerialeBtn, &QPushButton::clicked, this, &TOpzioniFrm::OpzioniSerialeBtnClick);
  connect(CambiaPasswordBtn, &QPushButton::clicked, this, &TOpzioniFrm::CambiaPasswordBtnClick);
  connect(ChiudiBtn, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(OpzioniSerialeBtn);
  buttons->addWidget(CambiaPasswordBtn);
  buttons->addStretch();
  buttons->addWidget(ChiudiBtn);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(LangRg, 1);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  LangRg->setMinimumWidth(180);
  RetranslateUi();
}

void TOpzioniFrm::RetranslateUi() {
  setWindowTitle(Tr("Opzioni"));
  // The trailing blank is part of the caption.
  LangRg->setTitle(Tr("Language "));
  OpzioniSerialeBtn->setText(Tr("Opzioni Seriale"));
  CambiaPasswordBtn->setText(Tr("Cambia Password"));
  ChiudiBtn->setText(Tr("Chiudi"));
  // A disabled button says why it cannot be used.
  CambiaPasswordBtn->setToolTip(CambiaPasswordBtn->isEnabled()
                                    ? QString()
                                    : Tr("Solo gli utenti del programma possono cambiare qui la propria password"));
  // Names are translated again and matched to buttons by position; the loop stops at the shorter
  // of the two lists.
  RetranslateLanguageList(Languages);
  const QList<QAbstractButton*> items = LangItems->buttons();
  for (int index = 0; index < items.size() && index < static_cast<int>(Languages.size()); ++index)
    items[index]->setText(Languages[static_cast<std::size_t>(index)].Text);
}

QRadioButton* TOpzioniFrm::LanguageItem(int index) const {
  const QList<QAbstractButton*> items = LangItems->buttons();
  // An index of -1 or one past the end gives nullptr.
  if (index < 0 || index >= items.size()) return nullptr;
  return qobject_cast<QRadioButton*>(items[index]);
}

// checkedId is -1 when no button is checked; otherwise it is the row index given to addButton.
int TOpzioniFrm::LanguageIndex() const { return LangItems->checkedId(); }

void TOpzioniFrm::ShowLanguages() {
  // Old buttons are removed and deleted, so a second FillForm does not stack a new list under the
  // old one; deleting a widget also takes it out of LangLayout.
  for (QAbstractButton* item : LangItems->buttons()) {
    LangItems->removeButton(item);
    delete item;
  }
  FillLanguageList(Languages);
  for (int index = 0; index < static_cast<int>(Languages.size()); ++index) {
    auto* item = new QRadioButton(Languages[static_cast<std::size_t>(index)].Text, LangRg);
    // The id is the row index, so LanguageIndex can index Languages directly.
    LangItems->addButton(item, index);
    LangLayout->addWidget(item);
  }
}

void TOpzioniFrm::SelectLanguage(int index) {
  // An exclusive group cannot be cleared by unchecking its checked item.
  LangItems->setExclusive(false);
  for (QAbstractButton* item : LangItems->buttons()) item->setChecked(false);
  LangItems->setExclusive(true);
  // An index of -1 (no match) leaves every button unchecked.
  if (QRadioButton* item = LanguageItem(index)) item->setChecked(true);
}

void TOpzioniFrm::FillForm(TPcConfig& settings) {
  Settings = &settings;
  // Filling stays true until the function returns, so toggles made while the form is filled never
  // reach LangRgClick.
  const QScopedValueRollback<bool> guard(Filling, true);
  ShowLanguages();
  // The saved language, or when none is saved (or it has no catalogue) the
  // one the texts are in now.
  int index = IndexOfLanguage(Languages, ReadLanguage());
  // For example, a saved code with no row gives -1, and the language in force is tried instead.
  if (index < 0) index = IndexOfLanguage(Languages, LanguageInForce());
  SelectLanguage(index);
  // Only the three accounts of the settings have a password kept here.
  const std::int32_t level = StartupSettings().UserLevel;
  // Any other level, 0 included, leaves the button disabled.
  CambiaPasswordBtn->setEnabled(level >= 1 && level <= 3);
  // Run last, so the tooltip matches the enabled state just set.
  RetranslateUi();
}

void TOpzioniFrm::ShowOptions(TPcConfig& settings) {
  FillForm(settings);
  CentreOnOwner(this);
  exec();
}

void TOpzioniFrm::LangRgClick() {
  // Ignores clicks made while filling, and re-entry during SwitchLanguage.
  if (Filling) return;
  const QScopedValueRollback<bool> guard(Filling, true);
  // The code is stored first, then the interface switches; LanguageCodeOf receives -1 when nothing
  // is checked.
  WriteLanguage(LanguageCodeOf(Languages, LanguageIndex()));
  SwitchLanguage();
}

void TOpzioniFrm::Save() {
  try {
    // A failed save is reported with ShowError, not thrown; the in-memory settings keep the
    // change.
    SavePcConfig(*Settings);
  } catch (const std::exception& error) {
    ShowError(QString::fromUtf8(error.what()));
  }
}

void TOpzioniFrm::OpzioniSerialeBtnClick() {
  // Does nothing before FillForm has set Settings, or when the serial form does not exist.
  if (!Settings || !OpzioniSerialeFrm) return;
  OpzioniSerialeFrm->ChoosePort(*Settings);
  Save();
}

void TOpzioniFrm::CambiaPasswordBtnClick() {
  TStartupSettings& user = StartupSettings();
  // The level is checked again here, since the settings may have changed since the form was
  // filled.
  if (user.UserLevel < 1 || user.UserLevel > 3 || !Settings || !PasswordChanger) return;
  // The settings keep 19 characters: a longer password could never be typed again.
  if (!PasswordChanger(user.UserPassword, static_cast<int>(UserTextMax), MinPasswordLength)) return;
  // Level 1 to 3 maps to slot 0 to 2; for example, level 2 writes Passwords[1]. It is only written
  // after the changer returns true.
  Settings->Passwords[static_cast<std::size_t>(user.UserLevel - 1)] = user.UserPassword;
  Save();
}
