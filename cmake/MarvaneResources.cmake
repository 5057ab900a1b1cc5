# Resource tables compiled into modules.
#
# marvane_add_resources(<target> <file.rc>) compiles a resource script written for Windows with
# the resource compiler (GNU windres) and compiles the resulting .res data into <target>; the
# exported function MarvaneResourceTable returns it, and FindResourceA/LoadResource read it in its
# Win32 stored forms. The script's preprocessing sees only the script's folder, the folders given
# with INCLUDE_DIRECTORIES and Marvane's own constant headers (<windows.h>, <winres.h>,
# <afxres.h>, ...), with RC_INVOKED and _WIN32 defined.
#
#   marvane_add_resources(<target> <file.rc> [INCLUDE_DIRECTORIES <dir>...] [DEFINES <NAME=value>...])
#
# marvane_add_resources(<target> <dir>) reads the older manifest <dir>/resources.txt instead; it is
# turned into a resource script at build time and compiled the same way.
#
# marvane_add_resource_module(<name> <file.rc or dir> [options]) builds a language resource
# module: a shared object named exactly <name> (for example Res040C.dll) that holds only the
# resources; MARVANE_RESOURCE_MODULE_TARGET names its target afterwards.
#
# Manifest lines (# starts a comment; names are numbers or words):
#   LANGUAGE <id>                     language of the lines that follow (default 0, neutral)
#   BITMAP <name> <file.bmp>
#   ICON <name> <file.ico>
#   RCDATA <name> <file>
#   RESOURCE <type> <name> <file>     any other type, by number or word
#   STRING <id> "text"                UTF-8; \n \t \" and \\ escapes
#   VERSION FILEVERSION a.b.c.d
#   VERSION PRODUCTVERSION a.b.c.d
#   VERSION FILETYPE <number>         1 application, 2 library (default)
#   VERSION TRANSLATION <lang> <codepage>
#   VERSION "Key" "Value"

if(CMAKE_SCRIPT_MODE_FILE)
    cmake_policy(VERSION 3.25)
    if(MODE STREQUAL "manifest")
        # MANIFEST and OUTPUT (the resource script to write) are given with -D.
        get_filename_component(_dir "${MANIFEST}" DIRECTORY)
        file(READ "${MANIFEST}" _text)
        string(REPLACE "\r" "" _text "${_text}")
        string(REPLACE ";" "@MR_SEMI@" _text "${_text}")
        string(REPLACE "[" "@MR_LB@" _text "${_text}")
        string(REPLACE "]" "@MR_RB@" _text "${_text}")
        string(REPLACE "\n" ";" _lines "${_text}")

        # A manifest text (escapes \n \t \" \\) as a resource-script string.
        function(_mr_rc_string text out)
            string(REPLACE "\\\\" "@MR_BACKSLASH@" text "${text}")
            string(REPLACE "\\\"" "\"\"" text "${text}")
            string(REPLACE "@MR_BACKSLASH@" "\\\\" text "${text}")
            set(${out} "\"${text}\"" PARENT_SCOPE)
        endfunction()

        function(_mr_language id out)
            math(EXPR _p "${id} & 1023")
            math(EXPR _s "${id} >> 10")
            set(${out} "LANGUAGE ${_p}, ${_s}" PARENT_SCOPE)
        endfunction()

        set(_lang 0)
        set(_rc "#pragma code_page(65001)\n")
        set(_languages "")
        set(_has_version OFF)
        set(_fv "0,0,0,0")
        set(_pv "0,0,0,0")
        set(_ftype 2)
        set(_vlang 1033)
        set(_vcp 1200)
        set(_vstrings "")
        set(_lineno 0)
        foreach(_line IN LISTS _lines)
            math(EXPR _lineno "${_lineno} + 1")
            string(STRIP "${_line}" _line)
            if(_line STREQUAL "" OR _line MATCHES "^#")
                continue()
            endif()
            if(_line MATCHES "^(BITMAP|ICON|RCDATA)[ \t]+([A-Za-z0-9_]+)[ \t]+(.+)$")
                set(_line "FILE ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
            elseif(_line MATCHES "^RESOURCE[ \t]+(.*)$")
                set(_line "FILE ${CMAKE_MATCH_1}")
            endif()
            if(_line MATCHES "^LANGUAGE[ \t]+([0-9]+)$")
                set(_lang ${CMAKE_MATCH_1})
            elseif(_line MATCHES "^FILE[ \t]+([A-Za-z0-9_]+)[ \t]+([A-Za-z0-9_]+)[ \t]+(.+)$")
                set(_file "${_dir}/${CMAKE_MATCH_3}")
                if(NOT EXISTS "${_file}")
                    message(FATAL_ERROR "${MANIFEST}:${_lineno}: missing file ${_file}")
                endif()
                _mr_language(${_lang} _l)
                string(APPEND _rc "${_l}\n${CMAKE_MATCH_2} ${CMAKE_MATCH_1} \"${_file}\"\n")
            elseif(_line MATCHES "^STRING[ \t]+([0-9]+)[ \t]+\"(.*)\"$")
                _mr_rc_string("${CMAKE_MATCH_2}" _s)
                if(NOT _lang IN_LIST _languages)
                    list(APPEND _languages ${_lang})
                    set(_strings_${_lang} "")
                endif()
                string(APPEND _strings_${_lang} "    ${CMAKE_MATCH_1}, ${_s}\n")
            elseif(_line MATCHES "^VERSION[ \t]+(FILEVERSION|PRODUCTVERSION)[ \t]+([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
                set(_has_version ON)
                set(_v "${CMAKE_MATCH_2},${CMAKE_MATCH_3},${CMAKE_MATCH_4},${CMAKE_MATCH_5}")
                if(CMAKE_MATCH_1 STREQUAL "FILEVERSION")
                    set(_fv "${_v}")
                else()
                    set(_pv "${_v}")
                endif()
            elseif(_line MATCHES "^VERSION[ \t]+FILETYPE[ \t]+([0-9]+)$")
                set(_ftype ${CMAKE_MATCH_1})
            elseif(_line MATCHES "^VERSION[ \t]+TRANSLATION[ \t]+([0-9]+)[ \t]+([0-9]+)$")
                set(_has_version ON)
                set(_vlang ${CMAKE_MATCH_1})
                set(_vcp ${CMAKE_MATCH_2})
            elseif(_line MATCHES "^VERSION[ \t]+\"([^\"]+)\"[ \t]+\"(.*)\"$")
                set(_has_version ON)
                set(_k "${CMAKE_MATCH_1}")
                _mr_rc_string("${CMAKE_MATCH_2}" _v)
                string(APPEND _vstrings "            VALUE \"${_k}\", ${_v}\n")
            else()
                message(FATAL_ERROR "${MANIFEST}:${_lineno}: cannot read: ${_line}")
            endif()
        endforeach()
        foreach(_l IN LISTS _languages)
            _mr_language(${_l} _ls)
            string(APPEND _rc "${_ls}\nSTRINGTABLE\nBEGIN\n${_strings_${_l}}END\n")
        endforeach()
        if(_has_version)
            _mr_language(${_vlang} _ls)
            math(EXPR _block "(${_vlang} << 16) | ${_vcp}" OUTPUT_FORMAT HEXADECIMAL)
            string(REGEX REPLACE "^0x" "" _block "${_block}")
            string(LENGTH "${_block}" _n)
            while(_n LESS 8)
                string(PREPEND _block "0")
                math(EXPR _n "${_n} + 1")
            endwhile()
            string(APPEND _rc "${_ls}\n1 VERSIONINFO\n FILEVERSION ${_fv}\n PRODUCTVERSION ${_pv}\n"
                " FILEFLAGSMASK 0x3F\n FILEFLAGS 0\n FILEOS 0x40004\n FILETYPE ${_ftype}\n"
                " FILESUBTYPE 0\nBEGIN\n    BLOCK \"StringFileInfo\"\n    BEGIN\n"
                "        BLOCK \"${_block}\"\n        BEGIN\n${_vstrings}        END\n    END\n"
                "    BLOCK \"VarFileInfo\"\n    BEGIN\n        VALUE \"Translation\", ${_vlang}, ${_vcp}\n"
                "    END\nEND\n")
        endif()
        string(REPLACE "@MR_SEMI@" ";" _rc "${_rc}")
        string(REPLACE "@MR_LB@" "[" _rc "${_rc}")
        string(REPLACE "@MR_RB@" "]" _rc "${_rc}")
        file(WRITE "${OUTPUT}.tmp" "${_rc}")
        file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
        file(REMOVE "${OUTPUT}.tmp")
        return()
    endif()

    # MODE rc: RC (the script), OUTPUT (the C++ source to write), DEPFILE, WORK (a folder of
    # the build), WINDRES, CPP, INCLUDES and DEFINES (lists separated by |) are given with -D.
    get_filename_component(_rcdir "${RC}" DIRECTORY)
    string(REPLACE "|" ";" _includes "${INCLUDES}")
    string(REPLACE "|" ";" _defines "${DEFINES}")
    set(_cppargs -nostdinc -undef -xc -DRC_INVOKED -D_WIN32)
    foreach(_d IN LISTS _defines)
        if(NOT _d STREQUAL "")
            list(APPEND _cppargs "-D${_d}")
        endif()
    endforeach()
    set(_search "${_rcdir}")
    list(APPEND _cppargs "-I${_rcdir}")
    foreach(_i IN LISTS _includes)
        if(NOT _i STREQUAL "")
            list(APPEND _cppargs "-I${_i}")
            list(APPEND _search "${_i}")
        endif()
    endforeach()
    file(REMOVE_RECURSE "${WORK}")
    file(MAKE_DIRECTORY "${WORK}")

    # Scripts written on Windows name included files with '\': the preprocessor reads a copy
    # whose #include lines use '/'.
    file(READ "${RC}" _script)
    string(REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"\n]*\\\\[^\"\n]*\"" _bs "${_script}")
    set(_input "${RC}")
    if(_bs)
        foreach(_line IN LISTS _bs)
            string(REPLACE "\\" "/" _fixed "${_line}")
            string(REPLACE "${_line}" "${_fixed}" _script "${_script}")
        endforeach()
        set(_input "${WORK}/script.rc")
        file(WRITE "${_input}" "${_script}")
    endif()

    # Preprocess once for the list of headers and the names of the files that the script reads.
    execute_process(COMMAND "${CPP}" ${_cppargs} -MD -MF "${WORK}/headers.d" -MT x
            "${_input}" -o "${WORK}/preprocessed.rc"
        RESULT_VARIABLE _r ERROR_VARIABLE _err)
    if(NOT _r EQUAL 0)
        message(FATAL_ERROR "Preprocessing ${RC} failed:\n${_err}")
    endif()
    file(READ "${WORK}/preprocessed.rc" _pre)
    string(REGEX MATCHALL "\"[^\"\n]*\"" _literals "${_pre}")
    list(REMOVE_DUPLICATES _literals)
    set(_files "")
    foreach(_lit IN LISTS _literals)
        string(REGEX REPLACE "^\"(.*)\"$" "\\1" _name "${_lit}")
        string(REPLACE "\\\\" "\\" _name "${_name}")
        if(_name STREQUAL "" OR _name MATCHES "^#")
            continue()
        endif()
        string(REPLACE "\\" "/" _path "${_name}")
        set(_found "")
        if(IS_ABSOLUTE "${_path}")
            if(EXISTS "${_path}" AND NOT IS_DIRECTORY "${_path}")
                set(_found "${_path}")
            endif()
        else()
            foreach(_s IN LISTS _search)
                if(EXISTS "${_s}/${_path}" AND NOT IS_DIRECTORY "${_s}/${_path}")
                    set(_found "${_s}/${_path}")
                    break()
                endif()
            endforeach()
        endif()
        if(_found STREQUAL "")
            continue()
        endif()
        list(APPEND _files "${_found}")
        # A name written with backslashes ("res\\app.ico") is given to the compiler under that
        # very name, in its working folder.
        if(NOT _name STREQUAL _path AND NOT _name MATCHES "/")
            file(CREATE_LINK "${_found}" "${WORK}/${_name}" SYMBOLIC COPY_ON_ERROR)
        endif()
    endforeach()

    set(_windres "${WINDRES}" "--preprocessor=${CPP}")
    foreach(_a IN ITEMS -nostdinc -undef -xc -DRC_INVOKED -D_WIN32)
        list(APPEND _windres "--preprocessor-arg=${_a}")
    endforeach()
    foreach(_d IN LISTS _defines)
        if(NOT _d STREQUAL "")
            list(APPEND _windres "--preprocessor-arg=-D${_d}")
        endif()
    endforeach()
    foreach(_s IN LISTS _search)
        list(APPEND _windres "--include-dir=${_s}")
    endforeach()
    execute_process(COMMAND ${_windres} --codepage=65001 --language=0x409 -O res
            --input "${_input}" --output "${WORK}/compiled.res"
        WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE _r ERROR_VARIABLE _err)
    if(NOT _r EQUAL 0 OR NOT EXISTS "${WORK}/compiled.res")
        message(FATAL_ERROR "Compiling ${RC} failed:\n${_err}")
    endif()

    file(READ "${WORK}/compiled.res" _hex HEX)
    string(LENGTH "${_hex}" _size)
    math(EXPR _size "${_size} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
    string(REGEX REPLACE "((0x..,){24})" "\\1\n" _bytes "${_bytes}")
    file(WRITE "${OUTPUT}.tmp" "// Generated from ${RC}; do not edit.\n"
        "#include \"win32/resources.h\"\n\nnamespace {\n"
        "alignas(4) const unsigned char data[] = {\n${_bytes}};\n"
        "const MARVANE_RESOURCE_TABLE table = {MARVANE_RESOURCE_TABLE_FORMAT, data, ${_size}};\n"
        "} // namespace\n\nextern \"C\" __attribute__((visibility(\"default\"))) "
        "const MARVANE_RESOURCE_TABLE* MarvaneResourceTable() { return &table; }\n")
    file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
    file(REMOVE "${OUTPUT}.tmp")

    # Make-style dependencies: the headers the preprocessor read and the files the script names.
    file(READ "${WORK}/headers.d" _deps)
    string(REGEX REPLACE "^x:" "" _deps "${_deps}")
    string(REGEX REPLACE "\\\\\n" " " _deps "${_deps}")
    string(STRIP "${_deps}" _deps)
    foreach(_f IN LISTS _files)
        string(REPLACE " " "\\ " _f "${_f}")
        string(APPEND _deps " ${_f}")
    endforeach()
    string(REPLACE " " "\\ " _target "${OUTPUT}")
    file(WRITE "${DEPFILE}" "${_target}: ${_deps}\n")
    return()
endif()

set(MARVANE_RESOURCES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")
# The headers: the source tree's include folder, or the installed one (set by the package).
if(NOT MARVANE_RESOURCES_INCLUDE)
    get_filename_component(MARVANE_RESOURCES_INCLUDE "${CMAKE_CURRENT_LIST_DIR}/../include" ABSOLUTE)
endif()
find_program(MARVANE_WINDRES NAMES x86_64-w64-mingw32-windres windres
    DOC "GNU windres, the resource compiler")
find_program(MARVANE_RC_CPP NAMES cpp DOC "The C preprocessor that the resource compiler runs")

function(marvane_add_resources target source)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "INCLUDE_DIRECTORIES;DEFINES")
    get_filename_component(source "${source}" ABSOLUTE)
    string(MAKE_C_IDENTIFIER "${target}" stem)
    if(IS_DIRECTORY "${source}")
        set(manifest "${source}/resources.txt")
        if(NOT EXISTS "${manifest}")
            return()
        endif()
        set(rc "${CMAKE_CURRENT_BINARY_DIR}/${stem}_manifest.rc")
        file(STRINGS "${manifest}" lines)
        set(files "")
        foreach(line IN LISTS lines)
            if(line MATCHES "^[ \t]*(BITMAP|ICON|RCDATA)[ \t]+[A-Za-z0-9_]+[ \t]+(.+)$")
                string(STRIP "${CMAKE_MATCH_2}" f)
                list(APPEND files "${source}/${f}")
            elseif(line MATCHES "^[ \t]*RESOURCE[ \t]+[A-Za-z0-9_]+[ \t]+[A-Za-z0-9_]+[ \t]+(.+)$")
                string(STRIP "${CMAKE_MATCH_1}" f)
                list(APPEND files "${source}/${f}")
            endif()
        endforeach()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}")
        add_custom_command(OUTPUT "${rc}"
            COMMAND ${CMAKE_COMMAND} -DMODE=manifest -DMANIFEST=${manifest} -DOUTPUT=${rc}
                -P ${MARVANE_RESOURCES_SCRIPT}
            DEPENDS "${manifest}" ${files} ${MARVANE_RESOURCES_SCRIPT}
            COMMENT "Resource script of ${target} from ${manifest}"
            VERBATIM)
        set(extra_depends "${rc}")
    else()
        if(NOT EXISTS "${source}")
            message(FATAL_ERROR "marvane_add_resources: ${source} does not exist")
        endif()
        set(rc "${source}")
        set(extra_depends "")
    endif()
    if(NOT MARVANE_WINDRES OR NOT MARVANE_RC_CPP)
        message(FATAL_ERROR "marvane_add_resources needs the resource compiler "
            "x86_64-w64-mingw32-windres (Debian package binutils-mingw-w64-x86-64) and cpp")
    endif()
    set(includes "")
    foreach(dir IN LISTS arg_INCLUDE_DIRECTORIES)
        get_filename_component(dir "${dir}" ABSOLUTE)
        list(APPEND includes "${dir}")
    endforeach()
    list(APPEND includes "${MARVANE_RESOURCES_INCLUDE}/compat" "${MARVANE_RESOURCES_INCLUDE}")
    string(REPLACE ";" "|" includes "${includes}")
    string(REPLACE ";" "|" defines "${arg_DEFINES}")
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${stem}_resources.cpp")
    set(depfile "${CMAKE_CURRENT_BINARY_DIR}/${stem}_resources.d")
    add_custom_command(OUTPUT "${out}"
        COMMAND ${CMAKE_COMMAND} -DMODE=rc -DRC=${rc} -DOUTPUT=${out} -DDEPFILE=${depfile}
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${stem}_rc -DWINDRES=${MARVANE_WINDRES}
            -DCPP=${MARVANE_RC_CPP} -DINCLUDES=${includes} -DDEFINES=${defines}
            -P ${MARVANE_RESOURCES_SCRIPT}
        DEPENDS "${rc}" ${extra_depends} ${MARVANE_RESOURCES_SCRIPT}
        DEPFILE "${depfile}"
        COMMENT "Resources of ${target} from ${rc}"
        VERBATIM)
    target_sources(${target} PRIVATE "${out}")
    target_include_directories(${target} PRIVATE "${MARVANE_RESOURCES_INCLUDE}")
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        # A program's table is found by a symbol lookup in the program itself.
        target_link_options(${target} PRIVATE "LINKER:--export-dynamic-symbol=MarvaneResourceTable")
    endif()
endfunction()

function(marvane_add_resource_module name source)
    string(MAKE_C_IDENTIFIER "${name}" target)
    set(target "resmod_${target}")
    add_library(${target} SHARED)
    set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME "${name}"
        CXX_VISIBILITY_PRESET hidden)
    marvane_add_resources(${target} "${source}" ${ARGN})
    set(MARVANE_RESOURCE_MODULE_TARGET ${target} PARENT_SCOPE)
endfunction()
