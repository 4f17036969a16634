# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads: the -win32 variant
# has no std::mutex or std::future). The dependencies cross-built by scripts/windows.sh are found
# in MOLVERA_WINDOWS_DEPS; programs run under Wine (tests included).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# Wine without its diagnostics, which would mix with the programs' own output.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all wine)

if(NOT MOLVERA_WINDOWS_DEPS)
  if(DEFINED ENV{MOLVERA_WINDOWS_DEPS})
    set(MOLVERA_WINDOWS_DEPS "$ENV{MOLVERA_WINDOWS_DEPS}")
  else()
    set(MOLVERA_WINDOWS_DEPS "$ENV{HOME}/.cache/molvera-windows")
  endif()
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MOLVERA_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${MOLVERA_WINDOWS_DEPS} ${MOLVERA_WINDOWS_DEPS}/qt6)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Qt's build tools (moc, uic, rcc) are the host's own, of the same version.
set(QT_HOST_PATH /usr CACHE PATH "")
# pkg-config looks at the cross-built packages only.
set(ENV{PKG_CONFIG_LIBDIR} "${MOLVERA_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
