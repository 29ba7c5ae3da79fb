# The host developer's kit: install rules, a relocatable CMake package, the
# `run` target (the probe under Wine) and the `dist` target, which runs
# dist.cmake over the installed kit.
#
# Whatever is installed in the component "kit" ships: in the zip, and (all
# but the examples) as a flat copy in dist/. A new shipped file needs an
# install() rule here and nothing else.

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
# Every program that ships is linked with the release time stamp; a new
# stamp changes the link rule, and so relinks them.
set_target_properties(Vormelind vormelind-probe PROPERTIES
    RULE_LAUNCH_LINK "${VORMELIND_LINK_LAUNCHER}")
install(FILES ${VORMELIND_INCLUDE_DIR}/vormelind.h DESTINATION include COMPONENT kit)
# The export table, for toolchains that make their own import library from it.
install(FILES ${CMAKE_SOURCE_DIR}/exports/Vormelind.def DESTINATION lib COMPONENT kit)
# The import library of MSVC-ABI toolchains, and the pkg-config file (implib.cmake).
install(FILES ${VORMELIND_MSVC_IMPLIB} DESTINATION lib COMPONENT kit)
install(FILES ${VORMELIND_PKGCONFIG_FILE} DESTINATION lib/pkgconfig COMPONENT kit)

configure_file(${CMAKE_CURRENT_LIST_DIR}/VormelindConfig.cmake.in
    ${kit_build_dir}/VormelindConfig.cmake @ONLY)
# Same major version. The package itself turns away a consumer that is not
# 32-bit Windows, saying what it needs (the version file would only say
# "not compatible").
write_basic_package_version_file(${kit_build_dir}/VormelindConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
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

# `make run`: the probe, beside the freshly built DLL in bin/, under Wine.
add_custom_target(run
    COMMAND ${VORMELIND_WINE_RUN} $<TARGET_FILE:vormelind-probe>
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    COMMENT "vormelind-probe under Wine"
    USES_TERMINAL VERBATIM)
add_dependencies(run Vormelind vormelind-probe)

# `make dist`: the kit in VORMELIND_DIST_DIR, signed when SIGN_* is set in the
# environment (see kit-sign.cmake). It runs in the source tree, so that
# relative SIGN_* paths given to `make dist` mean what they say.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_target(dist
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DDIST_DIR=${VORMELIND_DIST_DIR}
            -DWORK_DIR=${kit_build_dir}/dist-tree -DKIT_NAME=${VORMELIND_KIT_NAME}
            -DSOURCE_DATE_EPOCH=${VORMELIND_SOURCE_DATE_EPOCH} -DPYTHON=${Python3_EXECUTABLE}
            -P ${CMAKE_CURRENT_LIST_DIR}/dist.cmake
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "Making the kit in ${VORMELIND_DIST_DIR}"
    VERBATIM)
add_dependencies(dist Vormelind vormelind-probe vormelind_msvc_implib)
