/*
 * Turns the link library's last failure reason into text for the user. The reason is trimmed and
 * logged. It is then shown under the fixed connection-failed message, and "no reason given" goes
 * only to the log when the reason is empty.
 */
#include "connection/LinkFailure.h"

#include "common/Translate.h"
#include "link/LibraryReason.h"
#include "link/NciBinding.h"
#include "widgets/Dialogs.h"
#include "widgets/Logging.h"

QString LinkFailureReason(TNciBinding& library) {
  // Trimming makes a reason made only of whitespace count as empty.
  return QString::fromUtf8(LibraryReason(library).c_str()).trimmed();
}

void ShowLinkFailure(TNciBinding& library) {
  const QString reason = LinkFailureReason(library);
  qCWarning(lcConnection).noquote() << "connection failed:" << (reason.isEmpty() ? QStringLiteral("no reason given") : reason);
  ShowError(QString::fromUtf8(_("Impossibile effettuare il collegamento")), reason);
}
