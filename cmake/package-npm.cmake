# The npm package vormelind (packages.cmake includes this): every flavour's
# Vormelind.dll in a folder named as Node's process.arch names its processor,
# the koffi binding and its TypeScript declarations of packages/npm, packed
# by npm pack into <out>/npm/vormelind-<npm version>.tgz.
# Its version: npm-version.cmake.

# Node's process.arch for each flavour (cmake/flavours.cmake).
set(npm_arch_win32 ia32)
set(npm_arch_x64 x64)
set(npm_arch_arm64 arm64)

include(${CMAKE_CURRENT_LIST_DIR}/npm-version.cmake)
vormelind_npm_version(NPM_VERSION ${VERSION})

# koffi as the Node example pins it, tested there with its lock.
file(READ ${SOURCE_DIR}/examples/node/package-lock.json npm_lock)
string(JSON NPM_KOFFI GET "${npm_lock}" packages node_modules/koffi version)

set(npm_tree ${PACKAGE_WORK}/vormelind)
set(npm_files)
set(npm_cpus)
foreach(flavour ${VORMELIND_FLAVOUR_NAMES})
    if(NOT DEFINED npm_arch_${flavour})
        message(FATAL_ERROR "package-npm.cmake: no Node.js architecture for the flavour "
                            "${flavour}: add its process.arch as npm_arch_${flavour}")
    endif()
    set(arch ${npm_arch_${flavour}})
    file(MAKE_DIRECTORY ${npm_tree}/win32-${arch})
    file(COPY_FILE ${VORMELIND_PACKAGE_KIT_${flavour}}/bin/Vormelind.dll
                   ${npm_tree}/win32-${arch}/Vormelind.dll)
    list(APPEND npm_cpus "\"${arch}\"")
    list(APPEND npm_files "\"win32-${arch}/Vormelind.dll\"")
endforeach()
foreach(file index.js loader.js index.d.ts)
    file(COPY_FILE ${SOURCE_DIR}/packages/npm/${file} ${npm_tree}/${file})
    list(APPEND npm_files "\"${file}\"")
endforeach()
file(COPY_FILE ${SOURCE_DIR}/LICENSE ${npm_tree}/LICENSE)
list(JOIN npm_cpus ", " NPM_CPUS)
list(JOIN npm_files ", " NPM_FILES)
configure_file(${SOURCE_DIR}/packages/npm/package.json.in ${npm_tree}/package.json @ONLY)
configure_file(${SOURCE_DIR}/packages/npm/README.md.in ${npm_tree}/README.md @ONLY)

# npm pack keeps each file's mode: the same for every file, whatever the umask.
file(GLOB_RECURSE npm_staged LIST_DIRECTORIES false ${npm_tree}/*)
file(CHMOD ${npm_staged} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

find_program(NPM npm)
if(NOT NPM)
    message(FATAL_ERROR "package-npm.cmake: npm packs the npm package; run scripts/install-deps.sh")
endif()
# Offline, no scripts, and no user's npm settings: a cache of its own and an
# empty user config.
file(WRITE ${PACKAGE_WORK}/npmrc "")
execute_process(COMMAND ${NPM} pack --offline --ignore-scripts --loglevel=warn
                        --cache ${PACKAGE_WORK}/npm-cache --userconfig ${PACKAGE_WORK}/npmrc
                        --no-update-notifier --pack-destination ${PACKAGE_OUT}
    WORKING_DIRECTORY ${npm_tree}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(npm_tarball ${PACKAGE_OUT}/vormelind-${NPM_VERSION}.tgz)
if(NOT rc EQUAL 0 OR NOT EXISTS ${npm_tarball})
    message(FATAL_ERROR "package-npm.cmake: npm pack in ${npm_tree} made no "
                        "${npm_tarball} (exit code ${rc}):\n${out}${err}")
endif()
