# The print and chart windows (app/paper.h) in a module of their own, orlakt-paper.so, which the
# program loads the first time one of them is made (app/papermodule.cpp). The module takes the rest
# of the program from the program itself: it links Qt's libraries only, and the program exports to
# it what it needs (app/paperimports.cmake) and nothing more.
# It is installed where Debian keeps a package's own libraries (packaging/CMakeLists.txt), and found
# there from the program's folder.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(ORLAKT_MODULE_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/orlakt)
else()
  set(ORLAKT_MODULE_DIR lib/orlakt)
endif()
file(RELATIVE_PATH paper_installed ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${ORLAKT_MODULE_DIR}/orlakt-paper.so)
add_library(orlakt_paper_module MODULE app/paperentry.cpp $<TARGET_OBJECTS:orlakt_paper>)
set_target_properties(orlakt_paper_module PROPERTIES OUTPUT_NAME orlakt-paper PREFIX "")
target_include_directories(orlakt_paper_module PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(orlakt_paper_module PRIVATE ORLAKT_VERSION="${PROJECT_VERSION}")
target_link_libraries(orlakt_paper_module PRIVATE Qt6::PrintSupport Qt6::Charts Qt6::Widgets)
# Its own functions are called as its own, never as the program's forwarders of the same name.
target_link_options(orlakt_paper_module PRIVATE -Wl,-Bsymbolic-functions)

target_sources(orlakt PRIVATE app/papermodule.cpp)
target_compile_definitions(orlakt PRIVATE ORLAKT_VERSION="${PROJECT_VERSION}"
                                          ORLAKT_PAPER_MODULE="orlakt-paper.so" ORLAKT_PAPER_INSTALLED="${paper_installed}")
target_link_libraries(orlakt PRIVATE orlakt_gui)
set(imports ${CMAKE_BINARY_DIR}/paper-imports)
add_custom_command(OUTPUT ${imports}.stamp BYPRODUCTS ${imports}.rsp ${imports}.list
                   COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:orlakt_paper_module>
                           -DOUT=${imports} -P ${CMAKE_SOURCE_DIR}/app/paperimports.cmake
                   COMMAND ${CMAKE_COMMAND} -E touch ${imports}.stamp
                   DEPENDS orlakt_paper_module ${CMAKE_SOURCE_DIR}/app/paperimports.cmake VERBATIM)
add_custom_target(orlakt_paper_imports DEPENDS ${imports}.stamp)
add_dependencies(orlakt orlakt_paper_imports)
target_link_options(orlakt PRIVATE -Wl,@${imports}.rsp)
set_property(TARGET orlakt APPEND PROPERTY LINK_DEPENDS ${imports}.rsp ${imports}.list)
