# The NuGet package Vormelind.<version>.nupkg (included by packages.cmake,
# whose header gives the variables): every flavour's module in
# runtimes/<rid>/native/, where the .NET SDK takes a package's native files
# from for each runtime, and the binding Vormelind.Interop.dll in
# lib/netstandard2.0/, compiled by mcs against the reference assembly of
# .NET Standard 2.0. That assembly comes with the .NET SDK, which
# scripts/install-dotnet.sh installs into the user's cache from the lock the
# tests use (once; later runs find it there). NuGet's version is the kits'
# four-part version as it stands.

# Each flavour's runtime identifier: a flavour without one stops here.
set(nuget_rid_win32 win-x86)
set(nuget_rid_x64 win-x64)
set(nuget_rid_arm64 win-arm64)
set(nuget_source ${SOURCE_DIR}/packages/nuget)
set(nuget_tree ${PACKAGE_WORK}/tree)

find_program(nuget_mcs mcs)
if(NOT nuget_mcs)
    message(FATAL_ERROR "package-nuget.cmake: no mcs to compile the binding: "
                        "run scripts/install-deps.sh (mono-mcs)")
endif()
execute_process(COMMAND sh ${SOURCE_DIR}/scripts/install-dotnet.sh x64
    OUTPUT_VARIABLE nuget_sdk OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "package-nuget.cmake: installing the .NET SDK (for the reference "
                        "assemblies of the binding) failed: see scripts/install-dotnet.sh above")
endif()
set(nuget_netstandard
    ${nuget_sdk}/sdk/NuGetFallbackFolder/netstandard.library/2.0.3/build/netstandard2.0/ref/netstandard.dll)
if(NOT EXISTS ${nuget_netstandard})
    message(FATAL_ERROR "package-nuget.cmake: the .NET SDK in ${nuget_sdk} has no "
                        "${nuget_netstandard}")
endif()

file(MAKE_DIRECTORY ${nuget_tree}/lib/netstandard2.0 ${nuget_tree}/_rels)
foreach(flavour ${VORMELIND_FLAVOUR_NAMES})
    if(NOT DEFINED nuget_rid_${flavour})
        message(FATAL_ERROR "package-nuget.cmake: no runtime identifier for the flavour "
                            "${flavour}: add its nuget_rid_${flavour}")
    endif()
    file(COPY ${VORMELIND_PACKAGE_KIT_${flavour}}/bin/Vormelind.dll
        DESTINATION ${nuget_tree}/runtimes/${nuget_rid_${flavour}}/native)
endforeach()

# The binding, with the package's version as its own.
file(WRITE ${PACKAGE_WORK}/AssemblyInfo.cs
    "[assembly: System.Reflection.AssemblyVersion(\"${VERSION}\")]\n"
    "[assembly: System.Reflection.AssemblyFileVersion(\"${VERSION}\")]\n"
    "[assembly: System.Reflection.AssemblyInformationalVersion(\"${VERSION}\")]\n"
    "[assembly: System.Reflection.AssemblyProduct(\"Vormelind\")]\n")
set(nuget_binding ${nuget_tree}/lib/netstandard2.0/Vormelind.Interop.dll)
execute_process(COMMAND ${nuget_mcs} -target:library -nostdlib -noconfig -optimize+
                        -warnaserror+ -warn:4 -r:${nuget_netstandard} -out:${nuget_binding}
                        ${nuget_source}/Vormelind.Interop.cs ${PACKAGE_WORK}/AssemblyInfo.cs
    WORKING_DIRECTORY ${PACKAGE_WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "package-nuget.cmake: mcs did not compile packages/nuget/Vormelind.Interop.cs")
endif()
execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/nuget-pack.py mvid ${nuget_binding}
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "package-nuget.cmake: fixing the module id of ${nuget_binding} failed")
endif()

configure_file(${nuget_source}/Vormelind.nuspec.in ${nuget_tree}/Vormelind.nuspec @ONLY)
configure_file(${nuget_source}/README.md ${nuget_tree}/README.md @ONLY)
configure_file(${SOURCE_DIR}/LICENSE ${nuget_tree}/LICENSE.txt COPYONLY)
configure_file(${nuget_source}/[Content_Types].xml ${nuget_tree}/[Content_Types].xml COPYONLY)
configure_file(${nuget_source}/_rels/.rels ${nuget_tree}/_rels/.rels COPYONLY)

execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/nuget-pack.py zip
                        ${PACKAGE_OUT}/Vormelind.${VERSION}.nupkg ${SOURCE_DATE_EPOCH} ${nuget_tree}
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "package-nuget.cmake: zipping Vormelind.${VERSION}.nupkg failed")
endif()
