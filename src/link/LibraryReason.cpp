/*
 * Turns the communication library's last error into a sentence in the user's language. ReasonTexts
 * maps each known reason code to a translatable text with numbered placeholders, LibraryReasonText
 * fills those from the error's arguments, and LibraryReason reads the code, text and arguments
 * from the library. The None code, and any code not in the table, fall back to the library's own
 * English text.
 */
#include "link/LibraryReason.h"

#include <cstdlib>

#include "common/AtomicFile.h"
#include "common/Translate.h"
#include "link/NciBinding.h"
#include "nci/NciReasons.h"

namespace {

// One row per reason code; only the first row with a matching code is used.
struct TReasonText {
  std::int32_t Code;
  const char* MsgId;  // %1, %2 ... are the code's arguments
  int ErrnoArgument;  // index of an errno value said in words, -1 for none
};

// N_ only marks the texts for extraction; they are translated by _ when their row is used, so the
// table holds the untranslated message ids.
const TReasonText ReasonTexts[] = {
    {ncireason::UnknownPort,
     N_("%1 non è una porta seriale conosciuta: sceglierne una nelle opzioni seriali, aggiungervi il dispositivo "
        "(\"Aggiungi…\") o dare a qr5-cli il suo percorso (l'elenco delle porte è %2)"),
     -1},
    {ncireason::PortGone, N_("%1: il dispositivo non c'è più; l'adattatore è stato scollegato?"), -1},
    {ncireason::PermissionDenied,
     N_("%1: permesso negato; aggiungere l'utente al gruppo 'dialout' e rientrare nel sistema"), -1},
    {ncireason::PortBusy, N_("%1: porta occupata da un altro programma"), -1},
    {ncireason::CannotOpenPort, N_("%1: impossibile aprire la porta: %2"), 1},
    {ncireason::NotSerialPort, N_("%1: non è una porta seriale"), -1},
    {ncireason::SpeedNotSupported, N_("%1: la velocità di %2 baud non è supportata"), -1},
    {ncireason::HostNotFound, N_("impossibile trovare l'host '%1'"), -1},
    {ncireason::HostLookupTooLong, N_("la ricerca dell'host '%1' ha richiesto troppo tempo"), -1},
    {ncireason::ConnectionRefused,
     N_("%1: connessione rifiutata; la scheda o il bridge è in ascolto su quella porta?"), -1},
    {ncireason::NoAnswerToConnect, N_("%1: nessuna risposta alla richiesta di connessione"), -1},
    {ncireason::SocketError, N_("%1: %2"), 1},
    {ncireason::NoReply, N_("nessuna risposta dalla scheda entro %1 ms (tentativi: %2) su %3"), -1},
    {ncireason::PasswordRefused, N_("la scheda ha rifiutato la password: controllare la password della scheda"), -1},
    {ncireason::LoginLost, N_("la scheda ha rifiutato l'accesso sulla nuova connessione: ricollegarsi"), -1},
    {ncireason::Busy, N_("è ancora in corso un'altra richiesta"), -1},
    {ncireason::NoConnection, N_("nessuna connessione"), -1},
    {ncireason::Suspended, N_("la connessione è sospesa"), -1},
    {ncireason::Abandoned, N_("richiesta abbandonata: la connessione si sta chiudendo"), -1},
    {ncireason::LinkLost, N_("%1: la connessione si è interrotta"), -1},
    {ncireason::ModemSilent, N_("modem su %1: nessuna risposta a \"%2\"; il modem è collegato e acceso?"), -1},
    {ncireason::ModemInitRefused, N_("modem su %1: inizializzazione \"%2\" rifiutata"), -1},
    {ncireason::ModemNoRing, N_("modem su %1: nessuna chiamata dalla scheda"), -1},
    {ncireason::ModemNoConnect, N_("modem su %1: la connessione non è stata stabilita"), -1},
    {ncireason::ModemNoAnswer, N_("modem %1: nessuno risponde"), -1},
    {ncireason::ModemNoDialTone, N_("modem %1: nessun tono di linea; controllare la linea telefonica"), -1},
    {ncireason::ModemNoCarrier, N_("modem %1: l'altro modem non ha risposto"), -1},
    {ncireason::ModemRefused, N_("modem %1: chiamata rifiutata; controllare il numero"), -1},
    {ncireason::ModemLineBusy, N_("modem %1: la linea è occupata"), -1},
    {ncireason::BadRecord, N_("dati di connessione non validi: %1"), -1},
};

}  // namespace

std::string LibraryReasonText(std::int32_t code, const std::vector<std::string>& arguments, const std::string& english) {
  for (const TReasonText& reason : ReasonTexts) {
    if (reason.Code != code) continue;
    // A copy, so the caller's arguments stay as given.
    std::vector<std::string> said = arguments;
    // The errno argument arrives as decimal text and is replaced by the system's words for that
    // number, but only when that argument exists; text with no leading digits converts to 0.
    // Example: CannotOpenPort with {"port", "13"} says the port and the text of
    // SystemErrorText(13).
    if (reason.ErrnoArgument >= 0 && static_cast<std::size_t>(reason.ErrnoArgument) < said.size()) {
      std::string& value = said[static_cast<std::size_t>(reason.ErrnoArgument)];
      value = SystemErrorText(std::atoi(value.c_str()));
    }
    // The message id is translated only now, so the language in effect at the time of the call is
    // used.
    return Substitute(_(reason.MsgId), said);
  }
  // There is no row for this code, so the library's English text is returned as it is.
  return english;
}

std::string LibraryReason(TNciBinding& library) {
  const std::string english = library.LastErrorText();
  const std::int32_t code = library.LastErrorCode();
  // None means there is no reason code to look up, so the English text is all there is.
  if (code == ncireason::None) return english;
  return LibraryReasonText(code, library.LastErrorArguments(), english);
}
