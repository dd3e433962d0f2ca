/*
 * Builds the main console's widget tree from parts that other objects have already created: the
 * command buttons, the config editor pages, the status lamps and the monitor charts. It places
 * them only with layouts, never with fixed positions. The top row holds the picture, the tab pages
 * and a column of command buttons, and the bottom row holds the monitor charts, the level sliders
 * and the lamps. Everything except the menu bar sits inside a scroll area, and the form then
 * resizes to its least client size.
 */
#include "console/ConsoleLayout.h"

#include "common/Translate.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "console/ConsoleCommands.h"
#include "console/MainWin.h"
#include "widgets/Controls.h"
#include "widgets/LineChart.h"
#include "widgets/Led.h"

namespace {

void CreatePages(TMainFrm& f) {
  f.PageControl = Named(new QTabWidget(&f), "PageControl");
  f.StoricoTs = Named(new QWidget(f.PageControl), "StoricoTs");
  auto* history = new QGridLayout(f.StoricoTs);
  history->setContentsMargins(8, 4, 6, 4);
  history->setVerticalSpacing(3);
  // The history box spans all five rows of the first column, and the five event buttons fill the
  // second column one row each. Equal column stretch splits the spare width evenly between them.
  history->addWidget(f.Status->HistoryBox, 0, 0, 5, 1);
  QPushButton* column[] = {f.Commands->PrelevaEventiBtn, f.Commands->SincroOraBtn, f.Commands->CancellaEventiBtn,
                           f.Commands->VisualizzaEventiBtn, f.Commands->MandaEventiBtn};
  for (int row = 0; row < 5; ++row) history->addWidget(column[row], row, 1);
  history->setColumnStretch(0, 1);
  history->setColumnStretch(1, 1);
  const char* const captions[] = {N_("&Storico"), N_("&Controllo"), N_("&Varie"), N_("A&RM")};
  QWidget* pages[] = {f.StoricoTs, f.Editor->ControlloTs, f.Editor->VarieTs, f.Editor->ArmTs};
  // The tabs are added with empty text because each caption is registered by its index. The
  // captions and pages arrays must stay in the same order.
  for (int i = 0; i < 4; ++i) {
    f.PageControl->addTab(pages[i], QString());
    f.Texts.Tab(f.PageControl, i, captions[i]);
  }
}
}  // namespace

void LayOutConsole(TMainFrm& f) {
  CreatePages(f);
  auto* commands = new QVBoxLayout;
  commands->setSpacing(4);
  for (QPushButton* b : {f.Commands->AboutBtn, f.Commands->ChangePswBtn, f.Commands->LoadBtn, f.Commands->SaveBtn,
                         f.Editor->StoreBtn, f.Commands->CloseBtn})
    commands->addWidget(b);
  // The stretch keeps the command buttons packed at the top of their column.
  commands->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(f.Image1, 0, Qt::AlignTop);
  top->addWidget(f.PageControl, 1);
  top->addLayout(commands);

  auto* modeRow = new QHBoxLayout;
  modeRow->addWidget(f.Charts->ScopeModeRG, 1);
  modeRow->addWidget(f.Charts->FullScreenBtn);
  auto* monitor = new QVBoxLayout;
  monitor->setSpacing(2);
  monitor->addLayout(modeRow);
  // Equal stretch factors give the two line charts the same height.
  monitor->addWidget(f.Charts->LineBChart, 1);
  monitor->addWidget(f.Charts->LineAChart, 1);
  auto* levels = new QVBoxLayout;
  levels->addWidget(f.Status->LinkLed);
  levels->addWidget(f.Editor->LivelliGr, 1);
  auto* lamps = new QVBoxLayout;
  lamps->addWidget(f.Status->IngressiGr, 1);
  lamps->addWidget(f.Status->UsciteGr, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addLayout(monitor, 1);
  bottom->addLayout(levels);
  bottom->addLayout(lamps);

  // On a screen too small for the whole console (a large scale factor) the
  // content scrolls instead of being cut off.
  f.Content = Named(new QWidget(&f), "Content");
  auto* form = new QVBoxLayout(f.Content);
  form->setContentsMargins(4, 4, 4, 4);
  form->setSpacing(4);
  form->addLayout(top);
  form->addLayout(bottom, 1);
  f.ContentScroll = Named(new QScrollArea(&f), "ContentScroll");
  f.ContentScroll->setFrameShape(QFrame::NoFrame);
  f.ContentScroll->setWidgetResizable(true);
  f.ContentScroll->setWidget(f.Content);
  auto* outer = new QVBoxLayout(&f);
  // The menu bar is set on the outer layout, so it stays outside the scroll area and does not
  // scroll away.
  outer->setMenuBar(f.MainMenu);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(f.ContentScroll);
  // The layout is activated before resizing, so its size hints are up to date when the form is
  // sized from LeastClientSize.
  outer->activate();
  f.resize(f.LeastClientSize());
}
