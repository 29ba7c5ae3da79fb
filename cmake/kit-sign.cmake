# Authenticode signing of the kit's programs, for dist.cmake.
#
# From the environment (make passes its command-line variables on):
#   SIGN_CERT + SIGN_KEY   a certificate (PEM or DER, may hold the chain) and its key
#   SIGN_PKCS12            or both in one PKCS#12 file
#   SIGN_PASSWORD          the key's or the PKCS#12 file's password, if any
#   SIGN_PASSWORD_FILE     or a file holding it
#   SIGN_TIMESTAMP_URL     an RFC 3161 time-stamp server (optional)
# Relative paths are taken from the folder the dist target runs in (the
# source tree). With none of them set, nothing is signed.
#
# Everything is checked and signed in a private scratch folder first, and
# every signature verified against the given certificate, before the signed
# files replace the unsigned ones. The password reaches the tools only
# through a file of mode 0600 in that folder, never through a command line
# (which any user can read) or a log; the folder is removed whatever happens.

function(kit_sign_fail message)
    file(REMOVE_RECURSE ${kit_sign_scratch})
    message(FATAL_ERROR "make dist: signing failed: ${message}")
endfunction()

# Runs a tool; on failure stops with MESSAGE and what the tool said first.
function(kit_sign_run message)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        # The tool's first line says enough; the rest is its internals.
        string(STRIP "${err}${out}" said)
        string(REGEX REPLACE "\n.*" "" said "${said}")
        kit_sign_fail("${message} (${said})")
    endif()
    set(kit_sign_out "${out}" PARENT_SCOPE)
endfunction()

function(kit_sign_input var out_var)
    set(path "$ENV{${var}}")
    get_filename_component(path "${path}" ABSOLUTE)
    if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
        kit_sign_fail("${var}: there is no file ${path}")
    endif()
    set(${out_var} "${path}" PARENT_SCOPE)
endfunction()

function(kit_sign_find var name)
    find_program(${var} ${name})
    if(NOT ${var})
        kit_sign_fail("${name} is not installed (run scripts/install-deps.sh)")
    endif()
endfunction()

# Which SIGN_* are set (in `given`), refusing sets that do not go together,
# and the time-stamp server's option (in `timestamp`).
macro(kit_sign_settings)
    set(given)
    foreach(var SIGN_CERT SIGN_KEY SIGN_PKCS12 SIGN_PASSWORD SIGN_PASSWORD_FILE SIGN_TIMESTAMP_URL)
        if(DEFINED ENV{${var}} AND NOT "$ENV{${var}}" STREQUAL "")
            list(APPEND given ${var})
        endif()
    endforeach()
    if(given AND NOT given MATCHES "SIGN_CERT|SIGN_KEY|SIGN_PKCS12")
        string(REPLACE ";" ", " names "${given}")
        kit_sign_fail("${names} set, but no SIGN_CERT and SIGN_KEY, nor SIGN_PKCS12")
    endif()
    if("SIGN_PKCS12" IN_LIST given AND given MATCHES "SIGN_CERT|SIGN_KEY")
        kit_sign_fail("give SIGN_PKCS12, or SIGN_CERT and SIGN_KEY, not both")
    endif()
    if(given AND NOT "SIGN_PKCS12" IN_LIST given)
        foreach(var SIGN_CERT SIGN_KEY)
            if(NOT var IN_LIST given)
                kit_sign_fail("SIGN_CERT and SIGN_KEY go together; ${var} is not set")
            endif()
        endforeach()
    endif()
    if("SIGN_PASSWORD" IN_LIST given AND "SIGN_PASSWORD_FILE" IN_LIST given)
        kit_sign_fail("give SIGN_PASSWORD or SIGN_PASSWORD_FILE, not both")
    endif()
    set(timestamp)
    if("SIGN_TIMESTAMP_URL" IN_LIST given)
        if(NOT "$ENV{SIGN_TIMESTAMP_URL}" MATCHES "^https?://[^ ]+$")
            kit_sign_fail("SIGN_TIMESTAMP_URL is not an http(s) URL: $ENV{SIGN_TIMESTAMP_URL}")
        endif()
        set(timestamp -ts "$ENV{SIGN_TIMESTAMP_URL}")
    endif()
endmacro()

# The password's options for openssl (`passin`) and osslsigncode (`readpass`).
# A given password goes into a file made empty, closed to others, then filled.
macro(kit_sign_password)
    set(pass_file "")
    if("SIGN_PASSWORD_FILE" IN_LIST given)
        kit_sign_input(SIGN_PASSWORD_FILE pass_file)
    elseif("SIGN_PASSWORD" IN_LIST given)
        set(pass_file ${scratch}/pass)
        file(TOUCH ${pass_file})
        file(CHMOD ${pass_file} PERMISSIONS OWNER_READ OWNER_WRITE)
        file(WRITE ${pass_file} "$ENV{SIGN_PASSWORD}")
    endif()
    # Without a password openssl gets an empty one, so that it never prompts.
    set(passin -passin pass:)
    set(readpass)
    if(pass_file)
        set(passin -passin file:${pass_file})
        set(readpass -readpass ${pass_file})
    endif()
endmacro()

# From SIGN_PKCS12: the signer's certificate (`leaf`), the certificates it
# came with (`chain`) and osslsigncode's options (`signer`).
macro(kit_sign_from_pkcs12)
    kit_sign_input(SIGN_PKCS12 pkcs12)
    set(what "SIGN_PKCS12=${pkcs12}")
    kit_sign_run("${what} cannot be opened: a wrong or missing SIGN_PASSWORD, or not a PKCS#12 file"
        ${openssl} pkcs12 -in ${pkcs12} ${passin} -nokeys -out ${chain})
    kit_sign_run("${what} holds no certificate of its key"
        ${openssl} pkcs12 -in ${pkcs12} ${passin} -nokeys -clcerts -out ${leaf})
    set(signer -pkcs12 ${pkcs12} ${readpass})
endmacro()

# The same from SIGN_CERT and SIGN_KEY, which must belong together.
macro(kit_sign_from_pem)
    kit_sign_input(SIGN_CERT cert)
    kit_sign_input(SIGN_KEY key)
    set(what "SIGN_CERT=${cert}")
    execute_process(COMMAND ${openssl} x509 -in ${cert} -out ${leaf}
        RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
        kit_sign_run("${what} is not a certificate (PEM or DER)"
            ${openssl} x509 -inform DER -in ${cert} -out ${leaf})
    endif()
    # A PEM file may hold the chain after the signer's certificate; a DER
    # file holds the signer's alone.
    execute_process(COMMAND ${openssl} crl2pkcs7 -nocrl -certfile ${cert} -out ${scratch}/chain.p7
        RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
        execute_process(COMMAND ${openssl} pkcs7 -in ${scratch}/chain.p7 -print_certs -out ${chain}
            OUTPUT_QUIET ERROR_QUIET)
    endif()
    set(chain_text "")
    if(EXISTS ${chain})
        file(READ ${chain} chain_text)
    endif()
    if(NOT chain_text MATCHES "BEGIN CERTIFICATE")
        set(chain ${leaf})
    endif()
    kit_sign_run("${what} is not a certificate" ${openssl} x509 -in ${leaf} -noout -pubkey)
    set(cert_public "${kit_sign_out}")
    kit_sign_run("SIGN_KEY=${key} cannot be read: not a private key, or a wrong or missing SIGN_PASSWORD"
        ${openssl} pkey -in ${key} ${passin} -pubout)
    if(NOT kit_sign_out STREQUAL cert_public)
        kit_sign_fail("the certificate ${what} does not belong to the key SIGN_KEY=${key}")
    endif()
    set(signer -certs ${cert} -key ${key} ${readpass})
endmacro()

# What each signature is verified against: the signer's certificate, pinned
# by its hash (`leaf_hash`), and a `bundle` of the system's roots and the
# certificates given.
macro(kit_sign_trust)
    kit_sign_run("${what}: the certificate cannot be read"
        ${openssl} x509 -in ${leaf} -outform DER -out ${scratch}/leaf.der)
    file(SHA256 ${scratch}/leaf.der leaf_hash)
    set(bundle ${scratch}/ca.pem)
    file(READ ${chain} bundle_text)
    if(EXISTS /etc/ssl/certs/ca-certificates.crt)
        file(READ /etc/ssl/certs/ca-certificates.crt roots)
        string(APPEND bundle_text "${roots}")
    endif()
    file(WRITE ${bundle} "${bundle_text}")
endmacro()

# Signs every program in <tree>/bin, using <scratch> as its private folder.
function(kit_sign_programs tree scratch)
    set(kit_sign_scratch ${scratch})
    kit_sign_settings()
    if(NOT given)
        return()
    endif()
    kit_sign_find(osslsigncode osslsigncode)
    kit_sign_find(openssl openssl)

    file(REMOVE_RECURSE ${scratch})
    file(MAKE_DIRECTORY ${scratch})
    file(CHMOD ${scratch} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    kit_sign_password()
    set(leaf ${scratch}/leaf.pem)
    set(chain ${scratch}/chain.pem)
    if("SIGN_PKCS12" IN_LIST given)
        kit_sign_from_pkcs12()
    else()
        kit_sign_from_pem()
    endif()
    kit_sign_trust()

    file(GLOB programs RELATIVE ${tree} ${tree}/bin/*.dll ${tree}/bin/*.exe)
    list(SORT programs)
    foreach(program ${programs})
        get_filename_component(name ${program} NAME)
        kit_sign_run("osslsigncode could not sign ${program} with ${what}"
            ${osslsigncode} sign ${signer} -h sha256 ${timestamp}
                            -in ${tree}/${program} -out ${scratch}/${name})
        kit_sign_run("the signed ${program} does not verify against ${what}"
            ${osslsigncode} verify -in ${scratch}/${name} -CAfile ${bundle} -ignore-cdp
                                   -require-leaf-hash sha256:${leaf_hash})
    endforeach()
    # Every program signed and verified: only now do they replace the unsigned ones.
    foreach(program ${programs})
        get_filename_component(name ${program} NAME)
        file(RENAME ${scratch}/${name} ${tree}/${program})
        file(CHMOD ${tree}/${program} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
            GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        message(STATUS "Signed ${program} (${what})")
    endforeach()
    file(REMOVE_RECURSE ${scratch})
endfunction()
