/*
 * Loads the database client before installing the stop handlers in both cases. The import gets two
 * messages, one for the immediate exit and one for the stop request; a conversion gets the single
 * message its caller passes.
 */
#include "app/StopOnSignals.h"

#include "access/firebird/IBDatabase.h"
#include "platform/StopSignals.h"

namespace molvera::app {

void StopImportOnSignals() {
  ib::LoadClient();
  StopSignals::Install(StopSignalAction::StopThenEnd,
                       "\nUscita immediata: il paziente in corso è annullato, quelli già importati "
                       "restano interi (il rapporto può restare senza totali).\n",
                       "\nInterruzione richiesta: l'importazione si ferma dopo il paziente in corso (di nuovo Ctrl+C "
                       "per uscire subito).\n");
}

void EndOnSignals(const char* message) {
  ib::LoadClient();
  StopSignals::Install(StopSignalAction::End, message);
}

}  // namespace molvera::app
