#pragma once
// The Firebird client library's entry point. On POSIX the program is linked with libfbclient. On
// Windows fbclient.dll is loaded at run time, so that the program starts, and says what is wrong,
// without it: it is looked for in the program's folder (the target product's installation, where
// the program lies beside config.ini and the product's own fbclient.dll), then where Windows
// looks for DLLs. Internal to access/firebird.

#include <firebird/Interface.h>

namespace molvera::ib::fb {

// The client's master interface, loading the library the first time. Raises IBError, in Italian,
// naming fbclient.dll and where it was looked for, when the library cannot be loaded.
Firebird::IMaster* LoadMasterInterface();

}  // namespace molvera::ib::fb
