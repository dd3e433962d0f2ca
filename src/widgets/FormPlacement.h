#pragma once
class QWidget;

// Forms have no Qt parent (they live for the whole run), so "centred on its
// owner" means centred on the window active when the form is shown, or on
// the screen when there is none.
void CentreOnOwner(QWidget* form);
