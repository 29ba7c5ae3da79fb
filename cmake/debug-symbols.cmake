# Debug symbols for the programs that ship, apart from them: each is built
# with debug information, which then moves into <file>.debug beside it; the
# program keeps no symbols (as the linker's -s made it) and a .gnu_debuglink
# section that names the .debug file and holds its CRC, so a debugger that
# finds the file beside the program or in its debug folder takes it. The
# .debug files make the component "symbols", each kit's symbols zip.
#
# Reproducible as the rest: the source and build folders are mapped to
# fixed names in the debug information (-ffile-prefix-map), and every header
# objcopy writes has the release time stamp, so two clones at different
# paths and times give the same .debug files, and so the same debug links.

# The build folder may lie inside the source folder: gcc takes the last
# option that matches, so the build folder's comes last. Without a trailing
# slash, so that a compile in the folder itself (its DW_AT_comp_dir) maps too.
set(VORMELIND_DEBUG_COMPILE_OPTIONS -g
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}=src
    -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
# The ARM64 platform's headers lie wherever scripts/install-arm64.sh put
# them (VORMELIND_ARM64_PLATFORM, whose name holds the script's fingerprint):
# one name for it too.
if(VORMELIND_ARM64_PLATFORM)
    list(PREPEND VORMELIND_DEBUG_COMPILE_OPTIONS -ffile-prefix-map=${VORMELIND_ARM64_PLATFORM}=arm64)
endif()

# Debug information for the target's own sources (a shipped program, or a
# library it links).
function(vormelind_debug_info target)
    target_compile_options(${target} PRIVATE ${VORMELIND_DEBUG_COMPILE_OPTIONS})
endfunction()

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The shipped program <target>: its debug information split off after every
# link, and the .debug file installed in the component "symbols" beside
# where the program installs (bin/).
function(vormelind_split_debug target)
    vormelind_debug_info(${target})
    if(NOT CMAKE_OBJCOPY)
        message(FATAL_ERROR "The debug symbols need objcopy for ${CMAKE_C_COMPILER}")
    endif()
    # objcopy stamps the PE header it writes with the time, or with
    # SOURCE_DATE_EPOCH when that is set: the release time stamp, as the link.
    set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${VORMELIND_SOURCE_DATE_EPOCH}
        ${CMAKE_OBJCOPY})
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${objcopy} --only-keep-debug $<TARGET_FILE:${target}>
                $<TARGET_FILE:${target}>.debug
        COMMAND ${objcopy} --strip-all
                --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
        # To 8 bytes, as a signature pads it, so that a signed program is
        # this one with its signature after it (cmake/pe-pad.py).
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/pe-pad.py $<TARGET_FILE:${target}>
        VERBATIM)
    # A change of the script relinks, so that it runs again.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/pe-pad.py)
    install(FILES $<TARGET_FILE:${target}>.debug DESTINATION bin COMPONENT symbols)
endfunction()
