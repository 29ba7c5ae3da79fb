# What both MinGW-w64 toolchain files share; each sets CMAKE_SYSTEM_NAME,
# CMAKE_SYSTEM_PROCESSOR and VORMELIND_TRIPLE first.
# The posix-thread compiler: GoogleTest needs std::mutex. Everything is linked
# with -static, so no threading runtime DLL is imported.
set(CMAKE_C_COMPILER ${VORMELIND_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORMELIND_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VORMELIND_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${VORMELIND_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${VORMELIND_TRIPLE})
# Prefixes named in CMAKE_PREFIX_PATH (an unpacked Vormelind kit, say) are
# searched as they stand; with the ONLY modes below they would be looked for
# inside the sysroot alone.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run in a Wine prefix of the build tree's own (see wine-run.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
