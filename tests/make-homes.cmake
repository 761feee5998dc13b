# Run by the test fixture "test_homes" (cmake -DHOMES=folder -DNAMES=a:b:c -P make-homes.cmake): a fresh
# home and XDG folders for each test, so that no test reads or writes the user's own.
string(REPLACE ":" ";" names "${NAMES}")
file(REMOVE_RECURSE "${HOMES}")
foreach(name ${names})
  foreach(sub home config data cache state runtime)
    file(MAKE_DIRECTORY "${HOMES}/${name}/${sub}")
  endforeach()
  # XDG_RUNTIME_DIR must be the user's alone; Qt checks it.
  file(CHMOD "${HOMES}/${name}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
