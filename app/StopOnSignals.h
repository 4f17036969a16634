#pragma once
// Ctrl+C and SIGTERM in the headless command; they replace the database client's own handlers.
// An exit code of 128 plus the signal's number (130 for Ctrl+C) tells that the job was stopped.

namespace molvera::app {

// For a patient import: the first signal stops it after the patient in progress, through the
// flag StopSignals::Requested(); a second ends the process at once, which still leaves whole
// patients only in the archive, since each patient is a transaction of its own.
void StopImportOnSignals();

// For a conversion, which saves its rows when it ends: the first signal ends the process at
// once, with `message` (kept by the caller) on the error stream; what was not saved is lost.
void EndOnSignals(const char* message);

}  // namespace molvera::app
