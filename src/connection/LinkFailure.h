#pragma once
// Why a connection could not be made, as the user is told.

#include <QString>

class TNciBinding;

// The library's own explanation of its last failure, "" when it has none.
QString LinkFailureReason(TNciBinding& library);

// "Impossibile effettuare il collegamento", with the library's reason under it.
void ShowLinkFailure(TNciBinding& library);
