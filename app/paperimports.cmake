# What the program must hand the paper module (app/papermodule.cpp): the symbols the module takes
# from the program, found in the built module. The program's link pulls them out of its libraries
# (--undefined) and exports them (--export-dynamic-symbol-list), and nothing else.
# cmake -DNM=nm -DMODULE=orlakt-paper.so -DOUT=paper-imports -P paperimports.cmake
execute_process(COMMAND ${NM} -D --undefined-only --format=posix ${MODULE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(options "")
set(exports "{\n")
foreach(line ${lines})
  # "name U" for a symbol it needs ("w" is weak, which the module does without); versioned names
  # are the system's own.
  if(line MATCHES "^([^ @]+) U")
    string(APPEND options "--undefined=${CMAKE_MATCH_1}\n")
    string(APPEND exports "  ${CMAKE_MATCH_1};\n")
  endif()
endforeach()
string(APPEND exports "};\n")
string(APPEND options "--export-dynamic-symbol-list=${OUT}.list\n")
# Written only when changed, so that the program is linked again only then.
file(WRITE ${OUT}.rsp.new "${options}")
file(WRITE ${OUT}.list.new "${exports}")
foreach(kind rsp list)
  file(COPY_FILE ${OUT}.${kind}.new ${OUT}.${kind} ONLY_IF_DIFFERENT)
  file(REMOVE ${OUT}.${kind}.new)
endforeach()
