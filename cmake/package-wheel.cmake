# The Python wheels (packages.cmake includes this): one per kit,
# vormelind-<version>-py3-none-<tag>.whl, made by packages/wheel/package-wheel.py with
# the field's packer, `python3 -m wheel pack` (Debian's python3-wheel), which
# works offline and, with SOURCE_DATE_EPOCH and fixed modes, reproducibly.

# The packer runs in a Python that has the wheel module: PYTHON if it has
# it, else the first python3 on PATH that does (a Python of a version
# manager may come first on PATH, without Debian's modules).
function(vormelind_has_wheel result candidate)
    execute_process(COMMAND ${candidate} -c "import wheel.cli.pack"
        RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
        set(${result} FALSE PARENT_SCOPE)
    endif()
endfunction()
set(wheel_python ${PYTHON})
set(has TRUE)
vormelind_has_wheel(has ${PYTHON})
if(NOT has)
    unset(wheel_python)
    find_program(wheel_python NAMES python3 VALIDATOR vormelind_has_wheel NO_CACHE)
    if(NOT wheel_python)
        message(FATAL_ERROR "package-wheel.cmake: neither ${PYTHON} nor a python3 on PATH has the "
                            "wheel module that packs the wheels: install Debian's python3-wheel")
    endif()
endif()

set(wheel_kits)
foreach(flavour ${VORMELIND_FLAVOUR_NAMES})
    list(APPEND wheel_kits --kit
        "${VORMELIND_${flavour}_KIT}|${VORMELIND_PACKAGE_KIT_${flavour}}|${VORMELIND_${flavour}_ARCH}")
endforeach()
execute_process(COMMAND ${wheel_python} ${SOURCE_DIR}/packages/wheel/package-wheel.py
                        --source ${SOURCE_DIR} --version ${VERSION} --epoch ${SOURCE_DATE_EPOCH}
                        --work ${PACKAGE_WORK} --out ${PACKAGE_OUT} ${wheel_kits}
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "package-wheel.cmake: making the wheels failed (above)")
endif()
