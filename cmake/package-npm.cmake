# The npm package vormelind (packages.cmake includes this): every flavour's
# Vormelind.dll in a folder named as Node's process.arch names its processor,
# the koffi binding and its TypeScript declarations of packages/npm, packed
# by npm pack into <out>/npm/vormelind-<npm version>.tgz.
#
# npm's versions have three parts. The module's MAJOR.MINOR.BUILD.REVISION
# becomes MAJOR.MINOR.(BUILD * 100000 + REVISION): both numbers are 16-bit
# in the version resource, so every version has its own npm version, in the
# same order, and none is a prerelease (npm sorts those before the release)
# or carries build metadata (npm drops it, and with it the fourth part).

# Node's process.arch for each flavour (cmake/flavours.cmake).
set(npm_arch_win32 ia32)
set(npm_arch_x64 x64)
set(npm_arch_arm64 arm64)

if(NOT VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "package-npm.cmake: the version ${VERSION} is not MAJOR.MINOR.BUILD.REVISION")
endif()
foreach(part 3 4)
    if(CMAKE_MATCH_${part} GREATER 65535)
        message(FATAL_ERROR "package-npm.cmake: ${VERSION} has a part above 65535, which no "
                            "version resource holds")
    endif()
endforeach()
math(EXPR npm_patch "${CMAKE_MATCH_3} * 100000 + ${CMAKE_MATCH_4}")
set(NPM_VERSION ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${npm_patch})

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
