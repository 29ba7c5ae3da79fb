# The host developer's kit: install rules, a relocatable CMake package, the
# `run` target (the probe under Wine) and the `dist` target, which runs
# dist.cmake over the installed kit.
#
# Whatever is installed in the component "kit" ships: in the zip, and (all
# but the examples) as a flat copy in dist/. A new shipped file needs an
# install() rule here and nothing else.
#
# Each flavour's tree installs its own kit; the dist target of the 32-bit
# tree makes the dist folder of every kit.

include(CMakePackageConfigHelpers)

# A kit is named by the one version and its flavour (cmake/flavours.cmake):
# vormelind-1.1.0.1-win32 for 32-bit hosts, -win64 for x86-64 ones, -arm64
# for ARM64 ones.
foreach(flavour ${VORMELIND_FLAVOUR_NAMES})
    set(VORMELIND_KIT_NAME_${flavour} vormelind-${PROJECT_VERSION}-${VORMELIND_${flavour}_KIT})
endforeach()
set(VORMELIND_KIT_NAME ${VORMELIND_KIT_NAME_${VORMELIND_FLAVOUR}})
set(VORMELIND_KIT_NAME_32 ${VORMELIND_KIT_NAME_win32})
set(VORMELIND_KIT_NAME_64 ${VORMELIND_KIT_NAME_x64})
if(VORMELIND_FLAVOUR STREQUAL VORMELIND_MAIN_FLAVOUR)
    set(VORMELIND_OTHER_KIT_NAME ${VORMELIND_KIT_NAME_64})
else()
    set(VORMELIND_OTHER_KIT_NAME ${VORMELIND_KIT_NAME_32})
endif()
# The words of the package and the .pc file that name the flavour.
set(VORMELIND_KIT_ARCH "${VORMELIND_${VORMELIND_FLAVOUR}_ARCH}")
set(VORMELIND_KIT_GNU_CPU ${VORMELIND_${VORMELIND_FLAVOUR}_GNU_CPU})
set(VORMELIND_KIT_MSVC_ARCH "${VORMELIND_${VORMELIND_FLAVOUR}_MSVC_ARCH}")
set(VORMELIND_KIT_MSYS2 ${VORMELIND_${VORMELIND_FLAVOUR}_MSYS2})
set(VORMELIND_DIST_DIR ${CMAKE_SOURCE_DIR}/dist CACHE PATH "Where `make dist` leaves the kit")

# The kit's first page, README.txt at the top of its zip: which kit it is,
# the hosts it serves, its build line, the probe and the docs, all of it
# from the flavour table (kit-readme.txt.in). The sample is what the host of
# the README prints in Wine 8's default prefix, Windows 7 SP1: the x86
# Wines' machine is x64, the arm64 Wine's is ARM64, which is not x64.
set(VORMELIND_KIT ${VORMELIND_${VORMELIND_FLAVOUR}_KIT})
set(VORMELIND_KIT_HOSTS "${VORMELIND_${VORMELIND_FLAVOUR}_HOSTS}")
string(LENGTH "Vormelind.dll ${PROJECT_VERSION}: the ${VORMELIND_KIT} kit" title_length)
string(REPEAT "=" ${title_length} VORMELIND_KIT_PAGE_RULE)
set(VORMELIND_KIT_OTHERS)
foreach(flavour ${VORMELIND_FLAVOUR_NAMES})
    if(NOT flavour STREQUAL VORMELIND_FLAVOUR)
        list(APPEND VORMELIND_KIT_OTHERS
            "  ${VORMELIND_KIT_NAME_${flavour}}  for ${VORMELIND_${flavour}_ARCH} Windows hosts")
    endif()
endforeach()
list(JOIN VORMELIND_KIT_OTHERS "\n" VORMELIND_KIT_OTHERS)
set(VORMELIND_KIT_BUILD_LINE "${VORMELIND_${VORMELIND_FLAVOUR}_HOST_CC} -Wall"
    " -I${VORMELIND_KIT_NAME}/include host.c ${VORMELIND_KIT_NAME}/lib/libVormelind.dll.a"
    " -o host.exe")
string(CONCAT VORMELIND_KIT_BUILD_LINE ${VORMELIND_KIT_BUILD_LINE})
# Debian has no compiler for ARM64 Windows: the arm64 page says where one
# comes from, and what stock clang and lld build without it.
set(VORMELIND_KIT_COMPILER_NOTE "")
if(VORMELIND_${VORMELIND_FLAVOUR}_PROCESSOR STREQUAL "aarch64")
    set(VORMELIND_KIT_SAMPLE_NOTE "Windows 7 SP1 on an ARM64 machine, which is not x64")
    set(kit_sample_code 0x20090001)
    set(VORMELIND_KIT_RUNNER "an arm64 Wine (or Windows on ARM)")
    string(CONCAT VORMELIND_KIT_COMPILER_NOTE "\n"
        "${VORMELIND_${VORMELIND_FLAVOUR}_HOST_CC} comes with an LLVM-based MinGW toolchain\n"
        "or MSYS2's ${VORMELIND_${VORMELIND_FLAVOUR}_MSYS2} environment, not with Debian (the host guide's\n"
        "\"With CMake\" says more). Stock clang and lld build a host that needs\n"
        "no MinGW runtime: the host guide's \"Linking without a runtime\".\n")
else()
    set(VORMELIND_KIT_SAMPLE_NOTE "Windows 7 SP1 on an x64 machine")
    set(kit_sample_code 0x20090002)
    set(VORMELIND_KIT_RUNNER "Wine (or Windows)")
endif()
set(VORMELIND_KIT_SAMPLE "Windows code ${kit_sample_code}, service pack 1, DirectX 9.0c")
set(VORMELIND_KIT_PAGE ${CMAKE_BINARY_DIR}/kit/README.txt)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kit-readme.txt.in ${VORMELIND_KIT_PAGE} @ONLY)
install(FILES ${VORMELIND_KIT_PAGE} DESTINATION . COMPONENT kit)

# The pkg-config file, relocatable: every path is worked out from where it lies.
set(VORMELIND_PKGCONFIG_FILE ${CMAKE_BINARY_DIR}/kit/vormelind.pc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vormelind.pc.in ${VORMELIND_PKGCONFIG_FILE} @ONLY)
set(VORMELIND_PACKAGE_DIR lib/cmake/Vormelind)
set(kit_build_dir ${CMAKE_BINARY_DIR}/kit)

# The install tree: bin/ include/ lib/ lib/cmake/Vormelind/ share/doc/Vormelind/.
# Everything is in the component "kit", so that nothing else a build might
# install ends up in the zip.
install(TARGETS Vormelind
    RUNTIME DESTINATION bin COMPONENT kit
    ARCHIVE DESTINATION lib COMPONENT kit)
install(TARGETS vormelind-probe RUNTIME DESTINATION bin COMPONENT kit)
# Every program that ships is linked with the release time stamp; a new
# stamp changes the link rule, and so relinks them.
set_target_properties(Vormelind vormelind-probe PROPERTIES
    RULE_LAUNCH_LINK "${VORMELIND_LINK_LAUNCHER}")
# lld ignores SOURCE_DATE_EPOCH and writes the time of the link: it takes the
# stamp on its command line.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    foreach(target Vormelind vormelind-probe)
        target_link_options(${target} PRIVATE
            -Wl,-Xlink=-timestamp:${VORMELIND_SOURCE_DATE_EPOCH})
    endforeach()
endif()
install(FILES ${VORMELIND_INCLUDE_DIR}/vormelind.h DESTINATION include COMPONENT kit)
# The export table, for toolchains that make their own import library from it.
install(FILES ${CMAKE_SOURCE_DIR}/exports/Vormelind.def DESTINATION lib COMPONENT kit)
# The import library of MSVC-ABI toolchains, and the pkg-config file (implib.cmake).
install(FILES ${VORMELIND_MSVC_IMPLIB} DESTINATION lib COMPONENT kit)
install(FILES ${VORMELIND_PKGCONFIG_FILE} DESTINATION lib/pkgconfig COMPONENT kit)

# The NSIS include (Vormelind.nsh.in), configured for this kit: it packs
# this kit's module and stops makensis when the installer's processor
# (NSIS_CPU, which Target sets) cannot load it. The makensis processor of each
# flavour NSIS makes installers for, and its Target; NSIS has no ARM64 one.
set(VORMELIND_NSIS_win32 "x86|x86-unicode")
set(VORMELIND_NSIS_x64 "amd64|amd64-unicode")
file(STRINGS ${CMAKE_SOURCE_DIR}/include/vormelind.h.in dx_text_max
    REGEX "^#define VORMELIND_DX_TEXT_MAX [0-9]+$")
string(REGEX REPLACE ".* " "" VORMELIND_DX_TEXT_MAX "${dx_text_max}")
# No semicolon in these messages: CMake would take it for a list's.
set(nsis_intro "Vormelind.nsh of the ${VORMELIND_KIT_NAME} kit packs its ${VORMELIND_KIT_ARCH} Vormelind.dll")
# Which kit's include an installer of each NSIS processor needs.
set(nsis_others "")
foreach(flavour ${VORMELIND_FLAVOUR_NAMES})
    if(DEFINED VORMELIND_NSIS_${flavour} AND NOT flavour STREQUAL VORMELIND_FLAVOUR)
        string(REPLACE "|" ";" nsis "${VORMELIND_NSIS_${flavour}}")
        list(GET nsis 0 cpu)
        list(GET nsis 1 target)
        string(APPEND nsis_others
            "    !if \"\${NSIS_CPU}\" == \"${cpu}\"\n"
            "        !error \"${nsis_intro}, which this ${cpu} installer (Target ${target}) cannot load: "
            "include the ${VORMELIND_KIT_NAME_${flavour}} kit's share\\nsis\\Vormelind.nsh instead\"\n"
            "    !endif\n")
    endif()
endforeach()
if(DEFINED VORMELIND_NSIS_${VORMELIND_FLAVOUR})
    string(REPLACE "|" ";" nsis "${VORMELIND_NSIS_${VORMELIND_FLAVOUR}}")
    list(GET nsis 0 cpu)
    list(GET nsis 1 target)
    set(VORMELIND_NSIS_FITS
        "!if \"\${NSIS_CPU}\" != \"${cpu}\"\n${nsis_others}"
        "    !error \"${nsis_intro}, which only ${cpu} installers (Target ${target}) load, and this one is \${NSIS_CPU}\"\n"
        "!endif")
else()
    set(VORMELIND_NSIS_FITS
        "${nsis_others}"
        "!error \"${nsis_intro}, which no NSIS installer loads. An x86 installer runs on "
        "${VORMELIND_KIT_ARCH} Windows too: include the ${VORMELIND_KIT_NAME_${VORMELIND_MAIN_FLAVOUR}} kit's share\\nsis\\Vormelind.nsh\"")
endif()
string(JOIN "" VORMELIND_NSIS_FITS ${VORMELIND_NSIS_FITS})
configure_file(${CMAKE_CURRENT_LIST_DIR}/Vormelind.nsh.in ${kit_build_dir}/Vormelind.nsh @ONLY)
install(FILES ${kit_build_dir}/Vormelind.nsh DESTINATION share/nsis COMPONENT kit)

# What both package files know of a consumer: which flavour serves it, and
# the words for the kit it needs (package-consumer.cmake.in).
set(VORMELIND_PACKAGE_KITS "")
set(VORMELIND_PACKAGE_KIT_LIST "")
foreach(flavour ${VORMELIND_FLAVOUR_NAMES})
    string(APPEND VORMELIND_PACKAGE_KITS
        "set(_vormelind_words_${flavour} \"${VORMELIND_${flavour}_ARCH}\")\n"
        "set(_vormelind_kit_${flavour} ${VORMELIND_KIT_NAME_${flavour}})\n")
    list(APPEND VORMELIND_PACKAGE_KIT_LIST
        "${VORMELIND_KIT_NAME_${flavour}} (${VORMELIND_${flavour}_ARCH})")
endforeach()
list(JOIN VORMELIND_PACKAGE_KIT_LIST ", " VORMELIND_PACKAGE_KIT_LIST)
file(READ ${CMAKE_CURRENT_LIST_DIR}/package-consumer.cmake.in VORMELIND_PACKAGE_CONSUMER)
string(CONFIGURE "${VORMELIND_PACKAGE_CONSUMER}" VORMELIND_PACKAGE_CONSUMER @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/VormelindConfig.cmake.in
    ${kit_build_dir}/VormelindConfig.cmake @ONLY)
# Same major version, the kit's own pointer size, and (the lines after the
# basic file's) the kit's own architecture, so that with every kit on
# CMAKE_PREFIX_PATH each consumer passes over the others and finds its own
# (VormelindConfigVersion.cmake.in).
write_basic_package_version_file(${kit_build_dir}/basic-version.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
file(READ ${kit_build_dir}/basic-version.cmake VORMELIND_BASIC_VERSION_FILE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/VormelindConfigVersion.cmake.in
    ${kit_build_dir}/VormelindConfigVersion.cmake @ONLY)
install(FILES ${kit_build_dir}/VormelindConfig.cmake ${kit_build_dir}/VormelindConfigVersion.cmake
    DESTINATION ${VORMELIND_PACKAGE_DIR} COMPONENT kit)

# The documents a host developer reads, at the same places below
# share/doc/Vormelind/ as in the source tree, so that their links between
# each other and to the examples hold in the kit too. What only a maintainer
# or a vendor needs (docs/DEVELOPING.md, docs/releasing.md, ...) stays in the
# source tree.
set(VORMELIND_KIT_DOCS README.md CHANGELOG.md LICENSE docs/host-guide.md docs/probe.md
    docs/other-languages.md docs/wine-hosts.md)
foreach(doc ${VORMELIND_KIT_DOCS})
    get_filename_component(doc_dir ${doc} DIRECTORY)
    install(FILES ${CMAKE_SOURCE_DIR}/${doc}
        DESTINATION share/doc/Vormelind/${doc_dir} COMPONENT kit)
endforeach()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/
    DESTINATION share/doc/Vormelind/examples COMPONENT kit)

# `make run`: the probe, beside the freshly built DLL in bin/, under the
# tree's Wine. In the tests' default prefix (the x64 tree shares the 32-bit
# tree's).
add_custom_target(run
    COMMAND ${CMAKE_COMMAND} -E env VORMELIND_PREFIX=${VORMELIND_WINE_DIR}/pfx64
            ${VORMELIND_TREE_WINE_RUN} $<TARGET_FILE:vormelind-probe>
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    COMMENT "vormelind-probe under Wine"
    USES_TERMINAL VERBATIM)
add_dependencies(run Vormelind vormelind-probe)

# What a kit's tree builds for it to be installed.
set(VORMELIND_KIT_TARGETS Vormelind vormelind-probe vormelind_msvc_implib)
# Every kit, for dist.cmake: name|build tree|folder of the flat copies in
# dist/. The main (32-bit) kit's files lie flat in dist/ itself, each other
# one's in the folder of its tree (cmake/flavours.cmake): dist/x64/,
# dist/arm64/.
if(VORMELIND_FLAVOUR STREQUAL VORMELIND_MAIN_FLAVOUR)
    set(VORMELIND_DIST_KITS "${VORMELIND_KIT_NAME}|${CMAKE_BINARY_DIR}|.")
    set(other_kit_builds)
    foreach(flavour ${VORMELIND_OTHER_FLAVOURS})
        string(TOUPPER ${flavour} upper)
        list(APPEND VORMELIND_DIST_KITS
            "${VORMELIND_KIT_NAME_${flavour}}|${VORMELIND_${upper}_BINARY_DIR}|${VORMELIND_${flavour}_DIR}")
        list(APPEND other_kit_builds COMMAND ${CMAKE_COMMAND} --build
            ${VORMELIND_${upper}_BINARY_DIR} --target ${VORMELIND_KIT_TARGETS})
    endforeach()
endif()

# `make dist`: every kit in VORMELIND_DIST_DIR, signed when SIGN_* is set in
# the environment (see kit-sign.cmake); the other trees' shipped files are
# built first. It runs in the source tree, so that relative SIGN_* paths
# given to `make dist` mean what they say. Only the 32-bit tree has it.
if(VORMELIND_FLAVOUR STREQUAL VORMELIND_MAIN_FLAVOUR)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_custom_target(dist
        ${other_kit_builds}
        COMMAND ${CMAKE_COMMAND} -DDIST_DIR=${VORMELIND_DIST_DIR}
                "-DKITS=${VORMELIND_DIST_KITS}" -DWORK_DIR=${kit_build_dir}/dist-tree
                -DSOURCE_DATE_EPOCH=${VORMELIND_SOURCE_DATE_EPOCH}
                -DCOMMIT=${VORMELIND_SOURCE_COMMIT} -DPYTHON=${Python3_EXECUTABLE}
                -P ${CMAKE_CURRENT_LIST_DIR}/dist.cmake
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        COMMENT "Making the kits in ${VORMELIND_DIST_DIR}"
        VERBATIM)
    add_dependencies(dist ${VORMELIND_KIT_TARGETS})
endif()

# `make baseline`: re-records the sums of every kit's shipped files, built
# from the working tree, that release.baseline holds the build against
# (tests/release/baseline.py). Only the 32-bit tree has it.
set(VORMELIND_BASELINE ${CMAKE_SOURCE_DIR}/tests/release/baseline.sha256)
if(VORMELIND_FLAVOUR STREQUAL VORMELIND_MAIN_FLAVOUR)
    add_custom_target(baseline
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/release/baseline.py record
                --work ${kit_build_dir}/baseline --source-dir ${CMAKE_SOURCE_DIR}
                "--kits=${VORMELIND_DIST_KITS}" --baseline ${VORMELIND_BASELINE}
        COMMENT "Recording the release baseline in ${VORMELIND_BASELINE}"
        USES_TERMINAL VERBATIM)
endif()
