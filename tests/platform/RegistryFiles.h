#pragma once
// Registry files as a Wine prefix holds them, for the registry tests and the registry fuzz seeds.

namespace molvera::testkit {

// Registry files as Wine writes them: escaped key paths, a timestamp after the key, \x escapes
// for characters outside ASCII (four digits when a hex digit follows), typed values.
inline const char* const kSystemReg =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win32\n"
    "\n"
    "[Software\\\\Ortens Software\\\\QDesk\\\\Settings] 1700000000\n"
    "#time=1d9b0c0d0e0f000\n"
    "@=\"predefinito\"\n"
    "\"Path\"=\"C:\\\\Programmi\\\\Ortens\\\\QDesk\"\n"
    "\"Number\"=dword:00000005\n"
    "\"Escapes\"=\"a\\\"b\\\\c\\x00e0d\\xe8 \\tz\"\n"
    "\"Emoji\"=\"\\xd83d\\xde00\"\n"
    "\"Exp\"=str(2):\"%ProgramFiles%\\\\x\"\n"
    "\"Multi\"=str(7):\"a\\0b\\0\"\n"
    "\"Hex\"=hex(1):43,00,3a,00,\\\n"
    "  5c,00,00,00\n"
    "\"Bin\"=hex:01,02\n"
    "\"Va\\\\lore \\\"strano\\\"\"=\"ok\"\n"
    "\n"
    "[Software\\\\Ortens Software\\\\QDesk\\\\Settings\\\\Sub] 1700000000\n"
    "\"Other\"=\"x\"\n";

inline const char* const kUserReg =
    "WINE REGISTRY Version 2\r\n"
    ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\r\n"
    "\r\n"
    "[Software\\\\Ortens Software\\\\Pixora 32 ++] 1700000000\r\n"
    "\"install\"=\"C:\\\\Programmi\\\\Pixora\"\r\n";

}  // namespace molvera::testkit
