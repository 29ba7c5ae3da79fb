# The host developer's kit: install rules, a relocatable CMake package, the
# `run` target (the probe under Wine) and the `dist` target.
#
# The same file, run as a script (cmake -P), makes the dist folder:
#   cmake -DBUILD_DIR=<build> -DDIST_DIR=<out> -DWORK_DIR=<scratch> -DKIT_NAME=<name> -P kit.cmake
# It installs the kit into <scratch>/<name>, copies the shipped files flat
# into <out>, zips the install tree and writes SHA256SUMS over <out>.

if(CMAKE_SCRIPT_MODE_FILE)
    foreach(var BUILD_DIR DIST_DIR WORK_DIR KIT_NAME)
        if(NOT DEFINED ${var})
            message(FATAL_ERROR "kit.cmake: -D${var}=... is needed")
        endif()
    endforeach()
    set(tree ${WORK_DIR}/${KIT_NAME})

    # A fresh install tree, so nothing of an older kit slips into the zip.
    file(REMOVE_RECURSE ${WORK_DIR})
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${tree}
                            --component kit
        RESULT_VARIABLE rc OUTPUT_QUIET)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "kit.cmake: installing the kit failed")
    endif()

    # The flat copies. dist/ holds what this script makes and nothing else.
    set(shipped
        bin/Vormelind.dll
        bin/vormelind-probe.exe
        include/vormelind.h
        lib/libVormelind.dll.a
        lib/Vormelind.def
        lib/cmake/Vormelind/VormelindConfig.cmake
        lib/cmake/Vormelind/VormelindConfigVersion.cmake
        share/doc/Vormelind/README.md
        share/doc/Vormelind/LICENSE)
    file(REMOVE_RECURSE ${DIST_DIR})
    file(MAKE_DIRECTORY ${DIST_DIR})
    set(names)
    foreach(file ${shipped})
        if(NOT EXISTS ${tree}/${file})
            message(FATAL_ERROR "kit.cmake: the install tree lacks ${file}")
        endif()
        file(COPY ${tree}/${file} DESTINATION ${DIST_DIR})
        get_filename_component(name ${file} NAME)
        list(APPEND names ${name})
    endforeach()

    # One zip of the whole install tree, under one top folder.
    file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE ${WORK_DIR} ${tree}/*)
    list(SORT entries)
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${DIST_DIR}/${KIT_NAME}.zip --format=zip
                            -- ${entries}
        WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "kit.cmake: zipping the kit failed")
    endif()
    list(APPEND names ${KIT_NAME}.zip)

    # In the format of sha256sum, so that `sha256sum -c SHA256SUMS` checks it.
    list(SORT names)
    set(sums "")
    foreach(name ${names})
        file(SHA256 ${DIST_DIR}/${name} hash)
        string(APPEND sums "${hash}  ${name}\n")
    endforeach()
    file(WRITE ${DIST_DIR}/SHA256SUMS "${sums}")
    message(STATUS "Kit: ${DIST_DIR}/${KIT_NAME}.zip")
    return()
endif()

include(CMakePackageConfigHelpers)

set(VORMELIND_KIT_NAME vormelind-${PROJECT_VERSION}-win32)
set(VORMELIND_DIST_DIR ${CMAKE_SOURCE_DIR}/dist CACHE PATH "Where `make dist` leaves the kit")
set(VORMELIND_PACKAGE_DIR lib/cmake/Vormelind)
set(kit_build_dir ${CMAKE_BINARY_DIR}/kit)

# The install tree: bin/ include/ lib/ lib/cmake/Vormelind/ share/doc/Vormelind/.
# Everything is in the component "kit", so that nothing else a build might
# install ends up in the zip.
install(TARGETS Vormelind
    RUNTIME DESTINATION bin COMPONENT kit
    ARCHIVE DESTINATION lib COMPONENT kit)
install(TARGETS vormelind-probe RUNTIME DESTINATION bin COMPONENT kit)
install(FILES ${VORMELIND_INCLUDE_DIR}/vormelind.h DESTINATION include COMPONENT kit)
# The export table, for toolchains that make their own import library from it.
install(FILES ${CMAKE_SOURCE_DIR}/exports/Vormelind.def DESTINATION lib COMPONENT kit)

configure_file(${CMAKE_CURRENT_LIST_DIR}/VormelindConfig.cmake.in
    ${kit_build_dir}/VormelindConfig.cmake @ONLY)
# Same major version; the file also turns away a consumer that is not 32-bit.
write_basic_package_version_file(${kit_build_dir}/VormelindConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${kit_build_dir}/VormelindConfig.cmake ${kit_build_dir}/VormelindConfigVersion.cmake
    DESTINATION ${VORMELIND_PACKAGE_DIR} COMPONENT kit)

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
    DESTINATION share/doc/Vormelind COMPONENT kit)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/
    DESTINATION share/doc/Vormelind/examples COMPONENT kit)

# `make run`: the probe, beside the freshly built DLL in bin/, under Wine.
add_custom_target(run
    COMMAND ${VORMELIND_WINE_RUN} $<TARGET_FILE:vormelind-probe>
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    COMMENT "vormelind-probe under Wine"
    USES_TERMINAL VERBATIM)
add_dependencies(run Vormelind vormelind-probe)

# `make dist`: the kit in VORMELIND_DIST_DIR.
add_custom_target(dist
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DDIST_DIR=${VORMELIND_DIST_DIR}
            -DWORK_DIR=${kit_build_dir}/dist-tree -DKIT_NAME=${VORMELIND_KIT_NAME}
            -P ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Making the kit in ${VORMELIND_DIST_DIR}"
    VERBATIM)
add_dependencies(dist Vormelind vormelind-probe)
