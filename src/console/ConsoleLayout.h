#pragma once
// Where the console's parts stand: picture, tabs and command buttons on top;
// charts, levels and lamps below. Layouts only, so that a longer translation
// or a larger font moves things instead of clipping them.

class TMainFrm;

void LayOutConsole(TMainFrm& form);
